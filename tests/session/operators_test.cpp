// Operators end to end: delete, yank and put, change, shift, case change
// and join, with their messages, their undo records and their repeat texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "session/session.h"

namespace {

struct EditCase {
  const char* text;  // the file's contents
  const char* keys;
  std::vector<std::string> rows;  // the text rows; the row after them shows ~
  int row, col;                   // where the cursor ends; col -1: not checked
  int flashes = 0;                // bells
};

std::string lines(int n, const std::string& body) {
  std::string text;
  for (int i = 1; i <= n; i++) text += body + std::to_string(i) + "\n";
  return text;
}

void check_edits(const std::vector<EditCase>& cases, const std::string& exinit = "") {
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", c.text}};
    s.keys = c.keys;
    if (!exinit.empty()) s.env = {{"EXINIT", exinit}};
    ASSERT_TRUE(s.run());
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(s.row(r), c.rows[r]) << c.keys << " row " << r;
    EXPECT_EQ(s.row(c.rows.size()), "~") << c.keys;
    EXPECT_EQ(s.cursor_row, c.row) << c.keys;
    if (c.col >= 0) {
      EXPECT_EQ(s.cursor_col, c.col) << c.keys;
    }
    EXPECT_EQ(flashes(s), c.flashes) << c.keys;
  }
}

}  // namespace

TEST(Operators, YankAndPut) {
  const char* three = "one\ntwo\nthree\n";
  const char* sentences = "one. two\nthree. four\n";
  check_edits({
      {three, "yyjp", {"one", "two", "one", "three"}, 2, 0},
      {three, "jyykP", {"two", "one", "two", "three"}, 0, 0},  // a new first line
      {three, "2yyGp", {"one", "two", "three", "one", "two"}, 3, 0},
      {"abcdefg\n", "xxxxxp", {"feg"}, 0, 1},                    // only the last x is kept
      {"hello\n\nend\n", "y$jp", {"hello", "hello", "end"}, 1, 0},
      {"ab\n", "ylp", {"aab"}, 0, 1},
      {"abc\n", "yl$P", {"abac"}, 0, 2},
      // A character-wise yank over a line end is put as lines.
      {sentences, "fty)Gp", {"one. two", "three. four", "two", "three."}, 2, 0},
      {"abc\n", "p", {"abc"}, 0, 0, 1},  // nothing yanked yet
  });
}

TEST(Operators, Delete) {
  check_edits({
      {"foo bar\n", "wdw", {"foo bar"}, 0, 4, 1},  // no word follows the last one
      {"foo bar\n", "wd$", {"foo"}, 0, 3},
      {"hello\n", "dd", {""}, 0, 0},
      {"abc\n", "$dh", {"ac"}, 0, 1},
      {"abc\n", "dh", {"abc"}, 0, 0, 1},
      // Over a line end: the rest of the two lines is joined at the cursor.
      {"one. two\nthree. four\n", "ftd)", {"one. four"}, 0, 5},
      // } lands on the next paragraph's first character, so its line is
      // joined to what is left of the cursor line.
      {"abc def\nghi\n\nxyz\n", "wd}", {"abc xyz"}, 0, 4},
      // From the last sentence or paragraph, up to the end of the text.
      {"one. two.\n", ")d)", {"one."}, 0, 4},
      {"a\nb c\n", "jd}", {"a", ""}, 1, 0},
  });
}

TEST(Operators, Change) {
  check_edits({
      {"foo bar\n", "wcwxyz<Esc>", {"foo xyz"}, 0, 6},
      {"foo bar\n", "cwx<Esc>", {"x bar"}, 0, 0},
      {"a\nb\nc\n", "jccX<Esc>", {"a", "X", "c"}, 1, 0},
      {"a\nb\nc\n", "GccX<Esc>", {"a", "b", "X"}, 2, 0},
      // Over every line: the new text takes the one line left.
      {"one\ntwo\n", "2ccnew<Esc>", {"new"}, 0, 2},
      {"one\n", "ccnew<Esc>", {"new"}, 0, 2},
      {"a b c\n", "cwX<Esc>w.", {"X X c"}, 0, 2},
      {"xy abc\n", "$c$Z<Esc>", {"xy abZ"}, 0, 5},  // the change ended the line: append
      {"xy abc\n", "$cbZ<Esc>", {"xy Zc"}, 0, 4},   // the last character stays after the text
      // A region that stops at the start of a line, or an empty one, leaves
      // that line's text after the new text, however short it is.
      {"abc\nd\n", "lc/^d<CR>X<Esc>", {"aXd"}, 0, 2},
      {"d\n", "clX<Esc>", {"Xd"}, 0, 1, 1},
  });
}

TEST(Operators, ShiftByTabs) {
  check_edits({
      {"    x\n", ">>", {"            x"}, 0, -1},  // a tab before the spaces
      {"    x\n", "<lt><lt>", {"    x"}, 0, 0},           // spaces are never taken away
      {"\tx\n", "<lt><lt>", {"x"}, 0, 0},
      {"a\nb\nc\n", "j3>>", {"a", "        b", "        c"}, 1, -1},
      {"x\ny\n", ">>j.", {"        x", "        y"}, 1, -1},
  });
}

TEST(Operators, JoinLines) {
  check_edits({
      {"abc\n    def\n", "J", {"abc def"}, 0, 4},
      {"abc\ndef\n", "J", {"abc def"}, 0, 4},
      {"abc\n\tdef\n", "J", {"abc def"}, 0, 4},
      {"abc\n\nx\n", "J", {"abc", "x"}, 0, 2},
      {"abc\n", "J", {"abc"}, 0, 0, 1},
      // An empty line takes the next line's text without its blanks, and a
      // line of blanks adds nothing.
      {"\n   def\n", "J", {"def"}, 0, 0},
      {"abc\n  \t\nx\n", "J", {"abc", "x"}, 0, 2},
  });
}

TEST(Operators, CaseChangeWithTildeop) {
  check_edits(
      {
          {"Hello World\n", "~w", {"hELLO World"}, 0, 0},
          {"Hello World\n", "~~", {"hELLO wORLD"}, 0, 0},
          {"ab1\ncd\n", "~j", {"AB1", "CD"}, 0, 0},
          {"ab cd\n", "~ew.", {"AB CD"}, 0, 3},
      },
      "set to");
}

TEST(Operators, UndoPutsTheTextBack) {
  const char* text = "one two\nthree\n";
  const std::vector<std::string> original = {"one two", "three"};
  for (const char* keys : {"dwu", "ddu", "Ju", ">>u", "yypu", "ywPu", "ccnew<Esc>u", "cwx<Esc>u", "d}u"}) {
    check_edits({{text, keys, original, 0, -1}});
  }
}

TEST(Operators, CountMessagesAboveReport) {
  struct Case {
    const char* keys;
    const char* message;
    bool shown;
  } cases[] = {
      {"10dd", "10 fewer lines", true}, {"5dd", "5 fewer lines", false},
      {"6yy", "6 lines yanked", true},  {"5yy", "5 lines yanked", false},
      {"7>>", "7 lines >ed", true},     {"7>>6<lt><lt>", "6 lines <ed", true},
      {"5>>", "5 lines >ed", false},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(lines(12, "\tline "), c.keys));
    if (c.shown) {
      EXPECT_EQ(s.bottom(), c.message) << c.keys;
    } else {
      EXPECT_NE(s.bottom(), c.message) << c.keys;
    }
  }
}

// 45 lines of 90 characters and their 44 line ends make 4094 characters,
// the most a yank holds; one more character in the first line is too many.
// (A bell redraws the screen and so clears the message row: the messages
// are looked at before any bell.)
TEST(Operators, YankLimitAndTheOversizedDelete) {
  struct Case {
    int first_length;
    const char* keys;
    const char* bottom;  // null: not looked at
    int flashes;
    std::optional<std::string> first_row;  // row 0 afterwards
  };
  const std::string wide(90, 'a'), wider(91, 'a');
  Case cases[] = {
      {90, "45yy", "45 lines yanked", 0, wide.substr(0, 80)},
      {90, "45yyp", nullptr, 0, wide.substr(0, 80)},
      {91, "45yy", "yank too big for buffer", 0, std::nullopt},
      {91, "45yyp", nullptr, 1, std::nullopt},  // nothing usable to put
      {91, "45dd", "yank buffer exceeded: press <y> to delete anyway", 0, wider.substr(0, 80)},
      {91, "45ddn", "delete aborted", 0, wider.substr(0, 80)},
      {91, "45ddy", "45 fewer lines", 0, ""},
      {91, "45ddyp", nullptr, 1, ""},
  };
  for (const auto& c : cases) {
    std::string text = std::string(c.first_length, 'a') + "\n";
    for (int i = 2; i <= 45; i++) text += std::string(90, 'b') + "\n";
    Session s;
    ASSERT_TRUE(s.edit(text, c.keys));
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.first_length << " " << c.keys;
    }
    EXPECT_EQ(flashes(s), c.flashes) << c.first_length << " " << c.keys;
    if (c.first_row) {
      EXPECT_EQ(s.row(0), *c.first_row) << c.first_length << " " << c.keys;
    }
  }
}

// A line of 255 characters put after itself 200 times holds 51255, and
// joining a line of 200 characters with it makes one longer still: lines
// have no length limit, so neither is refused.
TEST(Operators, PutAndJoinMakeLinesOfAnyLength) {
  struct Case {
    int puts;
    bool join;
  } cases[] = {{127, false}, {200, false}, {200, true}};
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(std::string(200, 'b') + "\n" + std::string(255, 'a') + "\n", "jy$" + std::string(c.puts, 'p') + (c.join ? "kJ" : "") + ":wq<CR>"));
    EXPECT_EQ(flashes(s), 0) << c.puts << c.join;
    size_t long_line = 255 * (c.puts + 1);
    std::string expected = std::string(200, 'b') + "\n" + std::string(long_line, 'a') + "\n";
    if (c.join) expected = std::string(200, 'b') + " " + std::string(long_line, 'a') + "\n";
    std::string written = s.file("f");
    EXPECT_TRUE(written == expected) << c.puts << c.join << ": " << written.size() << " bytes, not "
                                     << expected.size();
  }
}
