// Reading files through the library: the byte rules and counters, the
// message forms, the record of a lossy read, failures (no memory anywhere,
// read errors, files that cannot be opened), FIFOs and devices, and the
// name services ("$" references, names as given).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "unit/line_limit.h"
#include "unit/screen_text.h"

namespace {

using Lines = std::vector<std::string>;

// Each test runs in a fresh folder of its own, with a fresh empty buffer.
class Reading : public ::testing::Test {
 protected:
  // Sets the folder, the emulated machine, the flags and the fault plan before each test. The
  // folder comes before any file work, because the tests use relative names such as "t.txt" that
  // resolve against the current folder.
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
    // Clearing the variable alone is not enough: pc_fault("") starts the counts afresh, so a plan
    // set by an earlier test cannot reach this one.
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    fresh_buffer();
  }

  void TearDown() override {
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    // Reads for editing set it; the tests after these expect the default.
    param_table[P_RETURN].value = 1;
    if (chdir(old_dir) != 0) ADD_FAILURE() << "chdir back";
    free(old_dir);
    std::string remove = "rm -rf '" + dir + "'";
    if (system(remove.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }

  // Gives an empty buffer without a current name, also between the cases of one test.
  // buf_head.line tells whether a buffer exists that must be freed first; init_buffer() over a
  // live one would lose its lines. The name is set to null after the free, so a later free of it
  // does no harm.
  static void fresh_buffer() {
    if (buf_head.line) free_buffer();
    init_buffer();
    free(current_file_name);
    current_file_name = nullptr;
  }

  // Binary mode keeps the bytes exactly as given. The stream is a temporary that closes at the end
  // of the statement, so the data is in the file before a read starts.
  static void write(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }

  // Walks from buf_first up to, but not including, buf_end. An empty buffer still holds one empty
  // line, so it comes out as Lines{""} and not as an empty list.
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
    int crlf = 0;         // `return` afterwards; -1: as it was
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, " 2 lines, 4 characters", 0, 1},
      {"a\nb\n", {"a", "b"}, " 2 lines, 4 characters", 0, 0},
      {"a\nb", {"a", "b"}, " [Incomplete last line] 2 lines, 4 characters", 0, 0},
      {"a\r\nb", {"a", "b"}, " [Incomplete last line] 2 lines, 4 characters", 0, 1},
      {"", {""}, " 0 lines, 0 characters", 0, -1},
      {"\n", {""}, " 1 line, 1 character", 0, 0},
      {"\r\n", {""}, " 1 line, 1 character", 0, 1},
      {"ab", {"ab"}, " [Incomplete last line] 1 line, 3 characters", 0},
      // Carriage returns of a file that is not all CR-LF are characters.
      {"x\ry\n", {"x\ry"}, " 1 line, 4 characters", 0, 0},
      {"a\r\r\nb\n", {"a\r\r", "b"}, " 2 lines, 6 characters", 0, 0},
      {"a\r\nb\nc\r\n", {"a\r", "b", "c\r"}, " 3 lines, 8 characters", 0, 0},
      {"a\r", {"a\r"}, " [Incomplete last line] 1 line, 3 characters", 0},
      // In a CR-LF file only the CR of each line end goes with it.
      {"a\rb\r\r\n\r\n", {"a\rb\r", ""}, " 2 lines, 6 characters", 0, 1},
      // Bytes above 127 are kept as they are.
      {"\xE1\n", {"\xE1"}, " 1 line, 2 characters (1 non-ASCII)", 0},
      {"a\x8A" "b\n", {"a\x8A" "b"}, " 1 line, 4 characters (1 non-ASCII)", 0},
      {"a\x80" "b\xFF\n", {"a\x80" "b\xFF"}, " 1 line, 5 characters (2 non-ASCII)", 0},
      {std::string("a\0b\x81\n", 5), {"a" "b\x81"}, " 1 line, 5 characters (1 null, 1 non-ASCII)",
       READ_LOST_NULLS},
      {std::string("a\0b\n", 4), {"ab"}, " 1 line, 4 characters (1 null)", READ_LOST_NULLS},
      {std::string("\0\0\0", 3), {""}, " 0 lines, 3 characters (3 null)", READ_LOST_NULLS, -1},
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
    // An empty file leaves `return` as it was, either way.
    int before = c.data.size() % 2;
    param_table[P_RETURN].value = before;
    ASSERT_EQ(read_file("t.txt", &buf_first, 0), READ_OPENED);
    EXPECT_EQ(texts(), c.lines) << c.message;
    EXPECT_EQ(param(P_RETURN), c.crlf < 0 ? before : c.crlf) << c.message;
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

// What the reader must make of a file's bytes, by the byte rules alone,
// one byte at a time, and then the line ends: when every line feed ended a
// line whose kept text ends in a CR, those CRs go.
struct ByTheRules {
  Lines lines;
  long characters = 0, non_ascii = 0, nulls = 0;
  bool incomplete = false;
  unsigned loss = 0;
  int crlf = -1;  // what `return` becomes; -1: unchanged (no line read)

  explicit ByTheRules(const std::string& data) {
    std::string line;
    long crlf_ends = 0, lf_ends = 0;
    for (size_t i = 0; i < data.size(); i++) {
      unsigned char b = (unsigned char)data[i];
      if (b == 0x1A) {
        if (i + 1 < data.size()) loss |= READ_LOST_AFTER_CTRL_Z;
        break;
      }
      characters++;
      if (b == '\n') {
        (!line.empty() && line.back() == '\r' ? crlf_ends : lf_ends)++;
        lines.push_back(line);
        line.clear();
      } else if (b == 0) {
        nulls++;
        loss |= READ_LOST_NULLS;
      } else {
        if (b >= 128) non_ascii++;
        line += (char)b;
      }
    }
    size_t ended = lines.size();
    if (!line.empty()) {
      lines.push_back(line);
      incomplete = true;
      characters++;
    }
    if (!lines.empty()) crlf = crlf_ends > 0 && lf_ends == 0;
    if (crlf != 1) return;
    for (size_t i = 0; i < ended; i++) lines[i].pop_back();
    characters -= crlf_ends;
  }

  // The buffer is never without a line. The message still says 0 lines, which is why this is kept
  // apart from the lines counted.
  Lines buffer() const { return lines.empty() ? Lines{""} : lines; }

  std::string message(const std::string& name) const {
    auto plural = [](long n) { return n == 1 ? "" : "s"; };
    std::string m = "\"" + name + "\" " + (incomplete ? "[Incomplete last line] " : "") +
                    std::to_string(lines.size()) + " line" + plural((long)lines.size()) + ", " +
                    std::to_string(characters) + " character" + plural(characters);
    // When both kinds occur they share one pair of brackets, NULs first, so this test has to come
    // before the two single ones.
    if (nulls && non_ascii)
      m += " (" + std::to_string(nulls) + " null, " + std::to_string(non_ascii) + " non-ASCII)";
    else if (non_ascii)
      m += " (" + std::to_string(non_ascii) + " non-ASCII)";
    else if (nulls)
      m += " (" + std::to_string(nulls) + " null)";
    return m;
  }
};

// Random file contents: mostly words and line ends (LF and CR-LF), with
// bytes above 127, and now and then a lone carriage return, a NUL or a
// Ctrl-Z.
std::string random_bytes(std::mt19937& rng, size_t length, bool specials) {
  // Of 1000 picks 700 are letters, 80 spaces, 80 line feeds, 60 CR-LF pairs and 60 bytes above
  // 127. The last 20 are 10 carriage returns, 9 NULs and 1 Ctrl-Z, or just 'x' without specials. A
  // CR-LF pair as the last pick makes the result one byte longer than asked.
  std::string data;
  std::uniform_int_distribution<int> pick(0, 999);
  while (data.size() < length) {
    int r = pick(rng);
    if (r < 700) data += (char)('a' + r % 26);
    else if (r < 780) data += ' ';
    else if (r < 860) data += '\n';
    else if (r < 920) data += "\r\n";
    else if (r < 980) data += (char)(128 + r % 128);
    else if (!specials) data += 'x';
    else if (r < 990) data += '\r';
    else if (r < 999) data += '\0';
    else data += '\x1A';
  }
  return data;
}

// The same text with every line end a CR-LF.
std::string with_crlf(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i++) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) out += '\r';
    out += data[i];
  }
  return out;
}

TEST_F(Reading, LargePiecesGiveWhatTheByteRulesGive) {
  std::mt19937 rng(14);
  std::vector<std::string> files;
  for (int i = 0; i < 300; i++) {
    std::string data = random_bytes(rng, rng() % 3000, true);
    files.push_back(i % 3 ? data : with_crlf(data));
  }
  // Across the pieces the reader asks for and the blocks it fills.
  files.push_back(random_bytes(rng, 3u << 20, false));
  files.push_back(random_bytes(rng, (1u << 20) + 5, false) + "\r");
  std::string crlf = with_crlf(random_bytes(rng, 3u << 20, false));
  files.push_back(crlf);
  // Only the last line end shows that this is no CR-LF file.
  files.push_back(crlf + "z\n");
  for (const std::string& data : files) {
    fresh_buffer();
    write("t.txt", data);
    ByTheRules expected(data);
    ASSERT_EQ(read_file("t.txt", &buf_first, 0), READ_OPENED);
    ASSERT_EQ(texts(), expected.buffer()) << data.size() << " bytes";
    // The counts after the name, as far as the row shows them (a long
    // message shortens the name, and the row ends at its last column).
    std::string counts = expected.message("t.txt").substr(7);
    std::string shown = bottom();
    size_t quote = shown.find('"', 1);
    ASSERT_NE(quote, std::string::npos) << shown;
    std::string rest = shown.substr(quote + 1);
    EXPECT_GE(rest.size(), std::min<size_t>(counts.size(), 40)) << shown;
    EXPECT_EQ(rest, counts.substr(0, rest.size()));
    EXPECT_EQ(read_lossy, expected.loss);
    if (expected.crlf >= 0) {
      EXPECT_EQ(param(P_RETURN), expected.crlf) << data.size() << " bytes";
    }
    Position last = {buf_end.line->prev, 0};
    EXPECT_EQ(last.line->line_key, (uint32_t)(count_lines(&buf_first, &last) - 1) * KEY_STEP);
  }
}

// With the third argument 1 the new lines go after the line of the given position, so "new" lands
// between "one" and "two". The message names the inserted file, while current_file_name stays with
// the edited one.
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

// The name is taken over although nothing was read, and the buffer keeps its single empty line.
// Inserting a missing file gives the same result value.
TEST_F(Reading, AMissingFileIsNotOpenedButBecomesCurrent) {
  EXPECT_EQ(read_file("none.txt", &buf_first, 0), 1);
  EXPECT_EQ(texts(), (Lines{""}));
  EXPECT_EQ(current_file_name, std::string("none.txt"));
  EXPECT_EQ(read_file("none.txt", &buf_first, 1), 1);
}

TEST_F(Reading, ReadsThatStopEarlyAreRecorded) {
  std::string long_line(1000000, 'a');
  struct Case {
    const char* what;
    std::string data;
    int interrupt;
    size_t lines;          // lines in the buffer afterwards
    std::string message;   // after the quoted name
    int stopped;
  } cases[] = {
      // No line is too long: a line of a million characters is read whole.
      {"long line", long_line + "\nz\n", 0, 2, " 2 lines, " + std::to_string(long_line.size() + 3) + " characters", 0},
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
  // Past the limit a line keeps its first characters and the read stops
  // there; the next read for editing that completes clears the record.
  {
    LineLengthLimit limit(300);
    fresh_buffer();
    write("t.txt", std::string(300, 'a') + "\n" + std::string(301, 'b') + "\nz\n");
    read_file("t.txt", &buf_first, 0);
    EXPECT_EQ(texts(), (Lines{std::string(300, 'a'), std::string(300, 'b')}));
    EXPECT_EQ(bottom(), "\"t.txt\" Line too long");
    EXPECT_EQ(read_lossy, READ_LOST_LONG_LINE);
  }
  write("u.txt", "u\n");
  fresh_buffer();
  read_file("u.txt", &buf_first, 0);
  EXPECT_EQ(read_stopped_early, 0);
}

TEST_F(Reading, AnInsertThatStopsEarlyKeepsTheEditedFilesRecord) {
  write("t.txt", std::string("a\0b\n", 4));
  write("u.txt", std::string("c\0d\n", 4));
  read_file("t.txt", &buf_first, 0);
  read_file("u.txt", &buf_first, 1);
  EXPECT_EQ(read_stopped_early, 1);
  EXPECT_STREQ(read_stopped_name, "t.txt");
}

// A folder exists, so the result must be READ_FAILED and not READ_NO_FILE. The record marks its
// contents as unread.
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
    // Unsaved changes decide what a shortage of memory does: here the read stops and keeps its
    // lines, while with buffer_changed at 0 the program ends, as the start-up test expects. It is
    // set after the loading of start.txt, as are the faults, so that read is not affected.
    buffer_changed = 1;
    setenv("PELTIX_FAULTS", "alloc:8+", 1);
    pc_fault("");
    EXPECT_EQ(read_file("t.txt", &buf_first, c.insert_only), 0) << c.what;
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    Lines got = texts();
    // The exact number of lines read is left open, as it depends on how the reader allocates. It
    // must be at least 1 and less than 10, and the lines must be the first ones of the file, in
    // order.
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

// EXPECT_EXIT runs the statement in a child process, so neither the exit nor the fault plan
// touches the tests that follow. SetUp() has left buffer_changed at 0, which is what makes the
// shortage fatal.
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

// PELTIX_FAULTS for what follows, with the counts started afresh.
void faults(const char* sites) {
  if (sites)
    setenv("PELTIX_FAULTS", sites, 1);
  else
    unsetenv("PELTIX_FAULTS");
  pc_fault("");
}

TEST_F(Reading, NoAllocationFailureIsTakenForANewFile) {
  Lines all = {"one", "two", "three"};
  write("t.txt", "one\ntwo\nthree\n");
  struct Case {
    const char* what;
    int insert_only;
  } cases[] = {{"for editing", 0}, {"inserted", 1}, {"inserted whole", READ_INSERT_WHOLE}};
  for (const Case& c : cases) {
    // Fails one allocation at a time, from the first to the eighth, so that each step of opening
    // and reading gets its turn.
    for (int n = 1; n <= 8; n++) {
      SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(n) + " fails");
      fresh_buffer();
      buffer_changed = 1;  // no exit: the read must stop and say so
      faults(("alloc:" + std::to_string(n)).c_str());
      int result = read_file("t.txt", &buf_first, c.insert_only);
      faults(nullptr);
      EXPECT_NE(result, READ_NO_FILE);
      Lines got = texts();
      // The whole file arrived in spite of the plan, so there is no loss to look for. An insertion
      // into the fresh buffer must also give just these lines, with no empty line ahead of them.
      if (got == all) continue;
      // Whatever was read is the file's first lines, and the loss is told.
      if (got != Lines{""}) {
        ASSERT_LT(got.size(), all.size());
        EXPECT_EQ(got, Lines(all.begin(), all.begin() + (long)got.size()));
        EXPECT_NE(c.insert_only, READ_INSERT_WHOLE) << "a whole insert goes in whole or not at all";
      }
      EXPECT_EQ(bottom(), "alloc() is unable to find memory!");
      if (c.insert_only == 0) {
        EXPECT_EQ(read_stopped_early, 1);
        EXPECT_TRUE(read_lossy & (READ_LOST_CUT_SHORT | READ_LOST_UNREAD)) << read_lossy;
      }
      if (c.insert_only == READ_INSERT_WHOLE) {
        EXPECT_EQ(result, READ_FAILED);
      }
    }
  }
  // Only the buffer of the last round is left. It holds one bulk block if the file went in, and
  // none if it has just the empty line; blocks kept by the failed reads before it would raise the
  // count.
  EXPECT_EQ(bulk_blocks_held(), 0u + (texts().size() > 1));
}

TEST_F(Reading, FailuresAreToldWithTheirCause) {
  ASSERT_EQ(system("mkdir d"), 0);
  std::string big;
  // Over 3 MB, so that the reader needs more than one read and "read:2" fails after some lines
  // have already come in.
  for (int i = 0; big.size() < (3u << 20); i++) big += "line " + std::to_string(i) + "\n";
  write("big.txt", big);
  write("t.txt", "a\nb\n");
  struct Case {
    const char* what;
    const char* name;
    const char* faults;
    int result;
    std::string message;
    unsigned loss;
    bool some_lines;  // the lines before the failure stay
  } cases[] = {
      {"no permission", "t.txt", "open-read", READ_FAILED, "\"t.txt\" Permission denied", READ_LOST_UNREAD, false},
      {"a folder", "d", nullptr, READ_FAILED, "\"d\" Is a directory", READ_LOST_UNREAD, false},
      {"not there", "none.txt", nullptr, READ_NO_FILE, "", 0, false},
      {"in a missing folder", "none/x.txt", nullptr, READ_NO_FILE, "", 0, false},
      {"a read error at once", "t.txt", "read:1", READ_OPENED, "\"t.txt\" Read error: Input/output error",
       READ_LOST_CUT_SHORT, false},
      {"a read error later", "big.txt", "read:2", READ_OPENED, "\"big.txt\" Read error: Input/output error",
       READ_LOST_CUT_SHORT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_buffer();
    // Empties the bottom row, because the cases of a missing file expect no message there and
    // would otherwise find that of the case before.
    show_message("");
    faults(c.faults);
    EXPECT_EQ(read_file(c.name, &buf_first, 0), c.result);
    faults(nullptr);
    EXPECT_EQ(bottom(), c.message);
    EXPECT_EQ(read_lossy, c.loss);
    EXPECT_EQ(current_file_name, std::string(c.name));
    if (c.loss) {
      EXPECT_STREQ(read_stopped_name, c.name);
    }
    // More than one line means that something was read, since a buffer with nothing in it still
    // counts one.
    EXPECT_EQ(texts().size() > 1, c.some_lines);
  }
}

// The file is there but cannot be opened, which must not look like a new file. The child reports
// through its exit status: 0 if all checks hold, 1 if one does not, 3 if it could not give up
// root.
TEST_F(Reading, AFileWithoutReadPermissionIsNoNewFile) {
  write("t.txt", "secret\n");
  ASSERT_EQ(chmod("t.txt", 0), 0);
  // Root reads every file: the reading is done by a child that has given up
  // root and stands in a folder it may not search.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) exit(3);
        int result = read_file("t.txt", &buf_first, 0);
        bool told = bottom() == "\"t.txt\" Permission denied";
        exit(result == READ_FAILED && told && read_lossy == READ_LOST_UNREAD && texts() == Lines{""} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// SIGALRM stands for the user's Ctrl-C, which sets the same flag.
void interrupt_soon(int milliseconds) {
  struct sigaction action {};
  action.sa_handler = [](int) { got_interrupt = 1; };
  // With SA_RESTART a read() that the signal breaks into is resumed instead of failing with EINTR,
  // so the flag and not an error is what tells the reader to stop.
  action.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  // tv_usec must stay below 1000000, so the argument has to be under 1000; 200 gives 200000. The
  // interval is left at zero, so the timer fires once and each wait needs a call of its own.
  timer.it_value.tv_usec = milliseconds * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

TEST_F(Reading, AFifoIsReadAsItComesAndAnInterruptEndsTheWait) {
  ASSERT_EQ(mkfifo("p", 0600), 0);
  std::mt19937 rng(3);
  // CR-LF lines over several blocks before the first line feed alone.
  std::string data = with_crlf(random_bytes(rng, 200000, false)) + random_bytes(rng, 100000, false);
  pid_t writer = fork();
  if (writer == 0) {
    alarm(20);  // never left waiting for a reader that is not coming
    int fd = open("p", O_WRONLY);
    // Pieces that end between a carriage return and its line feed first,
    // then larger ones, arriving one by one.
    for (size_t at = 0; fd >= 0 && at < data.size();) {
      size_t cr = data.find('\r', at);
      size_t end = at < 20000 && cr != std::string::npos ? cr + 1 : std::min(at + 7000, data.size());
      if (::write(fd, data.data() + at, end - at) < 0) _exit(1);
      at = end;
      usleep(200);
    }
    _exit(0);
  }
  ASSERT_EQ(read_file("p", &buf_first, 0), READ_OPENED);
  waitpid(writer, nullptr, 0);
  ByTheRules expected(data);
  EXPECT_EQ(texts(), expected.buffer());
  EXPECT_EQ(bottom(), expected.message("p"));
  EXPECT_EQ(read_lossy, 0u);

  // No writer at all: the read waits until the interrupt, and the lines
  // already in the buffer stay.
  write("t.txt", "kept\n");
  fresh_buffer();
  read_file("t.txt", &buf_first, 0);
  interrupt_soon(200);
  EXPECT_EQ(read_file("p", &buf_first, 1), READ_OPENED);
  EXPECT_EQ(bottom(), "\"p\" Interrupt");
  EXPECT_EQ(got_interrupt, 0);
  EXPECT_EQ(texts(), (Lines{"kept"}));
  interrupt_soon(200);
  EXPECT_EQ(read_file("p", &buf_first, 0), READ_OPENED);
  EXPECT_EQ(read_lossy, READ_LOST_CUT_SHORT);
  EXPECT_STREQ(read_stopped_name, "p");
}

TEST_F(Reading, ADeviceIsReadLikeAFile) {
  EXPECT_EQ(read_file("/dev/null", &buf_first, 0), READ_OPENED);
  EXPECT_EQ(bottom(), "\"/dev/null\" 0 lines, 0 characters");
  EXPECT_EQ(read_lossy, 0u);
}

// Each read that brings in lines holds one bulk block, shared by the texts of its lines, and the
// block must last until the last of them has let go.
TEST_F(Reading, ABulkBlockGoesWithItsLastLine) {
  write("t.txt", "one\ntwo\nthree\n");
  write("u.txt", "four\n");
  read_file("t.txt", &buf_first, 0);
  read_file("u.txt", &buf_first, 1);
  EXPECT_EQ(bulk_blocks_held(), 2u);
  // A line given a text of its own lets go of its share.
  TextLine* four = buf_first.line->next;
  ASSERT_STREQ(four->text, "four");
  // "four" was the only line of its block, so the count drops to 1. The 2 is the room of the new
  // text: one character and the ending NUL.
  set_line_text(four, save_string("4"), 2);
  EXPECT_EQ(bulk_blocks_held(), 1u);
  EXPECT_EQ(texts(), (Lines{"one", "4", "two", "three"}));
  fresh_buffer();
  EXPECT_EQ(bulk_blocks_held(), 0u);
}

TEST_F(Reading, ManyLinesCountRight) {
  std::string data;
  const long n = 100000;
  for (long i = 1; i <= n; i++) data += "line " + std::to_string(i) + "\n";
  write("big.txt", data);
  ASSERT_EQ(read_file("big.txt", &buf_first, 0), 0);
  // Each line ends in a plain line feed, so the characters counted equal the bytes of the file.
  EXPECT_EQ(bottom(), "\"big.txt\" " + std::to_string(n) + " lines, " + std::to_string(data.size()) + " characters");
  Position last = {buf_end.line->prev, 0};
  EXPECT_EQ(count_lines(&buf_first, &last), n);
}

TEST(FileNames, EnvironmentReferencesExpand) {
  setenv("HOME", "c:\\usr", 1);
  // The shortest name that is set wins, so a stray H in the environment would turn "$HOME" into
  // its value followed by "OME". These names are removed to keep the expected results independent
  // of where the tests run.
  for (const char* name : {"H", "HO", "HOM", "P", "PX", "Q", "QQ"}) unsetenv(name);
  setenv("PXS", "1", 1);
  setenv("PXSS", "2", 1);
  // The value holds a reference itself, and values are expanded again: "$PXA.c" becomes "$PXB/a.c"
  // and then "b/a.c".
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
  // The room includes the ending NUL: 50 letters fit in 51, but "x/" and 50 letters need 53 and
  // fail in 52. On failure the reference that could not be replaced stays in the text, while
  // earlier ones stay expanded, as in "b$PXNONE".
  for (const Case& c : cases) {
    char area[128];
    strcpy(area, c.text);
    EXPECT_EQ(expand_env_names(area, c.room), c.result) << c.text;
    EXPECT_EQ(area, c.expanded) << c.text;
  }
  // A value that names itself stops instead of growing for ever.
  char area[4096] = "$QQSELF";
  // Each round only puts one more "x" in front of the same reference. The large area shows that
  // something other than lack of room has to end it.
  EXPECT_EQ(expand_env_names(area, sizeof area), -1);
  char* copy = expand_env_copy("$QQSELF");
  ASSERT_NE(copy, nullptr);
  // The copying form has no caller's limit to stop it, so the bound on the length shows that it
  // gives up after a limited number of rounds. The copy belongs to the caller.
  EXPECT_LT(strlen(copy), 200u);
  free(copy);
}

TEST(FileNames, LongNamesExpandWhole) {
  std::string folder(300, 'd');
  for (const char* name : {"P", "PX"}) unsetenv(name);
  setenv("PXDIR", folder.c_str(), 1);
  // The result is 300 + 1 + 300 + 6 = 607 characters, far more than the text passed in, so the
  // copy must be sized by what the references expand to.
  char* copy = expand_env_copy("$PXDIR/$PXDIR/f.txt");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, folder + "/" + folder + "/f.txt");
  free(copy);
}

// Names must come back unchanged: not cut to eight and three characters, with case, a trailing
// dot, several dots and backslashes kept. The last one is 319 characters long, to show that length
// does not matter either.
TEST(FileNames, NamesReachTheSystemAsGiven) {
  std::string deep = std::string(200, 'p') + "/" + std::string(100, 'q') + "/abcdefghijk.lmnop";
  std::vector<std::string> names = {"verylongname.text", "readme", "readme.", "a/b/c.txt",
                                    "c:\\usr/x.txt", "long.folder.name/longfilename.c", "x.tar.gz",
                                    ".profile", "MixedCase.Md", deep};
  for (const std::string& name : names) EXPECT_EQ(dos_file_name(name.c_str()), name);
}

}  // namespace

namespace {

// Counts the buffer's lines at every poll for a break, and asks for a
// break at the poll numbered break_at (0: never).
class PollProbe : public Host {
 public:
  std::vector<long> lines_seen;
  size_t break_at = 0;
  uint32_t wait_key() override { return 0x0D; }
  void present() override {}
  void delay(int) override {}
  void poll_break() override {
    long n = 0;
    for (TextLine* l = buf_first.line; l != buf_end.line; l = l->next) n++;
    lines_seen.push_back(n);
    if (break_at && lines_seen.size() == break_at) got_interrupt = 1;
  }
  int run(char* const[], bool) override { return -1; }
  void shutdown(int) override {}
};

}  // namespace

// A read that goes in whole or not at all (the filter's output) keeps its
// lines out of the buffer until the end of the file: at every poll, where a
// signal could end the program, the buffer holds what it held before.
TEST_F(Reading, AWholeOrNothingReadLeavesTheBufferAloneUntilItIsDone) {
  std::string big;
  for (int i = 0; i < 400000; i++) big += "line " + std::to_string(i) + "\n";
  write("out", big);
  for (size_t break_at : {0, 2}) {
    fresh_buffer();
    write("f", "one\ntwo\n");
    ASSERT_EQ(read_file("f", &buf_first, 0), READ_OPENED);
    PollProbe probe;
    probe.break_at = break_at;
    Host* old = host;
    host = &probe;
    Position after = {buf_first.line->next, 0};
    int result = read_file("out", &after, READ_INSERT_WHOLE);
    host = old;
    got_interrupt = 0;
    ASSERT_GE(probe.lines_seen.size(), 2u) << "the read polls between its pieces";
    for (long n : probe.lines_seen) EXPECT_EQ(n, 2) << break_at;
    Lines now = texts();
    if (break_at) {
      EXPECT_EQ(result, READ_FAILED);
      EXPECT_EQ(now, (Lines{"one", "two"}));
    } else {
      EXPECT_EQ(result, READ_OPENED);
      ASSERT_EQ(now.size(), 400002u);
      EXPECT_EQ(now[2], "line 0");
      EXPECT_EQ(now.back(), "line 399999");
    }
  }
}
