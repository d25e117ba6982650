// Tags: :ta through the tags file, with hand-written files and one made by
// universal-ctags; the tag stack with :untag and its forms; -t at start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

const char* const MAIN_C =
    "/* a main */\n"
    "xmain()\n"
    "main() {\n"
    "int main()\n"
    "main()\n"
    "{\n"
    "  return half(4) / 2;\n"
    "}\n";
// Shown when a return with :untag is refused. A refused :ta does not end with it: the look-up goes
// on through the tags file and leaves its own last message.
const char* const NO_WRITE = "No write since last change (use ! to override)";

// Gives the text of one screen row, so an expected line has to fit in a single row. A negative
// cursor_row gives an empty string instead of an index out of range.
std::string cursor_text(const Session& s) { return s.cursor_row >= 0 ? s.row(s.cursor_row) : ""; }

// A text shorter than the prefix compares unequal, and an empty prefix matches anything.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TEST(Tags, JumpToTheTagLine) {
  struct Case {
    const char* what;
    // In the long-line case the part before the filler is 1 + 1 + 6 + 1 + 2 = 11 characters, so
    // 244 x's fill the first 255 exactly and the next piece begins with "main", a well-formed
    // entry. One x more or less would spoil that name.
    std::string tags;
    std::string name;
    std::string line;    // the text the cursor ends on
    std::string bottom;  // the start of the bottom row
  } cases[] = {
      {"anchors and escaped parentheses", "main\tmain.c\t/^main()$/\n", "main", "main()",
       "\"main.c\" line 5 of 8"},
      {"a slash inside the pattern", "half\tmain.c\t/^  return half(4) / 2;$/\n", "half",
       "  return half(4) / 2;", "\"main.c\" line 7 of 8"},
      {"backward search", "m\tmain.c\t?^int main()$?\n", "m", "int main()", "\"main.c\" line 4 of 8"},
      {"CR-LF line ends", "main\tmain.c\t/^main()$/\r\n", "main", "main()", "\"main.c\" line 5"},
      {"no line end at all", "main\tmain.c\t/^main()$/", "main", "main()", "\"main.c\" line 5"},
      // The field runs as typed: a count of 6 and a line feed from line 1.
      {"a line number", "brace\tmain.c\t6\n", "brace", "  return half(4) / 2;",
       "\"main.c\" line 7 of 8"},
      {"carriage returns anywhere", "main\tma\rin.c\t/^main()$/\r\r\n", "main", "main()",
       "\"main.c\" line 5"},
      {"letter case counts", "Main\tmain.c\t/^xmain()$/\nmain\tmain.c\t/^main()$/\n", "main",
       "main()", "\"main.c\" line 5"},
      {"the first of two equal names",
       "main\tmain.c\t/^int main()$/\nmain\tmain.c\t/^main()$/\n", "main", "int main()",
       "\"main.c\" line 4"},
      // A line is read 255 characters at a time; the rest is a line of its own.
      {"the rest of a long line",
       "x\tmain.c\t/^" + std::string(255 - 11, 'x') + "main\tmain.c\t/^main()$/\n", "main",
       "main()", "\"main.c\" line 5"},
  };
  for (const Case& c : cases) {
    Session s;
    // The session starts in another file, so reaching the line also proves that main.c was loaded.
    s.args = {"other.txt"};
    s.files = {{"other.txt", "other\n"}, {"main.c", MAIN_C}, {"tags", c.tags}};
    s.keys = ":ta " + c.name + "<CR>";
    ASSERT_TRUE(s.run()) << c.what;
    EXPECT_EQ(cursor_text(s), c.line) << c.what;
    EXPECT_TRUE(starts_with(s.bottom(), c.bottom)) << c.what << ": " << s.bottom();
  }
}

// Every failure must leave the first file on the screen, and the message is compared whole. The
// scan stops at the first malformed line it meets, so in the "no tab" case the good entry for main
// further down is not reached.
TEST(Tags, LookUpFailures) {
  struct Case {
    const char* what;
    // Holds only the tags file, or nothing when there is to be none; the loop adds the two text
    // files. With 300 x's the first 255 characters take 244 of them, and the remaining 56 with
    // "$/" form a piece without a tab. In the Ctrl-Z case the escape is one character, as "m" is
    // not a hex digit.
    std::map<std::string, std::string> files;
    std::string keys;
    std::string bottom;
  } cases[] = {
      {"no tags file", {}, ":ta main<CR>", "Can't open tags file"},
      {"no such name", {{"tags", "main\tmain.c\t/^main()$/\n"}}, ":ta nothing<CR>", "tag not found"},
      {"letter case differs", {{"tags", "main\tmain.c\t/^main()$/\n"}}, ":ta Main<CR>",
       "tag not found"},
      {"no name", {{"tags", "main\tmain.c\t/^main()$/\n"}}, ":ta<CR>", "tag not found"},
      {"only blanks after ta", {{"tags", "\tmain.c\t/^main()$/\n"}}, ":ta   <CR>", "tag not found"},
      {"one tab", {{"tags", "main\tmain.c /^main()$/\n"}}, ":ta main<CR>",
       "Format error in tags file"},
      {"no tab", {{"tags", "other\tx.c\t/^x$/\nbroken\nmain\tmain.c\t/^main()$/\n"}},
       ":ta main<CR>", "Format error in tags file"},
      {"the rest of a long line has no tab",
       {{"tags", "x\tmain.c\t/^" + std::string(300, 'x') + "$/\nmain\tmain.c\t/^main()$/\n"}},
       ":ta main<CR>", "Format error in tags file"},
      {"a Ctrl-Z ends the file", {{"tags", "other\tx.c\t/^x$/\n\x1amain\tmain.c\t/^main()$/\n"}},
       ":ta main<CR>", "tag not found"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"other.txt"};
    s.files = c.files;
    s.files["other.txt"] = "other\n";
    s.files["main.c"] = MAIN_C;
    s.keys = c.keys;
    ASSERT_TRUE(s.run()) << c.what;
    EXPECT_EQ(s.bottom(), c.bottom) << c.what;
    EXPECT_EQ(s.row(0), "other") << c.what;
  }
}

TEST(Tags, PatternsTooLongForTheSearchAreCutShort) {
  // Every character of the line escapes to two, far more than a search
  // takes: the search is cut to a prefix and finds the line by its start.
  std::string dots(200, '.');
  Session s;
  s.args = {"f"};
  s.files = {{"f", "first\nx" + dots + "\n" + dots + "\nlast\n"}, {"tags", "dots\tf\t/^" + dots + "$/\n"}};
  s.keys = "G:ta dots<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.cursor_row, 4);  // line 3, below the three rows of line 2
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the row begins with this text.
  EXPECT_EQ(s.bottom().rfind("\"f\" line 3 of 4", 0), 0u) << s.bottom();
}

// The "x" turns "other" into "ther" and leaves the buffer changed. Row 0 then tells the outcomes
// apart: "ther" means the jump was refused and the edit kept, the first line of main.c that the
// jump was forced.
TEST(Tags, UnsavedChanges) {
  struct Case {
    const char* what;
    std::string tags;
    std::string keys;
    std::string bottom;
    std::string row0;
  } cases[] = {
      {"refused, then no later line", "main\tmain.c\t/^main()$/\n", "x:ta main<CR>",
       "tag not found", "ther"},
      {"refused for every line", "main\tmain.c\t/^main()$/\nmain\tmain.c\t/^int main()$/\n",
       "x:ta main<CR>", "tag not found", "ther"},
      {"the search goes on after a refusal", "main\tmain.c\t/^main()$/\nbroken\n",
       "x:ta main<CR>", "Format error in tags file", "ther"},
      {"forced", "main\tmain.c\t/^main()$/\n", "x:ta! main<CR>", "\"main.c\" line 5 of 8",
       "/* a main */"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"other.txt"};
    s.files = {{"other.txt", "other\n"}, {"main.c", MAIN_C}, {"tags", c.tags}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run()) << c.what;
    EXPECT_TRUE(starts_with(s.bottom(), c.bottom)) << c.what << ": " << s.bottom();
    EXPECT_EQ(s.row(0), c.row0) << c.what;
  }
  // After a refusal the queued search is gone and the next jump works.
  Session s;
  s.args = {"other.txt"};
  s.files = {{"other.txt", "other\n"}, {"main.c", MAIN_C}, {"tags", "main\tmain.c\t/^main()$/\n"}};
  // The :w between the two jumps clears the unsaved change, so the second :ta is free to leave the
  // file. A search left over from the first would run among these keys and upset them.
  s.keys = "x:ta main<CR>:w<CR>:ta main<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(cursor_text(s), "main()");
  EXPECT_EQ(s.file("other.txt"), "ther\n");
}

namespace {

// Files f0 .. f13; tag tN is line 3 of fN.
Session& stack_session(Session& s, const std::string& keys) {
  std::string tags;
  for (int i = 0; i <= 13; i++) {
    std::string n = std::to_string(i);
    s.files["f" + n] = "file " + n + "\nsecond\ntarget " + n + "\nlast\n";
    tags += "t" + n + "\tf" + n + "\t/^target " + n + "$/\n";
  }
  s.files["tags"] = tags;
  s.args = {"f0"};
  s.keys = keys;
  return s;
}

// Both ends are included: jumps(1, 3) gives ":ta t1<CR>:ta t2<CR>:ta t3<CR>". When from is greater
// than to the result is empty.
std::string jumps(int from, int to) {
  std::string keys;
  for (int i = from; i <= to; i++) keys += ":ta t" + std::to_string(i) + "<CR>";
  return keys;
}

std::string repeat(const std::string& keys, int n) {
  std::string all;
  for (int i = 0; i < n; i++) all += keys;
  return all;
}

}  // namespace

TEST(Tags, StackKeepsTheLastTwelveReturns) {
  struct Case {
    const char* what;
    // The tagstack option governs the return, not the recording: a jump made before ":set tg" can
    // still be undone after it. With an empty stack :untage goes to the alternate file, which is
    // f0 after ":e f2"; with entries it returns like :untag.
    std::string keys;
    std::string row0;
    std::string line;
    std::string bottom;  // start of it
  } cases[] = {
      {"one return", ":set tg<CR>:ta t1<CR>:untag<CR>", "file 0", "file 0", "\"f0\" line 1 of 4"},
      {"back to the line left", ":set tg<CR>2G:ta t1<CR>:untag<CR>", "file 0", "second",
       "\"f0\" line 2 of 4"},
      {"twelve returns", ":set tg<CR>" + jumps(1, 13) + repeat(":untag<CR>", 12), "file 1",
       "target 1", "\"f1\" line 3 of 4"},
      {"a thirteenth return", ":set tg<CR>" + jumps(1, 13) + repeat(":untag<CR>", 13), "file 1",
       "target 1", "Tags stack empty"},
      {"empty from the start", ":set tg<CR>:untag<CR>", "file 0", "file 0", "Tags stack empty"},
      {"untag without tagstack", ":ta t1<CR>:untag<CR>", "file 1", "target 1",
       "Tag stacking not enabled"},
      {"a jump pushes without tagstack", ":ta t1<CR>:set tg<CR>:untag<CR>", "file 0", "file 0",
       "\"f0\" line 1"},
      {"untagx", ":set tg<CR>:ta t1<CR>:untagx<CR>", "file 1", "target 1", "Unrecognized command"},
      {"Ctrl-^ returns with tagstack", ":set tg<CR>:ta t1<CR><C-^>", "file 0", "file 0",
       "\"f0\" line 1"},
      {"untage with an empty stack edits the alternate file", ":e f2<CR>:set tg<CR>:untage<CR>",
       "file 0", "file 0", "\"f0\""},
      {"untage with entries returns", ":set tg<CR>:ta t1<CR>:ta t2<CR>:untage<CR>", "file 1",
       "target 1", "\"f1\" line 3"},
  };
  for (const Case& c : cases) {
    Session s;
    stack_session(s, c.keys);
    ASSERT_TRUE(s.run()) << c.what;
    EXPECT_EQ(s.row(0), c.row0) << c.what;
    EXPECT_EQ(cursor_text(s), c.line) << c.what;
    EXPECT_TRUE(starts_with(s.bottom(), c.bottom)) << c.what << ": " << s.bottom();
  }
}

// A refused return must not use up its entry: after :w the same :untag succeeds. A refused jump
// must not add one either: if ":ta t2" had pushed f1, the forced return would end in f1 and not in
// f0.
TEST(Tags, ReturningWithUnsavedChanges) {
  struct Case {
    const char* what;
    std::string keys;
    std::string row0;
    std::string bottom;
  } cases[] = {
      {"refused", ":set tg<CR>:ta t1<CR>x:untag<CR>", "file 1", NO_WRITE},
      {"refused, the entry stays", ":set tg<CR>:ta t1<CR>x:untag<CR>:w<CR>:untag<CR>", "file 0",
       "\"f0\" line 1"},
      {"forced", ":set tg<CR>:ta t1<CR>x:untag!<CR>", "file 0", "\"f0\" line 1"},
      {"a refused jump keeps the stack", ":set tg<CR>:ta t1<CR>x:ta t2<CR>:untag!<CR>", "file 0",
       "\"f0\" line 1"},
  };
  for (const Case& c : cases) {
    Session s;
    stack_session(s, c.keys);
    ASSERT_TRUE(s.run()) << c.what;
    EXPECT_EQ(s.row(0), c.row0) << c.what;
    EXPECT_TRUE(starts_with(s.bottom(), c.bottom)) << c.what << ": " << s.bottom();
  }
}

TEST(Tags, RefusedJumpWithAFullStackLosesNothing) {
  // Twelve entries (f1..f12 after thirteen jumps); a refused jump must not
  // drop the oldest one.
  Session s;
  // The ":e!" throws away the change made by "x", as the first :untag would otherwise be refused.
  // Had the refused jump dropped the oldest entry, only eleven would be left and the returns would
  // end in file 2.
  stack_session(s, ":set tg<CR>" + jumps(1, 13) + "x:ta t0<CR>:e!<CR>" + repeat(":untag<CR>", 12));
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.row(0), "file 1");
  EXPECT_EQ(cursor_text(s), "target 1");
}

// Letters after "-t" in the same argument change nothing, so "-tx main" acts as "-t main". When
// the tag is not found no file is loaded and the cursor's row is empty.
TEST(Tags, StartUpWithATag) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
    std::string bottom;
  } cases[] = {
      {{"-t", "main"}, "main()", "\"main.c\" line 5 of 8"},
      {{"-tx", "main"}, "main()", "\"main.c\" line 5 of 8"},
      {{"-t", "none"}, "", "tag not found"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"main.c", MAIN_C}, {"tags", "main\tmain.c\t/^main()$/\n"}};
    ASSERT_TRUE(s.run()) << c.args[1];
    EXPECT_EQ(cursor_text(s), c.line) << c.args[1];
    EXPECT_TRUE(starts_with(s.bottom(), c.bottom)) << c.args[1] << ": " << s.bottom();
  }
  // A jump from a buffer without a file name leaves nothing to return to.
  Session s;
  s.args = {"-t", "main"};
  s.files = {{"main.c", MAIN_C}, {"tags", "main\tmain.c\t/^main()$/\n"}};
  // Tag stacking has to be switched on first, or :untag would complain about that and not about
  // the empty stack.
  s.keys = ":set tg<CR>:untag<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "Tags stack empty");
  EXPECT_EQ(cursor_text(s), "main()");
}

TEST(Tags, CtrlBracketJumpsToTheWordUnderTheCursor) {
  Session s;
  s.args = {"main.c"};
  s.files = {{"main.c", MAIN_C}, {"tags", "half\tmain.c\t/^main() {$/\n"}};
  s.keys = "7Gfh<x1d>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(cursor_text(s), "main() {");
  // The whole identifier around the cursor is the tag.
  Session t;
  t.args = {"main.c"};
  t.files = s.files;
  t.keys = "2Gl<x1d>";
  ASSERT_TRUE(t.run());
  EXPECT_EQ(t.bottom(), "tag not found");
}

namespace {

// The tags universal-ctags makes in the original format for one C file;
// empty when ctags is not installed.
std::string ctags_for(const std::string& name, const std::string& source,
                      const std::string& format = "--format=1") {
  // mkdtemp writes the real name over the X's, so this must be a writable array and not a pointer
  // to a literal. The returned pointer refers to this same array.
  char dir_template[] = "/tmp/peltix-ctags-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return "";
  std::string path = std::string(dir) + "/" + name;
  // The temporary stream is closed at the end of this statement, so the source is completely on
  // disk before ctags reads it.
  std::ofstream(path) << source;
  // Running inside the directory keeps the file field a bare name, the one the session's file has.
  // "-f -" sends the tags to standard output, and with errors discarded a missing ctags simply
  // gives no output.
  std::string command = "cd '" + std::string(dir) + "' && ctags " + format + " -f - " + name + " 2>/dev/null";
  std::string tags;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) tags.append(buffer, n);
    pclose(p);
  }
  std::string clean = "rm -rf '" + std::string(dir) + "'";
  // A directory that cannot be removed also empties the result, which the caller treats like a
  // missing ctags.
  if (std::system(clean.c_str()) != 0) tags.clear();
  return tags;
}

// The lines are picked for what they do to a search pattern: slashes inside code and inside a
// string, brackets and a star, a long line, and a tab.
const char* const SMALL_C =
    "#include <stdio.h>\n"
    "#define LIMIT 10\n"
    "static int table[4] = {1, 2};\n"
    "int ratio = 10 / 2 + 1;\n"
    "char *path = \"a/b\";\n"
    "\n"
    "int helper(int a)\n"
    "{\n"
    "  return a * 2;\n"
    "}\n"
    "\n"
    "int main()\n"
    "{\n"
    "  return helper(LIMIT);\n"
    "}\n"
    "\n"
    "static int a_function_with_a_long_name(int first_argument, int second_argument)\n"
    "{\n"
    "  return 0;\n"
    "}\n"
    "int\ttabbed(void)\n"
    "{\n"
    "  return 1;\n"
    "}\n";

}  // namespace

TEST(Tags, TagsMadeByCtags) {
  // The first format, and the second with its ';"' and extension fields.
  for (const char* format : {"--format=1", "--format=2"}) {
    std::string tags = ctags_for("small.c", SMALL_C, format);
    // Tests for the file field and not just for some output, so that anything other than real tags
    // skips the test.
    if (tags.find("\tsmall.c\t") == std::string::npos) GTEST_SKIP() << "universal-ctags is not installed";
    if (std::string(format) == "--format=2") {
      // Makes sure that the second pass really has extension fields to cope with.
      ASSERT_NE(tags.find(";\"\t"), std::string::npos) << tags;
    }
    struct Case {
      std::string name;
      // The text as the screen shows it, not as the file holds it: the tab after "int" runs to
      // column 8 and so appears as five spaces.
      std::string line;
    } cases[] = {
        {"main", "int main()"},   {"helper", "int helper(int a)"},
        {"LIMIT", "#define LIMIT 10"}, {"table", "static int table[4] = {1, 2};"},
        {"ratio", "int ratio = 10 / 2 + 1;"}, {"path", "char *path = \"a/b\";"},
        {"a_function_with_a_long_name",
         "static int a_function_with_a_long_name(int first_argument, int second_argument)"},
        {"tabbed", "int     tabbed(void)"},
    };
    for (const Case& c : cases) {
      Session s;
      s.args = {"other.txt"};
      s.files = {{"other.txt", "other\n"}, {"small.c", SMALL_C}, {"tags", tags}};
      s.keys = ":ta " + c.name + "<CR>";
      ASSERT_TRUE(s.run()) << c.name;
      EXPECT_EQ(cursor_text(s), c.line) << format << " " << c.name << "\n" << tags;
      EXPECT_TRUE(starts_with(s.bottom(), "\"small.c\" line ")) << c.name << ": " << s.bottom();
    }
  }
}

// A pattern field is a line number or a search and nothing else: whatever
// else a tags file puts there is refused and runs nothing, however the jump
// is asked for.
TEST(Tags, APatternFieldNeverRunsACommand) {
  // Each is placed as the third field of the entry for main. They try a bare command, a command
  // after a complete search or number, and control characters that would leave or edit the command
  // line if the field were typed in. Running any of them would create P1.
  const char* const fields[] = {
      ":!touch P1",
      "!!touch P1",
      "/main\x1b:!touch P1\n/",
      "/main/\x1b:!touch P1\n",
      "/main/:!touch P1",
      "/main/;\":!touch P1",
      "/main\b\b:!touch P1\n/",
      "6;:!touch P1\n",
  };
  struct Way {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
  } ways[] = {
      {"-t", {"-t", "main"}, ""},
      {":ta", {"other.txt"}, ":ta main<CR>"},
      {"Ctrl-]", {"other.txt"}, "<x1d>"},
  };
  for (const char* field : fields) {
    for (const Way& way : ways) {
      Session s;
      s.args = way.args;
      // The word "main" is the whole text, so the cursor already stands on the tag at start-up and
      // Ctrl-] needs no movement before it.
      s.files = {{"other.txt", "main\n"},
                 {"main.c", MAIN_C},
                 {"tags", std::string("main\tmain.c\t") + field + "\n"}};
      s.keys = way.keys;
      ASSERT_TRUE(s.run()) << field << " " << way.what;
      EXPECT_FALSE(s.file_exists("P1")) << field << " " << way.what;
      // A command run with a carriage return still attached would create a file of this name,
      // which the check above would not see.
      EXPECT_FALSE(s.file_exists("P1\r")) << field << " " << way.what;
      EXPECT_EQ(s.bottom().find("Format error in tags file"), 0u)
          << field << " " << way.what << ": " << s.bottom();
      // The "-t" way opens no file of its own, so only the other two have a first file that must
      // still be on the screen.
      if (way.args[0] == "other.txt") {
        EXPECT_EQ(s.row(0), "main") << field << " " << way.what;
      }
    }
  }
}
