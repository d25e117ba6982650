// The owners of platform/owned.h give their resource back on every way out
// of a scope, and never when it was released or kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/owned.h"

namespace {

// F_GETFD only queries the descriptor, and it fails with -1 once the number is closed.
bool open_fd(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The process id keeps test processes running at the same time from sharing a file.
std::string scratch_name(const char* what) {
  return std::string(::testing::TempDir()) + "/owned_test_" + what + "_" + std::to_string(getpid());
}

bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

TEST(Owned, ADescriptorClosesAtTheEndOfItsScopeAndKeepsTheCause) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    OwnedFd owner(fd);
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC);  // the close on the way out kept the failure's cause
  // Nothing is opened after the scope ends, so the number cannot have been reused and must read as
  // closed.
  EXPECT_FALSE(open_fd(fd));
}

TEST(Owned, AReleasedOrMovedDescriptorStaysOpenUntilItsNewOwnerEnds) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  int kept;
  {
    OwnedFd first(fd);
    OwnedFd second(std::move(first));
    // A moved-from owner has to be empty, or two destructors would close the same number.
    EXPECT_FALSE(first.valid());
    {
      OwnedFd third = std::move(second);
      EXPECT_EQ(third.get(), fd);
      kept = third.release();
    }
    EXPECT_TRUE(open_fd(kept));
    // The move into third left second empty, so this reset has no earlier descriptor to close.
    second.reset(kept);  // the last owner closes it
  }
  EXPECT_FALSE(open_fd(fd));
}

TEST(Owned, AStreamAndAHeapBlockAreGivenBack) {
  std::string name = scratch_name("stream");
  int fd;
  {
    OwnedFile file(fopen(name.c_str(), "w"));
    ASSERT_TRUE(file);
    // The number is taken while the stream is open, since fileno cannot be asked after the close.
    fd = fileno(file.get());
    HeapBlock<char> block(strdup("text"));
    ASSERT_TRUE(block);
  }
  EXPECT_FALSE(open_fd(fd));
  remove(name.c_str());
}

TEST(Owned, ATemporaryFileGoesUnlessKept) {
  std::string gone = scratch_name("gone"), kept = scratch_name("kept");
  for (const std::string& name : {gone, kept}) {
    FILE* f = fopen(name.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
  }
  {
    TempFile a(gone);
    TempFile b(kept);
    // Both b and moved are destroyed at the brace, so neither may remove the kept file.
    TempFile moved(std::move(b));
    moved.keep();
  }
  EXPECT_FALSE(exists(gone));
  EXPECT_TRUE(exists(kept));
  remove(kept.c_str());
}

TEST(OwnedDeathTest, ATerminationWaitsForTheHoldsEnd) {
  // The statement runs in a child process: 143 (128 + 15) means the second check ended it, 99 that
  // it did not, and "held" on stderr that the first check returned.
  EXPECT_EXIT(
      {
        dos_install_signal_handlers();
        {
          TerminationHold hold;
          raise(SIGTERM);
          dos_check_termination();  // inside the hold: goes on
          if (write(2, "held\n", 5) < 0) _exit(98);
        }
        dos_check_termination();
        _exit(99);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "held");
}

}  // namespace
