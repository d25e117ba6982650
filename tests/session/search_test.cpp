// Searching, substituting and the global command end to end: "/" and "?"
// with wrap, n and N, the word-boundary forms, :s with its templates and
// counts, :g with d and p, the interrupt key during each, and what u does
// after lines were deleted without an undo record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

std::string repeated(const std::string& line, int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += line + "\n";
  return text;
}

// The file's lines as the screen shows them, up to the first "~" row.
std::string shown(const Session& s) {
  std::string text;
  for (size_t r = 0; r + 1 < s.rows.size() && s.rows[r] != "~"; r++) text += s.rows[r] + "\n";
  return text;
}

struct Place {
  int row, col;
};

}  // namespace

TEST(Search, ForwardAndBackwardWithAndWithoutWrap) {
  const std::string text = "abc one\nx abc two\nthree\n";
  struct Case {
    const char* keys;
    Place cursor;
    const char* bottom;
  } cases[] = {
      // Never the match at the cursor itself.
      {"/abc<CR>", {1, 2}, "/abc"},
      {"/abc<CR>/abc<CR>", {0, 0}, "/abc"},
      {":set nows<CR>/abc<CR>/abc<CR>", {1, 2}, "Pattern not found"},
      {"/one<CR>/one<CR>", {0, 4}, "/one"},
      {":set nows<CR>/one<CR>/one<CR>", {0, 4}, "Pattern not found"},
      {"/nothing<CR>", {0, 0}, "Pattern not found"},
      // Backward: the last match before the cursor, then around the end.
      {"G$?abc<CR>", {1, 2}, "?abc"},
      {"G$?abc<CR>?abc<CR>", {0, 0}, "?abc"},
      {"G$?abc<CR>?abc<CR>?abc<CR>", {1, 2}, "?abc"},
      {"?t<CR>", {2, 0}, "?t"},
      // From the first character of the buffer the walk starts at the last
      // line, wrapscan or not.
      {":set nows<CR>?t<CR>", {2, 0}, "?t"},
      {":set nows<CR>?abc<CR>", {1, 2}, "?abc"},
      {"jll?x<CR>", {1, 0}, "?x"},
      {"$?o<CR>", {0, 4}, "?o"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(text, c.keys));
    EXPECT_EQ(s.cursor_row, c.cursor.row) << c.keys;
    EXPECT_EQ(s.cursor_col, c.cursor.col) << c.keys;
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
  }
}

TEST(Search, RepeatsFollowTheLastDirection) {
  const std::string text = repeated("foo", 5);
  struct Case {
    const char* keys;
    int row;
  } cases[] = {
      {"3G?foo<CR>", 1},
      {"3G?foo<CR>n", 0},
      {"3G?foo<CR>nN", 1},
      {"3G?foo<CR>Nn", 1},     // N does not change what n does
      {"3G?foo<CR>NNn", 2},
      {"3G?foo<CR>/<CR>", 2},  // an empty pattern: the last one, forwards now
      {"3G?foo<CR>/<CR>n", 3},
      {"3G?foo<CR>/<CR>N", 1},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(text, c.keys));
    EXPECT_EQ(s.cursor_row, c.row) << c.keys;
  }
}

TEST(Search, NothingToRepeatRingsTheBell) {
  for (const char* keys : {"n", "N", "/<CR>", "?<CR>"}) {
    Session s;
    ASSERT_TRUE(s.edit("abc\n", keys));
    EXPECT_EQ(flashes(s), 1) << keys;
    EXPECT_EQ(s.cursor_row, 0) << keys;
  }
}

TEST(Search, WordBoundariesAndEscapedSlashes) {
  const std::string text = "other\nthe start\nbathe then\n in the end\npath /usr/bin\n\nxyz\n";
  struct Case {
    const char* keys;
    Place cursor;
    const char* line;  // the cursor's line afterwards; null: not checked
  } cases[] = {
      {"/\\<lt>the<CR>", {1, 0}, nullptr},   // at the line start: on index 0
      {"/\\<lt>the<CR>n", {2, 6}, nullptr},  // not inside bathe; on the t, not the blank
      {"/\\<lt>the<CR>nn", {3, 4}, nullptr},
      {"/the\\><CR>", {1, 0}, nullptr},
      {"/the\\><CR>n", {2, 2}, nullptr},
      {"4G?\\<lt>the<CR>", {2, 6}, nullptr},
      {"/\\/usr<CR>", {4, 5}, nullptr},
      {"5G/\\<lt><CR>", {4, 5}, nullptr},
      // On an empty line the match of \< stays on that line, where typing
      // then lands.
      {"5G/\\<lt>$<CR>iX<Esc>", {5, 0}, "X"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(text, c.keys));
    EXPECT_EQ(s.cursor_row, c.cursor.row) << c.keys;
    EXPECT_EQ(s.cursor_col, c.cursor.col) << c.keys;
    if (c.line) {
      EXPECT_EQ(s.row(s.cursor_row), c.line) << c.keys;
    }
  }
}

TEST(Search, BadPatternsAreReportedAndTheCursorStays) {
  std::string too_long = "/";
  for (int i = 0; i < 5; i++) too_long += "\\<lt>a";
  struct Case {
    std::string keys;
    const char* bottom;
  } cases[] = {
      {"/(<CR>", "Invalid search string"},
      {"?a**<CR>", "Invalid search string"},
      {too_long + "<CR>", "Pattern too long"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("x\nabc (a\n", c.keys));
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    EXPECT_EQ(s.cursor_row, 0) << c.keys;
  }
}

TEST(Search, IgnoreCaseCoversSearchSubstituteAndGlobal) {
  struct Case {
    const char* keys;
    const char* text;  // the file afterwards, as shown
    int row;
  } cases[] = {
      {"/abc<CR>", "x\nABC\naBc\n", 0},
      {":set ic<CR>/abc<CR>", "x\nABC\naBc\n", 1},
      {":set ic<CR>:%s/abc/y/<CR>", "x\ny\ny\n", 0},
      {":%s/abc/y/<CR>", "x\nABC\naBc\n", 0},
      {":set ic<CR>:g/abc/d<CR>", "x\n", 0},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("x\nABC\naBc\n", c.keys));
    EXPECT_EQ(shown(s), c.text) << c.keys;
    EXPECT_EQ(s.cursor_row, c.row) << c.keys;
  }
}

TEST(Substitute, TemplatesFlagsAndEmptyMatches) {
  struct Case {
    const char* line;
    const char* command;
    const char* result;
  } cases[] = {
      {"aaa", "s/a/b/", "baa"},
      {"aaa", "s/a/b/g", "bbb"},
      {"aaa", "s/a/b", "baa"},
      {"aaa", "s/a//", "aa"},
      {"aaa", "s/a/b/x", "baa"},
      {"banana", "s/a/[&]/g", "b[a]n[a]n[a]"},
      {"banana", "s/(an)+/<lt>\\1>/", "b<an>a"},
      {"abc", "s/x*/-/g", "-a-b-c-"},
      {"abc", "s/b*/-/g", "-a-c-"},
      {"abc", "s/$/!/g", "abc!"},
      {"abc", "s/^/>/g", ">abc"},
      {"a/b", "s/\\//-/", "a-b"},
      {"a<b", "s/\\<lt>/-/", "a-b"},  // no word boundaries here: a literal <
      {"one two", "s/(o)(n)/\\2\\1/", "noe two"},
      {"x", "s/x/a\\&b\\\\c/", "a&b\\c"},
      {"x", "s/x/a\\/b/", "a/b"},  // the escaped "/" of a replacement is a plain "/"
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(std::string(c.line) + "\nnext a\n", std::string(":") + c.command + "<CR>:w<CR>"));
    EXPECT_EQ(s.file("f"), std::string(c.result) + "\nnext a\n") << c.command;
  }
}

TEST(Substitute, RangesCountsAndMessages) {
  struct Case {
    const char* keys;
    const char* text;    // the file afterwards, as shown
    const char* bottom;
  } cases[] = {
      {":set report=3<CR>:%s/a/b/<CR>", "b1\nb2\nb3\nz\n", "3 substitutions"},
      {":set report=1<CR>:2s/a/b/<CR>", "a1\nb2\na3\nz\n", "1 substitution"},
      {":set report=4<CR>:%s/a/b/<CR>", "b1\nb2\nb3\nz\n", ":%s/a/b/"},
      {":2,3s/a/b/<CR>", "a1\nb2\nb3\nz\n", ":2,3s/a/b/"},
      {":%s/q/b/<CR>", "a1\na2\na3\nz\n", "No match"},
      {":s//x/<CR>", "a1\na2\na3\nz\n", "NULL pattern specified"},
      {":s/(/x/<CR>", "a1\na2\na3\nz\n", "Invalid search string"},
      {"<F8>a/c/<CR>", "c1\nc2\nc3\nz\n", ":1,$s/a/c/"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("a1\na2\na3\nz\n", c.keys));
    EXPECT_EQ(shown(s), c.text) << c.keys;
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
  }
}

TEST(Substitute, TheCursorStaysOnTheText) {
  struct Case {
    const char* keys;
    int col;
  } cases[] = {
      {"3l:s/a/b/g<CR>", 3},   // same length: the cursor does not move
      {"$:s/abc//<CR>", 2},    // the line got shorter than the cursor's index
      {"$:s/.*//<CR>", 0},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("abcdef\n", c.keys));
    EXPECT_EQ(s.cursor_row, 0) << c.keys;
    EXPECT_EQ(s.cursor_col, c.col) << c.keys;
  }
}

TEST(Global, DeleteAndItsMessages) {
  struct Case {
    const char* keys;
    const char* text;
    const char* cursor_line;
    const char* bottom;
  } cases[] = {
      {"3G:g/^$/d<CR>", "a\nb\nc\n", "b", ""},
      {":set report=2<CR>3G:g/^$/d<CR>", "a\nb\nc\n", "b", "2 fewer lines"},
      {":set report=1<CR>:1,3g/^$/d<CR>", "a\nb\n\nc\n", "a", "1 fewer line"},
      {"2G:g/^$/d<CR>", "a\nb\nc\n", "b", ""},  // the cursor's line went
      {":g/q/d<CR>", "a\n\nb\n\nc\n", "a", "No match"},
      {":g/a/z<CR>", "a\n\nb\n\nc\n", "a", "Invalid command character"},
      {":g//d<CR>", "\n", "", "5 fewer lines"},  // an empty pattern: every line
      {":g/(/d<CR>", "a\n\nb\n\nc\n", "a", "Invalid search string"},
      {":g/./d<CR>", "\n\n", "", ""},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("a\n\nb\n\nc\n", c.keys));
    EXPECT_EQ(shown(s), c.text) << c.keys;
    EXPECT_EQ(s.row(s.cursor_row), c.cursor_line) << c.keys;
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
  }
}

TEST(Global, RangeLimitsTheLinesLookedAt) {
  Session s;
  ASSERT_TRUE(s.edit(repeated("x", 10), ":1,5g/x/d<CR>:w<CR>"));
  EXPECT_EQ(s.file("f"), repeated("x", 5));
}

TEST(Global, PrintShowsTheLinesAndWaits) {
  struct Case {
    const char* command;
    std::vector<std::string> printed;  // the rows above the wait, in order
  } cases[] = {
      {":g/x/<CR>", {"x1", "x       2"}},
      {":g/x<CR>", {"x1", "x       2"}},
      {":g/x/p<CR>", {"x1", "x       2"}},
      {":g//p<CR>", {"x1", "y", "x       2"}},  // an empty pattern: every line
  };
  for (const char* machine : {"ibm", "ti"}) {
    for (const auto& c : cases) {
      Session s;
      s.machine = machine;
      s.args = {"f"};
      s.files = {{"f", "x1\ny\nx\t2\n"}};
      s.keys = c.command;
      ASSERT_TRUE(s.run());
      const int n = (int)s.rows.size(), k = (int)c.printed.size();
      for (int i = 0; i < k; i++) EXPECT_EQ(s.row(n - 1 - k + i), c.printed[i]) << machine << c.command;
      EXPECT_EQ(s.bottom(), "Press RETURN to continue") << machine << c.command;
    }
  }
  Session s;
  ASSERT_TRUE(s.edit("x1\ny\nx\t2\n", ":g/x/<CR><CR>"));
  EXPECT_EQ(shown(s), "x1\ny\nx       2\n");
}

TEST(Interrupt, StopsLongCommandsBeforeAnyLineChanges) {
  // 40 a's before the x make the first pattern take 2^40 steps on the
  // cursor's line: only the matcher's own polling can stop it.
  const std::string slow = std::string(40, 'a') + "xb\n";
  const std::string many = slow + repeated("a line", 20000);
  struct Case {
    const char* keys;
    const std::string& text;
  } cases[] = {
      {"/(a|a)*b<CR><Break>", slow},
      {"/zzz<CR><Break>", many},
      {"?zzz<CR><Break>", many},
      {":%s/a/b/<CR><Break>", many},
      {":%s/(a|a)*b/X/<CR><Break>", many},
      {":g/a/d<CR><Break>", many},
      {":g/a/p<CR><Break>", many},
  };
  for (const auto& c : cases) {
    for (bool write : {false, true}) {
      Session s;
      ASSERT_TRUE(s.edit(c.text, std::string(c.keys) + (write ? ":w<CR>" : "")));
      if (!write) {
        EXPECT_EQ(s.bottom(), "Interrupt") << c.keys;
        EXPECT_EQ(s.row(0), c.text.substr(0, c.text.find('\n'))) << c.keys;
        continue;
      }
      EXPECT_EQ(s.file("f"), c.text) << c.keys;
    }
  }
}

TEST(Global, UndoAfterItDeletedTheRecordsBoundary) {
  // dd on line 3 records lines 2 and 4 as its boundaries; :g then deletes
  // line 2, recording that instead. u puts line 2 back, never relinking a
  // line the earlier record named.
  Session s;
  ASSERT_TRUE(s.edit("keep1\nx gone\nkeep2\nkeep3\n", "3Gdd:g/x/d<CR>u:w<CR>"));
  EXPECT_EQ(s.file("f"), "keep1\nx gone\nkeep3\n");
  EXPECT_EQ(flashes(s), 0);
  EXPECT_EQ(shown(s), "keep1\nx gone\nkeep3\n");
}

TEST(Search, AsTheMotionOfAnOperator) {
  struct Case {
    const char* text;
    const char* keys;
    const char* result;
  } cases[] = {
      {"aaa x bbb x ccc", "d/x<CR>", "x bbb x ccc"},
      // The repeat asks for the pattern again; an empty one is the last.
      {"aaa x bbb x ccc", "d/x<CR>.<CR>", "x ccc"},
      {"aaa x bbb x ccc", "d/x<CR>.b<CR>", "bbb x ccc"},
      {"xy abc def", "5lc?y<CR>Z<Esc>", "xZc def"},
      {"ab ab ab", "/ab<CR>d/<CR>", "ab ab"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(std::string(c.text) + "\n", std::string(c.keys) + ":w<CR>"));
    EXPECT_EQ(s.file("f"), std::string(c.result) + "\n") << c.keys;
  }
}

// Undo brings back every line a global delete took, the empty pattern's
// "every line" included, and a second undo takes them away again.
TEST(Global, UndoBringsTheDeletedLinesBack) {
  struct Case {
    const char* keys;
    const char* written;
  } cases[] = {
      {":g//d<CR>u:w<CR>", "a\n\nb\n\nc\n"},
      {":g//d<CR>:w<CR>", "\n"},
      {":2,4g//d<CR>u:w<CR>", "a\n\nb\n\nc\n"},
      {":2,4g//d<CR>:w<CR>", "a\nc\n"},
      {":g//d<CR>uu:w<CR>", "\n"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("a\n\nb\n\nc\n", c.keys)) << c.keys;
    EXPECT_EQ(s.file("f"), c.written) << c.keys;
  }
}
