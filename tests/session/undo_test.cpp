// Undo (u, and the undo key) and the line restore (U) end to end: what
// comes back, where the cursor and the window go, when the bell rings, and
// that a record whose boundary lines have gone is never carried out.
#include <gtest/gtest.h>

#include <algorithm>

#include "session/session.h"

namespace {

std::vector<std::string> numbered_rows(std::initializer_list<int> numbers) {
  std::vector<std::string> rows;
  for (int n : numbers) rows.push_back("line " + std::to_string(n));
  return rows;
}

struct UndoCase {
  std::string text;
  const char* keys;
  std::vector<std::string> rows;  // the text rows from the top; "~" follows
  int row, col;  // -1: not checked
  int flashes;
};

void check(const std::vector<UndoCase>& cases) {
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, c.keys));
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(s.row(r), c.rows[r]) << c.keys << " row " << r;
    EXPECT_EQ(s.row(c.rows.size()), "~") << c.keys;
    if (c.row >= 0) {
      EXPECT_EQ(s.cursor_row, c.row) << c.keys;
    }
    if (c.col >= 0) {
      EXPECT_EQ(s.cursor_col, c.col) << c.keys;
    }
    EXPECT_EQ(flashes(s), c.flashes) << c.keys;
  }
}

}  // namespace

TEST(Undo, SwapsTheRecordedLinesBackAndForth) {
  const std::string six = numbered(6);
  check({
      {six, "5Gddu", numbered_rows({1, 2, 3, 4, 5, 6}), 4, 0, 0},
      {six, "5Gdduu", numbered_rows({1, 2, 3, 4, 6}), 4, 0, 0},
      {six, "5Gdduuu", numbered_rows({1, 2, 3, 4, 5, 6}), 4, 0, 0},
      // The cursor goes back to the display column it had.
      {six, "5G3lddu", numbered_rows({1, 2, 3, 4, 5, 6}), 4, 3, 0},
      {six, "5G3ldd<x81>", numbered_rows({1, 2, 3, 4, 5, 6}), 4, 3, 0},
      {six, "2G3dduu", numbered_rows({1, 5, 6}), 1, 0, 0},
      {"one\ntwo\n", "oabc<Esc>u", {"one", "two"}, 1, 0, 0},  // on the line after the range
      {"one\ntwo\n", "oabc<Esc>uu", {"one", "abc", "two"}, 1, 0, 0},
      {"one\ntwo\n", "jOabc<Esc>u", {"one", "two"}, 1, 0, 0},
      // Only the last change is kept.
      {"abc\n", "xxu", {"bc"}, 0, 0, 0},
  });
}

TEST(Undo, NothingRecordedRingsTheBell) {
  check({
      {numbered(3), "u", numbered_rows({1, 2, 3}), 0, 0, 1},
      {numbered(3), "jjU", numbered_rows({1, 2, 3}), 2, 0, 1},
  });
}

TEST(Undo, RestoringTheFirstLines) {
  const std::string three = numbered(3);
  check({
      {three, "ddu", numbered_rows({1, 2, 3}), 0, 0, 0},
      {three, "dGu", numbered_rows({1, 2, 3}), 0, 0, 0},
      {three, "dGuu", {""}, 0, 0, 0},
      {three, "Onew<Esc>u", numbered_rows({1, 2, 3}), 0, 0, 0},
      {three, "Onew<Esc>uu", {"new", "line 1", "line 2", "line 3"}, 0, 0, 0},
  });
}

TEST(Undo, RestoredWindowTopLineShowsAtTheTop) {
  Session s;
  ASSERT_TRUE(s.edit(numbered(60), "20Gz<CR>ddu"));
  EXPECT_EQ(s.row(0), "line 20");
  EXPECT_EQ(s.row(1), "line 21");
  EXPECT_EQ(s.cursor_row, 0);
}

TEST(Undo, LineRestoreTakesBackEveryChangeToTheLine) {
  const std::string text = "abc\ndef\n";
  check({
      {text, "iX<Esc>iY<Esc>aZ<Esc>U", {"abc", "def"}, 0, 0, 0},
      {"abcdef\n", "x$x0U", {"abcdef"}, 0, 0, 0},  // moves within the line keep the copy
      {text, "iX<Esc>UU", {"abc", "def"}, 0, 0, 1},
      {text, "iX<Esc>jkU", {"Xabc", "def"}, 0, 0, 1},
      {text, "ddU", {"def"}, 0, 0, 1},
  });
}

// The global command's delete takes away a line an earlier record is
// bounded by: it records its own change instead, which u then takes back.
TEST(Undo, AGlobalDeleteReplacesTheRecordItBreaks) {
  check({
      {numbered(5), "3Gx:g/line 4/d<CR>u", {"line 1", "line 2", "ine 3", "line 4", "line 5"}, 3, 0, 0},
      {numbered(5), "3Gx:g/line 2/d<CR>u", {"line 1", "line 2", "ine 3", "line 4", "line 5"}, 1, 0, 0},
      {numbered(5), "3Gx:g/line 2/d<CR>uu", {"line 1", "ine 3", "line 4", "line 5"}, 1, 0, 0},
      {numbered(5), "2G3>>:g/line 3/d<CR>u",
       {"line 1", "        line 2", "        line 3", "        line 4", "line 5"}, 2, 8, 0},
  });
}

// Substitute and global record every line they change: one u takes all of
// it back, and u again does it again.
TEST(Undo, SubstituteAndGlobalAreUndoneWhole) {
  const std::string text = "a1\nb2\na3\na4\nb5\na6\n";
  check({
      {text, ":%s/a/X/<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      {text, ":%s/a/X/<CR>uu", {"X1", "b2", "X3", "X4", "b5", "X6"}, 0, 0, 0},
      {text, ":%s/a/X/<CR>uuu", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      {text, "3G:3,4s/a/X/<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 2, 0, 0},
      {text, "3G:s/a/XYZ/<CR>U", {"a1", "b2", "a3", "a4", "b5", "a6"}, 2, 0, 0},
      {text, ":g/a/d<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      {text, ":g/a/d<CR>uu", {"b2", "b5"}, 0, 0, 0},
      {text, ":g/a/d<CR>uuu", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      {text, ":g/b/d<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 1, 0, 0},
      {text, ":2,4g/a/d<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 2, 0, 0},
      // Every line: the last one left is emptied, and all come back.
      {text, ":g/[0-9]/d<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      {text, ":g/[0-9]/d<CR>uu", {""}, 0, 0, 0},
      // The cursor returns to the column it had on the line it was on.
      {text, "$:%s/b/BB/<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 1, 1, 0},
      // A command that changed nothing leaves the record before it.
      {text, "x:%s/zzz/y/<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      {text, "x:g/zzz/d<CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      {text, "x:g/a/p<CR><CR>u", {"a1", "b2", "a3", "a4", "b5", "a6"}, 0, 0, 0},
      // Only the last change is kept: an edit after :s replaces its record.
      {text, ":%s/a/X/<CR>xu", {"X1", "b2", "X3", "X4", "b5", "X6"}, 0, 0, 0},
  });
}

TEST(Undo, AGlobalDeleteOfTheOnlyLineIsAChange) {
  Session s;
  ASSERT_TRUE(s.edit("only\n", ":g/o/d<CR>:q<CR>"));
  EXPECT_FALSE(s.exited);
  EXPECT_EQ(s.bottom(), "No write since last change (use ! to override)");
}

TEST(Undo, MarksFollowSubstitutedLines) {
  Session s;
  ASSERT_TRUE(s.edit("a1\nb2\na3\n", "3Gmx1G:%s/a/X/<CR>'xix<Esc>:w<CR>"));
  EXPECT_EQ(s.file("f"), "X1\nb2\nxX3\n");
}

TEST(Undo, AGlobalDeleteOfThousandsOfLinesComesBackWhole) {
  std::string text;
  for (int i = 1; i <= 3000; i++) text += (i % 3 ? "keep " : "x gone ") + std::to_string(i) + "\n";
  for (const char* keys : {":g/x/d<CR>u:w<CR>", ":g/x/d<CR>uuu:w<CR>", ":%s/e/E/g<CR>u:w<CR>"}) {
    Session s;
    ASSERT_TRUE(s.edit(text, keys)) << keys;
    std::string written = s.file("f");
    for (size_t at = 0; (at = written.find("\r\n", at)) != std::string::npos;) written.erase(at, 1);
    EXPECT_EQ(written, text) << keys;
  }
}
