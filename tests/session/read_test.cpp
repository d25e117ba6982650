// Reading files as the user sees it: what a file's bytes become on the
// screen, the message on the bottom row, names with "$" references and
// long components, large files, an interrupted read, and the fault matrix
// of reading: what cannot be kept, what cannot be read, FIFOs, allocation
// failures, each checked on the screen and on the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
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
  EXPECT_EQ(s.file(folder + "f.txt"), "eep\n");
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

// No line is too long to read: a line of a million characters is read
// whole, shown where the cursor is, edited, and written back byte for byte.
TEST(Read, AMillionCharacterLineIsReadShownEditedAndWrittenWhole) {
  // No blanks, so rows compare whole; each row differs from the one before.
  std::string line(1000000, ' ');
  for (size_t i = 0; i < line.size(); i++) line[i] = (char)('a' + i % 23);
  std::string original = "first\n" + line + "\nlast\n";
  Session s;
  ASSERT_TRUE(s.edit(original, "j"));
  EXPECT_EQ(s.bottom(), "\"f\" 3 lines, 1000012 characters");
  EXPECT_EQ(s.row(0), line.substr(0, 80));
  EXPECT_EQ(s.row(23), line.substr(23 * 80, 80));

  // Its end, an edit there, and the bytes written: unchanged, and changed.
  Session t;
  ASSERT_TRUE(t.edit(original, "j$:w g<CR>xu:w h<CR>x:w<CR>"));
  EXPECT_TRUE(t.file("g") == original) << t.file("g").size() << " bytes";
  EXPECT_TRUE(t.file("h") == original) << t.file("h").size() << " bytes";
  EXPECT_TRUE(t.file("f") == "first\n" + line.substr(0, line.size() - 1) + "\nlast\n") << t.file("f").size();
  // The window shows the line's last rows, the cursor on its last character.
  EXPECT_EQ(t.row(23), line.substr(999920, 79));
  EXPECT_EQ(t.row(22), line.substr(999840, 80));
  EXPECT_EQ(t.cursor_row, 23);
  EXPECT_EQ(t.cursor_col, 78);
}

TEST(Read, TheRefusalKeepsItsWholeTextBesideALongName) {
  std::string name;
  for (int i = 0; i < 6; i++) name += "folder-" + std::to_string(i) + "/";
  name += "f";
  Session s;
  s.args = {name};
  s.files = {{name, std::string("a\0b\n", 4)}};
  s.keys = ":w<CR>";
  ASSERT_TRUE(s.run());
  std::string tail = "\" would lose NUL bytes (use ! to override)";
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

// Every byte value a line can hold comes back as it was read.
TEST(Read, EveryKeptByteIsWrittenBackAsItWas) {
  std::string line_bytes;
  for (int b = 1; b < 256; b++)
    if (b != '\n' && b != '\r' && b != 0x1A) line_bytes += (char)b;
  std::string high;
  for (int b = 0x80; b < 0x100; b++) high += (char)b;
  struct Case {
    const char* what;
    std::string data;
    const char* keys;
  } cases[] = {
      {"CR-LF line ends", line_bytes + "\r\n" + high + "\r\nend\r\n", ":w<CR>"},
      {"LF line ends, return off", line_bytes + "\n" + high + "\nend\n", ":se noreturn<CR>:w<CR>"},
      {"after an edit and its undo", high + "\r\n", "x" "u:w<CR>"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.data, c.keys));
    EXPECT_EQ(s.file("f"), c.data) << c.what;
    EXPECT_EQ(s.bottom().substr(0, 4), "\"f\" ") << c.what;
  }
}

TEST(Read, BytesAbove127AreTextForEveryCommand) {
  // In code page 437 0x82 is e acute, 0xE1 sharp s, 0x81 u umlaut, 0xFE a
  // square. Deleting, searching, case change (which leaves them), :s and
  // typing them.
  Session s;
  ASSERT_TRUE(s.edit("caf\x82 \xE1\xFE\n\x81\x81 x\n",
                     "$x" "0/\xE1<CR>~" "0~" "j:s/\x81/Z/<CR>" "A<x82><Esc>" ":w<CR>"));
  EXPECT_EQ(s.row(0), "Caf\u00E9 \u00DF");
  EXPECT_EQ(s.row(1), "Z\u00FC x\u00E9");
  EXPECT_EQ(s.file("f"), "Caf\x82 \xE1\nZ\x81 x\x82\n");
}

// What the editor cannot keep makes the read lossy: the file is never
// written over by the plain write, and the message says so.
TEST(Read, ALossyReadIsNotWrittenOver) {
  struct Case {
    const char* what;
    std::string data;
    std::string kept;  // what :w g writes
  } cases[] = {
      {"NUL bytes", std::string("a\0b\nc\n", 6), "ab\nc\n"},
      {"text after a Ctrl-Z", "a\nb\x1A" "c\n", "a\nb\n"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.data, "x:w<CR>:w g<CR>:w<CR>"));
    EXPECT_EQ(s.file("f"), c.data) << c.what;
    EXPECT_EQ(s.file("g"), c.kept.substr(1)) << c.what;  // the x took the first character
    EXPECT_EQ(s.bottom().substr(0, 17), "Not written: \"f\" ") << c.what;
  }
}

TEST(Read, AFileThatCannotBeReadIsNoNewFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* keys;
    std::string bottom_before_write;  // keys up to the first :w
  } cases[] = {
      {"a folder named to start", {"d"}, {}, "", "\"d\" Is a directory"},
      {"a folder edited", {"f"}, {}, ":e d<CR>", "\"d\" Is a directory"},
      {"a folder read in", {"f"}, {}, ":r d<CR>", "\"d\" Is a directory"},
      {"no permission at :e", {"f"}, {{"PELTIX_FAULTS", "open-read:2"}}, ":e g<CR>", "\"g\" Permission denied"},
      {"no permission for :r", {"f"}, {{"PELTIX_FAULTS", "open-read:2"}}, ":r g<CR>", "\"g\" Permission denied"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = c.args;
    s.env = c.env;
    s.files = {{"f", "f text\n"}, {"g", "g text\n"}, {"d/inside", "x\n"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), c.bottom_before_write) << c.what;
    // The buffer it leaves is never written over the file.
    Session w;
    w.args = c.args;
    w.env = c.env;
    w.files = s.files;
    w.keys = std::string(c.keys) + "onew<Esc>:w<CR>";
    ASSERT_TRUE(w.run());
    EXPECT_EQ(w.file("g"), "g text\n") << c.what;
    EXPECT_TRUE(w.file_exists("d/inside")) << c.what;
    EXPECT_EQ(w.bottom().find("[New File]"), std::string::npos) << c.what;
  }
}

// A folder of the test's own, outside the session's, for FIFOs.
struct FifoFolder {
  std::string dir;
  FifoFolder() {
    char tmpl[] = "/tmp/peltix-fifo-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~FifoFolder() {
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  std::string fifo(const std::string& name) const {
    std::string path = dir + "/" + name;
    if (mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
    return path;
  }
};

TEST(Read, AReadThatWaitsStopsAtCtrlCAndKeepsTheBuffer) {
  FifoFolder folder;
  std::string p = folder.fifo("p");
  {
    // Named to start: nothing comes, Ctrl-C ends the wait, and the empty
    // buffer is never written into the FIFO.
    Session s;
    s.args = {p};
    s.keys = "<Break>inew<Esc>:w<CR>:w g<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.row(0), "new");
    EXPECT_EQ(s.file("g"), "new\r\n");
  }
  {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "kept\n"}};
    s.keys = ":r " + p + "<CR><Break>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom().substr(s.bottom().size() - 11), "\" Interrupt");
    EXPECT_EQ(text_of(s), "kept");
  }
}

TEST(Read, AFifoWithAWriterIsRead) {
  FifoFolder folder;
  std::string p = folder.fifo("p");
  pid_t writer = fork();
  if (writer == 0) {
    alarm(20);
    {
      std::ofstream out(p, std::ios::binary);
      out << "from\nthe pipe\n";
    }
    _exit(0);
  }
  Session s;
  s.args = {"f"};
  s.files = {{"f", "kept\n"}};
  s.keys = ":r " + p + "<CR>";
  ASSERT_TRUE(s.run());
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(text_of(s), "kept\nfrom\nthe pipe");
}

TEST(Read, NoAllocationFailureWhileEditingMakesANewFile) {
  // Whichever allocation fails, g is never taken for a new file, and the
  // write after it never replaces g by less than g.
  for (int n = 1; n <= 40; n++) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "f text\n"}, {"g", "g one\ng two\n"}};
    s.env = {{"PELTIX_FAULTS", "alloc:" + std::to_string(n)}};
    s.keys = ":e g<CR>:w<CR>";
    ASSERT_TRUE(s.run());
    std::string g = s.file("g");
    g.erase(std::remove(g.begin(), g.end(), '\r'), g.end());  // :w ends lines with CR-LF
    EXPECT_EQ(g, "g one\ng two\n") << "allocation " << n;
    for (const std::string& row : s.rows) EXPECT_EQ(row.find("[New File]"), std::string::npos) << n;
  }
}

// A file's line ends are its own: every kind comes back byte for byte
// (an end added to a last line that had none), and :set cr or nocr after
// the read converts, as asked.
TEST(Read, LineEndsAreWrittenBackAsTheyWereRead) {
  struct Case {
    const char* what;
    std::string data;
    const char* keys;     // before :w
    std::string written;  // empty: the data itself
  } cases[] = {
      {"LF", "a\nb\n", "", ""},
      {"CR-LF", "a\r\nb\r\n", "", ""},
      {"mixed", "a\r\nb\nc\r\n", "", ""},
      {"a lone CR", "a\rb\nc\n", "", ""},
      {"a lone CR in a CR-LF file", "a\rb\r\nc\r\n", "", ""},
      {"two CRs before a line feed", "a\r\r\nb\n", "", ""},
      {"CRs alone only", "a\rb\rc\r", "", "a\rb\rc\r\n"},
      {"no end on the last line, LF", "a\nb", "", "a\nb\n"},
      {"no end on the last line, CR-LF", "a\r\nb", "", "a\r\nb\r\n"},
      {"no end at all", "abc", "", "abc\n"},
      {"a CR at the very end", "a\nb\r", "", "a\nb\r\n"},
      {"LF, then :set cr", "a\nb\n", ":set cr<CR>", "a\r\nb\r\n"},
      {"CR-LF, then :set nocr", "a\r\nb\r\n", ":set nocr<CR>", "a\nb\n"},
      // The CR of a mixed file is a character of its line, and stays one.
      {"mixed, then :set cr", "a\r\nb\n", ":set cr<CR>", "a\r\r\nb\r\n"},
      {"CR-LF, edited", "one\r\ntwo\r\n", "xjx", "ne\r\nwo\r\n"},
      {"a lone CR, edited", "a\rbc\n", "$x", "a\rb\n"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.data, std::string(c.keys) + ":w<CR>"));
    std::string want = c.written.empty() ? c.data : c.written;
    EXPECT_EQ(s.file("f"), want) << c.what;
    EXPECT_EQ(s.bottom().substr(0, 4), "\"f\" ") << c.what << ": " << s.bottom();
  }
}

// `return` is set by every read of a file for editing (start-up, :e, :n, a
// tag jump), never by :r; a new or empty file keeps it as it is, the
// default or EXINIT's.
TEST(Read, EachReadForEditingSetsReturn) {
  const std::string lf = "l1\nl2\n", crlf = "c1\r\nc2\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string exinit;
    const char* keys;
    const char* file;  // the file written
    std::string written;
  } cases[] = {
      {{"crlf"}, "", ":e lf<CR>:w new<CR>", "new", lf},
      {{"lf"}, "", ":e crlf<CR>:w new<CR>", "new", crlf},
      {{"lf", "crlf"}, "", ":n<CR>:w new<CR>", "new", crlf},
      {{"crlf", "lf"}, "", ":n<CR>:w new<CR>", "new", lf},
      {{"lf"}, "", ":ta main<CR>:w new<CR>", "new", "main\r\n{\r\n}\r\n"},
      // :r leaves it: the lines read in take the buffer's ends.
      {{"lf"}, "", ":r crlf<CR>:w<CR>", "lf", "l1\nc1\nc2\nl2\n"},
      {{"crlf"}, "", ":r lf<CR>:w<CR>", "crlf", "c1\r\nl1\r\nl2\r\nc2\r\n"},
      // New and empty files.
      {{"new"}, "", "ix<Esc>:w<CR>", "new", "x\r\n"},
      {{"new"}, "set nocr", "ix<Esc>:w<CR>", "new", "x\n"},
      {{"empty"}, "", "ix<Esc>:w<CR>", "empty", "x\r\n"},
      {{"lf"}, "", ":e empty<CR>ix<Esc>:w<CR>", "empty", "x\n"},
      {{"lf"}, "", ":e new<CR>ix<Esc>:w<CR>", "new", "x\n"},
      // What a file says wins over EXINIT.
      {{"crlf"}, "set nocr", "x:w<CR>", "crlf", "1\r\nc2\r\n"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = c.args;
    s.files = {{"lf", lf}, {"crlf", crlf}, {"empty", ""}, {"tags", "main\tmain.c\t/^main/\n"},
               {"main.c", "main\r\n{\r\n}\r\n"}};
    if (!c.exinit.empty()) s.env["EXINIT"] = c.exinit;
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file(c.file), c.written) << c.args[0] << " " << c.keys;
  }
}

// :set all shows what the read set.
TEST(Read, SetAllShowsTheLineEnds) {
  for (const auto& [text, shown] : {std::pair<std::string, std::string>{"a\n", "noreturn"}, {"a\r\n", "return"}}) {
    Session s;
    ASSERT_TRUE(s.edit(text, ":set all<CR>"));
    std::string screen = s.screen();
    EXPECT_NE(screen.find(" " + shown + "\n"), std::string::npos) << screen;
  }
}
