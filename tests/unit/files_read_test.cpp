// Reading files through the library: the byte rules and counters, the
// message forms, the record of a read that stopped early, a line that
// cannot be allocated, and the name services ("$" references, names as
// given).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "unit/screen_text.h"

namespace {

using Lines = std::vector<std::string>;

// Each test runs in a fresh folder of its own, with a fresh empty buffer.
class Reading : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/peltix-read-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
    old_dir = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    pc_reset(PC_IBM);
    console_init();
    screen_enabled = 0;
    got_interrupt = 0;
    buffer_changed = 0;
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    fresh_buffer();
  }

  void TearDown() override {
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    if (chdir(old_dir) != 0) ADD_FAILURE() << "chdir back";
    free(old_dir);
    std::string remove = "rm -rf '" + dir + "'";
    if (system(remove.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }

  static void fresh_buffer() {
    if (buf_head.line) free_buffer();
    init_buffer();
    free(current_file_name);
    current_file_name = nullptr;
  }

  static void write(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }

  static Lines texts() {
    Lines out;
    for (TextLine* line = buf_first.line; line != buf_end.line; line = line->next) out.push_back(line->text);
    return out;
  }

  static std::string bottom() { return screen_row_text(screen_rows - 1); }

  std::string dir;
  char* old_dir = nullptr;
};

TEST_F(Reading, BytesBecomeLinesAndAreCounted) {
  std::string l255(255, 'a'), l256(256, 'b');
  struct Case {
    std::string data;
    Lines lines;
    std::string message;  // after the quoted name
    unsigned loss;        // what the record holds afterwards
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, " 2 lines, 4 characters", 0},
      {"a\nb\n", {"a", "b"}, " 2 lines, 4 characters", 0},
      {"a\nb", {"a", "b"}, " [Incomplete last line] 2 lines, 4 characters", 0},
      {"", {""}, " 0 lines, 0 characters", 0},
      {"\n", {""}, " 1 line, 1 character", 0},
      {"x\ry\n", {"xy"}, " 1 line, 3 characters", READ_LOST_CR},
      {"a\r\r\nb\n", {"a", "b"}, " 2 lines, 4 characters", READ_LOST_CR},
      {"a\r", {"a"}, " [Incomplete last line] 1 line, 2 characters", READ_LOST_CR},
      // Bytes above 127 are kept as they are.
      {"\xE1\n", {"\xE1"}, " 1 line, 2 characters (1 non-ASCII)", 0},
      {"a\x8A" "b\n", {"a\x8A" "b"}, " 1 line, 4 characters (1 non-ASCII)", 0},
      {"a\x80" "b\xFF\n", {"a\x80" "b\xFF"}, " 1 line, 5 characters (2 non-ASCII)", 0},
      {std::string("a\0b\x81\n", 5), {"a" "b\x81"}, " 1 line, 5 characters (1 null, 1 non-ASCII)",
       READ_LOST_NULLS},
      {std::string("a\0b\n", 4), {"ab"}, " 1 line, 4 characters (1 null)", READ_LOST_NULLS},
      {std::string("\0\0\0", 3), {""}, " 0 lines, 3 characters (3 null)", READ_LOST_NULLS},
      {"ab\x1A" "cd\n", {"ab"}, " [Incomplete last line] 1 line, 3 characters", READ_LOST_AFTER_CTRL_Z},
      {"ab\n\x1A\n", {"ab"}, " 1 line, 3 characters", READ_LOST_AFTER_CTRL_Z},
      // A Ctrl-Z that ends the file loses nothing after it.
      {"ab\n\x1A", {"ab"}, " 1 line, 3 characters", 0},
      {l255 + "\n", {l255}, " 1 line, 256 characters", 0},
      {l256 + "\nz\n", {l256, "z"}, " 2 lines, 259 characters", 0},
  };
  for (const Case& c : cases) {
    fresh_buffer();
    write("t.txt", c.data);
    ASSERT_EQ(read_file("t.txt", &buf_first, 0), READ_OPENED);
    EXPECT_EQ(texts(), c.lines) << c.message;
    EXPECT_EQ(bottom(), "\"t.txt\"" + c.message);
    EXPECT_EQ(current_file_name, std::string("t.txt"));
    EXPECT_EQ(read_lossy, c.loss) << c.message;
    EXPECT_EQ(read_stopped_early, c.loss != 0) << c.message;
    if (c.loss) {
      EXPECT_STREQ(read_stopped_name, "t.txt") << c.message;
    }
    // The line that was there is gone: the file's first line is line 1.
    EXPECT_EQ(buf_first.line, buf_head.line->next);
    EXPECT_EQ(cursor.line, buf_first.line);
    EXPECT_EQ(win_top.line, buf_first.line);
  }
}

TEST_F(Reading, InsertingGoesAfterTheLineAndKeepsTheCurrentName) {
  write("t.txt", "one\ntwo\n");
  write("u.txt", "new\n");
  ASSERT_EQ(read_file("t.txt", &buf_first, 0), 0);
  ASSERT_EQ(read_file("u.txt", &buf_first, 1), 0);
  EXPECT_EQ(texts(), (Lines{"one", "new", "two"}));
  EXPECT_EQ(current_file_name, std::string("t.txt"));
  EXPECT_EQ(bottom(), "\"u.txt\" 1 line, 4 characters");
  // Keys still increase along the buffer.
  for (TextLine* line = buf_first.line; line->next != buf_end.line; line = line->next)
    EXPECT_LT(line->line_key, line->next->line_key);
}

TEST_F(Reading, AMissingFileIsNotOpenedButBecomesCurrent) {
  EXPECT_EQ(read_file("none.txt", &buf_first, 0), 1);
  EXPECT_EQ(texts(), (Lines{""}));
  EXPECT_EQ(current_file_name, std::string("none.txt"));
  EXPECT_EQ(read_file("none.txt", &buf_first, 1), 1);
}

TEST_F(Reading, ReadsThatStopEarlyAreRecorded) {
  std::string longest(MAX_LINE_LENGTH, 'a');
  struct Case {
    const char* what;
    std::string data;
    int interrupt;
    size_t lines;          // lines in the buffer afterwards
    std::string message;   // after the quoted name
    int stopped;
  } cases[] = {
      {"longest line", longest + "\nz\n", 0, 2, " 2 lines, " + std::to_string(longest.size() + 3) + " characters", 0},
      {"longer line", longest + "bc\nz\n", 0, 1, " Line too long", 1},
      {"interrupt", "a\nb\n", 1, 1, " Interrupt", 1},
  };
  for (const Case& c : cases) {
    fresh_buffer();
    write("t.txt", c.data);
    got_interrupt = c.interrupt;
    ASSERT_EQ(read_file("t.txt", &buf_first, 0), 0) << c.what;
    EXPECT_EQ(texts().size(), c.lines) << c.what;
    EXPECT_EQ(bottom(), "\"t.txt\"" + c.message) << c.what;
    EXPECT_EQ(got_interrupt, 0) << c.what;
    EXPECT_EQ(read_stopped_early, c.stopped) << c.what;
    if (c.stopped) {
      EXPECT_STREQ(read_stopped_name, "t.txt") << c.what;
    }
  }
  // A line too long keeps its first characters; the next read for editing
  // that completes clears the record.
  fresh_buffer();
  write("t.txt", longest + "bc\n");
  read_file("t.txt", &buf_first, 0);
  EXPECT_EQ(texts(), (Lines{longest}));
  write("u.txt", "u\n");
  fresh_buffer();
  read_file("u.txt", &buf_first, 0);
  EXPECT_EQ(read_stopped_early, 0);
}

TEST_F(Reading, AnInsertThatStopsEarlyKeepsTheEditedFilesRecord) {
  write("t.txt", std::string(MAX_LINE_LENGTH + 1, 'a') + "\n");
  write("u.txt", std::string(MAX_LINE_LENGTH + 1, 'b') + "\n");
  read_file("t.txt", &buf_first, 0);
  read_file("u.txt", &buf_first, 1);
  EXPECT_EQ(read_stopped_early, 1);
  EXPECT_STREQ(read_stopped_name, "t.txt");
}

TEST_F(Reading, AFolderIsNoNewFile) {
  ASSERT_EQ(system("mkdir sub.d"), 0);
  EXPECT_EQ(read_file("sub.d", &buf_first, 0), READ_FAILED);
  EXPECT_EQ(bottom(), "\"sub.d\" Is a directory");
  EXPECT_EQ(read_stopped_early, 1);
  EXPECT_EQ(read_lossy, READ_LOST_UNREAD);
  EXPECT_STREQ(read_stopped_name, "sub.d");
  EXPECT_EQ(texts(), (Lines{""}));
}

TEST_F(Reading, NoMemoryWithUnsavedChangesStopsTheRead) {
  std::string data;
  Lines all;
  for (int i = 1; i <= 10; i++) {
    all.push_back("line " + std::to_string(i));
    data += all.back() + "\n";
  }
  write("t.txt", data);
  write("start.txt", "kept\n");
  struct Case {
    const char* what;
    int insert_only;
    Lines before;  // the buffer's lines ahead of those read
  } cases[] = {
      {"read into the text", 1, {"kept"}},
      {"read for editing with changes", 0, {}},
  };
  for (const Case& c : cases) {
    fresh_buffer();
    if (c.insert_only) read_file("start.txt", &buf_first, 0);
    buffer_changed = 1;
    setenv("PELTIX_FAULTS", "alloc:8+", 1);
    pc_fault("");
    EXPECT_EQ(read_file("t.txt", &buf_first, c.insert_only), 0) << c.what;
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    Lines got = texts();
    size_t read = got.size() - c.before.size();
    ASSERT_GE(read, 1u) << c.what;
    ASSERT_LT(read, all.size()) << c.what;
    Lines expected = c.before;
    expected.insert(expected.end(), all.begin(), all.begin() + (long)read);
    EXPECT_EQ(got, expected) << c.what;
    EXPECT_EQ(bottom(), "alloc() is unable to find memory!") << c.what;
    EXPECT_EQ(read_stopped_early, 1) << c.what;
  }
}

TEST_F(Reading, NoMemoryAtStartUpEndsTheProgram) {
  write("t.txt", "a\nb\nc\n");
  EXPECT_EXIT(
      {
        setenv("PELTIX_FAULTS", "alloc:3+", 1);
        pc_fault("");
        read_file("t.txt", &buf_first, 0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(Reading, ManyLinesCountRight) {
  std::string data;
  const long n = 100000;
  for (long i = 1; i <= n; i++) data += "line " + std::to_string(i) + "\n";
  write("big.txt", data);
  ASSERT_EQ(read_file("big.txt", &buf_first, 0), 0);
  EXPECT_EQ(bottom(), "\"big.txt\" " + std::to_string(n) + " lines, " + std::to_string(data.size()) + " characters");
  Position last = {buf_end.line->prev, 0};
  EXPECT_EQ(count_lines(&buf_first, &last), n);
}

TEST(FileNames, EnvironmentReferencesExpand) {
  setenv("HOME", "c:\\usr", 1);
  for (const char* name : {"H", "HO", "HOM", "P", "PX", "Q", "QQ"}) unsetenv(name);
  setenv("PXS", "1", 1);
  setenv("PXSS", "2", 1);
  setenv("PXA", "$PXB/a", 1);
  setenv("PXB", "b", 1);
  setenv("QQSELF", "x$QQSELF", 1);
  setenv("PXLONG", std::string(50, 'l').c_str(), 1);
  unsetenv("PXNONE");
  struct Case {
    const char* text;
    int room;
    int result;
    std::string expanded;
  } cases[] = {
      {"$HOME/x.txt", 80, 0, "c:\\usr/x.txt"},
      {"plain.txt", 80, 0, "plain.txt"},
      {"$PXSS", 80, 0, "1S"},  // the shortest name that is set wins
      {"$PXA.c", 80, 0, "b/a.c"},
      {"a$PXNONE", 80, -1, "a$PXNONE"},
      {"$PXB$PXNONE", 80, -1, "b$PXNONE"},
      {"$PXLONG", 40, -1, "$PXLONG"},
      {"$PXLONG", 51, 0, std::string(50, 'l')},
      {"x/$PXLONG", 52, -1, "x/$PXLONG"},
  };
  for (const Case& c : cases) {
    char area[128];
    strcpy(area, c.text);
    EXPECT_EQ(expand_env_names(area, c.room), c.result) << c.text;
    EXPECT_EQ(area, c.expanded) << c.text;
  }
  // A value that names itself stops instead of growing for ever.
  char area[4096] = "$QQSELF";
  EXPECT_EQ(expand_env_names(area, sizeof area), -1);
  char* copy = expand_env_copy("$QQSELF");
  ASSERT_NE(copy, nullptr);
  EXPECT_LT(strlen(copy), 200u);
  free(copy);
}

TEST(FileNames, LongNamesExpandWhole) {
  std::string folder(300, 'd');
  for (const char* name : {"P", "PX"}) unsetenv(name);
  setenv("PXDIR", folder.c_str(), 1);
  char* copy = expand_env_copy("$PXDIR/$PXDIR/f.txt");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, folder + "/" + folder + "/f.txt");
  free(copy);
}

TEST(FileNames, NamesReachTheSystemAsGiven) {
  std::string deep = std::string(200, 'p') + "/" + std::string(100, 'q') + "/abcdefghijk.lmnop";
  std::vector<std::string> names = {"verylongname.text", "readme", "readme.", "a/b/c.txt",
                                    "c:\\usr/x.txt", "long.folder.name/longfilename.c", "x.tar.gz",
                                    ".profile", "MixedCase.Md", deep};
  for (const std::string& name : names) EXPECT_EQ(dos_file_name(name.c_str()), name);
}

}  // namespace
