// The help screens: the pages and their footer, the keys that move between
// pages, the pages that follow the parameters, and the redraw on leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

// Indexed by page number, 0 to 8, and matched from column 0, so the leading blanks count. Page 0's
// top row goes on with the version text, so a check that covers every page compares only the
// beginning of the row.
const char* const TITLES[] = {
    "   Index to HELP Screens",
    "   Positioning within file",
    "   Character Positioning",
    "    Line Positioning",
    "    Insert and Replace",
    "    Operators (double to affect lines)",
    "    EX command-line operations",
    "    Set Parameters",
    "    MSDOS & OS/2 Special Keys",
};

// Columns count from 0. Also used for the gap after text already in the row: page 0's title has 24
// characters, so 52 - 24 = 28 blanks put the version at column 52.
std::string at_column(int column, const std::string& text) { return std::string(column, ' ') + text; }

std::string footer_title(int page) { return "PAGE " + std::to_string(page) + " OF HELP"; }

// The length test comes first because the sizes are unsigned: for a row shorter than the tail the
// subtraction would wrap round.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The page the footer names, or -1 when no help footer is shown.
int page_shown(const Session& s) {
  // The footer fills the last four rows, so its title is on row 21 of 25. This holds only while
  // the editor uses every row of the screen; with a smaller "lines" the row must be counted from
  // that value instead.
  std::string row = s.row(s.rows.size() - 4);
  for (int page = 0; page <= 8; page++)
    if (ends_with(row, footer_title(page))) return page;
  return -1;
}

// The whole row must be equal. The plain ":e #" line is the beginning of the one that adds "(also
// ctrl-^)", so a prefix match would take one for the other.
bool has_row(const Session& s, const std::string& text) {
  return std::find(s.rows.begin(), s.rows.end(), text) != s.rows.end();
}

// For rows whose end is a value that may vary. A row shorter than the text does not match, since
// compare() stops at the row's end.
bool has_row_starting(const Session& s, const std::string& text) {
  return std::any_of(s.rows.begin(), s.rows.end(),
                     [&](const std::string& r) { return r.compare(0, text.size(), text) == 0; });
}

}  // namespace

TEST(Help, FirstPageAndFooter) {
  Session s;
  s.keys = ":help<CR>";
  ASSERT_TRUE(s.run());
  const std::vector<std::string> index = {
      "",
      "      0    Help index  (this screen)",
      "      1    Positioning within file, adjusting the screen",
      "      2    Character positioning",
      "      3    Line positioning, marking & returning, undo & redo",
      "      4    Insert & replace, words, sentences, paragraphs",
      "      5    Operators, miscellaneous operations, yank & put",
      "      6    \"Ex\" command line operations",
      "      7    Set parameters",
      "      8    System-specific features",
  };
  std::string title = TITLES[0];
  EXPECT_EQ(s.row(0), title + at_column(52 - title.size(), "PELTIX - Version 3.69b"));
  EXPECT_EQ(s.row(1), "   =====================");
  for (size_t i = 0; i < index.size(); i++) EXPECT_EQ(s.row(2 + i), index[i]) << i;
  for (int r = 12; r < 21; r++) EXPECT_EQ(s.row(r), "") << r;
  EXPECT_EQ(s.row(21), at_column(63, "PAGE 0 OF HELP"));
  EXPECT_EQ(s.row(22), at_column(63, "^^^^^^^^^^^^^^"));
  EXPECT_EQ(s.row(23), at_column(54, "<Press Esc to quit Help>"));
  EXPECT_EQ(s.row(24), at_column(44, "<Other keys navigate Help screens>"));
}

// Each case starts a new session on page 0, so keys that go back are tried from page 5, where a
// move shows. Moves stop at pages 0 and 8. G straight after a page digit stays there ("3G" is 3)
// and a second G goes to the last page. In "1+9G" the 9 names no page, so G still goes to 8.
TEST(Help, KeysChooseThePage) {
  struct Case {
    std::string keys;  // typed after :help
    int page;
  } cases[] = {
      {"", 0},       {" ", 1},         {"+", 1},       {"n", 1},       {"N", 1},
      {"f", 1},      {"j", 1},         {"<CR>", 1},    {"<NL>", 1},    {"<Tab>", 1},
      {"<C-d>", 1},  {"<C-f>", 1},     {"<C-n>", 1},   {"<C-y>", 1},   {"<Down>", 1},
      {"<PgDn>", 1}, {"  ", 2},        {"5-", 4},      {"5p", 4},      {"5P", 4},
      {"5b", 4},     {"5k", 4},        {"5<BS>", 4},   {"5<C-b>", 4},  {"5<C-e>", 4},
      {"5<C-p>", 4}, {"5<C-u>", 4},    {"5<Up>", 4},   {"5<PgUp>", 4}, {"8 ", 8},
      {"8<Down>", 8}, {"-", 0},        {"<Up>", 0},    {"7", 7},       {"3", 3},
      {"3G", 3},     {"3GG", 8},       {"G", 8},       {"<End>", 8},   {"<Home>", 1},
      {"9", 0},      {"z", 0},         {"1+9G", 8},    {"0", 0},
  };
  for (const Case& c : cases) {
    Session s;
    s.keys = ":help<CR>" + c.keys;
    ASSERT_TRUE(s.run()) << c.keys;
    EXPECT_EQ(page_shown(s), c.page) << c.keys;
    EXPECT_EQ(s.row(0).compare(0, std::string(TITLES[c.page]).size(), TITLES[c.page]), 0)
        << c.keys << ": " << s.row(0);
  }
}

// Page 5 is used because a new session opens the help on page 0: a forgotten page would show up as
// 0 at the second :help.
TEST(Help, LeavingKeepsThePage) {
  for (const char* leave : {"<Esc>", "q", "Q", "x", "X", "<Del>"}) {
    Session s;
    s.keys = std::string(":help<CR>5") + leave + ":help<CR>";
    ASSERT_TRUE(s.run()) << leave;
    EXPECT_EQ(page_shown(s), 5) << leave;
    EXPECT_EQ(s.row(0), TITLES[5]) << leave;
  }
}

TEST(Help, LeavingRedrawsTheEditingScreen) {
  const std::string text = "first line\n\tsecond\nthird\n";
  // The reference screen: the same text and the same move down, with no help opened. The tab in
  // the second line makes the redraw and the cursor column depend on tab expansion too.
  Session plain;
  plain.args = {"f"};
  plain.files = {{"f", text}};
  plain.keys = "j";
  ASSERT_TRUE(plain.run());
  // The move comes after the help is left, so it also shows that keys reach the editor again.
  for (const char* keys : {":help<CR><Esc>j", ":help<CR>1 2<Esc>j", "<F1>3q<Down>"}) {
    Session s;
    ASSERT_TRUE(s.edit(text, keys)) << keys;
    ASSERT_EQ(s.rows.size(), plain.rows.size()) << keys;
    // The last row is left out: what a command or message leaves there need not match the plain
    // session.
    for (size_t r = 0; r + 1 < s.rows.size(); r++) EXPECT_EQ(s.row(r), plain.row(r)) << keys << " row " << r;
    EXPECT_EQ(s.cursor_row, plain.cursor_row) << keys;
    EXPECT_EQ(s.cursor_col, plain.cursor_col) << keys;
  }
}

TEST(Help, F1OpensTheHelp) {
  Session s;
  s.keys = "<F1>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(page_shown(s), 0);
}

// "to" moves the tilde line from page 4 to page 5, and "tg" moves the ctrl-^ remark from the ":e
// #" line to the ":untag" line. Each setting is checked for what appears and for what goes.
TEST(Help, PagesFollowTheParameters) {
  const std::string tilde_single = "    ~           change case (upper/lower) of single char";
  const std::string tilde_operator = "    ~           reverse case (upper/lower)";
  const std::string alternate_plain = "    :e #        edit alternate file";
  const std::string alternate_key = "    :e #        edit alternate file (also ctrl-^)";
  const std::string untag = "    :untag      back to before last ':ta' (also ctrl-^)";
  struct Case {
    std::string set;  // set command before the help
    int page;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"", 4, {tilde_single}, {}},
      {"", 5, {}, {tilde_operator}},
      {"to", 4, {}, {tilde_single}},
      {"to", 5, {tilde_operator}, {}},
      {"", 6, {alternate_key}, {alternate_plain, untag}},
      {"tg", 6, {alternate_plain, untag}, {alternate_key}},
  };
  for (const Case& c : cases) {
    Session s;
    s.keys = (c.set.empty() ? "" : ":set " + c.set + "<CR>") + ":help<CR>" + std::to_string(c.page);
    ASSERT_TRUE(s.run()) << c.set << " " << c.page;
    // Must stop here on a wrong page, where the rows expected to be absent would be missing for
    // the wrong reason.
    ASSERT_EQ(page_shown(s), c.page);
    for (const auto& row : c.present) EXPECT_TRUE(has_row(s, row)) << c.set << " " << c.page << ": " << row;
    for (const auto& row : c.absent)
      EXPECT_FALSE(has_row(s, row)) << c.set << " " << c.page << ": " << row;
  }
  // The rows below a line that is left out move up to close the gap.
  Session s;
  s.keys = ":set to<CR>:help<CR>4";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.row(10), "");
  EXPECT_EQ(s.row(11), "    Words, sentences, paragraphs");
}

// The three parameters set here must show as ts 4, ws no and ai yes; the other rows show values
// the keys did not touch.
TEST(Help, ParameterPageShowsCurrentValues) {
  Session s;
  s.keys = ":set ts=4 nows ai<CR>:help<CR>7";
  ASSERT_TRUE(s.run());
  const std::vector<std::string> head = {
      "    Set Parameters",
      "    ==============",
      "    :set param-name[=param-value]   to set",
      "    :set sm, :set nosm, :set co=23  examples",
      "    :set all    display all values",
      "    :set        display non-default values",
      "",
      "Abbrev, name, and current value:",
  };
  for (size_t i = 0; i < head.size(); i++) EXPECT_EQ(s.row(i), head[i]) << i;
  EXPECT_EQ(s.row(8), "         ai  autoindent  yes         sm  showmatch   no");
  EXPECT_EQ(s.row(9), "         bk  backup      no          co  color       7");
  EXPECT_EQ(s.row(10), "         ts  tabstop     4           mo  showmode    no");
  EXPECT_EQ(s.row(14), "      lines  lines       25          nu  number      no");
  EXPECT_EQ(s.row(15), "     scroll  scroll      12  (# of lines for ^D, ^U)");
  EXPECT_EQ(s.row(18), "         ws  wrapscan    no  (search wraps around end of file)");
  EXPECT_EQ(s.row(19), "         cr  return      yes (write newline to file as CR-LF)");
  // Only the beginning is given, so a terse row is caught whatever value it shows.
  EXPECT_FALSE(has_row_starting(s, "      terse"));
}

// With lines=30 the screen has 50 rows but the footer belongs on rows 26 to 29, counted from
// "lines" and not from the screen. page_shown() would look at row 46, so the rows are read
// directly.
TEST(Help, FooterFollowsTheScreenHeight) {
  struct Case {
    int lines;
    int rows;  // rows of the screen mode
  } cases[] = {{50, 50}, {30, 50}, {10, 25}};
  for (const Case& c : cases) {
    Session s;
    s.keys = ":set lines=" + std::to_string(c.lines) + "<CR>:help<CR>1";
    ASSERT_TRUE(s.run()) << c.lines;
    ASSERT_EQ((int)s.rows.size(), c.rows) << c.lines;
    EXPECT_TRUE(ends_with(s.row(c.lines - 4), footer_title(1))) << c.lines;
    const std::string keys_line = "<Other keys navigate Help screens>";
    EXPECT_TRUE(ends_with(s.row(c.lines - 1), keys_line)) << c.lines;
    // Together with the check of the row's end, the length fixes the start at column 44: 44 + 34 =
    // 78 characters at every height.
    EXPECT_EQ(s.row(c.lines - 1).size(), 44 + keys_line.size()) << c.lines;
    // Nothing of the page is drawn below the rows in use.
    for (int r = c.lines; r < c.rows; r++) EXPECT_EQ(s.row(r), "") << c.lines << " row " << r;
  }
}
