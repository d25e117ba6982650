// Marks end to end: m with a letter, the quote and backquote jumps, the ten
// slots, the previous-context mark, and marks whose lines have gone.
#include <gtest/gtest.h>

#include <algorithm>

#include "session/session.h"

namespace {

struct MarkCase {
  std::string text;
  std::string keys;
  std::string cursor_line;  // the text on the cursor's row afterwards
  int row, col;
  int flashes;
};

void check(const std::vector<MarkCase>& cases, const std::map<std::string, std::string>& more = {}) {
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = more;
    s.files["f"] = c.text;
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.row(s.cursor_row), c.cursor_line) << c.keys;
    EXPECT_EQ(s.cursor_row, c.row) << c.keys;
    EXPECT_EQ(s.cursor_col, c.col) << c.keys;
    EXPECT_EQ(flashes(s), c.flashes) << c.keys;
  }
}

// m, then j, for each letter in turn from line 1.
std::string mark_lines(const std::string& letters) {
  std::string keys;
  for (char c : letters) keys += std::string("m") + c + "j";
  return keys;
}

}  // namespace

TEST(Marks, SetAndFollow) {
  const std::string twelve = numbered(12);
  const std::string indented = "  indented\nx\n";
  check({
      {twelve, "3Gma1G'a", "line 3", 2, 0, 0},
      {twelve, "3Gma5Gma1G'a", "line 5", 4, 0, 0},  // set again, the mark moves
      {twelve, "mAjma'A", "line 1", 0, 0, 0},       // the cases are different marks
      {indented, "4lmaj`a", "  indented", 0, 4, 0},
      {indented, "4lmaj'a", "  indented", 0, 2, 0},
      {twelve, "m1", "line 1", 0, 0, 1},
      {twelve, "m.", "line 1", 0, 0, 1},
      {twelve, "'b", "line 1", 0, 0, 1},
  });
}

TEST(Marks, TenSlots) {
  const std::string twelve = numbered(12);
  const std::string ten = mark_lines("abcdefghij");
  check({
      {twelve, ten + "mk'k", "line 11", 10, 0, 2},
      {twelve, ten + "mj1G'j", "line 11", 10, 0, 0},  // a letter already held moves
      // A mark that goes with its line frees its slot.
      {twelve, ten + "3GddGmk1G'k", "line 12", 10, 0, 0},
      {twelve, ten + "3GddGmk1G'c", "line 1", 0, 0, 1},
  });
}

TEST(Marks, LinesThatGoTakeTheirMarks) {
  const std::string twelve = numbered(12);
  check({
      {twelve, "jmadd1G'a", "line 1", 0, 0, 1},
      {twelve, "3Gma1Gdd'a", "line 3", 1, 0, 0},  // a line above went: the mark stays
      // An undo takes out the line the mark was set on.
      {twelve, "jxma`a", "ine 2", 1, 0, 0},
      {twelve, "jxmau`a", "line 2", 1, 0, 1},
  });
}

// Changes that shorten a line in place keep its marks; a mark past the new
// end leads to the line end.
TEST(Marks, IndexBeyondAShortenedLine) {
  check({
      {"abcdef\n", "Aghij<Esc>maU`a", "abcdef", 0, 6, 0},
      {"abcdef\n", "5lma:s/.*//<CR>`a", "", 0, 0, 0},
      {"abcdef\n", "5lma:s/abc//<CR>`a", "def", 0, 3, 0},
  });
}

TEST(Marks, PreviousContext) {
  const std::string twelve = numbered(12);
  check({
      // G sets no previous context: before any jump it is line 1.
      {twelve, "5G''", "line 1", 0, 0, 0},
      {twelve, "5G''''", "line 5", 4, 0, 0},
      {twelve, "5G3l``", "line 1", 0, 0, 0},
      {twelve, "5G3l````", "line 5", 4, 3, 0},
      {twelve, "5Gma2G'a``", "line 2", 1, 0, 0},
  });
}

TEST(Marks, SwitchingFilesClearsThem) {
  const std::map<std::string, std::string> other = {{"g", numbered(6)}};
  check(
      {
          {numbered(12), "5Gma:e g<CR>'a", "line 1", 0, 0, 1},
          {numbered(12), "5Gma:e g<CR>4G''", "line 1", 0, 0, 0},
      },
      other);
}
