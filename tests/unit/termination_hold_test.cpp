// A hangup or SIGTERM that comes while a file is being replaced waits until
// the replacement is over, however often it comes; then the editor ends at
// the next safe point as for any termination signal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/dos.h"

namespace {

void say(const char* text) {
  if (write(2, text, strlen(text)) < 0) _exit(98);
}

TEST(TerminationHoldDeathTest, WaitsForTheFileToBeReplaced) {
  EXPECT_EXIT(
      {
        dos_install_signal_handlers();
        dos_hold_termination(1);
        raise(SIGTERM);
        dos_check_termination();  // a safe point inside the replacement
        raise(SIGTERM);           // a second signal would end at once
        say("replaced\n");
        dos_hold_termination(0);
        dos_check_termination();
        _exit(99);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "replaced");
}

TEST(TerminationHoldDeathTest, HoldsNest) {
  EXPECT_EXIT(
      {
        dos_install_signal_handlers();
        dos_hold_termination(1);
        dos_hold_termination(1);
        raise(SIGHUP);
        dos_hold_termination(0);
        dos_check_termination();  // the outer hold is still on
        say("outer\n");
        dos_hold_termination(0);
        dos_check_termination();
        _exit(99);
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "outer");
}

}  // namespace
