#include "lib/engine_snapshots.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>
#include <system_error>

#include "lib/atomic_write.h"
#include "lib/beneath.h"
#include "lib/own_files.h"
#include "lib/packed_answer.h"

namespace glimmet {
namespace {

constexpr std::string_view kMagic = "GLMSNAP2";
// Packed once, on a worker thread, and read at every start: worth a slower level than an answer's.
constexpr int kKeptLevel = 6;
constexpr std::size_t kMaxVersion = 256;
constexpr std::string_view kSuffix = ".snapshot";

std::string hex(const PackDigest& digest) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string file_name(std::string_view pack, const PackDigest& digest) {
  return std::string(pack) + "-" + hex(digest) + std::string(kSuffix);
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

std::uint64_t get_le(const std::uint8_t* in, int bytes) {
  std::uint64_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | in[k];
  return value;
}

PackDigest checksum(std::span<const std::uint8_t> bytes) {
  PackDigest sum{};
  crypto_generichash(sum.data(), sum.size(), bytes.data(), bytes.size(), nullptr, 0);
  return sum;
}

bool read_all(int fd, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, into + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<PackDigest> current_digest(const SnapshotPlace& place, std::string_view pack) {
  if (!valid_pack_name(pack) || place.packs.empty()) return std::nullopt;
  return pack_digest(place.packs / std::string(pack));
}

// True for the name of a snapshot file of the pack whose names begin with `prefix` ("P-").
bool is_snapshot_name(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && name.ends_with(kSuffix) && name.size() == prefix.size() + 64 + kSuffix.size();
}

// The header written before a snapshot's bytes.
std::vector<std::uint8_t> header_for(const PackDigest& pack, std::string_view version, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> header(kMagic.begin(), kMagic.end());
  header.insert(header.end(), pack.begin(), pack.end());
  put_le(header, version.size(), 4);
  header.insert(header.end(), version.begin(), version.end());
  put_le(header, bytes.size(), 8);
  PackDigest sum = checksum(bytes);
  header.insert(header.end(), sum.begin(), sum.end());
  return header;
}

// What one snapshot file holds, read and checked on its own: whether it is there and whole, the
// pack digest its header names, and for the page's version text its kept bytes.
struct KeptFile {
  enum class Found { missing, damaged, other_version, whole } found = Found::missing;
  PackDigest pack{};
  std::vector<std::uint8_t> body;
};

KeptFile read_kept_file(const std::filesystem::path& path, std::string_view version) {
  KeptFile kept;
  // Through the guarded door of the host's own files: a FIFO under a snapshot's name would hold
  // the read in its open, and with it Python's start. What is no regular file is ignored, said
  // once, and replaced by the next snapshot kept.
  int fd = open_own_file(path);
  if (fd < 0) {
    Read failure;
    failure.error = -fd;
    note_ignored("the engine snapshot", path, failure, kSnapshotCap);
    return kept;
  }
  Fd in(fd);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kept;
  auto size = static_cast<std::uint64_t>(info.st_size);
  kept.found = KeptFile::Found::damaged;
  std::size_t lead = kMagic.size() + kept.pack.size() + 4;
  std::vector<std::uint8_t> header(lead);
  if (size < lead || !read_all(in.get(), header.data(), lead)) return kept;
  if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) return kept;
  std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(kMagic.size()), kept.pack.size(), kept.pack.begin());
  std::uint64_t version_size = get_le(header.data() + lead - 4, 4);
  if (version_size > kMaxVersion || size < lead + version_size + 8 + 32) return kept;
  std::vector<std::uint8_t> rest(version_size + 8 + 32);
  if (!read_all(in.get(), rest.data(), rest.size())) return kept;
  std::string_view kept_version(reinterpret_cast<const char*>(rest.data()), version_size);
  if (kept_version != version) {
    kept.found = KeptFile::Found::other_version;
    return kept;
  }
  std::uint64_t body_size = get_le(rest.data() + version_size, 8);
  if (body_size == 0 || body_size > kSnapshotCap || size != lead + rest.size() + body_size) return kept;
  std::vector<std::uint8_t> body(static_cast<std::size_t>(body_size));
  if (!read_all(in.get(), body.data(), body.size())) return kept;
  PackDigest sum = checksum(body);
  if (!std::equal(sum.begin(), sum.end(), rest.begin() + static_cast<std::ptrdiff_t>(version_size + 8))) return kept;
  kept.found = KeptFile::Found::whole;
  kept.body = std::move(body);
  return kept;
}

// The one file in `folder` named as a snapshot of `pack`, if there is exactly one.
std::optional<std::filesystem::path> only_snapshot_of(const std::filesystem::path& folder, std::string_view pack) {
  std::string prefix = std::string(pack) + "-";
  std::optional<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!is_snapshot_name(name, prefix)) continue;
    if (found) return std::nullopt;
    found = it->path();
  }
  return found;
}

}  // namespace

bool valid_pack_name(std::string_view pack) {
  return !pack.empty() && pack.size() <= 32 &&
         std::all_of(pack.begin(), pack.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::optional<PackDigest> pack_digest(const std::filesystem::path& pack_folder) {
  if (!sodium_ready()) return std::nullopt;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::recursive_directory_iterator it(pack_folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) files.push_back(it->path());
  }
  if (error || files.empty()) return std::nullopt;
  std::sort(files.begin(), files.end());

  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 32);
  std::vector<std::uint8_t> chunk(1 << 20);
  for (const auto& file : files) {
    std::string relative = file.lexically_relative(pack_folder).string();
    int fd = open_own_file(file);
    if (fd < 0) return std::nullopt;
    Fd in(fd);
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::vector<std::uint8_t> lead;
    put_le(lead, relative.size(), 8);
    lead.insert(lead.end(), relative.begin(), relative.end());
    put_le(lead, static_cast<std::uint64_t>(info.st_size), 8);
    crypto_generichash_update(&state, lead.data(), lead.size());
    for (auto left = static_cast<std::uint64_t>(info.st_size); left > 0;) {
      auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      if (!read_all(in.get(), chunk.data(), size)) return std::nullopt;
      crypto_generichash_update(&state, chunk.data(), size);
      left -= size;
    }
  }
  PackDigest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

std::optional<std::vector<std::uint8_t>> read_engine_snapshot(const SnapshotPlace& place, std::string_view pack,
                                                              std::string_view version) {
  if (!valid_pack_name(pack) || place.packs.empty() || !sodium_ready()) return std::nullopt;
  // The pack's digest names the snapshot's file, but takes as long to make as the snapshot takes
  // to read and check: the file the folder holds for the pack (one, as a write removes the others)
  // is read while the digest is made, and used only when the digest names it.
  auto digest_made = std::async(std::launch::async | std::launch::deferred,
                                [&place, pack] { return pack_digest(place.packs / std::string(pack)); });
  auto guess = only_snapshot_of(place.folder, pack);
  std::optional<KeptFile> early;
  if (guess) early = read_kept_file(*guess, version);
  auto digest = digest_made.get();
  if (!digest) return std::nullopt;
  auto path = place.folder / file_name(pack, *digest);
  KeptFile kept = guess && *guess == path ? std::move(*early) : read_kept_file(path, version);

  // Anything that does not read as a whole snapshot of this pack is damaged and removed, so the
  // next start makes a new one; a snapshot of another version text is left for that version.
  bool damaged = kept.found == KeptFile::Found::damaged ||
                 ((kept.found == KeptFile::Found::whole || kept.found == KeptFile::Found::other_version) && kept.pack != *digest);
  if (damaged) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::nullopt;
  }
  if (kept.found != KeptFile::Found::whole) return std::nullopt;
  return std::move(kept.body);
}

std::optional<std::string> write_engine_snapshot(const SnapshotPlace& place, std::string_view pack,
                                                 std::string_view version, std::span<const std::uint8_t> bytes) {
  if (!sodium_ready()) return "The snapshot can’t be checked on this system.";
  if (bytes.empty() || bytes.size() > kSnapshotCap) return "The snapshot is empty or too large to keep.";
  if (version.empty() || version.size() > kMaxVersion) return "The snapshot’s version text is empty or too long.";
  auto digest = current_digest(place, pack);
  if (!digest) return "There is no engine pack of that name to keep a snapshot for.";

  std::error_code error;
  std::filesystem::create_directories(place.folder, error);
  if (error) return "The snapshot folder can’t be made: " + error.message() + ".";
  std::string name = file_name(pack, *digest);
  std::string packed = zlib_packed_at(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kKeptLevel);
  if (packed.empty() || packed.size() > kSnapshotCap) return "The snapshot couldn’t be packed to keep.";
  std::span<const std::uint8_t> kept(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
  std::vector<std::uint8_t> header = header_for(*digest, version, kept);
  Fd folder(open_without_links(place.folder.string(), O_RDONLY | O_DIRECTORY));
  if (!folder) return "The snapshot folder can’t be opened.";
  auto failure = write_atomically_from(folder.get(), name, [&](int fd) -> std::optional<std::string> {
    if (!write_all(fd, header) || !write_all(fd, kept)) return os_error_text(errno);
    return std::nullopt;
  });
  if (failure) return "The snapshot couldn’t be written: " + *failure + ".";

  // The pack's snapshots of other versions are of no more use.
  std::string prefix = std::string(pack) + "-";
  for (std::filesystem::directory_iterator it(place.folder, error), end; !error && it != end; it.increment(error)) {
    std::string other = it->path().filename().string();
    if (other != name && is_snapshot_name(other, prefix)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
  return std::nullopt;
}

std::size_t clear_snapshot_leftovers(const SnapshotPlace& place, std::int64_t started) {
  return place.folder.empty() ? 0 : clear_stale_temporaries(place.folder, started);
}

void register_engine_snapshot_commands(Dispatcher& dispatcher, SnapshotPlace place) {
  // What is older than the program's start was left by an earlier run, never by a write of this one.
  std::int64_t started = file_clock_now();
  std::thread([place, started] { clear_snapshot_leftovers(place, started); }).detach();
  auto checked = [](const Call& call) -> std::optional<std::string> {
    if (!valid_pack_name(call.text("pack"))) return "There is no engine pack of that name.";
    return std::nullopt;
  };
  dispatcher.add("engine_snapshot", {{"pack", "version"}, Runs::in_background}, [place, checked](const Call& call) {
    if (auto refused = checked(call)) return Answer::fail(*refused);
    auto bytes = read_engine_snapshot(place, call.text("pack"), call.text("version"));
    if (!bytes) return Answer::of();
    Answer answer = Answer::bytes(std::string(bytes->begin(), bytes->end()));
    answer.packed = true;
    return answer;
  });
  dispatcher.add("keep_engine_snapshot", {{"pack", "version"}, Runs::in_background}, [place, checked](const Call& call) {
    if (auto refused = checked(call)) return Answer::fail(*refused);
    if (!call.raw) return Answer::fail("The snapshot must come as the call’s bytes.");
    auto failure = write_engine_snapshot(place, call.text("pack"), call.text("version"), call.body);
    return failure ? Answer::fail(*failure) : Answer::of();
  });
}

}  // namespace glimmet
