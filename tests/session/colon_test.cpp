// The colon command line end to end: the keys of the bottom-row line, the
// range forms, "%" and "#", the table of command words, and the file and
// argument-list commands with the alternate file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "session/session.h"

namespace {

const char* const NO_WRITE = "No write since last change (use ! to override)";

// Reads the screen, not the buffer, so it depends on where the cursor is: while a command line is
// open it gives that line.
std::string cursor_text(const Session& s) { return s.row(s.cursor_row); }

}  // namespace

TEST(CommandLine, RangesMoveTheCursorOrAreRefused) {
  struct Case {
    const char* keys;
    const char* line;    // the text of the cursor's line afterwards
    const char* bottom;  // null: not checked
  } cases[] = {
      {":5<CR>", "line 5", nullptr},
      {":$<CR>", "line 10", nullptr},
      {":0<CR>", "line 10", nullptr},
      {":99<CR>", "line 10", nullptr},
      {":.+3<CR>", "line 4", nullptr},
      {"3G:. +2<CR>", "line 5", nullptr},
      {"4G:.-10<CR>", "line 1", nullptr},
      {"4G:.-4<CR>", "line 10", nullptr},  // a computed 0 is the last line
      {"4G:.-<CR>", "line 4", nullptr},
      {"3Gmk1G:'k<CR>", "line 3", nullptr},
      {"3Gmk1G:'k+1<CR>", "line 4", nullptr},
      {":3,1 p<CR>", "line 1", "Invalid range"},
      {"5G:'z<CR>", "line 5", "Unrecognized command"},
      {"5G:1, 3 s/line/X/<CR>", "line 1", nullptr},  // one-line range, empty word
      {":@5<CR>", "line 5", nullptr},
      {":abc@7<CR>", "line 7", nullptr},
      {":12<BS>", ":1", ":1"},  // the cursor is still on the command line
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(numbered(10), c.keys));
    EXPECT_EQ(cursor_text(s), c.line) << c.keys;
    // A std::string must not be compared with a null pointer, so the optional columns are tested
    // first, here and in the later tables.
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
    EXPECT_EQ(s.file("f"), numbered(10)) << c.keys;
  }
}

// Backspace over the colon itself gives the line up just as Escape does: in :a<BS><BS> the first
// takes the a and the second the colon. A prompt opened by !! must clear the row as well.
TEST(CommandLine, AbandonedLinesClearTheRow) {
  for (const char* keys : {":<BS>", ":abc<Esc>", ":a<BS><BS>", "!!<Esc>"}) {
    Session s;
    ASSERT_TRUE(s.edit("text\n", keys));
    EXPECT_EQ(s.bottom(), "") << keys;
    EXPECT_EQ(s.row(0), "text") << keys;
  }
}

TEST(CommandLine, RangesReachTheSubstituteCommand) {
  struct Case {
    const char* command;
    std::string text;  // the file afterwards
  } cases[] = {
      {":1 ,3 s/line/X/<CR>", "X 1\nX 2\nX 3\nline 4\n"},
      {":1,$ s/line/X/<CR>", "X 1\nX 2\nX 3\nX 4\n"},
      {":% s/line/X/<CR>", "X 1\nX 2\nX 3\nX 4\n"},
      {":%s/line/X/<CR>", "X 1\nX 2\nX 3\nX 4\n"},
      {":2,3s/line/X/<CR>", "line 1\nX 2\nX 3\nline 4\n"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(numbered(4), std::string(c.command) + ":se noreturn<CR>:w<CR>"));
    EXPECT_EQ(s.file("f"), c.text) << c.command;
  }
}

// The words se ts=4 take 7 characters, so 98 asks for 91 blanks before them; a length under 7
// would not do as a string size. The colon and the <CR> are outside the count. At 98 the command
// runs and at 99 it is refused, which the tab width on row 0 shows.
TEST(CommandLine, LineLengthLimits) {
  // Leading blanks are skipped, so the length can be chosen freely.
  auto set_tabs = [](int length) { return std::string(length - 7, ' ') + "se ts=4"; };
  struct Case {
    std::string typed;
    const char* row;     // a tab then x, laid out by the tabstop in force
    const char* bottom;  // null: not checked
    long flashes;
  } cases[] = {
      {set_tabs(98), "    x", nullptr, 0},
      {set_tabs(99), "        x", "Error: command line too long", 0},
      // Keys past the 99th ring and are dropped: the line stays 99 long.
      {set_tabs(99) + "ab", "        x", "Error: command line too long", 2},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("\tx\n", ":" + c.typed + "<CR>"));
    EXPECT_EQ(s.row(0), c.row) << c.typed.size();
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.typed.size();
    }
    EXPECT_EQ(flashes(s), c.flashes) << c.typed.size();
  }
}

TEST(CommandLine, ALongLineShowsItsEndAndNeverScrollsTheScreen) {
  std::string typed;
  // Nine groups of ten make 90 characters, short of the length limit. The closing digit differs in
  // each group, so a view shifted by ten would not pass.
  for (int i = 0; i < 9; i++) typed += "abcdefghi" + std::to_string(i);
  Session s;
  ASSERT_TRUE(s.edit(numbered(30), ":" + typed));
  EXPECT_EQ(s.row(0), "line 1");
  EXPECT_EQ(s.row(23), "line 24");
  const std::string& bottom = s.rows.back();
  EXPECT_EQ(bottom[0], ':');
  // The colon keeps its place and the last 78 of the 90 characters follow it, so the first twelve
  // are out of view.
  EXPECT_EQ(bottom.size(), 79u);
  EXPECT_EQ(bottom.substr(1), typed.substr(typed.size() - 78));
}

// Were junk taken as part of the pattern, nothing would match and the cursor would stay on the
// line top. The escaped slash in the second case belongs to the pattern and must find ab/c.
TEST(CommandLine, SearchPatternsEndAtTheirFirstUnescapedDelimiter) {
  struct Case {
    const char* keys;
    const char* line;
  } cases[] = {
      {"/abc/junk<CR>", "xabc"},
      {"/ab\\/c/<CR>", "ab/c"},
      {"G?abc?e<CR>", "xabc"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("top\nab/c\nxabc\nend\n", c.keys));
    EXPECT_EQ(cursor_text(s), c.line) << c.keys;
  }
}

// Each file has its own first line, so row 0 tells which command ran. Words are matched by their
// beginnings: nonsense acts as n and settings as se, and efoo needs no blank before the name. Four
// cells before the x show that ts was set.
TEST(CommandLine, WordsReachTheirRows) {
  struct Case {
    const char* command;
    const char* row0;  // what the screen shows afterwards
  } cases[] = {
      {"next", "bee"},       {"nonsense", "bee"}, {"n!", "bee"},
      {"se ts=4", "    x"},  {"set ts=4", "    x"}, {"settings ts=4", "    x"},
      {"efoo", "foo text"},  {"e foo", "foo text"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"a", "b"};
    s.files = {{"a", "\tx\n"}, {"b", "bee\n"}, {"foo", "foo text\n"}};
    s.keys = std::string(":") + c.command + "<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.row(0), c.row0) << c.command;
  }
}

TEST(CommandLine, MessagesOfTheTable) {
  struct Case {
    const char* keys;
    const char* bottom;
  } cases[] = {
      {":ve<CR>", "PELTIX - Version 3.69b"},
      {":version<CR>", "PELTIX - Version 3.69b"},
      {":bogus<CR>", "Unrecognized command"},
      {":<CR>", "Unrecognized command"},
      {":r<CR>", "Unrecognized command"},
      {":untag<CR>", "Tag stacking not enabled"},
      {":=<CR>", "10"},  // without an address: the buffer's line count
      {"4G:.=<CR>", "4"},
      {":$-2=<CR>", "8"},
      {":f<CR>", "\"f\" line 1 of 10 -- 10 % --"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(numbered(10), c.keys));
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
  }
}

// With no name to stand for, % or # must stop the command; if it became an empty string, a file
// called .c would appear, which the absent column looks for. Expanding p%q a second time would
// give pp%qqx instead of p%qx.
TEST(CommandLine, FileNameReferences) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    const char* written;  // a file that must now hold the text; null: none
    const char* absent;   // a file that must not be there; null: none
    const char* bottom;   // null: not checked
  } cases[] = {
      {{"foo"}, ":w %.c<CR>", "foo.c", nullptr, nullptr},
      {{}, ":w %.c<CR>", nullptr, ".c", "No filename"},
      {{"foo"}, ":w #.c<CR>", nullptr, ".c", "No alternate file"},
      {{"foo"}, ":e other<CR>:r #<CR>:w<CR>", "other", nullptr, nullptr},
      {{"foo"}, ":e other<CR>:r \\#<CR>", nullptr, nullptr, "Can't open file"},
      // A name holding "%" is put in once, never expanded again.
      {{"p%q"}, ":w %x<CR>", "p%qx", nullptr, nullptr},
      {{"foo"}, ":e \\%<CR>", nullptr, nullptr, "\"\\%\" [New File]"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = c.args;
    for (const auto& a : c.args) s.files[a] = "kept text\n";
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    if (c.written) {
      EXPECT_EQ(s.file(c.written), "kept text\n") << c.keys;
    }
    if (c.absent) {
      EXPECT_FALSE(s.file_exists(c.absent)) << c.keys;
    }
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
  }
}

// Seven typed characters, w %.%.%, grow to a name of 3 * 60 + 2 = 182, so it is the expansion that
// is too long and not what was typed.
TEST(CommandLine, AnExpansionThatDoesNotFitIsRefusedWhole) {
  std::string name(60, 'n');
  Session s;
  s.args = {name};
  s.keys = "itext<Esc>:w %.%.%<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "Error: expanded command line too long");
  // Nothing was written: neither where the expansion would have gone nor
  // to the edited file.
  EXPECT_FALSE(s.file_exists(name + "." + name + "." + name));
  EXPECT_FALSE(s.file_exists(name));
}

// The refused commands would each leave a trace: three would create the file made and q! would end
// the session, so both are checked for every case.
TEST(CommandLine, ModelinesRunOnlyTheSetCommand) {
  struct Case {
    const char* modeline;
    const char* bottom;  // null: not checked
    bool tabs_of_four;
  } cases[] = {
      {"# vi:set ts=4:", nullptr, true},
      {"# vi:!touch made:", "Only set is allowed in modelines", false},
      {"# vi:w made:", "Only set is allowed in modelines", false},
      {"# ex:1,2w made:", "Only set is allowed in modelines", false},
      {"# vi:q!:", "Only set is allowed in modelines", false},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    // The tab line comes first so that row 0 shows the width in force; no keys are set, so the
    // modeline has to act as the file is opened.
    s.files = {{"f", std::string("\tx\n") + c.modeline + "\n"}};
    s.env = {{"EXINIT", "set ml"}};  // "modelines" would be read as "mo"
    ASSERT_TRUE(s.run());
    EXPECT_FALSE(s.exited) << c.modeline;
    EXPECT_FALSE(s.file_exists("made")) << c.modeline;
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.modeline;
    }
    EXPECT_EQ(s.row(0), c.tabs_of_four ? "    x" : "        x") << c.modeline;
  }
}

// The counts include the newline, so bee makes 4 characters. Repeating a refused command with !
// shows that the place in the list did not move: x:n then :n! opens b, not c. After the refused
// :rew on c, :n! finds no more files; had the place gone back to a, it would have opened b.
TEST(FileCommands, TheArgumentList) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    const char* row0;
    const char* bottom;
  } cases[] = {
      {{"a", "b", "c"}, ":n<CR>", "bee", "\"b\" 1 line, 4 characters"},
      {{"a", "b", "c"}, ":n<CR>:n<CR>", "sea", "\"c\" 1 line, 4 characters"},
      {{"a", "b", "c"}, ":n<CR>:n<CR>:n<CR>", "sea", "No more files!"},
      {{"a", "b", "c"}, ":n<CR>:n<CR>:N<CR>", "bee", "\"b\" 1 line, 4 characters"},
      {{"a", "b", "c"}, ":N<CR>", "ay", "No more files!"},
      {{"a", "b", "c"}, ":n<CR>:n<CR>:rew<CR>", "ay", "\"a\" 1 line, 3 characters"},
      {{"a"}, ":rew<CR>", "ay", ":rew"},  // nothing at all happens
      {{"a"}, ":n<CR>", "ay", "No more files!"},
      // A refused edit leaves the list where it was.
      {{"a", "b", "c"}, "x:n<CR>", "y", NO_WRITE},
      {{"a", "b", "c"}, "x:n<CR>:n!<CR>", "bee", "\"b\" 1 line, 4 characters"},
      {{"a", "b", "c"}, ":n<CR>x:N<CR>:N!<CR>", "ay", "\"a\" 1 line, 3 characters"},
      {{"a", "b", "c"}, ":n<CR>:n<CR>x:rew<CR>:n!<CR>", "ea", "No more files!"},
      {{"a", "b", "c"}, ":n<CR>x:rew!<CR>", "ay", "\"a\" 1 line, 3 characters"},
      {{"a", "b", "c"}, ":n<CR>:f<CR>", "bee", "\"b\" line 1 of 1 -- 100 % -- (file 2 of 3)"},
      {{"a", "b"}, ":q<CR>", "ay", "more files to edit"},
      {{"a", "b"}, "x:q<CR>", "y", NO_WRITE},
      {{"a", "b"}, ":x<CR>", "ay", "more files to edit"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"a", "ay\n"}, {"b", "bee\n"}, {"c", "sea\n"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_FALSE(s.exited) << c.keys;
    EXPECT_EQ(s.row(0), c.row0) << c.keys;
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    EXPECT_EQ(s.file("a"), "ay\n") << c.keys;
  }
}

// On a typed line @ erases what came before it, and % and # stand for file names. Names from the
// list must therefore reach the edit without that treatment.
TEST(FileCommands, ListNamesTheCommandLineWouldChangeAreEditedAsTheyAre) {
  for (const std::string name : {"x@y", "p%q", "h#k"}) {
    Session s;
    s.args = {"a", name};
    s.files = {{"a", "ay\n"}, {name, "odd name\n"}};
    s.keys = ":n<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.row(0), "odd name") << name;
  }
}

// Going back to the alternate file returns to the line it was left on: f is left at 10 and other
// at 5, so the second :e # lands on other 5.
TEST(FileCommands, EditingAndTheAlternateFile) {
  // Kept in a named string because the table stores its c_str(), which must stay valid until the
  // loop ends. Nine lines of 7 characters and eleven of 8 make 151.
  const std::string reloaded = "\"f\" 20 lines, " + std::to_string(numbered(20).size()) + " characters";
  struct Case {
    const char* keys;
    const char* line;    // the cursor's line afterwards
    const char* bottom;  // null: not checked
  } cases[] = {
      {"x:e other<CR>", "ine 1", NO_WRITE},
      {"x:e other<CR>:e! #<CR>", "other 1", nullptr},  // the refused name is the alternate
      {"x:e other<CR>:e!#<CR>", "other 1", nullptr},
      // A refused name has no remembered line: it opens at its start.
      {"10G:e other<CR>x:e third<CR>:e! #<CR>", "third 1", nullptr},
      {"10G:e other<CR>5G:e #<CR>", "line 10", nullptr},
      {"10G:e other<CR>5G:e #<CR>:e #<CR>", "other 5", nullptr},
      {"10G:e other<CR>5G<C-^>", "line 10", nullptr},
      {"x:e<CR>", "ine 1", NO_WRITE},
      {"x:e!<CR>", "line 1", reloaded.c_str()},
      {"x:e! f<CR>", "line 1", nullptr},
      {"3G:e f<CR>", "line 3", nullptr},  // its own name, unchanged: nothing happens
      {":e #<CR>", "line 1", "No alternate file"},
      {":e new.txt<CR>", "", "\"new.txt\" [New File]"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    std::string other, third;
    // Each line names both its file and its number, so the cursor's line alone proves which file
    // is open and where.
    for (int i = 1; i <= 20; i++) other += "other " + std::to_string(i) + "\n";
    for (int i = 1; i <= 20; i++) third += "third " + std::to_string(i) + "\n";
    s.files = {{"f", numbered(20)}, {"other", other}, {"third", third}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(cursor_text(s), c.line) << c.keys;
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
    EXPECT_EQ(s.file("f"), numbered(20)) << c.keys;
  }
}

TEST(FileCommands, EditWithoutAnyName) {
  Session s;
  s.keys = ":e<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "No filename");
}

// f exists even in the cases started without a name, so a write gone astray would show in it.
// Without a name, :x leaves if nothing was changed but stays after typed text, since leaving would
// lose it.
TEST(FileCommands, QuittingAndWriting) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    bool exits;
    std::string f;       // f afterwards
    const char* bottom;  // null: not checked (or the editor left)
  } cases[] = {
      {{"f"}, ":q<CR>", true, "one\n", nullptr},
      {{"f"}, "x:q<CR>", false, "one\n", NO_WRITE},
      {{"f"}, "x:q!<CR>", true, "one\n", nullptr},
      {{"f"}, "x:wq<CR>", true, "ne\n", nullptr},
      {{"f"}, "x:x<CR>", true, "ne\n", nullptr},
      {{"f"}, "xZZ<CR>", true, "ne\n", nullptr},
      {{"f"}, ":x<CR>", true, "one\n", nullptr},  // nothing changed: nothing written
      {{"f"}, "ZZ", true, "one\n", nullptr},
      {{"f"}, "x:w<CR>:q<CR>", true, "ne\n", nullptr},
      {{"f"}, "x:w other<CR>", false, "one\n", "\"other\" 1 line, 3 characters"},
      {{"f"}, "ZX", false, "one\n", nullptr},
      {{}, "ione<Esc>:w<CR>", false, "one\n", "No output file"},
      {{}, "ione<Esc>:wq<CR>", false, "one\n", "No output file"},
      {{}, "ione<Esc>:x<CR>", false, "one\n", "No output file"},
      {{}, ":x<CR>", true, "one\n", nullptr},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"f", "one\n"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.exited, c.exits) << c.keys;
    if (c.exits) {
      EXPECT_EQ(s.exit_status, 0) << c.keys;
    }
    EXPECT_EQ(s.file("f"), c.f) << c.keys;
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
  }
}

// All three commands write and then leave. When the write fails they have to stay, because the
// change then exists only in the buffer.
TEST(FileCommands, AWriteThatFailsKeepsTheEditorRunning) {
  for (const char* keys : {"x:wq<CR>", "x:x<CR>", "xZZ"}) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "one\n"}};
    s.env = {{"PELTIX_FAULTS", "open-write"}};
    s.keys = keys;
    ASSERT_TRUE(s.run());
    EXPECT_FALSE(s.exited) << keys;
    EXPECT_EQ(s.bottom(), "Can't open file for writing! \"f\": Permission denied") << keys;
    EXPECT_EQ(s.file("f"), "one\n") << keys;
  }
}

TEST(FileCommands, NamingTheFile) {
  Session s;
  s.args = {"f"};
  s.files = {{"f", "one\n"}};
  s.env = {{"PLACE", "sub"}};
  // The variable name ends at the dot, so PLACE gives sub and the .txt stays.
  s.keys = ":f $PLACE.txt<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "\"sub.txt\"");  // the dump drops the trailing blank

  // A new name is used by later writes; nothing is written or marked changed.
  Session t;
  t.args = {"f"};
  t.files = {{"f", "one\n"}};
  t.keys = ":f newname<CR>:f<CR>";
  ASSERT_TRUE(t.run());
  EXPECT_EQ(t.bottom(), "\"newname\" line 1 of 1 -- 100 % --");
  EXPECT_FALSE(t.file_exists("newname"));

  Session u;
  u.args = {"f"};
  u.files = {{"f", "one\n"}};
  // Here :q leaves without a !, which shows that a new name does not count as an unsaved change.
  u.keys = ":f newname<CR>:q<CR>";
  ASSERT_TRUE(u.run());
  EXPECT_TRUE(u.exited);

  Session v;
  v.args = {"f"};
  v.files = {{"f", "one\n"}};
  v.keys = "x:f newname<CR>:w<CR>";
  ASSERT_TRUE(v.run());
  EXPECT_EQ(v.file("newname"), "ne\n");
  EXPECT_EQ(v.file("f"), "one\n");
}

// The lines go in below the cursor's line: under one at the start, or under two after j. A single
// u takes both out again. A failed read must not mark the buffer changed, which the following :q
// proves by leaving.
TEST(FileCommands, ReadingAFileIn) {
  struct Case {
    const char* keys;
    std::vector<std::string> rows;
    const char* bottom;  // null: not checked
    bool quits;          // :q afterwards leaves (the buffer is unchanged)
  } cases[] = {
      {":r missing<CR>:q<CR>", {"one", "two"}, "Can't open file", true},
      {":r in<CR>", {"one", "in 1", "in 2", "two"}, nullptr, false},
      {"j:r in<CR>", {"one", "two", "in 1", "in 2"}, nullptr, false},
      {":r in<CR>u", {"one", "two"}, nullptr, false},
      {":r in<CR>:q<CR>", {"one", "in 1", "in 2", "two"}, NO_WRITE, false},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "one\ntwo\n"}, {"in", "in 1\nin 2\n"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.exited, c.quits) << c.keys;
    if (c.quits) continue;
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(s.row(r), c.rows[r]) << c.keys;
    // The ~ just below the expected rows shows that no extra line came in.
    EXPECT_EQ(s.row(c.rows.size()), "~") << c.keys;
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
  }
}

// An empty buffer still shows one blank line; it must give way to the text read in, not stay above
// it, and u has to bring it back.
TEST(FileCommands, ReadingIntoAnEmptyBufferReplacesItsLine) {
  for (const char* keys : {":r in<CR>", ":r in<CR>u"}) {
    Session s;
    s.files = {{"in", "in 1\nin 2\n"}};
    s.keys = keys;
    ASSERT_TRUE(s.run());
    bool undone = std::string(keys).back() == 'u';
    EXPECT_EQ(s.row(0), undone ? "" : "in 1") << keys;
    EXPECT_EQ(s.row(1), undone ? "~" : "in 2") << keys;
  }
}

// The middle line is built with an explicit length of 5, since a plain C string would end at its
// NUL. Writing to another name is allowed and gives four x with the NUL gone, but f itself is
// refused even to :1w f without the !.
TEST(FileCommands, AReadThatStoppedEarlyIsNotWrittenBackOverItsFile) {
  // The NUL cannot be kept in a line.
  const std::string text = "first\n" + std::string("x\0xxx", 5) + "\nlast\n";
  struct Case {
    const char* keys;
    const char* written;  // the file written, and how it starts; null: refused
    const char* starts;
  } cases[] = {
      {":w<CR>", nullptr, nullptr},
      {":1,$w<CR>", nullptr, nullptr},
      {"x:wq<CR>", nullptr, nullptr},
      {"xZZ", nullptr, nullptr},
      {":w other<CR>", "other", "first\nxxxx\n"},
      {":1w f<CR>", nullptr, nullptr},
      {":1w! f<CR>", "f", "first\n"},  // a range the user forces is written
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(text, c.keys));
    // A refused write must also hold back the leaving half of wq and ZZ.
    EXPECT_FALSE(s.exited) << c.keys;
    if (c.written) {
      EXPECT_EQ(s.file(c.written).substr(0, strlen(c.starts)), c.starts) << c.keys;
    } else {
      EXPECT_EQ(s.file("f"), text) << c.keys;
      // The 16 characters are the message up to and including the quoted name; what follows it is
      // left open.
      EXPECT_EQ(s.bottom().substr(0, 16), "Not written: \"f\"") << c.keys;
    }
  }
}

// A space or RETURN answers the prompt and brings the text back; the first case gives no answer,
// so the prompt is still on its row. A colon typed there opens a command line at once, so := can
// report 3 lines.
TEST(ShellCommands, RunAndWaitForReturn) {
  struct Case {
    const char* keys;
    const char* out;     // what the command printed
    const char* bottom;  // null: not checked
    bool redrawn;        // the text is back on the screen
  } cases[] = {
      {":!echo 'a  b'<CR>", "a  b\n", ":!echo 'a  b'Press RETURN to continue", false},
      {":!echo 'a  b'<CR><CR>", "a  b\n", nullptr, true},
      {":!echo % #<CR> ", "f g\n", nullptr, true},
      {":!echo %<CR>x<CR>", "f\n", nullptr, true},  // x is no answer; RETURN is
      {":!echo hi<CR>:=<CR>", "hi\n", "3", false},
      {":sh<CR><CR>", "", nullptr, true},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f", "g"};
    s.files = {{"f", "one\ntwo\nthree\n"}, {"g", "gee\n"}};
    // Leaving f for g and coming back makes f the current file again, so echo % # prints f g.
    s.keys = std::string(":e g<CR>:e #<CR>") + c.keys;  // g is the alternate file
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.out, c.out) << c.keys;
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
    if (c.redrawn) {
      EXPECT_EQ(s.row(0), "one") << c.keys;
      EXPECT_EQ(s.row(3), "~") << c.keys;
    }
  }
}
