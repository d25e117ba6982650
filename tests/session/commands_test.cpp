// Command mode: counts and their carry-over, pending operators, the dot
// motion and the repeat command, the simple changes, and the window commands
// of the command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "session/session.h"

namespace {

struct EditCase {
  const char* what;
  std::string file;
  std::string keys;
  std::string text;  // the text shown afterwards
  long rings;
};

void run_edit_cases(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.file, c.keys)) << c.what;
    EXPECT_EQ(text_of(s), c.text) << c.what;
    EXPECT_EQ(rings(s), c.rings) << c.what;
  }
}

}  // namespace

TEST(Commands, CountsAndPendingOperators) {
  const std::string words = "a b c d e f g h\n";
  const std::string five = "l1\nl2\nl3\nl4\nl5\n";
  run_edit_cases({
      {"a count before the operator replaces the one after it", words, "2d3w", "c d e f g h", 0},
      {"the count after the operator", words, "d3w", "d e f g h", 0},
      {"3dd", five, "3dd", "l4\nl5", 0},
      {"5dd on the second-last line takes the last two", "l1\nl2\nl3\nl4\n", "jj5dd", "l1\nl2", 0},
      {"dh at column 0 rings and deletes nothing", "abc\n", "dh", "abc", 1},
      {"dj on the last line rings and still deletes it", "a\nb\n", "jdj", "a", 1},
      {"d Escape cancels with the bell", "one two\n", "d<Esc>wx", "one wo", 1},
      {"d f Escape cancels quietly", "one two\n", "df<Esc>wx", "one wo", 0},
      {"another operator while one is pending cancels both", "one two\n", "dcwx", "one wo", 1},
      {"d]x rings and deletes nothing", "one\n{\n", "d]xx", "ne\n{", 1},
      {"a huge count stops growing instead of wrapping", "abcdef\n", "ll9999999999999999999999999x", "ab", 0},
      {"5h at column 0 rings five times", "abc\n", "5h", "abc", 5},
      {"an unlisted key rings once", "abc\n", "gqK=<C-a><x83>", "abc", 6},
      {"^O applies a pending operator to nothing", "abc\n", "ld<C-o>x", "ac", 0},
  });
}

TEST(Commands, Repeat) {
  const std::string words = "a b c d e f g h\n";
  run_edit_cases({
      {"d3w repeats as d3w", words, "d3w.", "g h", 0},
      {"3x then . deletes three more", "abcdefgh\n", "3x.", "gh", 0},
      {"a count before . is ignored", "a b c d e f g\n", "2dw5.", "e f g", 0},
      {"y. repeats instead of yanking", "abcd\n", "xy.", "cd", 0},
      {". before any change rings", "abc\n", ".", "abc", 1},
      {"x on an empty line keeps the last change", "abc\n\nxyz\n", "xjxj.", "bc\n\nyz", 1},
      {"X repeats", "abcd\n", "$X.", "ad", 0},
      {"r repeats with its character", "abcd\n", "rxl.", "xxcd", 0},
      {"r Return splits the line, . splits again", "abcdef\n", "lr<CR>l.", "a\nc\nef", 0},
      {"J repeats", "a\nb\nc\n", "J.", "a b c", 0},
      {"an insertion repeats with its prefix", "ab\n", "Axy<Esc>.", "abxyxy", 0},
      // A replay whose command fails before its argument leaves a "." to run
      // as a command; it must not start the repeat again (that never ended).
      {"r. replayed on an empty line", "abc\n\ndef\n", "r.j.", ".bc\n\ndef", 2},
      // c w fails on the empty last line, then x, the "." and the Escape
      // each ring as commands.
      {"a failed change replayed on an empty line", "a\n\n", "cwx.<Esc>j.", "x.\n", 4},
  });
}

TEST(Commands, SimpleChanges) {
  run_edit_cases({
      {"~ switches case and moves right", "aB1c\n", "~~~", "Ab1c", 0},
      {"~ on an empty line rings", "\n", "~", "", 1},
      {"r Escape does nothing", "abc\n", "r<Esc>", "abc", 0},
      {"r with a cursor key rings", "abc\n", "r<Up>", "abc", 1},
      {"r on an empty line rings without taking a key", "\nabc\n", "rx", "\nabc", 2},
      {"J with a count joins two lines", "a\nb\nc\n", "3J", "a b\nc", 0},
      {"X at column 0 rings", "abc\n", "X", "abc", 1},
      {"D deletes to the end", "abcdef\n", "llD", "ab", 0},
      {"s changes the count's characters", "abcdef\n", "3sX<Esc>", "Xdef", 0},
      {"C changes to the end", "abcdef\n", "llCX<Esc>", "abX", 0},
      {"Y yanks the count's lines", "a\nb\nc\n", "2YGp", "a\nb\nc\na\nb", 0},
  });
}

TEST(Commands, TildeOnADigitStillMarksTheBufferChanged) {
  Session s;
  ASSERT_TRUE(s.edit("1a\n", "~<C-g>"));
  EXPECT_EQ(s.row(0), "1a");
  EXPECT_EQ(s.cursor_col, 1);
  EXPECT_NE(s.bottom().find("[Modified]"), std::string::npos) << s.bottom();
}

// Which line the cursor ends on, and on which screen row.
struct WindowCase {
  const char* what;
  int lines;  // the file: "line 1" to "line N"
  std::string keys;
  int cursor_line;
  int cursor_row;
  int top_line;  // the line shown on row 0
};

TEST(Commands, WindowPositions) {
  const WindowCase cases[] = {
      {"3H is the fourth line of the window", 40, "<C-e><C-e>3H", 6, 3, 3},
      {"3L is the fourth line from the bottom", 40, "3L", 21, 20, 1},
      {"L on a short text goes to its last line", 5, "L", 5, 4, 1},
      {"M goes down half the screen", 40, "M", 13, 12, 1},
      {"z Return puts the cursor line at the top", 60, "30Gz<CR>", 30, 0, 30},
      {"z. puts it in the middle", 60, "30Gz.", 30, 11, 19},
      {"z- puts it at the bottom", 60, "30Gz-", 30, 23, 7},
      {"z. near the start begins at the first line", 60, "3Gz.", 3, 2, 1},
      // ^D scrolls first, taking the cursor along from the window's top
      // line, then moves the cursor by the same number of lines.
      {"^D with a count", 100, "5<C-d>", 11, -1, 6},
      {"a later ^D keeps that count", 100, "5<C-d><C-d>", 16, -1, 11},
      {"^U uses the scroll ^D set", 100, "5<C-d><C-d><C-u>", 11, -1, 6},
      // (line 49 is then just below the window, which follows it by one)
      {"^D with 100 on 25 rows scrolls 24", 100, "100<C-d>", 49, -1, 26},
      {"^F at the end of the text shows the last line at the top", 10, "<C-f>", 10, 0, 10},
      {"^F with a count moves by whole screens", 100, "2<C-f>", 51, -1, -1},
  };
  for (const WindowCase& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(numbered(c.lines), c.keys)) << c.what;
    ASSERT_GE(s.cursor_row, 0) << c.what;
    EXPECT_EQ(s.row(s.cursor_row), "line " + std::to_string(c.cursor_line)) << c.what;
    if (c.cursor_row >= 0) {
      EXPECT_EQ(s.cursor_row, c.cursor_row) << c.what;
    }
    if (c.top_line >= 0) {
      EXPECT_EQ(s.row(0), "line " + std::to_string(c.top_line)) << c.what;
    }
  }
}

TEST(Commands, LWithNoCompleteLineStaysOnTheOnlyLine) {
  // Eight lines of 250 characters joined into one line longer than the 24
  // text rows: the window then shows no complete line, and L has no last
  // shown line to go to.
  std::string file;
  for (int i = 0; i < 8; i++) file += std::string(250, 'a' + i) + "\n";
  Session s;
  ASSERT_TRUE(s.edit(file, "JJJJJJJLdd"));
  EXPECT_EQ(text_of(s), "");
  EXPECT_EQ(rings(s), 0);
}

TEST(Commands, ZZLeavesAnUnchangedFile) {
  Session s;
  ASSERT_TRUE(s.edit("abc\n", "dZZ"));
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.exit_status, 0);
  EXPECT_EQ(s.file("f"), "abc\n");
  EXPECT_EQ(s.out, "\r\n");
}

TEST(Commands, TagJumpOnABlankTakesTheNextIdentifier) {
  Session s;
  s.args = {"f"};
  s.files = {{"f", "x middle_1 end\n"}, {"tags", "middle_1\tf\t/end/\n"}};
  s.keys = "f <x1d>";
  ASSERT_TRUE(s.run());
  // The tag's search pattern moved the cursor onto "end".
  EXPECT_EQ(s.cursor_col, 11);
}

TEST(Commands, CtrlCaretGoesBackToTheAlternateFile) {
  // With tagstack set it returns along the tag stack, which is empty here
  // and so falls back to the alternate file as well.
  for (const char* exinit : {"", "set tagstack"}) {
    Session s;
    s.args = {"a", "b"};
    s.files = {{"a", "first\n"}, {"b", "second\n"}};
    if (*exinit) s.env = {{"EXINIT", exinit}};
    s.keys = ":n<CR><C-^>";
    ASSERT_TRUE(s.run()) << exinit;
    EXPECT_EQ(s.row(0), "first") << exinit;
  }
}
