// File names put into shell commands by "%" and "#": each reaches the shell
// as one word, whatever it holds, while the text typed around it runs as
// typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session.h"

namespace {

// Prints each of its arguments in brackets, then a line end.
const char* const ARGS_SH = "for a; do printf '[%s]' \"$a\"; done; echo\n";

const char* const HOSTILE_NAMES[] = {
    "a;touch INJ;b",
    "a`touch INJ`b",
    "a$(touch INJ)b",
    "a|touch INJ",
    "a&&touch INJ",
    "it's;touch INJ;'",
    "two  words",
    "a\"b;touch INJ;\"",
    "a\\';touch INJ;'",
    "*",
    "a\nb",
};

}  // namespace

TEST(ShellNames, ANameIsOneWordWhereverItStands) {
  struct Place {
    const char* typed;     // after ":!"
    std::string (*printed)(const std::string& name);
  } places[] = {
      {"sh args.sh %", [](const std::string& n) { return "[" + n + "]\n"; }},
      {"sh args.sh x%y", [](const std::string& n) { return "[x" + n + "y]\n"; }},
      {"sh args.sh %%", [](const std::string& n) { return "[" + n + n + "]\n"; }},
      {"sh args.sh '%'", [](const std::string& n) { return "[" + n + "]\n"; }},
      {"sh args.sh 'x %'", [](const std::string& n) { return "[x " + n + "]\n"; }},
      {"sh args.sh \"%\"", [](const std::string& n) { return "[" + n + "]\n"; }},
      {"sh args.sh \"$(sh args.sh %)\"", [](const std::string& n) { return "[[" + n + "]]\n"; }},
      {"sh args.sh \"`sh args.sh %`\"", [](const std::string& n) { return "[[" + n + "]]\n"; }},
      {"sh args.sh \"`sh args.sh \"x'%'\"`\"",
       [](const std::string& n) { return "[[x'" + n + "']]\n"; }},
      {"sh args.sh \"$(sh args.sh 'a)%')\"", [](const std::string& n) { return "[[a)" + n + "]]\n"; }},
      {"sh args.sh \"x '%'\"", [](const std::string& n) { return "[x '" + n + "']\n"; }},
      {"sh args.sh \\\"%", [](const std::string& n) { return "[\"" + n + "]\n"; }},
      {"sh args.sh % #", [](const std::string& n) { return "[" + n + "][g]\n"; }},
  };
  for (const char* name : HOSTILE_NAMES) {
    for (const Place& place : places) {
      Session s;
      s.args = {name, "g"};
      s.files = {{"args.sh", ARGS_SH}, {"g", "gee\n"}};
      // g becomes the alternate file, then the name the current one again.
      s.keys = std::string(":e g<CR>:e #<CR>:!") + place.typed + "<CR>";
      ASSERT_TRUE(s.run()) << name << " " << place.typed;
      EXPECT_EQ(s.out, place.printed(name)) << name << " | " << place.typed;
      EXPECT_FALSE(s.file_exists("INJ")) << name << " | " << place.typed;
    }
  }
}

TEST(ShellNames, TheAlternateNameIsQuotedToo) {
  Session s;
  s.args = {"g", "a;touch INJ;b"};
  s.files = {{"args.sh", ARGS_SH}, {"g", "gee\n"}};
  s.keys = ":n<CR>:e #<CR>:!sh args.sh #<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.out, "[a;touch INJ;b]\n");
  EXPECT_FALSE(s.file_exists("INJ"));
}

TEST(ShellNames, TypedTextRunsAsTyped) {
  struct Case {
    const char* typed;
    const char* out;
    const char* made;  // a file the command makes; null: none
  } cases[] = {
      {"sh args.sh a  b", "[a][b]\n", nullptr},
      {"sh args.sh 'a  b' $((1+2))", "[a  b][3]\n", nullptr},
      {"touch TYPED; sh args.sh `echo x`", "[x]\n", "TYPED"},
      {"sh args.sh % > out; touch MADE", "", "MADE"},
      {"sh args.sh \\% c", "[%][c]\n", nullptr},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"a;touch INJ;b"};
    s.files = {{"args.sh", ARGS_SH}};
    s.keys = std::string(":!") + c.typed + "<CR>";
    ASSERT_TRUE(s.run()) << c.typed;
    EXPECT_EQ(s.out, c.out) << c.typed;
    if (c.made) {
      EXPECT_TRUE(s.file_exists(c.made)) << c.typed;
    }
    EXPECT_FALSE(s.file_exists("INJ")) << c.typed;
  }
  // The redirection typed after the name still goes where it was told.
  Session s;
  s.args = {"a;touch INJ;b"};
  s.files = {{"args.sh", ARGS_SH}};
  s.keys = ":!sh args.sh % > out<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("out"), "[a;touch INJ;b]\n");
}

// Neither reading nor writing with a "!" name runs a command: the name is a
// file's.
TEST(ShellNames, ReadAndWriteNeverRunACommand) {
  for (const char* keys : {":r !touch INJ<CR>", ":w !touch INJ<CR>", ":w !sh args.sh %<CR>"}) {
    Session s;
    s.args = {"a;touch INJ;b"};
    s.files = {{"args.sh", ARGS_SH}};
    s.keys = keys;
    ASSERT_TRUE(s.run()) << keys;
    EXPECT_EQ(s.out, "") << keys;
    EXPECT_FALSE(s.file_exists("INJ")) << keys;
  }
}

TEST(ShellNames, FilterAndF9RunTheirCommandAsTyped) {
  struct Case {
    const char* text;
    const char* keys;
    const char* written;
  } cases[] = {
      // "%" in a filter command is the command's own, not a file name.
      {"one\ntwo\n", "!!sed 's/o/%/'<CR>:w<CR>", "%ne\r\ntwo\r\n"},
      {"one\ntwo\n", "2G!!tr a-z A-Z<CR>:w<CR>", "one\r\nTWO\r\n"},
      {"declare p as pointer to int\ntwo\n", "<F9>:w<CR>",
       "declare p as pointer to int\r\nint *p\r\ntwo\r\n"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, c.keys)) << c.keys;
    EXPECT_EQ(s.file("f"), c.written) << c.keys;
  }
}

// Where the shell reads quotes by rules the editor does not follow (backquotes
// nested by escaped backquotes, ${...}, $'...', arithmetic, after a ")" that
// may end a case pattern, right after a "$"), a name is refused rather than
// guessed at.
TEST(ShellNames, ANameWhereItsQuotingCannotBeKnownIsRefused) {
  const char* commands[] = {
      "sh args.sh `echo \\`echo %\\``",
      "sh args.sh \"${x:-%}\"",
      "sh args.sh \"$(case x in x) echo %;; esac)\"",
      "sh args.sh $'%'",
      "sh args.sh $%",
      "sh args.sh $((1+%))",
      "sh args.sh $(echo x) %",
  };
  for (const char* name : {"a`touch INJ`b", "$(touch INJ)", "x\\'$(touch INJ)'"}) {
    for (const char* command : commands) {
      Session s;
      s.args = {name};
      s.files = {{"args.sh", ARGS_SH}};
      s.keys = std::string(":!") + command + "<CR>";
      ASSERT_TRUE(s.run());
      EXPECT_EQ(s.out, "") << command;
      EXPECT_EQ(s.bottom(), "Can't quote a file name there") << command << " with " << name;
      EXPECT_FALSE(s.file_exists("INJ")) << command << " with " << name;
    }
  }
}
