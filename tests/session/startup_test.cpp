// Start-up: the command-line forms, the usage text, the first file and the
// initial command.
#include <gtest/gtest.h>

#include "session/session.h"

static const char* const USAGE =
    "usage: peltix [file ...]\n"
    "       peltix -t tag\n"
    "       peltix +[num] file\n"
    "       peltix +/pat  file\n";

TEST(StartUp, BadCommandLinesPrintTheUsageAndExitOne) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x"}, {"+x", "f"}, {"-t"}, {"+5"}, {"+/abc"}, {"-"},
  };
  for (const auto& args : cases) {
    Session s;
    s.args = args;
    s.keys = ":q<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_TRUE(s.exited) << args[0];
    EXPECT_EQ(s.exit_status, 1) << args[0];
    EXPECT_EQ(s.err, USAGE) << args[0];
    // The screen was never touched: every row is still blank.
    EXPECT_EQ(s.screen(), std::string(s.rows.size() - 1, '\n')) << args[0];
  }
}

TEST(StartUp, SeveralFilesAreAnnouncedBeforeTheScreenIsTaken) {
  Session s;
  s.args = {"a", "b", "c"};
  s.files = {{"a", "first\n"}, {"b", "second\n"}, {"c", "third\n"}};
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.err, "3 files to edit\n");
  EXPECT_EQ(s.row(0), "first");
  EXPECT_FALSE(s.exited);
}

TEST(StartUp, NoArgumentsGiveAnEmptyBuffer) {
  Session s;
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.bottom(), "Empty Buffer");
  EXPECT_EQ(s.row(0), "");
  EXPECT_EQ(s.row(1), "~");
  EXPECT_EQ(s.cursor_row, 0);
  EXPECT_EQ(s.cursor_col, 0);
}

TEST(StartUp, AMissingFileIsANewFile) {
  Session s;
  s.args = {"nothere.txt"};
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "\"nothere.txt\" [New File]");
}

TEST(StartUp, PlusFormsQueueALineOrASearch) {
  std::string text;
  for (int i = 1; i <= 30; i++) text += "line " + std::to_string(i) + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string cursor_line;  // the text of the line the cursor ends on
  } cases[] = {
      {{"+", "f"}, "line 30"},
      {{"+0", "f"}, "line 30"},
      {{"+7", "f"}, "line 7"},
      {{"+7x", "f"}, "line 7"},
      {{"+99", "f"}, "line 30"},
      {{"+/line 2", "f"}, "line 2"},
      {{"+/ 12$", "f"}, "line 12"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"f", text}};
    ASSERT_TRUE(s.run());
    ASSERT_GE(s.cursor_row, 0);
    EXPECT_EQ(s.row(s.cursor_row), c.cursor_line) << c.args[0];
  }
}

// A tag or search too long for the input queue is left out whole: its line
// end does not run on its own.
TEST(StartUp, InitialCommandTooLongForTheQueueIsLeftOut) {
  const std::string name(1100, 'x');
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"+/" + name, "f"}},
      {{"-t", name}},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"f", "one\ntwo\n"}, {"tags", name + "\tf\t/two/\n"}};
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.cursor_row, 0) << c.args[0];
    EXPECT_EQ(s.bells, 0) << c.args[0];
    EXPECT_EQ(s.bottom().find("tag"), std::string::npos) << s.bottom();
  }
}

// A pattern or a tag from the command line (a file name a wildcard gave,
// say) that holds a line end, an Escape or a Backspace is not queued: it
// would end the command line early and run the rest as commands.
TEST(Startup, AStartPatternOrTagWithAControlCharacterRunsNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* bottom;
  } cases[] = {
      {{"+/x\n:!touch INJ", "f"}, "The pattern holds a control character: not searched for"},
      {{"+/x\x1b:!touch INJ\r", "f"}, "The pattern holds a control character: not searched for"},
      {{"-t", "x\n:!touch INJ"}, "The tag holds a control character: not looked up"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"f", "x\n"}};
    s.keys = "";
    ASSERT_TRUE(s.run());
    EXPECT_FALSE(s.file_exists("INJ")) << c.args[0];
    EXPECT_EQ(s.bottom(), c.bottom) << c.args[0];
    EXPECT_EQ(s.out, "") << c.args[0];
  }
}
