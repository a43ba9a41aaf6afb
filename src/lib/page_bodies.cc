#include "lib/page_bodies.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace glimmet {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Backs the vector's room with memory before it is first written, in huge pages where the system
// allows and in one call: page by 4 KB page, the faults of a fresh 49 MB vector cost more than the
// copy on a virtual machine. Only wishes: where either is refused, the pages come as they are used.
void back_room(std::vector<std::uint8_t>& bytes) {
  auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  constexpr std::uintptr_t huge = 2u << 20;
  auto begin = (start + huge - 1) & ~(huge - 1);
  auto end = (start + bytes.capacity()) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  begin = (start + page - 1) & ~(page - 1);
  end = (start + bytes.capacity()) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_body_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  back_room(bytes);
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

PageBodies::~PageBodies() {
  for (auto& [ticket, fd] : kept_) ::close(fd);
}

std::uint64_t PageBodies::keep(int fd) {
  if (kept_.size() == kMaxKept) {
    ::close(kept_.front().second);
    kept_.pop_front();
  }
  kept_.emplace_back(++last_, fd);
  return last_;
}

std::optional<std::vector<std::uint8_t>> PageBodies::take(std::uint64_t ticket) {
  int fd = release(ticket);
  if (fd < 0) return std::nullopt;
  auto bytes = read_body_file(fd);
  ::close(fd);
  return bytes;
}

int PageBodies::release(std::uint64_t ticket) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first != ticket) continue;
    int fd = it->second;
    kept_.erase(it);
    return fd;
  }
  return -1;
}

bool is_sealed_body(int fd) {
  constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  // F_GET_SEALS answers -1, every bit set, for a descriptor that can't be sealed: test that first.
  int seals = ::fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & kSeals) == kSeals;
}

std::optional<std::uint64_t> parse_body_ticket(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t ticket = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    ticket = ticket * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (ticket == 0) return std::nullopt;
  return ticket;
}

}  // namespace glimmet
