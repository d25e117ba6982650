// The filter operator end to end: lines through sort and cdecl, the
// previous command, the temporary files on every path, and the messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

const char* const NO_WRITE = "No write since last change (use ! to override)";

// The filter's temporary files left in the session's folder.
std::vector<std::string> temp_files(const Session& s) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(s.dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() == 8 && (name.rfind("vi", 0) == 0 || name.rfind("vo", 0) == 0)) found.push_back(name);
  }
  return found;
}

struct FilterCase {
  const char* text;
  const char* keys;
  std::vector<std::string> rows;  // the text rows; the row after them shows ~
  const char* bottom = nullptr;   // null: not checked
};

void check_filters(const std::vector<FilterCase>& cases) {
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, c.keys));
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(s.row(r), c.rows[r]) << c.keys << " row " << r;
    EXPECT_EQ(s.row(c.rows.size()), "~") << c.keys;
    if (c.bottom) {
      EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    }
    EXPECT_TRUE(temp_files(s).empty()) << c.keys;
  }
}

}  // namespace

TEST(Filter, LinesThroughACommand) {
  const char* six = "c\nb\na\nz\ny\nx\n";
  check_filters({
      {six, "3!!sort<CR>", {"a", "b", "c", "z", "y", "x"}},
      {six, "jj!ksort<CR>", {"c", "a", "b", "z", "y", "x"}},
      {six, "!Gsort<CR>", {"a", "b", "c", "x", "y", "z"}, "6 lines filtered"},
      {six, "3!!sort<CR>3j.!<CR>", {"a", "b", "c", "x", "y", "z"}},  // "." asks again; "!" reuses
      {six, "2!!sort<CR>jj!!!<CR>", {"b", "c", "a", "z", "y", "x"}},
      {six, "3!!sort<CR>u", {"c", "b", "a", "z", "y", "x"}},
      {six, "2!!true<CR>", {"a", "z", "y", "x"}},  // no output: the lines go
      {six, "!!printf 'one\\ntwo\\n'<CR>", {"one", "two", "b", "a", "z", "y", "x"}},
      {"", "!!echo hi<CR>", {"hi"}},  // an empty buffer's line is replaced, not kept
      {six, "!!!<CR>", {"c", "b", "a", "z", "y", "x"}, "No previous command"},
  });
}

TEST(Filter, FunctionKeysUseCdecl) {
  check_filters({
      {"declare p as pointer to int\n", "<F9>", {"declare p as pointer to int", "int *p"}},
      {"int *p\n", "<S-F9>", {"int *p", "declare p as pointer to int"}},
  });
}

TEST(Filter, FailuresLeaveTheTextAsItWas) {
  struct Case {
    const char* faults;
    const char* keys;
    const char* message;
    size_t kept_temp_files;
  } cases[] = {
      {"", "!!false<CR>", "Filter command failed", 0},
      {"", "!!exit 3<CR>", "Filter command failed", 0},
      {"temp", "!!sort<CR>", "Can't get temp file names", 0},
      {"temp:2", "!!sort<CR>", "Can't get temp file names", 0},
      {"write", "!!sort<CR>", "Can't create input temp file", 0},
      {"commit", "!!sort<CR>", "Can't create input temp file", 0},
      {"open-read:2", "!!sort<CR>", "Can't read filter output", 0},
      // Output read only in part: the text stays, and the message says why.
      {"read:3", "!!sort<CR>", "Can't read filter output: Read error: Input/output error", 0},
      {"", "!!sort<CR><Break>", "Can't read filter output: Interrupt", 0},
      {"", "2!!<CR>", "", 0},  // an empty command filters nothing away
      {"", "2!!  <CR>", "", 0},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "b\na\n"}};
    s.env = {{"PELTIX_FAULTS", c.faults}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.row(0), "b") << c.faults << c.keys;
    EXPECT_EQ(s.row(1), "a") << c.faults << c.keys;
    EXPECT_EQ(s.bottom(), c.message) << c.faults << c.keys;
    EXPECT_EQ(temp_files(s).size(), c.kept_temp_files) << c.faults << c.keys;
  }
}

// No output line is too long: one of 40,000 characters replaces the line.
TEST(Filter, ALongOutputLineIsKeptWhole) {
  Session s;
  ASSERT_TRUE(s.edit("b\na\n", "!!awk 'BEGIN{while(n++ - 40000)printf \"a\"}'<CR>:w<CR>"));
  EXPECT_TRUE(s.file("f") == std::string(40000, 'a') + "\na\n") << s.file("f").size() << " bytes";
  EXPECT_TRUE(temp_files(s).empty());
}

TEST(Filter, AFailedCommandLeavesTheCursorAtTheRegionsStart) {
  struct Case {
    const char* keys;
    int col;
  } cases[] = {{"w!!false<CR>", 4}, {"$!bfalse<CR>", 4}};
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("abc def\n", c.keys));
    EXPECT_EQ(s.bottom(), "Filter command failed") << c.keys;
    EXPECT_EQ(s.cursor_row, 0) << c.keys;
    EXPECT_EQ(s.cursor_col, c.col) << c.keys;
  }
}

// A failed command, F9 on a line cdecl does not take among them, leaves no
// temporary file behind, whatever it wrote.
TEST(Filter, AFailedCommandLeavesNoTemporaryFile) {
  struct Case {
    const char* text;
    const char* keys;
  } cases[] = {
      {"b\na\n", "!!(echo partial; false)<CR>"},
      {"b\na\n", "!!(echo partial; exit 2)<CR>"},
      {"declare p as pointer to int\n", "<F9>"},
  };
  for (const auto& c : cases) {
    Session s;
    s.env = {{"PATH", std::string(".:") + getenv("PATH")}};
    // A cdecl that fails, as some do on a line that is no declaration.
    s.files = {{"cdecl", "#!/bin/sh\necho syntax error; exit 1\n"}};
    ASSERT_TRUE(s.edit(c.text, std::string(":!chmod +x cdecl<CR><CR>") + c.keys)) << c.keys;
    EXPECT_EQ(s.bottom(), "Filter command failed") << c.keys;
    EXPECT_EQ(s.row(0), c.text == std::string("b\na\n") ? "b" : "declare p as pointer to int") << c.keys;
    EXPECT_TRUE(temp_files(s).empty()) << c.keys;
  }
}

TEST(Filter, TheChangedMarkSurvivesAFailedFilter) {
  struct Case {
    const char* keys;
    bool exits;
  } cases[] = {
      {"!!false<CR>:q<CR>", true},    // nothing was changed
      {"x!!false<CR>:q<CR>", false},  // the earlier change is still unsaved
      {"!!sort<CR>:q<CR>", false},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("b\na\n", c.keys));
    EXPECT_EQ(s.exited, c.exits) << c.keys;
    if (!c.exits) {
      EXPECT_EQ(s.bottom(), NO_WRITE) << c.keys;
    }
    EXPECT_EQ(s.file("f"), "b\na\n") << c.keys;
  }
}

// A filter that fails changes nothing, its undo record included: u then
// undoes the change made before it.
TEST(Filter, AFailedFilterLeavesTheUndoRecordAsItWas) {
  struct Case {
    const char* keys;
    const char* first;  // the first line afterwards
  } cases[] = {
      {"x!!false<CR>u", "abc"},
      {"x!!sort<CR><Break>u", "abc"},
      {"x2!!(echo partial; exit 3)<CR>u", "abc"},
      {"x2!!sort -r<CR>", "def"},
      {"x2!!sort -r<CR>u", "bc"},  // a filter that worked is what u undoes
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("abc\ndef\n", c.keys)) << c.keys;
    EXPECT_EQ(s.row(0), c.first) << c.keys;
  }
}
