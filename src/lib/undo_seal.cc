#include "lib/undo_seal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>
#include <mutex>

#include "lib/atomic_write.h"
#include "lib/own_files.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::size_t kKeyBytes = crypto_auth_hmacsha256_KEYBYTES;
constexpr const char* kKeyName = "undo-key";

// The key file's bytes when it is a regular file of this user's holding a whole key, read through
// the guarded door of the host's own files (its type seen before any open). Anything else there
// is replaced by a new key; what isn't a file of a key's size is said once on standard error when
// `say`.
std::optional<std::string> read_key(const fs::path& file, bool say) {
  Read read = read_own_file(file, kKeyBytes);
  if (failed(read)) {
    if (say) note_ignored("the undo key", file, read, kKeyBytes);
    return std::nullopt;
  }
  if (read.info.st_uid != ::geteuid() || read.bytes.size() != kKeyBytes) return std::nullopt;
  return std::move(read.bytes);
}

std::string mac_of(std::string_view key, const std::string& path, const Json& record) {
  std::string message = "glimmet-undo\n" + path + "\n" + record.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(key.data()));
  std::string hex(mac.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), mac.data(), mac.size());
  hex.pop_back();
  return hex;
}

}  // namespace

std::optional<std::string> undo_key(const fs::path& state_folder) {
  static std::mutex mutex;
  static std::map<fs::path, std::string> keys;
  std::lock_guard lock(mutex);
  if (auto found = keys.find(state_folder); found != keys.end()) return found->second;
  if (sodium_init() < 0) return std::nullopt;
  fs::path file = state_folder / kKeyName;
  std::optional<std::string> key = read_key(file, true);
  if (!key) {
    std::error_code error;
    fs::create_directories(state_folder, error);
    ::chmod(state_folder.c_str(), 0700);
    std::string fresh(kKeyBytes, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    int folder = ::open(state_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::nullopt;
    struct stat own {};
    own.st_mode = S_IFREG | 0600;
    own.st_uid = ::geteuid();
    own.st_gid = ::getegid();
    AtomicWriteOptions options;
    options.like = &own;
    // Two programs starting at once may both make one: the first one named is the key of both. A
    // file there that holds no key (cut short, or not this user's) is replaced.
    struct stat there {};
    bool spoilt = ::fstatat(folder, kKeyName, &there, AT_SYMLINK_NOFOLLOW) == 0;
    Staged staged = stage_atomic_write(folder, kKeyName, {reinterpret_cast<const std::uint8_t*>(fresh.data()), fresh.size()}, options);
    if (!staged.error && (flush_staged(folder, staged.temporary) || commit_staged(folder, staged.temporary, kKeyName, !spoilt))) {
      abandon_staged(folder, staged.temporary);
    }
    flush_folder(folder);
    ::close(folder);
    key = read_key(file, false);
    if (!key) return std::nullopt;
  }
  keys.emplace(state_folder, *key);
  return key;
}

std::string seal_undo_record(std::string_view key, const std::string& path, Json record) {
  record.erase("seal");
  std::string seal = mac_of(key, path, record);
  record["seal"] = seal;
  return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> open_undo_record(std::string_view key, const std::string& path, std::string_view text) {
  Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  auto seal = record.find("seal");
  if (seal == record.end() || !seal->is_string()) return std::nullopt;
  std::string given = seal->get<std::string>();
  record.erase("seal");
  std::string expected = mac_of(key, path, record);
  if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), given.size()) != 0) return std::nullopt;
  return record;
}

}  // namespace glimmet
