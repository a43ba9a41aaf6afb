#include "lib/page_bodies.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace glimmet {
namespace {

// A memory file holding `text`, as the web process's extension makes one.
int memory_file(const std::string& text) {
  int fd = ::memfd_create("glimmet-test-body", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  return fd;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::string text_of(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

TEST(PageBodies, AnswersEachBodyOnceUnderItsOwnTicket) {
  PageBodies bodies;
  std::string large(3 << 20, 'x');
  large.back() = 'y';
  int first_fd = memory_file("first");
  auto first = bodies.keep(first_fd);
  auto second = bodies.keep(memory_file(large));
  auto empty = bodies.keep(memory_file(""));
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(text_of(bodies.take(second)), large);
  EXPECT_EQ(text_of(bodies.take(first)), "first");
  EXPECT_FALSE(is_open(first_fd));
  EXPECT_EQ(text_of(bodies.take(empty)), "");
  // Taken once only; a ticket never given answers nothing.
  EXPECT_EQ(bodies.take(first), std::nullopt);
  EXPECT_EQ(bodies.take(second + 100), std::nullopt);
}

TEST(PageBodies, KeepsAtMostEightClosingTheOldest) {
  PageBodies bodies;
  int oldest_fd = memory_file("0");
  auto oldest = bodies.keep(oldest_fd);
  std::vector<std::uint64_t> tickets;
  for (std::size_t i = 1; i <= PageBodies::kMaxKept; i++) tickets.push_back(bodies.keep(memory_file(std::to_string(i))));
  EXPECT_FALSE(is_open(oldest_fd));
  EXPECT_EQ(bodies.take(oldest), std::nullopt);
  for (std::size_t i = 0; i < tickets.size(); i++) EXPECT_EQ(text_of(bodies.take(tickets[i])), std::to_string(i + 1));
}

TEST(PageBodies, TakesOnlyMemoryFilesSealedAgainstEveryChange) {
  constexpr int all = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  auto sealed = [](int seals) {
    int fd = ::memfd_create("glimmet-test-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(::write(fd, "body", 4), 4);
    if (seals != 0) EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
    return fd;
  };
  int whole = sealed(all);
  int writable = sealed(all & ~F_SEAL_WRITE);
  int open = sealed(0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_TRUE(is_sealed_body(whole));
  EXPECT_FALSE(is_sealed_body(writable));
  EXPECT_FALSE(is_sealed_body(open));
  // A pipe can't carry seals at all: the kernel refuses the question.
  EXPECT_FALSE(is_sealed_body(pipe_ends[0]));
  EXPECT_FALSE(is_sealed_body(-1));
  for (int fd : {whole, writable, open, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

TEST(PageBodies, ReadsTicketsAsDecimalDigitsAlone) {
  EXPECT_EQ(parse_body_ticket("42"), 42u);
  EXPECT_EQ(parse_body_ticket("18446744073709551"), 18446744073709551u);
  for (const char* bad : {"", "0", "-1", "4 2", "0x10", "12a", "99999999999999999999"}) {
    EXPECT_EQ(parse_body_ticket(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace glimmet
