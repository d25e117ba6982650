// The screen as the editor lays it out: text rows, "~" and "@" rows, the
// number column, list mode, tabs, characters of two cells and of one, the
// cursor's cell, the window following the cursor, and the bottom row's
// messages, errors and file information line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

std::string repeat(const std::string& piece, int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += piece;
  return text;
}

}  // namespace

TEST(Display, ThreeShortLinesAndTildeRows) {
  Session s;
  s.args = {"f"};
  s.files = {{"f", "one\ntwo\nthree\n"}};
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.row(0), "one");
  EXPECT_EQ(s.row(1), "two");
  EXPECT_EQ(s.row(2), "three");
  for (int r = 3; r <= 23; r++) EXPECT_EQ(s.row(r), "~") << r;
  EXPECT_EQ(s.bottom(), "\"f\" 3 lines, 14 characters");
  EXPECT_EQ(s.cursor_row, 0);
  EXPECT_EQ(s.cursor_col, 0);
}

TEST(Display, LinesThatDoNotFitShowAtRows) {
  struct Case {
    const char* what;
    std::string text;
    std::string exinit;
    std::vector<std::string> last_rows;  // rows 21 to 23
  } cases[] = {
      {"a long line at the bottom", numbered(22) + repeat("x", 200) + "\n" + "after\n", "",
       {"line 21", "line 22", "@", "@"}},
      {"a last line ending in the last cell", numbered(22) + repeat("y", 160) + "\n", "",
       {"line 22", repeat("y", 80), repeat("y", 80)}},
      {"only the last line's $ falls off", numbered(23) + repeat("z", 80) + "\n", "set list",
       {"line 22$", "line 23$", repeat("z", 80)}},
      {"a line before the last needs its $", numbered(23) + repeat("z", 80) + "\nmore\n", "set list",
       {"line 22$", "line 23$", "@"}},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", c.text}};
    if (!c.exinit.empty()) s.env = {{"EXINIT", c.exinit}};
    ASSERT_TRUE(s.run());
    std::vector<std::string> got;
    for (int r = 21; r <= 23; r++) got.push_back(s.row(r));
    if (c.last_rows.size() == 4) got.insert(got.begin(), s.row(20));
    EXPECT_EQ(got, c.last_rows) << c.what;
  }
}

// The cursor's line, when taller than the window, is shown alone, and the
// rows shown follow the cursor: moving above them brings the cursor's row to
// the top, moving below them to the bottom. Row k of this line is all one
// letter, a to z, then a to d again.
TEST(Display, ALineTallerThanTheWindowShowsTheRowsThatHoldTheCursor) {
  std::string tall;
  for (int k = 0; k < 30; k++) tall += std::string(80, (char)('a' + k % 26));
  struct Case {
    const char* keys;
    int first_shown;  // the line's row shown on the top row
    int cursor_row, cursor_col;
  } cases[] = {
      {"", 0, 0, 0},
      {"$", 6, 23, 79},       // the line's end, on the bottom row
      {"$80h", 6, 22, 79},    // still in view: nothing moves
      {"$0", 0, 0, 0},
      {"2000l", 2, 23, 0},    // row 25 of the line comes in at the bottom
      {"2000l1920h", 1, 0, 0},  // row 1 comes in at the top
      {"$x", 6, 23, 78},      // the line shrinks under the cursor
      {"jk", 0, 0, 0},        // entered afresh at its first row
      {"$kj", 6, 23, 79},
  };
  // In code page 437 text and in UTF-8 text (the ASCII file in a UTF-8
  // locale) alike.
  for (const char* locale : {"C", "C.UTF-8"})
  for (const Case& c : cases) {
    Session s;
    s.env["LC_ALL"] = locale;
    ASSERT_TRUE(s.edit("above\n" + tall + "\nbelow\n", std::string("j") + c.keys));
    for (int r = 0; r < 24; r++) {
      int k = c.first_shown + r;
      EXPECT_EQ(s.row(r), std::string(k == 29 && std::string(c.keys) == "$x" ? 79 : 80, (char)('a' + k % 26)))
          << locale << " " << c.keys << " row " << r;
    }
    EXPECT_EQ(s.cursor_row, c.cursor_row) << locale << " " << c.keys;
    EXPECT_EQ(s.cursor_col, c.cursor_col) << locale << " " << c.keys;
  }
  // Moving off it shows the lines around it again, the tall one as "@".
  Session s;
  ASSERT_TRUE(s.edit("above\n" + tall + "\nbelow\n", "j$j"));
  EXPECT_EQ(s.row(0), "below");
  EXPECT_EQ(s.row(1), "~");
  EXPECT_EQ(s.cursor_row, 0);
  Session t;
  ASSERT_TRUE(t.edit("above\n" + tall + "\nbelow\n", "j$k"));
  EXPECT_EQ(t.row(0), "above");
  EXPECT_EQ(t.row(1), "@");
  EXPECT_EQ(t.cursor_row, 0);
}

// With numbers the first row of the line holds its number column.
TEST(Display, ATallLineWithNumbers) {
  Session s;
  ASSERT_TRUE(s.edit(repeat("w", 80 * 30) + "\n", ":set nu<CR>$"));
  // 8 + 2400 cells: 31 rows, the last one holding 8 cells.
  EXPECT_EQ(s.cursor_row, 23);
  EXPECT_EQ(s.cursor_col, 7);
  EXPECT_EQ(s.row(23), repeat("w", 8));
  Session t;
  ASSERT_TRUE(t.edit(repeat("w", 80 * 30) + "\n", ":set nu<CR>"));
  EXPECT_EQ(t.row(0), "     1  " + repeat("w", 72));
}

TEST(Display, TheCursorStaysOnALongFirstLineThatIsNotTheLast) {
  std::string longest = repeat("w", 80 * 30);
  struct Case {
    const char* keys;
    std::string written;
  } cases[] = {
      {"x", repeat("w", 80 * 30 - 1) + "\nsecond\nthird\nfourth\n"},
      // Moving off it goes to the line asked for, not past it.
      {"jx", longest + "\necond\nthird\nfourth\n"},
      {"2jx", longest + "\nsecond\nhird\nfourth\n"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(longest + "\nsecond\nthird\nfourth\n", std::string(c.keys) + ":w<CR>"));
    EXPECT_EQ(s.file("f"), c.written) << c.keys;
  }
}

TEST(Display, NumberListAndTabLayouts) {
  struct Case {
    const char* what;
    std::string exinit;
    std::string text;
    int row;
    std::string shown;
  } cases[] = {
      {"number column", "set nu", numbered(7), 6, "     7  line 7"},
      {"tab after the number column", "set nu ts=8", "\tx\n", 0, "     1" + repeat(" ", 2 + 8) + "x"},
      {"list mode", "set list", "a\tb\n", 0, "a^Ib$"},
      {"list of an empty line", "set list", "\n", 0, "$"},
      {"tab after three characters", "", "abc\tx\n", 0, "abc" + repeat(" ", 5) + "x"},
      {"tab of 32", "set ts=32", "\tx\n", 0, repeat(" ", 32) + "x"},
      {"control characters", "", "a\x01\x1b\x7f" "b\n", 0, "a^A^[^?b"},
      {"number mode on a wrapped line", "set nu", repeat("n", 80) + "\n", 1, repeat("n", 8)},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", c.text}};
    if (!c.exinit.empty()) s.env = {{"EXINIT", c.exinit}};
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.row(c.row), c.shown) << c.what;
  }
}

TEST(Display, TabsOnAContinuationRowEndOnStopsOfTheLine) {
  // 78 characters, then a tab (two cells to column 80, the tab stop), then
  // "a" on the next row; then another tab from column 81 to 88.
  Session s;
  s.args = {"f"};
  s.files = {{"f", repeat("c", 78) + "\ta\tb\n"}};
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.row(0), repeat("c", 78));
  EXPECT_EQ(s.row(1), "a       b");
}

TEST(Display, TheCursorOnATab) {
  struct Case {
    const char* what;
    std::string text;
    std::string keys;
    int row, col;
  } cases[] = {
      {"command mode: the tab's last cell", "\tx\n", "", 0, 7},
      {"insert mode: the tab's first cell", "\tx\n", "i", 0, 0},
      {"a tab after two characters", "ab\tx\n", "ll", 0, 7},
      {"list mode: the ^ of ^I", "\tx\n", ":set list<CR>", 0, 0},
      // With tabstop 32 a tab at column 70 runs to column 95 on the next row.
      {"split tab, command mode", repeat("c", 70) + "\tx\n", ":set ts=32<CR>$h", 1, 15},
      {"split tab, insert mode", repeat("c", 70) + "\tx\n", ":set ts=32<CR>$hi", 0, 70},
      {"number column first", "\tx\n", ":set nu<CR>", 0, 15},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, c.keys));
    EXPECT_EQ(s.cursor_row, c.row) << c.what;
    EXPECT_EQ(s.cursor_col, c.col) << c.what;
  }
}

TEST(Display, CodesAbove127TakeOneCell) {
  Session s;
  ASSERT_TRUE(s.edit("\n", "i<xE9><xE9>b<Esc>$"));
  EXPECT_EQ(s.row(0), "\xCE\x98\xCE\x98" "b");  // code page 437 0xE9 is the Greek capital theta
  EXPECT_EQ(s.cursor_col, 2);
}

TEST(Display, TheWindowFollowsTheCursor) {
  // From the top the window shows lines 1-24; moves within a third of the
  // screen scroll, longer ones lay it out afresh.
  struct Case {
    const char* keys;
    int row0;        // the line shown on row 0 afterwards
    int cursor_row;
  } cases[] = {
      {"29G", 6, 23},
      {"32G", 9, 23},
      {"33G", 17, 16},
      {"50G31G", 31, 0},
      {"50G27G", 27, 0},
      {"50G26G", 18, 8},
      {"100G", 84, 16},
  };
  // The TI moves rows in its character memory, the IBM through the BIOS;
  // the screen must come out the same.
  for (const char* machine : {"ibm", "ti"}) {
    for (const Case& c : cases) {
      Session s;
      s.machine = machine;
      s.args = {"f"};
      s.files = {{"f", numbered(100)}};
      s.keys = c.keys;
      ASSERT_TRUE(s.run());
      EXPECT_EQ(s.row(0), "line " + std::to_string(c.row0)) << machine << " " << c.keys;
      EXPECT_EQ(s.cursor_row, c.cursor_row) << machine << " " << c.keys;
    }
  }
}

TEST(Display, NumbersPast99999KeepTheirColumn) {
  std::string text;
  for (int i = 1; i <= 100001; i++) text += "l" + std::to_string(i) + "\n";
  Session s;
  s.args = {"f"};
  s.files = {{"f", text}};
  s.env = {{"EXINIT", "set nu"}};
  s.keys = "G";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.row(s.cursor_row), "100001  l100001");
  EXPECT_EQ(s.row(s.cursor_row - 1), "100000  l100000");
  EXPECT_EQ(s.row(s.cursor_row - 2), " 99999  l99999");
}

TEST(Display, AMessageDisappearsWithAScroll) {
  Session s;
  ASSERT_TRUE(s.edit(numbered(100), "26G"));
  EXPECT_EQ(s.row(23), "line 26");
  EXPECT_EQ(s.bottom(), "");
}

TEST(Display, ErrorsFlashOnlyWithErrorbells) {
  for (int bells : {0, 1}) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "text\n"}};
    if (bells) s.env = {{"EXINIT", "set eb"}};
    s.keys = "x:q<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), "No write since last change (use ! to override)");
    EXPECT_EQ(s.delays, bells ? std::vector<int>{100} : std::vector<int>{}) << bells;
  }
}

TEST(Display, TheFileInformationLine) {
  std::string forty = numbered(40);
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::string shown;
  } cases[] = {
      {{"f"}, "12Gx<C-g>", "\"f\" [Modified] line 12 of 40 -- 30 % --"},
      {{"f"}, "<C-g>", "\"f\" line 1 of 40 -- 2 % --"},
      {{"a", "f", "c"}, ":n<CR>12Gx<C-g>", "\"f\" [Modified] line 12 of 40 -- 30 % -- (file 2 of 3)"},
      {{}, "<C-g>", "\"No File\" line 0 of 1 -- 0 % --"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"a", "a\n"}, {"f", forty}, {"c", "c\n"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), c.shown) << c.keys;
  }
}

TEST(Display, LongNamesLeaveTheCountsVisible) {
  // A tab in a name shows as "^I": two cells.
  for (const std::string& folder : {repeat("folder/", 12), repeat("t\tt/", 16)}) {
    std::string name = folder + "f.txt";
    Session s;
    s.args = {name};
    s.files = {{name, numbered(40)}};
    s.keys = "<C-g>";
    ASSERT_TRUE(s.run());
    std::string counts = "\" line 1 of 40 -- 2 % --";
    std::string shown = s.bottom();
    EXPECT_LE(shown.size(), 79u);
    ASSERT_GE(shown.size(), counts.size());
    EXPECT_EQ(shown.substr(shown.size() - counts.size()), counts);
    EXPECT_EQ(shown.substr(0, 4), "\"...");
    // What is left of the name is its end.
    std::string displayed;
    for (char c : name) displayed += c == '\t' ? std::string("^I") : std::string(1, c);
    std::string kept = shown.substr(4, shown.size() - 4 - counts.size());
    EXPECT_EQ(displayed.substr(displayed.size() - kept.size()), kept);
  }
}

TEST(Display, TheWaitForReturn) {
  struct Case {
    const char* what;
    std::string keys;
    std::string bottom;
    bool redrawn;
  } cases[] = {
      {"other keys are dropped", ":!echo hi<CR>xq", "Press RETURN to continue", false},
      {"a blank ends it and redraws", ":!echo hi<CR>x ", "", true},
      {"a colon starts a command line", ":!echo hi<CR>:", ":", false},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("text\n", c.keys));
    std::string bottom = s.bottom();
    if (c.redrawn) {
      EXPECT_EQ(bottom, c.bottom) << c.what;
      EXPECT_EQ(s.row(0), "text") << c.what;
      EXPECT_EQ(s.row(1), "~") << c.what;
    } else {
      ASSERT_GE(bottom.size(), c.bottom.size()) << c.what;
      EXPECT_EQ(bottom.substr(bottom.size() - c.bottom.size()), c.bottom) << c.what;
    }
  }
}

namespace {

// The text rows a fresh layout shows from line `top` with the number
// column: each line whole, or "@" rows when it does not fit, and "~" rows
// after the last line. Lines hold tabs and printable characters only.
std::vector<std::string> laid_out(const std::vector<std::string>& lines, size_t top, int text_rows,
                                  int tabstop, bool list) {
  std::vector<std::string> rows;
  for (size_t n = top; n <= lines.size() && (int)rows.size() < text_rows; n++) {
    char number[16];
    snprintf(number, sizeof number, "%6zu  ", n);
    std::string cells = number, text;
    for (char c : lines[n - 1]) {
      if (c == '\t' && !list)
        text += std::string(tabstop - text.size() % tabstop, ' ');
      else
        text += c == '\t' ? std::string("^I") : std::string(1, c);
    }
    cells += text + (list ? "$" : "");
    std::vector<std::string> line_rows;
    for (size_t at = 0; at < cells.size(); at += 80) line_rows.push_back(cells.substr(at, 80));
    if ((int)(rows.size() + line_rows.size()) > text_rows) {
      while ((int)rows.size() < text_rows) rows.push_back("@");
      break;
    }
    for (std::string& r : line_rows) rows.push_back(r.erase(r.find_last_not_of(' ') + 1));
  }
  while ((int)rows.size() < text_rows) rows.push_back("~");
  return rows;
}

std::vector<std::string> written_lines(const std::string& file) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = file.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = file.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Lines of one and of two rows (nine tabs), and a few of three.
std::string mixed_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; i++) {
    std::string line = "line " + std::to_string(i);
    if (i % 7 == 0) line = std::string(9, '\t') + line;
    if (i % 11 == 0) line += " " + repeat("long ", 30);
    text += line + "\n";
  }
  return text;
}

}  // namespace

// The rows of each line and the window's line numbers are kept between
// keys; after every kind of change that makes them stale, the screen must
// still be what a fresh layout of the text shows, whether each key was
// drawn or the keys were typed ahead and drawn once.
TEST(Display, KeptRowsAndNumbersFollowEveryChange) {
  struct Case {
    const char* what;
    std::string keys;
    int tabstop = 8;
    bool list = false;
    int rows = 25;  // screen rows in use, the message row included
  } cases[] = {
      {"a tab replaced in place makes a line one row", "14G0rx"},
      {"and undone it takes two again", "14G0rxjju"},
      {"typing wraps the cursor's line", "10GA" + repeat("x", 75) + "<Esc>"},
      {"a substitute changes lines off the cursor", "30G:%s/\t/ /g<CR>"},
      {"a global delete removes lines above the window", "60G:g/^line [0-9]*5$/d<CR>"},
      {"and undo brings them back", "60G:g/^line [0-9]*5$/d<CR>u"},
      {"a global substitute", "40G:g/7/s/line/\t\t\t\t\t\t\tline/<CR>"},
      {"lines deleted and opened as the window moves", "40Gdd20kddjjoone<CR>two<Esc>5kOthree<Esc>"},
      {"lines joined", "20GJJkJ"},
      {"one line at a time down and up", repeat("j", 45) + repeat("k", 38)},
      {"tabstop", "20G:set ts=4<CR>", 4},
      {"wide tabstop", "20G:set ts=32<CR>", 32},
      {"list", "20G:set list<CR>", 8, true},
      {"list off again", "20G:set list<CR>10j:set nolist<CR>"},
      {"number switched on after a move", ":set nonu<CR>50G:set nu<CR>"},
      {"more screen rows", ":set lines=40<CR>60G", 8, false, 40},
      {"fewer screen rows", ":set lines=40<CR>60G:set lines=20<CR>k", 8, false, 20},
  };
  for (const Case& c : cases) {
    for (bool typeahead : {false, true}) {
      Session s;
      s.args = {"f"};
      s.files = {{"f", mixed_lines(120)}};
      s.env = {{"EXINIT", "set nu"}};
      s.keys = c.keys + ":w<CR>";
      s.typeahead = typeahead;
      ASSERT_TRUE(s.run());
      std::vector<std::string> lines = written_lines(s.file("f"));
      int text_rows = c.rows - 1;
      ASSERT_GE((int)s.rows.size(), c.rows);
      size_t top = strtoul(s.row(0).c_str(), nullptr, 10);
      ASSERT_GT(top, 0u) << c.what << ": " << s.row(0);
      std::vector<std::string> shown(s.rows.begin(), s.rows.begin() + text_rows);
      EXPECT_EQ(shown, laid_out(lines, top, text_rows, c.tabstop, c.list))
          << c.what << (typeahead ? " (typed ahead)" : "");
    }
  }
}

// Far into a long line the cursor's column follows every change of the
// text, also one that keeps the line's length (r), made between motions.
TEST(Display, ColumnsFarIntoALongLineFollowEveryChange) {
  std::string line;
  for (int i = 0; i < 12000; i++) line += i % 97 == 5 ? '\t' : (char)('a' + i % 26);
  line += "z";
  // The display column of the line's last character (tabs of 8).
  auto last_column = [](const std::string& text) {
    long vcol = 0, last = 0;
    for (char c : text) {
      last = vcol;
      vcol = c == '\t' ? (vcol / 8 + 1) * 8 : vcol + 1;
    }
    return last;
  };
  std::string tab_first = "\t" + line, no_first = line.substr(1), replaced = line;
  replaced[6000] = '\t';
  struct Case {
    const char* keys;
    std::string text;  // the line afterwards
  } cases[] = {
      {"$", line},
      {"$0i<Tab><Esc>$", tab_first},
      {"$0x$", no_first},
      {"$6001|r<Tab>$", replaced},
      {"$6001|r<Tab>0$", replaced},
  };
  for (const char* locale : {"C", "C.UTF-8"})
  for (const Case& c : cases) {
    Session s;
    s.env["LC_ALL"] = locale;
    ASSERT_TRUE(s.edit(line + "\n", c.keys));
    EXPECT_EQ(s.cursor_row, 23) << locale << " " << c.keys;
    EXPECT_EQ(s.cursor_col, last_column(c.text) % 80) << c.keys;
    EXPECT_EQ(s.row(23).back(), 'z') << c.keys;
  }
}

// The same far into a long line of UTF-8 text: two-byte, wide and
// combining characters among tabs, and the column follows each change.
TEST(Display, ColumnsFarIntoALongUtf8LineFollowEveryChange) {
  const std::vector<std::string> pieces = {"ab", "\t", "c\u00e9", "\u4e2d", "e\u0301", "xyz", "\u4e2d\u4e2d"};
  std::vector<std::string> chars;  // the line, a character (with its marks) each
  for (int i = 0; i < 3000; i++) {
    const std::string& p = pieces[(size_t)i * 7 % pieces.size()];
    if (p == "ab" || p == "xyz") {
      for (char c : p) chars.push_back(std::string(1, c));
    } else if (p == "c\u00e9") {
      chars.push_back("c");
      chars.push_back("\u00e9");
    } else if (p == "\u4e2d\u4e2d") {
      chars.push_back("\u4e2d");
      chars.push_back("\u4e2d");
    } else {
      chars.push_back(p);
    }
  }
  chars.push_back("z");
  // The display column of the last character: a wide one never starts in
  // a row's last column (a blank fills it), a combining mark joins its base.
  auto last_column = [](const std::vector<std::string>& line) {
    long cells = 0, last = 0;
    for (const std::string& c : line) {
      if (c == "\t") {
        last = cells;
        cells = (cells / 8 + 1) * 8;
      } else if (c == "\u4e2d") {
        if (cells % 80 == 79) cells++;
        last = cells;
        cells += 2;
      } else {
        last = cells;
        cells += 1;  // a letter, or one with its combining mark
      }
    }
    return last;
  };
  auto text_of = [](const std::vector<std::string>& line) {
    std::string t;
    for (const std::string& c : line) t += c;
    return t;
  };
  std::vector<std::string> wide_first = chars, no_first = chars;
  wide_first.insert(wide_first.begin(), "\u4e2d");
  no_first.erase(no_first.begin());
  struct Case {
    const char* keys;
    std::vector<std::string> line;  // afterwards
  } cases[] = {
      {"$", chars},
      {"$0i\u4e2d<Esc>$", wide_first},
      {"$0x$", no_first},
  };
  for (const Case& c : cases) {
    Session s;
    s.env["LC_ALL"] = "C.UTF-8";
    ASSERT_TRUE(s.edit(text_of(chars) + "\n", c.keys));
    EXPECT_EQ(s.cursor_row, 23) << c.keys;
    EXPECT_EQ(s.cursor_col, last_column(c.line) % 80) << c.keys;
    std::string bottom_row = s.row(23);
    EXPECT_EQ(bottom_row.empty() ? '?' : bottom_row.back(), 'z') << c.keys;
  }
}
