#include "lib/packed_answer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <memory>

namespace glimmet {
namespace {

// libdeflate's level 1: several times quicker than zlib's fastest, packing text about as well.
constexpr int kLevel = 1;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::optional<std::string> zlib_packed(std::string_view bytes) {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(kLevel));
  if (!compressor) return std::nullopt;
  // Anything larger than seven eighths of the input is not worth sending packed.
  std::size_t room = bytes.size() - bytes.size() / 8;
  std::string out(room, '\0');
  std::size_t size = libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(), out.data(), out.size());
  if (size == 0) return std::nullopt;
  out.resize(size);
  return out;
}

std::string zlib_packed_at(std::string_view bytes, int level) {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
  if (!compressor) return {};
  std::string out(libdeflate_zlib_compress_bound(compressor.get(), bytes.size()), '\0');
  out.resize(libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(), out.data(), out.size()));
  return out;
}

void pack_raw_answer(Answer& answer) {
  if (!answer.ok || !answer.raw || answer.packed || !answer.body || answer.body->size() < kPackFromBytes) return;
  if (auto packed = zlib_packed(*answer.body)) {
    answer.body = std::move(*packed);
    answer.packed = true;
  }
}

int sealed_memory_file(std::string_view bytes) {
  int fd = ::memfd_create("glimmet-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      ::close(fd);
      return -error;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

void ready_raw_answer(const Call& call, Answer& answer) {
  if (!answer.ok || !answer.raw || answer.packed || !answer.body) return;
  auto road = call.headers.find(kBytesRoadHeader);
  if (road != call.headers.end() && road->second == "fd" && answer.body->size() >= kPackFromBytes) {
    int fd = sealed_memory_file(*answer.body);
    if (fd >= 0) {
      answer.memory_file = std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
      });
      answer.body.reset();
      return;
    }
  }
  pack_raw_answer(answer);
}

}  // namespace glimmet
