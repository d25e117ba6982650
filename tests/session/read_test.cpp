// Reading files as the user sees it: what a file's bytes become on the
// screen, the message on the bottom row, names with "$" references and
// long components, large files, and an interrupted read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session.h"

TEST(Read, FilesAsShown) {
  std::string l256(256, 'q');
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> rows;  // from row 0
    std::string bottom;
  } cases[] = {
      {"CR-LF line ends", "a\r\nb\r\n", {"a", "b", "~"}, "\"f\" 2 lines, 4 characters"},
      {"LF line ends", "a\nb\n", {"a", "b", "~"}, "\"f\" 2 lines, 4 characters"},
      {"no line feed at the end", "a\nb", {"a", "b", "~"}, "\"f\" [Incomplete last line] 2 lines, 4 characters"},
      {"an empty file", "", {"", "~"}, "\"f\" 0 lines, 0 characters"},
      {"bytes above 127", "\xE1\x8A" "b\x80" "c\n", {"\u00DF\u00E8" "b\u00C7" "c", "~"},
       "\"f\" 1 line, 6 characters (3 non-ASCII)"},
      {"NUL", std::string("a\0b\n", 4), {"ab", "~"}, "\"f\" 1 line, 4 characters (1 null)"},
      {"Ctrl-Z in the middle", "one\ntwo\x1Athree\n", {"one", "two", "~"},
       "\"f\" [Incomplete last line] 2 lines, 8 characters"},
      {"a 256-character line", l256 + "\nz\n", {l256.substr(0, 80), l256.substr(80, 80), l256.substr(160, 80), l256.substr(240), "z"},
       "\"f\" 2 lines, 259 characters"},
      {"only NUL bytes", std::string(4, '\0'), {"", "~"}, "\"f\" 0 lines, 4 characters (4 null)"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", c.data}};
    ASSERT_TRUE(s.run());
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(s.row((int)r), c.rows[r]) << c.what << " row " << r;
    EXPECT_EQ(s.bottom(), c.bottom) << c.what;
  }
}

TEST(Read, NamesAsGiven) {
  struct Case {
    const char* what;
    std::string arg;
    std::map<std::string, std::string> env;
    std::string host_file;  // the file actually opened
    std::string bottom;
  } cases[] = {
      {"a $ reference", "$HOME/x.txt", {{"HOME", "c:\\usr"}}, "c:\\usr/x.txt", "\"c:\\usr/x.txt\" 1 line, 3 characters"},
      {"a long name", "verylongname.text", {}, "verylongname.text", "\"verylongname.text\" 1 line, 3 characters"},
      {"no extension", "readme", {}, "readme", "\"readme\" 1 line, 3 characters"},
      {"a control character in the name", "a\tb", {}, "a\tb", "\"a^Ib\" 1 line, 3 characters"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {c.arg};
    s.env = c.env;
    s.files = {{c.host_file, "hi\n"}};
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.row(0), "hi") << c.what;
    EXPECT_EQ(s.bottom(), c.bottom) << c.what;
  }
}

TEST(Read, ALongPathOpensTheSameFile) {
  std::string folder;
  for (int i = 0; i < 10; i++) folder += "a-rather-long-folder-name-" + std::to_string(i) + "/";
  Session s;
  s.args = {folder + "f.txt"};
  s.files = {{folder + "f.txt", "deep\n"}};
  s.keys = "x:w<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file(folder + "f.txt"), "eep\r\n");
}

TEST(Read, AHundredThousandLines) {
  std::string data;
  const int n = 100000;
  for (int i = 1; i <= n; i++) data += "line " + std::to_string(i) + "\n";
  Session s;
  s.args = {"big"};
  s.files = {{"big", data}};
  s.keys = "G<C-g>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "\"big\" line " + std::to_string(n) + " of " + std::to_string(n) + " -- 100 % --");
  EXPECT_EQ(s.row(s.cursor_row), "line " + std::to_string(n));

  Session first;
  first.args = {"big"};
  first.files = {{"big", data}};
  ASSERT_TRUE(first.run());
  EXPECT_EQ(first.bottom(),
            "\"big\" " + std::to_string(n) + " lines, " + std::to_string(data.size()) + " characters");
}

TEST(Read, AnInterruptedReadKeepsWhatWasRead) {
  Session s;
  s.args = {"f"};
  s.files = {{"f", "kept\n"}, {"big", "one\ntwo\nthree\n"}};
  s.keys = ":r big<CR><Break>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "\"big\" Interrupt");
  EXPECT_EQ(s.row(0), "kept");
}

TEST(Read, APartlyReadFileIsNotWrittenOver) {
  // The store holds 32766 characters a line; the read stops at the longer
  // line, and the rest of the file must survive a write.
  std::string original = std::string(32767, 'a') + "\nrest\n";
  Session s;
  ASSERT_TRUE(s.edit(original, ":w<CR>:w g<CR>"));
  EXPECT_EQ(s.file("f"), original);
  EXPECT_EQ(s.file("g"), std::string(32766, 'a') + "\r\n");
}

TEST(Read, TheRefusalKeepsItsWholeTextBesideALongName) {
  std::string name;
  for (int i = 0; i < 6; i++) name += "folder-" + std::to_string(i) + "/";
  name += "f";
  Session s;
  s.args = {name};
  s.files = {{name, std::string(32767, 'a') + "\n"}};
  s.keys = ":w<CR>";
  ASSERT_TRUE(s.run());
  std::string tail = "\" would lose all from a line too long on (use ! to override)";
  std::string shown = s.bottom();
  EXPECT_EQ(shown.substr(0, 17), "Not written: \"...");
  ASSERT_GE(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
  EXPECT_EQ(shown.size(), 79u);
}

TEST(Read, AFileThatCannotBeOpenedIsNotWrittenOver) {
  // It exists but opening it for reading fails: the empty buffer it leaves
  // must not replace it.
  Session s;
  s.args = {"f"};
  s.files = {{"f", "precious\n"}};
  s.env = {{"PELTIX_FAULTS", "open-read:1"}};
  s.keys = "itext<Esc>:w<CR>:w g<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("f"), "precious\n");
  EXPECT_EQ(s.file("g"), "text\r\n");
}
