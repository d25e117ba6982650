// Cursor motions end to end: where each motion leaves the cursor on a small
// text, and whether it failed (a failure rings the bell, which is a screen
// flash while vbell is on).
#include <gtest/gtest.h>

#include <algorithm>

#include "session/session.h"

namespace {

struct MotionCase {
  const char* text;  // the file's contents
  const char* keys;
  int row, col;      // where the cursor ends
  int flashes;       // failed steps
};

void check_motions(const std::vector<MotionCase>& cases) {
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, c.keys));
    EXPECT_EQ(s.cursor_row, c.row) << c.keys << " on " << c.text;
    EXPECT_EQ(s.cursor_col, c.col) << c.keys << " on " << c.text;
    EXPECT_EQ(flashes(s), c.flashes) << c.keys << " on " << c.text;
  }
}

}  // namespace

TEST(Motions, WordsStopAtEmptyLinesAndFailAtTheEndsOfTheText) {
  const char* text = "x foo bar\n\nbaz\n";
  check_motions({
      {text, "w", 0, 2, 0},
      {text, "ww", 0, 6, 0},
      {text, "www", 1, 0, 0},     // w stops at an empty line
      {text, "wwww", 2, 0, 0},
      {text, "wwwww", 2, 0, 1},   // nothing after the last word
      {text, "e", 0, 4, 0},       // from a one-letter word to the end of the next
      {text, "$e", 2, 2, 0},      // e passes the empty line
      {text, "Gee", 2, 2, 1},     // a second e on the last word fails
      {text, "Gb", 1, 0, 0},      // b stops at an empty line too
      {text, "Gbb", 0, 6, 0},
      {text, "$b", 0, 6, 0},
      {text, "wb", 0, 2, 1},      // the word at the first position cannot be reached
      {"a.b c\n", "w", 0, 1, 0},  // punctuation is a word of its own
      {"a.b c\n", "W", 0, 4, 0},  // but not to W
      {"z a.b c\n", "$B", 0, 2, 0},
      {"z a.b c\n", "$E", 0, 6, 1},
  });
}

TEST(Motions, SentencesOnOneLineAndAtTheEndOfTheText) {
  const char* one_line = "one. two three\n";
  check_motions({
      {one_line, "$b(", 0, 5, 0},
      {one_line, "$b((", 0, 5, 1},  // the start of the text is no boundary
      {one_line, ")", 0, 5, 0},
      {one_line, "))", 0, 5, 1},
      {"a.\" b c\n", ")", 0, 0, 1},  // a quote after the period hides the boundary
      {"one.\ntwo\n", ")", 1, 0, 0},  // a line end after a period is a boundary
      // The text ends in a boundary with nothing ordinary after it: the
      // cursor goes to the last character.
      {"one. two.\n", "))", 0, 8, 0},
  });
}

TEST(Motions, ParagraphsAroundBlankLines) {
  const char* text = "a1\na2\n\nb1\nb2\n\n\nc1\n";
  check_motions({
      {text, "}", 3, 0, 0},
      {text, "}}", 7, 0, 0},
      {text, "}}}", 7, 1, 0},  // the end of the text is the last boundary
      {text, "G{", 3, 0, 0},
      {text, "G{{", 0, 0, 0},
      {text, "jj}", 7, 0, 0},  // from the blank line before b1, past that paragraph
      {text, "jj{", 0, 0, 0},  // and back to the paragraph above it
      {text, "{", 0, 0, 1},
      {text, "j{", 0, 0, 0},
      {"a\n \t \nb\n", "}", 2, 0, 0},  // blanks and tabs make a blank line
  });
}

TEST(Motions, FunctionStartsAndBrackets) {
  const char* functions = "x\n{\ny\n{\n";
  check_motions({
      {functions, "]]", 1, 0, 0},
      {functions, "]]]]", 3, 0, 0},
      {functions, "]]]]]]", 3, 0, 1},
      {functions, "G[[", 1, 0, 0},
      {"(a [b] c)\n", "%", 0, 8, 0},
      {"(a [b] c)\n", "$%", 0, 0, 0},
      {"(a [b] c)\n", "f[%", 0, 5, 0},
      {"(a [b] c)\n", "l%", 0, 1, 1},  // not a bracket
      {"(a (b)\n", "%", 0, 0, 1},      // unbalanced
      {"a)\n", "$%", 0, 1, 1},
      {"(\nx\n)\n", "%", 2, 0, 0},
  });
}

TEST(Motions, FindInTheLineWithItsMemory) {
  const char* text = "a-b-c-d\n";
  check_motions({
      {text, "f-", 0, 1, 0},
      {text, "f-;", 0, 3, 0},
      {text, "f-;;;", 0, 5, 1},
      {text, "2f-", 0, 3, 0},
      {text, "$F-", 0, 5, 0},
      {text, "$F-;", 0, 3, 0},    // ; keeps the direction of F
      {text, "$F-,", 0, 5, 1},    // , turns it, and no - follows
      {text, "$F-;,", 0, 5, 0},
      {text, "$F-;,;", 0, 3, 0},  // and after , the next ; goes backward again
      {text, "t-", 0, 2, 0},      // the - right next to the cursor is passed
      {text, "t-;", 0, 4, 0},
      {text, "$T-", 0, 4, 0},
      {text, ";", 0, 0, 1},       // nothing to repeat
      {text, "fz", 0, 0, 1},
      {text, "f-fz;", 0, 1, 2},   // a failed search is remembered too
  });
}

TEST(Motions, LinesKeepTheWantedColumn) {
  const std::string forty = "0123456789012345678901234567890123456789";
  const std::string columns = forty + "\n0123456789\n" + forty + "\n";
  // After $ vertical moves land on line ends however long the lines: the
  // second line's end is on its 15th row, column 78.
  const std::string long_lines = std::string(1100, 'a') + "\n" + std::string(1199, 'b') + "\n";
  check_motions({
      {"abc\nlonger line\n", "$j", 1, 10, 0},
      {long_lines.c_str(), "$j", 14, 78, 0},
      {columns.c_str(), "30lj", 1, 9, 0},
      {columns.c_str(), "30ljj", 2, 30, 0},
      {"1\n2\n3\n4\n5\n", "jj5j", 4, 0, 0},  // stops at the last line quietly
      {"1\n2\n3\n4\n5\n", "4jj", 4, 0, 1},
      {"ab\n", "ll", 0, 1, 1},
      {"ab\n", "h", 0, 0, 1},
      {"abc\n", "5l", 0, 2, 3},
  });
}

TEST(Motions, ScrollingLinesTheCursorWithTheWindow) {
  std::string text;
  for (int i = 1; i <= 50; i++) text += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* keys;
    const char* top;  // the line shown on row 0
    int cursor_row;
  } cases[] = {
      {"<C-e>", "line 2", 0},         // a cursor on the top line goes with it
      {"5<C-e>", "line 6", 0},
      {"jj<C-e>", "line 2", 1},       // one further down stays on its line
      {"<C-y>", "line 1", 0},         // nothing above the first line
      {"3<C-e>23j2<C-y>", "line 2", 23},  // the bottom line's cursor moves up
      {"5<C-e>j5<C-y>", "line 1", 6},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(text, c.keys));
    EXPECT_EQ(s.row(0), c.top) << c.keys;
    EXPECT_EQ(s.cursor_row, c.cursor_row) << c.keys;
  }
}
