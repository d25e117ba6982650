// Substitute and global on buffers built directly, for what a key script
// cannot reach: an interrupt that arrives while a command is half done (from
// a real timer signal, as Ctrl-Break would), memory that runs out half way,
// and lines as long as the store holds.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "unit/buffer_fixture.h"
#include "unit/line_limit.h"
#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "unit/screen_text.h"
#include "search/search.h"

namespace {

// A line, the :s command run on it (before a second line, "last"), the
// line it must leave and the message.
struct LongLineCase {
  std::string line, command, result, message;
};

class SearchCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pc_reset(PC_IBM);
    console_init();
  }
  void SetUp() override {
    // Other tests may have changed what these commands read.
    param_table[P_LIST].value = 0;
    param_table[P_NUMBER].value = 0;
    param_table[P_REPORT].value = 5;
    param_table[P_IGNORECASE].value = 0;
    got_interrupt = 0;
  }
  void TearDown() override {
    itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, nullptr);
    signal(SIGALRM, SIG_DFL);
    got_interrupt = 0;
  }

  static void load(const Lines& lines) { load_lines(lines); }

  static Lines texts() { return buffer_texts(); }

  // Runs the case's :s and checks the text, the message and the cursor.
  static void substitute_case(const LongLineCase& c) {
    load({c.line, "last"});
    show_message("");
    substitute(c.command.c_str());
    EXPECT_EQ(texts(), Lines({c.result, "last"})) << c.command;
    EXPECT_EQ(message(), c.message) << c.command;
    EXPECT_LE(cursor.index, (int)strlen(cursor.line->text)) << c.command;
  }

  static std::string message() {
    console_flush();
    return screen_row_text(pc_screen.rows - 1);
  }

  // Ctrl-Break, 20 ms from now.
  static void break_soon() {
    signal(SIGALRM, [](int) { got_interrupt = 1; });
    itimerval timer = {{0, 0}, {0, 20000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
  }

  static void substitute(const char* text) {
    Position none = {nullptr, 0};
    substitute_command(&none, &none, text);
  }
};

// Each line costs the matcher millions of steps: every run of a's fails
// only after trying both alternatives at every a.
std::string slow_run() { return std::string(17, 'a') + "x"; }

}  // namespace

TEST_F(SearchCommands, AnInterruptedSubstituteChangesWholeLinesOrNone) {
  const std::string line = "b" + slow_run() + slow_run() + "b";
  const std::string changed = "X" + slow_run() + slow_run() + "X";
  load(Lines(2000, line));
  Position first = {buf_first.line, 0}, last = {buf_end.line->prev, 0};
  break_soon();
  substitute_command(&first, &last, "/(a|a)*b/X/g");
  Lines after = texts();
  size_t done = 0;
  while (done < after.size() && after[done] == changed) done++;
  for (size_t i = done; i < after.size(); i++) ASSERT_EQ(after[i], line) << "line " << i + 1;
  ASSERT_LT(done, after.size());
  // The singular form ends in a blank, which the row reader trims.
  if (done == 0) EXPECT_EQ(message(), "Interrupt");
  else EXPECT_EQ(message(), "Interrupt: " + std::to_string(done) + " substitution" +
                                (done > 1 ? "s" : ""));
  EXPECT_EQ(got_interrupt, 0);
}

TEST_F(SearchCommands, AnInterruptedGlobalDeleteStopsBetweenLines) {
  const std::string line = slow_run() + "b";
  const size_t total = 2000;
  load(Lines(total, line));
  break_soon();
  global_command(nullptr, nullptr, "/(a|a)*b/d");
  size_t left = texts().size();
  ASSERT_GT(left, 0u);
  size_t deleted = total - left;
  if (deleted == 0) EXPECT_EQ(message(), "Interrupt");
  else EXPECT_EQ(message(), "Interrupt: " + std::to_string(deleted) + " fewer line" +
                                (deleted > 1 ? "s" : ""));
  EXPECT_EQ(texts(), Lines(left, line));
}

// A host that breaks at a chosen poll of the interrupt flag, so that a
// command is stopped at the same place however busy the machine is.
class BreakAtPoll : public Host {
 public:
  explicit BreakAtPoll(long n) : left_(n) {}
  uint32_t wait_key() override { return 0; }
  void present() override {}
  void delay(int) override {}
  void poll_break() override {
    if (left_ > 0 && --left_ == 0) got_interrupt = 1;
  }
  int run(char* const*, bool) override { return -1; }
  void shutdown(int) override {}
  bool broke() const { return left_ == 0; }

 private:
  long left_;
};

// However far an interrupted command got, one undo puts back every line
// it changed or deleted, and a second one does it again.
TEST_F(SearchCommands, AnInterruptedCommandIsUndoneWhole) {
  const std::string slow = std::string(14, 'a') + "xb";
  Lines lines;
  for (int i = 0; i < 3000; i++) lines.push_back(i % 2 ? "keep " + std::to_string(i) : slow);
  for (const char* command : {"g/(a|a)*b/d", "s/(a|a)*b/X/"}) {
    // Far enough in that some lines have changed, long before the last.
    BreakAtPoll breaker(3000);
    Host* saved = host;
    host = &breaker;
    load(lines);
    Position first = {buf_first.line, 0}, last = {buf_end.line->prev, 0};
    if (command[0] == 'g')
      global_command(&first, &last, command + 1);
    else
      substitute_command(&first, &last, command + 1);
    host = saved;
    ASSERT_TRUE(breaker.broke()) << command << ": the command ended before the break";
    Lines after = texts();
    ASSERT_NE(after, lines) << command << ": the interrupt came before any change";
    ASSERT_TRUE(message().rfind("Interrupt: ", 0) == 0) << command << ": " << message();
    undo();
    EXPECT_EQ(texts(), lines) << command;
    undo();
    EXPECT_EQ(texts(), after) << command;
    got_interrupt = 0;
  }
}

TEST_F(SearchCommands, LongLinesAreSubstitutedWhole) {
  // Far past the old 32766, and not a million: under the address sanitizer
  // each string search of /a/b/g reads the rest of the line, so the test's
  // cost there grows with the square of the line.
  const int n = 100000;
  const LongLineCase cases[] = {
      // The work area grows past its first 2048 bytes instead of cutting.
      {std::string(n, 'a'), "/a/b/g", std::string(n, 'b'), ""},
      {std::string(3000, 'a'), "/a/bc/g", [] {
         std::string s;
         for (int i = 0; i < 3000; i++) s += "bc";
         return s;
       }(), ""},
      {std::string(n - 1, 'a'), "/$/z/", std::string(n - 1, 'a') + "z", ""},
      // Results longer than the line grow it: lines have no length limit.
      {std::string(n, 'a'), "/a$/bb/", std::string(n - 1, 'a') + "bb", ""},
      {std::string(20000, 'a'), "/a/bb/g", std::string(40000, 'b'), ""},
  };
  for (const auto& c : cases) substitute_case(c);
}

TEST_F(SearchCommands, AResultPastTheLongestLineIsRefused) {
  LineLengthLimit limit(30000);
  const int n = line_length_limit;
  const LongLineCase cases[] = {
      {std::string(n - 1, 'a'), "/$/z/", std::string(n - 1, 'a') + "z", ""},
      // A result the store could not hold is refused, and the line stays.
      {std::string(n, 'a'), "/a$/bb/", std::string(n, 'a'), "Line too long"},
      {std::string(20000, 'a'), "/a/bb/g", std::string(20000, 'a'), "Line too long"},
  };
  for (const auto& c : cases) substitute_case(c);
}

TEST_F(SearchCommands, GlobalDeleteBringsTheScreenUpToDateOnce) {
  ASSERT_EQ(alloc_screen_images(), 0);
  Lines lines;
  for (int i = 1; i <= 100000; i++) lines.push_back((i % 2 ? "x " : "keep ") + std::to_string(i));
  load(lines);
  screen_enabled = 1;
  clear_display();
  track_cursor();
  update_screen();
  console_flush();
  long scrolls = pc_call_count(0x10, 0x06) + pc_call_count(0x10, 0x07);
  global_command(nullptr, nullptr, "/x/d");
  track_cursor();
  update_screen();
  console_flush();
  screen_enabled = 0;
  // Deleting 50,000 lines one scroll at a time would move rows 50,000 times.
  EXPECT_LE(pc_call_count(0x10, 0x06) + pc_call_count(0x10, 0x07) - scrolls, screen_rows);
  EXPECT_EQ(message(), "50000 fewer lines");
  EXPECT_EQ(texts().size(), 50000u);
  for (int r = 0; r < screen_rows - 1; r++) {
    std::string row;
    for (int c = 0; c < 10; c++) row += (char)pc_screen.cells[r * PC_COLUMNS + c].ch;
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), "keep " + std::to_string(2 * r + 2));
  }
}

TEST_F(SearchCommands, SubstituteOutOfMemoryEndsAtOnce) {
  ASSERT_EQ(alloc_screen_images(), 0);
  param_table[P_REPORT].value = 1;
  // Memory runs out from the nth block the command asks for on, for every
  // n until the command no longer runs short.
  const Lines before = {"a1", "a2", "a3"}, after = {"b1", "b2", "b3"};
  bool kept_a_changed_line = false;
  for (int n = 1; n < 20; n++) {
    load(before);
    screen_enabled = 1;
    clear_display();
    track_cursor();
    update_screen();
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    std::string faults = "alloc:" + std::to_string(n) + "+";
    setenv("PELTIX_FAULTS", faults.c_str(), 1);
    Position first = buf_first, last = {buf_end.line->prev, 0};
    substitute_command(&first, &last, "/a/b/");
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
    console_flush();
    screen_enabled = 0;
    Lines texts_now = texts();
    if (texts_now == after) break;
    // The lines changed before the failure stay changed, the rest as they
    // were; the allocator's message stays, with no screen update (the
    // first line still shows its old text) and no count.
    size_t done = 0;
    while (done < 3 && texts_now[done] == after[done]) done++;
    for (size_t i = done; i < 3; i++) EXPECT_EQ(texts_now[i], before[i]) << faults;
    EXPECT_EQ(message(), "alloc() is unable to find memory!") << faults;
    std::string row0;
    for (int c = 0; c < 2; c++) row0 += (char)pc_screen.cells[c].ch;
    EXPECT_EQ(row0, "a1") << faults;
    if (done > 0) kept_a_changed_line = true;
    // u takes back what was done.
    undo();
    if (done > 0) {
      EXPECT_EQ(texts(), before) << faults;
    }
  }
  EXPECT_TRUE(kept_a_changed_line);
}

namespace {

// The commands in a buffer of UTF-8 text.
class SearchUtf8 : public SearchCommands {
 protected:
  void SetUp() override {
    SearchCommands::SetUp();
    set_buffer_utf8(1);
  }
  void TearDown() override {
    set_buffer_utf8(0);
    SearchCommands::TearDown();
  }
};

}  // namespace

// é is 2 bytes, € 3, 𝄞 4.
TEST_F(SearchUtf8, SearchesLandOnCharacterStarts) {
  struct Case {
    const char* line;
    int cursor;
    int direction;
    const char* pattern;
    int found;  // index, -1 for none
  } cases[] = {
      {"\xc3\xa9" "a\xc3\xa9" "a", 0, SEARCH_FORWARD, ".", 2},
      {"a\xe2\x82\xac" "b", 1, SEARCH_FORWARD, ".", 4},
      {"\xf0\x9d\x84\x9e\xf0\x9d\x84\x9e", 0, SEARCH_FORWARD, "[^a]", 4},
      {"\xc3\xa9\xc3\xa9", 2, SEARCH_BACKWARD, ".", 0},
      {"x\xe2\x82\xac\xe2\x82\xac", 4, SEARCH_BACKWARD, "[^x]", 1},
      // The word starts after the character before it, however long that is.
      {"a\xc3\xa9the", 0, SEARCH_FORWARD, "\\<the", 3},
      // Backwards from a word, the word at the cursor is not found again.
      {"the \xc3\xa9the", 6, SEARCH_BACKWARD, "\\<the", 0},
      {"\xc3\xa9", 0, SEARCH_FORWARD, "\xa9", -1},
  };
  for (const auto& c : cases) {
    load({c.line});
    cursor.index = c.cursor;
    Position found = find_pattern(c.direction, c.pattern);
    EXPECT_EQ(found.line ? found.index : -1, c.found) << c.pattern << " in " << c.line;
  }
}

TEST_F(SearchUtf8, SubstituteAndGlobalKeepCharactersWhole) {
  struct Case {
    Lines lines;
    const char* command;  // :s on line 1, or :g over all (a "g" first)
    int ignore_case;
    Lines result;
  } cases[] = {
      {{"\xc3\xa9\xc3\xa9"}, "/x*/-/g", 0, {"-\xc3\xa9-\xc3\xa9-"}},
      {{"\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e"}, "/./[&]/g", 0,
       {"[\xc3\xa9][\xe2\x82\xac][\xf0\x9d\x84\x9e]"}},
      {{"a\xc3\xa9" "a\xff" "a"}, "/[^a]/X/g", 0, {"aXaXa"}},
      {{"\xc3\x89T\xc3\x89 \xc3\xa9t\xc3\xa9"}, "/\xc3\xa9t\xc3\xa9/x/g", 1, {"x x"}},
      {{"a\xc3\xa9" "b"}, "/\xc3\xa9/e/g", 0, {"aeb"}},
      // A stray lead byte in the pattern finds only a stray byte.
      {{"a\xc3\xa9 a\xc3"}, "/a\xc3/X/g", 0, {"a\xc3\xa9 X"}},
      {{"\xe2\x82\xac"}, "/(.)/\\1\\1/", 0, {"\xe2\x82\xac\xe2\x82\xac"}},
      {{"\xc3\xa9", "ab", "\xe2\x82\xac", "\xff", "\xc3\xa9\xa9"}, "g/^.$/d", 0, {"ab", "\xc3\xa9\xa9"}},
  };
  for (const auto& c : cases) {
    load(c.lines);
    param_table[P_IGNORECASE].value = c.ignore_case;
    if (c.command[0] == 'g')
      global_command(nullptr, nullptr, c.command + 1);
    else
      substitute(c.command);
    EXPECT_EQ(texts(), c.result) << c.command;
  }
  // In a code page 437 buffer every byte stays a character.
  set_buffer_utf8(0);
  load({"\xc3\xa9"});
  substitute("/x*/-/g");
  EXPECT_EQ(texts(), Lines({"-\xc3-\xa9-"}));
}

TEST_F(SearchUtf8, TheCursorStaysOnACharacterStartAfterSubstitute) {
  load({"aaaa"});
  cursor.index = 3;
  substitute("/aaaa/\xc3\xa9\xc3\xa9/");
  EXPECT_EQ(texts(), Lines({"\xc3\xa9\xc3\xa9"}));
  EXPECT_EQ(cursor.index, 2);
  load({"aaaaaa"});
  cursor.index = 5;
  substitute("/aaaaaa/\xe2\x82\xac\xe2\x82\xac/");
  EXPECT_EQ(cursor.index, 3);
}
