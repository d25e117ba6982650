// The input queue serves queued text in order, appends behind what is being
// served, and empties itself when its last character is taken.
#include <cstdlib>

#include <gtest/gtest.h>

#include "colon/colon.h"
#include "control/control.h"
#include "platform/dos.h"

namespace {

std::string drain() {
  std::string got;
  while (input_pending()) got += (char)next_key();
  return got;
}

}  // namespace

TEST(InputQueue, ServesInOrderAndAppendsBehindWhatIsBeingServed) {
  queue_input(nullptr);
  queue_input("abc");
  EXPECT_TRUE(input_pending());
  EXPECT_EQ(next_key(), 'a');
  queue_input("x");
  EXPECT_EQ(drain(), "bcx");
  EXPECT_FALSE(input_pending());
}

TEST(InputQueue, NullDiscardsAndEmptyQueuesNothing) {
  queue_input("abc");
  queue_input(nullptr);
  EXPECT_FALSE(input_pending());
  queue_input("");
  EXPECT_FALSE(input_pending());
}

TEST(InputQueue, NumbersAndSingleKeys) {
  queue_input(nullptr);
  queue_number(0);
  queue_number(-5);
  queue_number(123456789);
  queue_input(char_string(27));
  EXPECT_EQ(drain(), "0-5123456789\x1b");
}

// The queue holds text of any length (the repeat of a long insertion);
// text it has no memory for is dropped whole, so that no command runs cut
// short.
TEST(InputQueue, LongTextIsServedWholeAndTextWithoutRoomIsDropped) {
  queue_input(nullptr);
  std::string big(5 * QUEUE_SIZE + 3, 'a');
  queue_input("12");
  queue_input(big.c_str());
  queue_input("xyz");
  EXPECT_EQ(drain(), "12" + big + "xyz");
  std::string bigger(40 * QUEUE_SIZE, 'b');
  queue_input("q");
  setenv("PELTIX_FAULTS", "alloc", 1);
  pc_fault("");
  queue_input(bigger.c_str());
  unsetenv("PELTIX_FAULTS");
  pc_fault("");
  queue_input("r");
  EXPECT_EQ(drain(), "qr");
}

TEST(Parameters, TableRowsInOrderEndingInAnEmptyRow) {
  const char* names[] = {"tabstop", "scroll", "report", "lines", "vbell", "showmatch",
                         "wrapscan", "errorbells", "showmode", "backup", "return", "list",
                         "ignorecase", "autoindent", "number", "modelines", "tildeop",
                         "terse", "tagstack", "color", "utf8"};
  int n = 0;
  for (const ParamEntry* p = param_table; p->full_name[0]; p++, n++) {
    ASSERT_LT(n, 21);
    EXPECT_STREQ(p->full_name, names[n]);
    EXPECT_EQ(p->flags & PARAM_CHANGED, 0) << names[n];
    EXPECT_EQ(__builtin_popcount(p->flags & (PARAM_BOOL | PARAM_NUM)), 1) << names[n];
  }
  EXPECT_EQ(n, 21);
  EXPECT_EQ(param(P_TABSTOP), 8);
  EXPECT_STREQ(param_table[P_UTF8].short_name, "u8");
  EXPECT_EQ(param(P_WRAPSCAN), 1);
  EXPECT_STREQ(param_table[P_RETURN].short_name, "cr");
}
