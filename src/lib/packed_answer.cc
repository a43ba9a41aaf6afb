#include "lib/packed_answer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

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

namespace {

// Seals the memory file `fd` against any change (no write, no resize); its descriptor, or minus
// the error number (the file then closed).
int sealed(int fd) {
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

}  // namespace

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
  return sealed(fd);
}

int sealed_memory_file_of(int file, std::uint64_t limit) {
  int fd = ::memfd_create("glimmet-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -errno;
  // The kernel copies from the file's cached pages into the memory file's: the bytes never pass
  // through this process, which would cost a buffer as large as the file, and a copy, each time.
  // An explicit offset leaves the file's own position alone for a read that falls back.
  off_t at = 0;
  for (;;) {
    if (static_cast<std::uint64_t>(at) > limit) {
      ::close(fd);
      return -EFBIG;
    }
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1 - static_cast<std::uint64_t>(at), 1u << 30));
    ssize_t n = ::sendfile(fd, file, &at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return -error;
    }
    if (n == 0) break;
  }
  return sealed(fd);
}

bool takes_memory_file(const Call& call) {
  auto road = call.headers.find(kBytesRoadHeader);
  return road != call.headers.end() && road->second == "fd";
}

void ready_raw_answer(const Call& call, Answer& answer) {
  if (!answer.ok || !answer.raw || answer.packed || !answer.body) return;
  if (takes_memory_file(call) && answer.body->size() >= kPackFromBytes) {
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
