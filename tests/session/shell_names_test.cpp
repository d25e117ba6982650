// File names put into shell commands by "%" and "#": each reaches the shell
// as text and nothing else, quoted as one word at the top level of the
// command, and refused where the editor cannot know how the shell reads it,
// while the text typed around it runs as typed.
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
      {"one\ntwo\n", "!!sed 's/o/%/'<CR>:w<CR>", "%ne\ntwo\n"},
      {"one\ntwo\n", "2G!!tr a-z A-Z<CR>:w<CR>", "one\nTWO\n"},
      {"declare p as pointer to int\ntwo\n", "<F9>:w<CR>",
       "declare p as pointer to int\nint *p\ntwo\n"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, c.keys)) << c.keys;
    EXPECT_EQ(s.file("f"), c.written) << c.keys;
  }
}

// Inside backquotes, "$(...)", ${...}, $'...', arithmetic, after a "#" or a
// ")", and right after a "$", the shell reads quotes by rules the editor
// does not follow: a name that is not plain is refused rather than guessed
// at. The last four are the ways the last reader was led astray.
TEST(ShellNames, ANameWhereItsQuotingCannotBeKnownIsRefused) {
  const char* commands[] = {
      "sh args.sh \"$(sh args.sh %)\"",
      "sh args.sh \"`sh args.sh %`\"",
      "sh args.sh \"`sh args.sh \"x'%'\"`\"",
      "sh args.sh \"$(sh args.sh 'a)%')\"",
      "sh args.sh `echo \\`echo %\\``",
      "sh args.sh \"${x:-%}\"",
      "sh args.sh \"$(case x in x) echo %;; esac)\"",
      "sh args.sh $'%'",
      "sh args.sh $%",
      "sh args.sh $((1+%))",
      "sh args.sh $(echo x) %",
      "sh args.sh `echo '\\`'` %",
      "sh args.sh `echo \"\\\"%\"`",
      "echo \\# ; sh args.sh x # %",
  };
  for (const char* name : {"a`touch INJ`b", "$(touch INJ)", "x\\'$(touch INJ)'", "\";touch INJ;\"",
                           "x\ntouch INJ\n", "';touch INJ;'"}) {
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

// The shell reads "$$(" in double quotes as the parameter $$ and a "(":
// the name stands inside the double quotes, and is quoted for them.
TEST(ShellNames, DollarDollarThenAParenthesisIsText) {
  Session s;
  s.args = {"\";touch INJ;\""};
  s.files = {{"args.sh", ARGS_SH}};
  s.keys = ":!sh args.sh \"$$(%)\"<CR>";
  ASSERT_TRUE(s.run());
  std::string out = s.out;
  size_t open = out.find('(');
  ASSERT_NE(open, std::string::npos) << out;
  EXPECT_EQ(out.substr(open), "(\";touch INJ;\")]\n");
  EXPECT_FALSE(s.file_exists("INJ"));
}

// A plain name (letters, digits and ._-+,/=:@) is text anywhere but after a
// "$", so it goes in as it is where the quoting is not followed.
TEST(ShellNames, APlainNameGoesInAsItIsInsideSubstitutions) {
  struct Case {
    const char* typed;
    const char* out;
  } cases[] = {
      {"sh args.sh \"$(sh args.sh %)\"", "[[x-1.c]]\n"},
      {"sh args.sh `sh args.sh %`", "[[x-1.c]]\n"},
      {"sh args.sh \"`sh args.sh \"x'%'\"`\"", "[[x'x-1.c']]\n"},
      {"sh args.sh $(echo y) %", "[y][x-1.c]\n"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"x-1.c"};
    s.files = {{"args.sh", ARGS_SH}};
    s.keys = std::string(":!") + c.typed + "<CR>";
    ASSERT_TRUE(s.run()) << c.typed;
    EXPECT_EQ(s.out, c.out) << c.typed;
  }
  // After a "$" even a plain name would be a parameter's name; a reserved
  // word would be syntax.
  struct Refused {
    const char* name;
    const char* typed;
  } refused[] = {
      {"x-1.c", "sh args.sh $%"},
      {"x-1.c", "sh args.sh \"${%}\""},
      {"x-1.c", "sh args.sh `echo $%`"},
      {"fi", "sh args.sh `if true; then echo; %`"},
      {"done", "sh args.sh $(%)"},
  };
  for (const auto& [name, typed] : refused) {
    Session s;
    s.args = {name};
    s.files = {{"args.sh", ARGS_SH}};
    s.keys = std::string(":!") + typed + "<CR>";
    ASSERT_TRUE(s.run()) << typed;
    EXPECT_EQ(s.out, "") << typed;
    EXPECT_EQ(s.bottom(), "Can't quote a file name there") << typed;
  }
}

// A name goes only where a file name or shell text stands: never into the
// range or the command word, where it would become a command itself.
TEST(ShellNames, ANameNeverBecomesTheCommand) {
  struct Case {
    const char* name;
    const char* keys;
    const char* bottom;  // null: not checked
  } cases[] = {
      {"!touch INJ", ":%%<CR>", "Unrecognized command"},
      {"!touch INJ", ":%<CR>", nullptr},
      {"!touch INJ", ":1,%<CR>", "Unrecognized command"},
      {"1,$!touch INJ", ":%<CR>", nullptr},
      {"!touch INJ", ":#<CR>", "Unrecognized command"},
      {"w INJ", ":%<CR>", nullptr},
      {"w INJ", ":%%<CR>", "Unrecognized command"},
      {"!touch INJ", ":1,$%<CR>", "Unrecognized command"},
      // In a pattern or template a "%" is the text itself.
      {"!touch INJ", ":s/a/%/<CR>", nullptr},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {c.name, "other"};
    s.files = {{c.name, "a line\n"}, {"other", "two\n"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run()) << c.keys;
    EXPECT_EQ(s.out, "") << c.keys;
    EXPECT_FALSE(s.file_exists("INJ")) << c.name << " " << c.keys;
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
  }
  Session s;
  s.args = {"f"};
  s.keys = ":s/a/%/<CR>:w<CR>";
  s.files = {{"f", "a line\n"}};
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("f"), "% line\n");
}

// Where a file name stands, "%" and "#" still give the names: the argument
// of :w, :e, :r and :f, and the name joined to the word e.
TEST(ShellNames, FileNameArgumentsStillTakeTheNames) {
  struct Case {
    const char* keys;
    const char* written;  // the file that must now hold the first file's text
  } cases[] = {
      {":w %.bak<CR>", "a b.bak"},
      {":w! #.c<CR>", "other.c"},
      {":e#<CR>:e#<CR>:w %.2<CR>", "a b.2"},
      {":f %.new<CR>:w<CR>", "a b.new"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"a b", "other"};
    s.files = {{"a b", "kept\n"}, {"other", "two\n"}};
    // other becomes the alternate name.
    s.keys = std::string(":e other<CR>:e #<CR>") + c.keys;
    ASSERT_TRUE(s.run()) << c.keys;
    EXPECT_EQ(s.file(c.written), "kept\n") << c.keys;
  }
  Session s;
  s.args = {"a b", "other"};
  s.files = {{"a b", "kept\n"}, {"other", "two\n"}};
  s.keys = ":e other<CR>:e #<CR>:r #<CR>:w<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("a b"), "kept\ntwo\n");
}
