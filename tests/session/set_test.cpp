// The set command: assigning, checking and listing parameters, the screen
// height and colour, and the start-up paths that reach it (EXINIT with LINES,
// modelines).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

// Compared with whole rows, so it matches only when the prompt stands alone on its row. It also
// marks the end of a listing.
const char* const PRESS_RETURN = "Press RETURN to continue";

// The entries of the parameter listing on the screen, leading blanks removed;
// empty when no listing is shown.
std::vector<std::string> listed(const Session& s) {
  std::vector<std::string> entries;
  size_t r = 0;
  while (r < s.rows.size() && s.rows[r] != "Parameters:") r++;
  // Starts on the row after the heading. Without a heading r is already rows.size(), the increment
  // takes it past the end, and the loop body never runs, which gives the empty result.
  for (r++; r < s.rows.size() && s.rows[r] != PRESS_RETURN; r++) {
    size_t start = s.rows[r].find_first_not_of(' ');
    // A blank row becomes an empty entry instead of being skipped, so an unexpected gap in the
    // listing makes a comparison fail.
    entries.push_back(start == std::string::npos ? "" : s.rows[r].substr(start));
  }
  return entries;
}

// What a plain :set lists after the keys.
std::vector<std::string> changed_after(const std::string& keys, const std::string& machine = "ibm") {
  // Plays the keys in a session of its own, with no file, and adds the listing command at the end.
  // Entries come back in the order of the parameter table, not in the order they were set: "ts=4
  // nonu sm" gives tabstop, showmatch, nonumber.
  Session s;
  s.machine = machine;
  s.keys = keys + ":set<CR>";
  EXPECT_TRUE(s.run());
  // Shows that a listing really came up; without this, an empty result could mean either no
  // changes or no listing at all.
  EXPECT_NE(std::find(s.rows.begin(), s.rows.end(), PRESS_RETURN), s.rows.end()) << keys;
  return listed(s);
}

using List = std::vector<std::string>;

}  // namespace

TEST(SetCommand, ListingWithoutArgumentShowsOnlyChangedRows) {
  Session s;
  ASSERT_TRUE(s.edit("text\n", ":set<CR>"));
  // The heading's line end scrolled the screen up one row.
  EXPECT_EQ(s.row(s.rows.size() - 2), "Parameters:");
  EXPECT_EQ(s.bottom(), PRESS_RETURN);
  EXPECT_EQ(listed(s), List{});
  EXPECT_EQ(s.cursor_row, (int)s.rows.size() - 1);
  // The cursor waits just behind the prompt: its 24 characters fill columns 0 to 23, so the column
  // is 24.
  EXPECT_EQ(s.cursor_col, (int)std::string(PRESS_RETURN).size());
}

TEST(SetCommand, AllListsEveryRowInTableOrder) {
  const List defaults = {
      "tabstop=8",  "scroll=12",     "report=5",     "lines=25",     "vbell",
      "noshowmatch", "wrapscan",     "noerrorbells", "noshowmode",   "nobackup",
      "return",     "nolist",        "noignorecase", "noautoindent", "nonumber",
      "nomodelines", "notildeop",    "noterse",      "notagstack",
  };
  struct Case {
    const char* machine;
    const char* color;  // the attribute console start-up found
  } cases[] = {{"ibm", "color=7"}, {"ti", "color=15"}};
  for (const Case& c : cases) {
    Session s;
    s.machine = c.machine;
    s.keys = ":set all<CR>";
    ASSERT_TRUE(s.run());
    // The 19 shared entries come first; colour and utf8 close the table, which makes 21. Only the
    // colour depends on the machine.
    List expected = defaults;
    expected.push_back(c.color);
    expected.push_back("noutf8");  // no file, and the C locale
    EXPECT_EQ(listed(s), expected) << c.machine;
    // Each entry starts at the first tab stop.
    EXPECT_EQ(s.row(s.rows.size() - 22), "        tabstop=8") << c.machine;
  }
}

// A word of the wrong form or with an unknown name is reported and the words after it still run:
// "ts ai" sets autoindent. A value out of range ends the line and restores the default: "ai ts=0
// nu" leaves tabstop=8 and never reaches nu. A parameter once assigned counts as changed even at
// its default value, so "nolist" is listed. Letters after a known name are ignored, as in
// "listing".
TEST(SetCommand, WordsAssignCheckAndReport) {
  struct Case {
    std::string args;
    std::string message;  // empty: the command line stays on the bottom row; "-": not checked
    List changed;         // what a later :set lists
  } cases[] = {
      {"ts=4 ai", "", {"tabstop=4", "autoindent"}},
      {"ts=4 nonu sm", "", {"tabstop=4", "showmatch", "nonumber"}},
      {"noai nolist", "", {"nolist", "noautoindent"}},
      {"listing tsx", "Invalid set of numeric parameter", {"list"}},
      {"report=-3", "", {"report=-3"}},
      {"report=+7", "", {"report=7"}},
      {"report=abc", "", {"report=0"}},
      {"ts=0", "Invalid tab size specified", {"tabstop=8"}},
      {"ts=33", "Invalid tab size specified", {"tabstop=8"}},
      {"ts=32", "", {"tabstop=32"}},
      {"ts=99999999999999999999", "Invalid tab size specified", {"tabstop=8"}},
      {"scroll=0 ai", "Invalid scroll size specified", {"scroll=12"}},
      {"scroll=26 ai", "Invalid scroll size specified", {"scroll=12"}},
      {"scroll=25 ai", "", {"scroll=25", "autoindent"}},
      {"ts ai", "Invalid set of numeric parameter", {"autoindent"}},
      {"ts", "Invalid set of numeric parameter", {}},
      {"nots=4", "Invalid set of numeric parameter", {}},
      {"ai=1", "Invalid set of boolean parameter", {}},
      {"foo ai", "Unrecognized 'set' option", {"autoindent"}},
      {"ai foo", "Unrecognized 'set' option", {"autoindent"}},
      {"no", "Unrecognized 'set' option", {}},
      {"ai ts=0 nu", "Invalid tab size specified", {"tabstop=8", "autoindent"}},
      {"ai   \tnu", "-", {"autoindent", "number"}},
  };
  for (const Case& c : cases) {
    Session s;
    s.keys = ":set " + c.args + "<CR>";
    ASSERT_TRUE(s.run());
    // Without an error the typed command itself is still on the bottom row, for example ":set ts=4
    // ai".
    std::string message = c.message.empty() ? ":set " + c.args : c.message;
    if (c.message != "-") {
      EXPECT_EQ(s.bottom(), message) << c.args;
    }
    // A second session is needed because the listing would scroll away the message checked above.
    EXPECT_EQ(changed_after(":set " + c.args + "<CR>"), c.changed) << c.args;
  }
}

TEST(SetCommand, TabstopChangesTheDisplay) {
  Session s;
  ASSERT_TRUE(s.edit("\tx\n", ":set ts=4<CR>"));
  // The file was drawn before the command ran, so four blanks instead of eight show that the text
  // is redrawn with the new tab stop.
  EXPECT_EQ(s.row(0), "    x");
}

// Each refused word rings by itself: with errorbells on, "ai=1 ts foo" holds three bad words and
// gives three flashes. A flash shows up in the dump as a delay of 100 ms.
TEST(SetCommand, ErrorsRingOnlyWithErrorbells) {
  struct Case {
    std::string keys;
    size_t flashes;
  } cases[] = {
      {":set ai=1<CR>", 0},
      {":set eb<CR>:set ai=1<CR>", 1},
      {":set eb<CR>:set ai=1 ts foo<CR>", 3},
  };
  for (const Case& c : cases) {
    Session s;
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(std::count(s.delays.begin(), s.delays.end(), 100), (long)c.flashes) << c.keys;
  }
}

TEST(SetCommand, AllAnywhereListsEverythingAndEndsTheLine) {
  Session s;
  s.keys = ":set ai all nu<CR>";
  ASSERT_TRUE(s.run());
  List l = listed(s);
  // Must stop the test on failure, since the fixed indexes below depend on the full table being
  // there.
  ASSERT_EQ(l.size(), 21u);
  // Entry 13 shows that ai, before "all", took effect; entry 14 shows that nu, after it, was
  // dropped.
  EXPECT_EQ(l[13], "autoindent");
  EXPECT_EQ(l[14], "nonumber");
}

TEST(SetCommand, ListingEndsWithTheWait) {
  struct Case {
    std::string after;  // keys typed at the wait
    std::string bottom;
  } cases[] = {
      {"x", PRESS_RETURN},          // other keys are dropped
      {"<CR>", ""},                 // RETURN redraws
      {" ", ""},
      {":set nu<CR>", ":set nu"},   // a further command on the bottom row
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("one\ntwo\n", ":set all<CR>" + c.after));
    EXPECT_EQ(s.bottom(), c.bottom) << c.after;
    // Only the cases that leave the listing have an empty bottom row; for them the two file lines
    // and the first "~" must be back in place.
    if (c.bottom.empty()) {
      EXPECT_EQ(s.row(0), "one") << c.after;
      EXPECT_EQ(s.row(2), "~") << c.after;
    }
  }
}

// Requests are held between 3 and 50 rows. Shrinking below the default scroll of 12 also brings up
// the scroll message, although the new height stays in force: "lines=3" leaves 3 rows in use and
// the message on row 2. "lines=30 nolines" keeps the 30 because its first word ran before the
// second was refused.
TEST(SetCommand, LinesResizesTheScreen) {
  struct Case {
    std::string args;
    std::string message;  // empty: none
    int rows;             // rows in use afterwards on the IBM
  } cases[] = {
      {"lines=60", "", 50},
      {"lines=50", "", 50},
      {"lines=30", "", 30},
      {"lines=26", "", 26},
      {"lines=20", "", 20},
      {"lines=3", "Invalid scroll size specified", 3},
      {"lines=1", "Invalid scroll size specified", 3},  // the fewest rows the console gives
      {"lines", "Invalid set of numeric parameter", 25},
      {"lines=0", "Invalid set of numeric parameter", 25},
      {"lines=-5", "Invalid set of numeric parameter", 25},
      {"lines=30 nolines", "Invalid set of numeric parameter", 30},
  };
  for (const char* machine : {"ibm", "ti"}) {
    for (const Case& c : cases) {
      std::string what = std::string(machine) + " " + c.args;
      const int rows = c.rows;  // the same on both machines
      Session s;
      s.machine = machine;
      s.args = {"f"};
      s.files = {{"f", "first\n"}};
      s.keys = ":set " + c.args + "<CR>";
      ASSERT_TRUE(s.run()) << what;
      // The dump covers the whole text mode, 25 or 50 rows, not just the rows in use: lines=30
      // gives 50 rows, with the message on row 29.
      EXPECT_EQ((int)s.rows.size(), rows > 25 ? 50 : 25) << what;
      EXPECT_EQ(s.row(0), "first") << what;
      // The message row is the last row in use, whatever the mode shows.
      EXPECT_EQ(s.row(rows - 1), c.message) << what;
      EXPECT_EQ(s.row(rows - 2), "~") << what;
      // Rows below the ones in use must stay blank; with lines=30 these are rows 30 to 49.
      for (int r = rows; r < (int)s.rows.size(); r++) EXPECT_EQ(s.row(r), "") << what << " row " << r;
    }
  }
}

// The listing gives the height actually obtained, not the one asked for: 60 reads back as 50 and 1
// as 3. A refused "lines" without a value leaves the parameter unchanged.
TEST(SetCommand, LinesReadsBackWhatTheScreenUses) {
  struct Case {
    const char* machine;
    std::string args;
    List changed;
  } cases[] = {
      {"ibm", "lines=60", {"lines=50"}}, {"ti", "lines=60", {"lines=50"}},
      {"ibm", "lines=20", {"lines=20"}}, {"ti", "lines=20", {"lines=20"}},
      {"ibm", "lines=1", {"lines=3"}},   {"ibm", "lines", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_after(":set " + c.args + "<CR>", c.machine), c.changed) << c.machine << " " << c.args;
}

TEST(SetCommand, ScrollMustFitTheScreen) {
  Session s;
  s.keys = ":set lines=10<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.row(9), "Invalid scroll size specified");
  // scroll goes back to what this screen can take, 10 rows instead of 12,
  // so later set lines are not refused word after word.
  struct Case {
    std::string keys;
    List changed;
  } cases[] = {
      {":set lines=10<CR>:set ai ts=4<CR>", {"tabstop=4", "lines=10", "autoindent"}},
      {":set lines=10<CR>:set scroll=5 ts=4<CR>", {"tabstop=4", "scroll=5", "lines=10"}},
      {":set lines=10 ts=4<CR>", {"lines=10"}},  // the rest of the failing line is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(changed_after(c.keys), c.changed) << c.keys;
  // The fallback of scroll to 10 is not listed as a change by a plain :set, so the value is looked
  // up in the full listing. On the normal 25 rows a refused scroll=30 falls back to 12.
  for (const auto& [keys, value] : {std::pair{":set lines=10<CR>:set all<CR>", "scroll=10"},
                                    std::pair{":set scroll=30<CR>:set all<CR>", "scroll=12"}}) {
    Session t;
    t.keys = keys;
    ASSERT_TRUE(t.run());
    List all = listed(t);
    EXPECT_NE(std::find(all.begin(), all.end(), value), all.end()) << keys << "\n" << t.screen();
  }
}

TEST(SetCommand, ColorRedrawsTheScreen) {
  struct Case {
    const char* machine;
    std::string args;
    std::string listed;
    // The hex form of the listed number: 31 is 1f, 112 is 70. On the ti a request for 112 ends up
    // as 24, which is 18.
    std::string cell;  // attribute of every text cell afterwards
  } cases[] = {
      {"ibm", "co=31", "color=31", "1f"},
      {"ibm", "co=112", "color=112", "70"},
      {"ti", "co=112", "color=24", "18"},
      {"ti", "co=31", "color=31", "1f"},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.machine) + " " + c.args;
    Session s;
    s.machine = c.machine;
    s.attrs = true;
    s.args = {"f"};
    s.files = {{"f", "some text\n"}};
    s.keys = ":set " + c.args + "<CR>";
    ASSERT_TRUE(s.run()) << what;
    ASSERT_GE(s.attr_rows.size(), 2u) << what;
    // A row of attributes is 80 cells of two digits, 160 characters. Comparing whole rows also
    // covers the blank cells to the right of the text.
    std::string all_cells;
    for (int i = 0; i < 80; i++) all_cells += c.cell;
    EXPECT_EQ(s.attr_rows[0], all_cells) << what;
    EXPECT_EQ(s.attr_rows[1], all_cells) << what;
    EXPECT_EQ(s.row(0), "some text") << what;
    EXPECT_EQ(changed_after(":set " + c.args + "<CR>", c.machine), List{c.listed}) << what;
  }
}

// LINES counts only when EXINIT is set too: alone it leaves 25 rows and no change. Session::run()
// clears both variables before adding env, so the caller's own environment cannot affect a case.
TEST(SetCommand, ExinitAndLinesRunAtStartUp) {
  struct Case {
    std::map<std::string, std::string> env;
    List changed;
    size_t rows;
  } cases[] = {
      {{{"EXINIT", "set ai"}, {"LINES", "43"}}, {"lines=43", "autoindent"}, 50},
      {{{"EXINIT", "set ai"}}, {"autoindent"}, 25},
      {{{"LINES", "43"}}, {}, 25},
      {{{"EXINIT", "set ts=4 lines=30"}}, {"tabstop=4", "lines=30"}, 50},
  };
  for (const Case& c : cases) {
    Session s;
    s.env = c.env;
    s.keys = ":set<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.rows.size(), c.rows);
    EXPECT_EQ(listed(s), c.changed);
  }
}

TEST(SetCommand, ExinitLinesMovesTheFirstMessage) {
  Session s;
  s.env = {{"EXINIT", "set ai"}, {"LINES", "43"}};
  s.args = {"f"};
  s.files = {{"f", "one\n"}};
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.row(0), "one");
  EXPECT_EQ(s.row(41), "~");
  // With 43 rows in use the message row is 42. rfind from position 0 tests for a prefix, so the
  // rest of the file message is left open.
  EXPECT_EQ(s.row(42).rfind("\"f\" 1 line, ", 0), 0u) << s.row(42);
}

TEST(SetCommand, ModelinesRunOnlyTheSetCommand) {
  std::string twenty;
  for (int i = 1; i <= 20; i++) twenty += i == 2 ? "/* vi:set ts=4: */\n" : i == 3 ? "\tx\n" : "line\n";
  // The closing colon is required, so "vi:set ts=4" changes nothing, while one line may carry
  // several modelines. "modelines" is listed itself because EXINIT set it.
  struct Case {
    const char* what;
    std::string exinit;
    std::string file;
    List changed;
  } cases[] = {
      {"modelines on", "set ml", twenty, {"tabstop=4", "modelines"}},
      {"modelines off", "set ai", twenty, {"autoindent"}},
      {"no closing colon", "set ml", "vi:set ts=4\n", {"modelines"}},
      {"several on a line", "set ml", "ex:set ai: vi:set nu:\n", {"autoindent", "number", "modelines"}},
  };
  for (const Case& c : cases) {
    Session s;
    s.env = {{"EXINIT", c.exinit}};
    s.args = {"f"};
    s.files = {{"f", c.file}};
    s.keys = ":set<CR>";
    ASSERT_TRUE(s.run()) << c.what;
    EXPECT_EQ(listed(s), c.changed) << c.what;
  }
  Session shown;
  shown.env = {{"EXINIT", "set ml"}};
  shown.args = {"f"};
  shown.files = {{"f", twenty}};
  ASSERT_TRUE(shown.run());
  // No keys are typed, so the tab stop of 4 must already be in force on the first screen.
  EXPECT_EQ(shown.row(2), "    x");
}

TEST(SetCommand, ModelinesRefuseOtherCommands) {
  const std::vector<std::string> lines = {
      "vi:w copy.txt:", "ex:!echo ran >made.txt:", "vi:q!:", "vi:1d:", "vi:r f:",
  };
  for (const std::string& line : lines) {
    Session s;
    s.env = {{"EXINIT", "set ml"}};
    s.args = {"f"};
    // The modeline stands between two known lines, so a deletion by 1d or text read in by r would
    // shift the rows checked below.
    s.files = {{"f", "keep\n" + line + "\nlast\n"}};
    ASSERT_TRUE(s.run()) << line;
    // Had q! been carried out, the dump would report an exit; false means the editor was still
    // running when the keys ran out.
    EXPECT_FALSE(s.exited) << line;
    EXPECT_FALSE(s.file_exists("copy.txt")) << line;
    EXPECT_FALSE(s.file_exists("made.txt")) << line;
    EXPECT_EQ(s.row(0), "keep") << line;
    EXPECT_EQ(s.row(1), line) << line;
    EXPECT_EQ(s.row(2), "last") << line;
    EXPECT_EQ(s.row(3), "~") << line;
  }
}
