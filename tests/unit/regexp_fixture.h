// What the regular-expression tests start from: the emulated PC with its
// console (messages go to the bottom row), case folding off, code page 437
// records, and no break pending; the message row as text.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "display/display.h"
#include "platform/pc.h"
#include "search/regexp.h"
#include "unit/screen_text.h"

class RegexpFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pc_reset(PC_IBM);
    console_init();
  }
  void SetUp() override {
    regexp_ignore_case = 0;
    regexp_utf8 = 0;
    got_interrupt = 0;
  }
  void TearDown() override {
    regexp_ignore_case = 0;
    regexp_utf8 = 0;
    got_interrupt = 0;
  }
  static std::string message() {
    console_flush();
    return screen_row_text(pc_screen.rows - 1);
  }
};
