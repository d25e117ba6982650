// The console on both emulated machines, driven directly: buffering and its
// flushes, tabs, the bell and the flash, colour, rows, insert and delete of
// rows, the cursor, shut-down, breaks and the shell; and the keyboard with
// its translation of the PC's extended keys.
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colon/colon.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "unit/screen_text.h"

namespace {

constexpr int F1 = 0x3B00, F7 = 0x4100, SHIFT_F7 = 0x5A00, PGDN = 0x5100, UP = 0x4800;

// Keys from a list; records what the console asks of the host.
struct ScriptHost : Host {
  std::vector<uint16_t> keys;
  size_t next = 0;
  std::vector<int> out_count_at_wait;  // out_count whenever a key is awaited
  std::vector<int> delays;
  std::vector<int> attr_during_delay;  // attribute of the top left cell while delaying
  std::vector<std::vector<std::string>> runs;
  std::vector<bool> run_interactive;
  int passthrough_ends = 0;
  std::function<void()> before_key;  // runs at each wait, before the key is given

  uint32_t wait_key() override {
    out_count_at_wait.push_back(out_count);
    if (before_key) before_key();
    return next < keys.size() ? keys[next++] : 0x0D;
  }
  void present() override {}
  void delay(int ms) override {
    delays.push_back(ms);
    attr_during_delay.push_back(pc_screen.cells[0].attr);
  }
  int run(char* const argv[], bool interactive) override {
    std::vector<std::string> words;
    for (int i = 0; argv[i]; i++) words.push_back(argv[i]);
    runs.push_back(words);
    run_interactive.push_back(interactive);
    return 0;
  }
  void end_passthrough() override { passthrough_ends++; }
  void shutdown(int status) override {
    Registers r;
    r.set_ah(0x37);
    r.set_al(0);
    pc_interrupt(0x21, r);
    fprintf(stderr, "shutdown %d switch %c color %x mode %d rows %d", status, r.dl(), param(P_COLOR),
            pc_screen.video_mode, pc_screen.rows);
  }
};

// Brings up the console on a fresh machine, with the parameters it reads at
// their defaults, and puts them back afterwards.
class Console : public ::testing::TestWithParam<PcMachine> {
 protected:
  ScriptHost keyboard;
  int saved[PARAM_COUNT];

  void SetUp() override {
    for (int i = 0; i < PARAM_COUNT; i++) saved[i] = param_table[i].value;
    param_table[P_TABSTOP].value = 8;
    param_table[P_VBELL].value = 0;
    bring_up(GetParam());
  }
  // Other tests of the library expect the IBM console as start-up leaves it.
  void TearDown() override {
    host = nullptr;
    pc_stream_echo = nullptr;
    pc_reset(PC_IBM);
    console_init();
    for (int i = 0; i < PARAM_COUNT; i++) param_table[i].value = saved[i];
    queue_input(nullptr);
  }
  void bring_up(PcMachine machine) {
    pc_reset(machine);
    host = &keyboard;
    out_count = 0;
    saved_cursor_shape = 0;
    console_exiting = 0;
    console_init();
  }
  bool ti() const { return GetParam() == PC_TI; }
  int video() const { return ti() ? 0x49 : 0x10; }
  std::string row_text(int row) const { return screen_row_text(row); }
  std::string screen_text() const {
    std::string s;
    for (int r = 0; r < pc_screen.rows; r++) s += row_text(r) + "\n";
    return s;
  }
};

std::vector<int> echoed;
void record_echo(int byte) { echoed.push_back(byte); }

INSTANTIATE_TEST_SUITE_P(BothMachines, Console, ::testing::Values(PC_IBM, PC_TI),
                         [](const auto& info) { return info.param == PC_TI ? "Ti" : "Ibm"; });

}  // namespace

TEST_P(Console, InitFindsTheMachineAndSetsTheSwitchCharacter) {
  EXPECT_EQ(machine_type, ti() ? MACHINE_TIPRO : MACHINE_IBM);
  EXPECT_EQ(video_interrupt, video());
  EXPECT_EQ(screen_columns, 80);
  EXPECT_EQ(screen_rows, 25);
  EXPECT_EQ(param(P_LINES), 25);
  EXPECT_EQ(param(P_COLOR), ti() ? 0x0F : 0x07);
  Registers r;
  r.set_ah(0x37);
  pc_interrupt(0x21, r);
  EXPECT_EQ(r.dl(), '/');
}

TEST_P(Console, TabsEndOnTheNextStop) {
  struct Case {
    int tabstop, column;
    int want;  // cell of the next character, counted from the start of the row
  } cases[] = {{8, 3, 8}, {8, 8, 16}, {8, 0, 8}, {4, 5, 8}, {8, 77, 80}, {7, 78, 84}};
  for (const Case& c : cases) {
    param_table[P_TABSTOP].value = c.tabstop;
    console_clear();
    console_goto(2, 0);
    console_puts(std::string(c.column, '.').c_str());
    console_puts("\tX");
    console_flush();
    std::string rows = row_text(2) + std::string(80 - row_text(2).size(), ' ') + row_text(3);
    EXPECT_EQ(rows.find('X'), (size_t)c.want) << "ts=" << c.tabstop << " col=" << c.column;
    EXPECT_EQ(rows.substr(c.column, c.want - c.column), std::string(c.want - c.column, ' '));
  }
}

TEST_P(Console, PlainCharactersWaitForTheBufferToFill) {
  console_goto(0, 0);
  long before = pc_call_count(video(), ti() ? 0x10 : 0x0E);
  console_puts(std::string(255, 'a').c_str());
  EXPECT_EQ(out_count, 255);
  EXPECT_EQ(pc_call_count(video(), ti() ? 0x10 : 0x0E), before);
  EXPECT_EQ(row_text(0), "");
  console_putc('b');
  EXPECT_EQ(out_count, 0);
  EXPECT_EQ(row_text(0), std::string(80, 'a'));
  EXPECT_EQ(row_text(3), std::string(15, 'a') + "b");
  // One call per character on the IBM, one per buffer on the TI.
  EXPECT_EQ(pc_call_count(video(), ti() ? 0x10 : 0x0E) - before, ti() ? 1 : 256);
}

TEST_P(Console, ABellFlushesFirstThenRings) {
  console_goto(5, 0);
  echoed.clear();
  pc_stream_echo = record_echo;
  console_puts("abc\a");
  pc_stream_echo = nullptr;
  EXPECT_EQ(echoed, (std::vector<int>{'a', 'b', 'c', 7}));
  EXPECT_EQ(pc_bell_count(), 1);
  EXPECT_EQ(row_text(5), "abc");
  EXPECT_EQ(pc_screen.cursor_col, 3);
}

TEST_P(Console, FlushWritesInTheColourAndMovesTheCursorOn) {
  console_set_color(0x1E);
  console_goto(4, 10);
  console_puts("hello");
  console_flush();
  EXPECT_EQ(pc_screen.cursor_row, 4);
  EXPECT_EQ(pc_screen.cursor_col, 15);
  EXPECT_EQ(row_text(4), std::string(10, ' ') + "hello");
  EXPECT_EQ(pc_screen.cells[4 * PC_COLUMNS + 10].attr, param(P_COLOR));
  console_flush();  // nothing buffered: no call at all
  long calls = pc_call_count(video(), 0x02) + pc_call_count(video(), 0x0E) + pc_call_count(video(), 0x10);
  console_flush();
  EXPECT_EQ(pc_call_count(video(), 0x02) + pc_call_count(video(), 0x0E) + pc_call_count(video(), 0x10), calls);
}

TEST_P(Console, NewlineClearsTheRestOfTheRowOnlyOnTheTi) {
  console_goto(6, 0);
  console_puts("0123456789");
  console_goto(6, 4);
  console_putc('\n');
  EXPECT_EQ(row_text(6), ti() ? "0123" : "0123456789");
  EXPECT_EQ(pc_screen.cursor_row, 7);
  EXPECT_EQ(pc_screen.cursor_col, 4);
}

TEST_P(Console, TheFlashInvertsForATenthOfASecondAndLeavesTheCursor) {
  param_table[P_VBELL].value = 1;
  cursor_row = 7;
  cursor_col = 12;
  console_goto(20, 0);
  console_puts("message");
  int normal = param(P_COLOR);
  console_beep();
  EXPECT_EQ(keyboard.delays, std::vector<int>{100});
  ASSERT_EQ(keyboard.attr_during_delay.size(), 1u);
  // The whole screen was cleared in the inverse colours during the delay.
  EXPECT_EQ(keyboard.attr_during_delay[0], ti() ? 0x18 : 0x70);
  EXPECT_EQ(param(P_COLOR), normal);
  EXPECT_EQ(pc_screen.cursor_row, 7);
  EXPECT_EQ(pc_screen.cursor_col, 12);
  EXPECT_EQ(pc_bell_count(), 0);
}

TEST_P(Console, WithoutVbellTheBellSounds) {
  console_beep();
  EXPECT_EQ(pc_bell_count(), 1);
  EXPECT_TRUE(keyboard.delays.empty());
}

TEST_P(Console, ColourIsAdjustedOnTheTi) {
  struct Case {
    int asked, ibm, ti;
  } cases[] = {{0x70, 0x70, 0x18}, {0x07, 0x07, 0x0F}, {0x1E, 0x1E, 0x1E}, {0xFF, 0xFF, 0x1F}};
  for (const Case& c : cases) {
    console_set_color(c.asked);
    EXPECT_EQ(param(P_COLOR), ti() ? c.ti : c.ibm) << c.asked;
  }
}

TEST_P(Console, RowCountsForLines) {
  struct Case {
    int lines, ibm_rows, ibm_shown, ti_rows;
  } cases[] = {
      {24, 24, 25, 24}, {25, 25, 25, 25}, {26, 26, 50, 26}, {43, 43, 50, 43},
      {50, 50, 50, 50}, {60, 50, 50, 50}, {0, 3, 25, 3},    {-5, 3, 25, 3},
  };
  for (const Case& c : cases) {
    int rows = console_set_lines(c.lines);
    EXPECT_EQ(rows, ti() ? c.ti_rows : c.ibm_rows) << c.lines;
    // Our TI shows the rows above 25 as the IBM's small font does.
    EXPECT_EQ(pc_screen.rows, c.ibm_shown) << c.lines;
  }
  if (!ti()) {
    EXPECT_EQ(pc_screen.cursor_shape, 0x0607);  // the last mode set was 25 rows
  }
}

// The IBM's screen has the rows and columns its display shows; the TI's is
// always 80x25. The small font gives 50 rows, or all of a display with more.
TEST_P(Console, TheScreenTakesTheDisplaysSize) {
  pc_set_display(132, 60);
  bring_up(GetParam());
  EXPECT_EQ(screen_columns, ti() ? 80 : 132);
  EXPECT_EQ(screen_rows, ti() ? 25 : 60);
  EXPECT_EQ(param(P_LINES), ti() ? 25 : 60);
  struct Case {
    int lines, ibm_rows, ibm_shown, ti_rows;
  } cases[] = {{24, 24, 60, 24}, {60, 60, 60, 50}, {61, 60, 60, 50}, {100, 60, 60, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(console_set_lines(c.lines), ti() ? c.ti_rows : c.ibm_rows) << c.lines;
    if (!ti()) {
      EXPECT_EQ(pc_screen.rows, c.ibm_shown) << c.lines;
    }
    EXPECT_EQ(screen_columns, ti() ? 80 : 132) << c.lines;
  }
  pc_set_display(80, 25);
}

// A resize while the editor waits for a key: the screen is set up again for
// the whole display, and the message row keeps its text and the cursor.
TEST_P(Console, AResizeWhileWaitingSetsTheScreenUpAgain) {
  ASSERT_EQ(alloc_screen_images(), 0);
  console_goto(screen_rows - 1, 0);
  console_puts(":set ts=4");
  keyboard.keys = {'x'};
  keyboard.before_key = [] { pc_set_display(100, 30); };
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(screen_columns, ti() ? 80 : 100);
  EXPECT_EQ(screen_rows, ti() ? 25 : 30);
  EXPECT_EQ(param(P_LINES), ti() ? 25 : 30);
  EXPECT_EQ(row_text(screen_rows - 1), ":set ts=4");
  EXPECT_EQ(pc_screen.cursor_row, screen_rows - 1);
  EXPECT_EQ(pc_screen.cursor_col, 9);
  keyboard.before_key = nullptr;
  pc_set_display(80, 25);
  EXPECT_EQ(screen_columns * 100 + screen_rows, 8025);
}

TEST_P(Console, TheSmallFontSetsItsCursorShape) {
  console_set_lines(30);
  EXPECT_EQ(pc_screen.cursor_shape, ti() ? 0x0607 : 0x0707);
  EXPECT_EQ(pc_call_count(0x10, 0x11), ti() ? 0 : 1);
  EXPECT_EQ(pc_call_count(0x10, 0x12), ti() ? 0 : 1);
}

TEST_P(Console, ClearBlanksTheScreenInTheColour) {
  console_set_color(0x1E);
  console_goto(3, 3);
  console_puts("text");
  console_clear();
  EXPECT_EQ(screen_text(), std::string(pc_screen.rows, '\n'));
  EXPECT_EQ(pc_screen.cursor_row + pc_screen.cursor_col, 0);
  EXPECT_EQ(pc_screen.cells[24 * PC_COLUMNS + 79].attr, param(P_COLOR));
}

// Both machines must end up with the same characters after the display's
// sequences: the bottom row cleared before a delete, after an insert.
TEST(ConsoleRows, InsertAndDeleteGiveTheSameCharactersOnBothMachines) {
  struct Case {
    bool insert;
    int row, n;
  } cases[] = {{false, 3, 2}, {false, 0, 1}, {false, 22, 5}, {false, 5, 40},
               {true, 3, 2},  {true, 0, 1},  {true, 23, 1},  {true, 10, 99}};
  ScriptHost keyboard;
  for (const Case& c : cases) {
    std::string screens[2];
    for (PcMachine m : {PC_IBM, PC_TI}) {
      pc_reset(m);
      host = &keyboard;
      out_count = 0;
      console_init();
      for (int r = 0; r < 25; r++) {
        console_goto(r, 0);
        console_puts(("row " + std::to_string(r)).c_str());
      }
      if (c.insert) {
        console_goto(c.row, 0);
        console_insert_lines(c.row, c.n);
        console_goto(24, 0);
        console_clear_eol();
      } else {
        console_goto(24, 0);
        console_clear_eol();
        console_goto(c.row, 0);
        console_delete_lines(c.row, c.n);
      }
      console_flush();
      for (int i = 0; i < 25 * PC_COLUMNS; i++) screens[m] += (char)pc_screen.cells[i].ch;
    }
    EXPECT_EQ(screens[PC_IBM], screens[PC_TI]) << (c.insert ? "insert" : "delete") << " " << c.row << "," << c.n;
    // The rows moved as asked: the row below the moved ones shows what it should.
    std::string top = screens[PC_IBM].substr(c.row * PC_COLUMNS, 8);
    std::string want = c.insert ? "        " : c.row + c.n < 24 ? "row " + std::to_string(c.row + c.n) : "        ";
    EXPECT_EQ(top.substr(0, want.size()), want) << (c.insert ? "insert" : "delete") << " " << c.row;
  }
  host = nullptr;
  pc_reset(PC_IBM);
  console_init();
}

TEST_P(Console, CursorHideShowSaveRestore) {
  uint16_t shape = pc_screen.cursor_shape;
  console_cursor_off();
  EXPECT_EQ(pc_screen.cursor_shape, 0x2000);
  console_cursor_off();  // already hidden: the kept shape stays
  EXPECT_EQ(saved_cursor_shape, shape);
  console_cursor_on();
  EXPECT_EQ(pc_screen.cursor_shape, shape);
  EXPECT_EQ(saved_cursor_shape, 0);
  console_cursor_on();
  EXPECT_EQ(pc_screen.cursor_shape, shape);

  console_goto(9, 4);
  console_puts("ab");
  console_save_cursor();  // kept where the output has got to
  console_goto(0, 0);
  console_restore_cursor();
  EXPECT_EQ(pc_screen.cursor_row, 9);
  EXPECT_EQ(pc_screen.cursor_col, 6);
}

TEST_P(Console, RestoreGivesBackColourAndSwitchCharacterThenExits) {
  pc_reset(GetParam());
  Registers set;
  set.set_ah(0x37);
  set.set_al(1);
  set.set_dl('-');
  pc_interrupt(0x21, set);  // DOS's switch character is "-" before the editor starts
  console_init();
  console_set_color(0x1E);
  EXPECT_EXIT(console_restore(3), ::testing::ExitedWithCode(3),
              ti() ? "shutdown 3 switch - color f" : "shutdown 3 switch - color 7");
}

TEST(ConsoleRestore, TheVideoModeIsSetAgainOnlyWhenItsNumberChanged) {
  struct Case {
    int mode;   // video mode set behind the editor's back, -1 none
    int lines;  // rows asked for before leaving
    const char* shown;
  } cases[] = {
      {-1, 25, "mode 3 rows 25"},
      {2, 25, "mode 3 rows 25"},
      {-1, 30, "mode 3 rows 50"},  // the many-row font stays: same mode number
  };
  for (const Case& c : cases) {
    ScriptHost keyboard;
    pc_reset(PC_IBM);
    host = &keyboard;
    console_init();
    console_set_lines(c.lines);
    if (c.mode >= 0) {
      Registers mode;
      mode.set_ah(0x00);
      mode.set_al((uint8_t)c.mode);
      pc_interrupt(0x10, mode);
    }
    EXPECT_EXIT(console_restore(0), ::testing::ExitedWithCode(0), c.shown);
    host = nullptr;
  }
}

TEST_P(Console, BreaksSetTheFlagAgainAndAgainAndAKeyReadClearsIt) {
  got_interrupt = 0;
  raise(SIGINT);
  EXPECT_EQ(got_interrupt, 1);
  got_interrupt = 0;
  raise(SIGINT);  // the handler stays installed
  EXPECT_EQ(interrupt_requested(), 1);
  keyboard.keys = {'x'};
  edit_mode = MODE_COMMAND;
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(got_interrupt, 0);
}

TEST_P(Console, ShellCommandsRunThroughTheInterpreter) {
  struct Case {
    const char* comspec;  // null: unset
    const char* command;  // null: an interactive interpreter
    std::vector<std::string> argv;
  } cases[] = {
      {nullptr, "ls -l", {"/bin/sh", "-c", "ls -l"}},
      {"/bin/bash", "echo a  b", {"/bin/bash", "-c", "echo a  b"}},
      {nullptr, nullptr, {"/bin/sh"}},
  };
  const char* shell = getenv("SHELL");
  std::string saved_shell = shell ? shell : "";
  setenv("SHELL", "/bin/sh", 1);
  for (const Case& c : cases) {
    keyboard.runs.clear();
    keyboard.passthrough_ends = 0;
    if (c.comspec)
      setenv("COMSPEC", c.comspec, 1);
    else
      unsetenv("COMSPEC");
    keyboard.keys = {'x', ' '};
    keyboard.next = 0;
    shell_command(c.command);
    ASSERT_EQ(keyboard.runs.size(), 1u);
    EXPECT_EQ(keyboard.runs[0], c.argv);
    EXPECT_TRUE(keyboard.run_interactive[0]);
    EXPECT_EQ(keyboard.next, 2u);  // the wait took keys until the blank
    EXPECT_EQ(keyboard.passthrough_ends, 1);
  }
  unsetenv("COMSPEC");
  if (shell)
    setenv("SHELL", saved_shell.c_str(), 1);
  else
    unsetenv("SHELL");
}

// ---- keyboard

TEST_P(Console, ExtendedKeysInCommandMode) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int result;
    std::string queued;
    long bells;
  } cases[] = {
      {"refused keys ring, a bell each", {0x3A00, 0x5E00, F7, 'c'}, 'c', "", 3},
      {"Ctrl-^ is the alternate file", {0x1E}, KEY_ALT_FILE, "", 0},
      {"a typed 0x84 is returned unchanged", {0x84}, 0x84, "", 0},
      {"Ctrl-C is a character", {3}, 3, "", 0},
  };
  edit_mode = MODE_COMMAND;
  for (const Case& c : cases) {
    queue_input(nullptr);
    keyboard.keys = c.keys;
    keyboard.next = 0;
    long bells = pc_bell_count();
    EXPECT_EQ(read_key(), c.result) << c.what;
    std::string queued;
    while (input_pending()) queued += (char)next_key();
    EXPECT_EQ(queued, c.queued) << c.what;
    EXPECT_EQ(pc_bell_count() - bells, c.bells) << c.what;
    EXPECT_EQ(keyboard.next, c.keys.size()) << c.what;
  }
}

// Every scan code an extended key can bring, in command mode: the PC
// keyboard's table, and the bell (then the next key) for everything else.
TEST_P(Console, EveryScanCodeAsTheKeyTableSays) {
  struct Row {
    int scan;
    int code;          // the key code given, or -1 with the text queued
    const char* text;
  } table[] = {
      {0x3B, -1, ":help\n"},  {0x3C, -1, ":n\n"},      {0x3D, -1, ":N\n"},
      {0x3E, -1, ":e #\n"},   {0x3F, -1, ":rew\n"},    {0x40, -1, "]]"},
      {0x42, -1, ":1,$s/"},   {0x43, -1, "yyp!!cdecl\n"}, {0x44, -1, ":x\n"},
      {0x47, -1, "1G"},       {0x48, KEY_UP, ""},      {0x49, -1, "\x02"},
      {0x4B, KEY_LEFT, ""},   {0x4D, KEY_RIGHT, ""},   {0x4F, -1, "G"},
      {0x50, KEY_DOWN, ""},   {0x51, -1, "\x06"},      {0x52, KEY_INSERT, ""},
      {0x53, -1, "x"},        {0x55, -1, ":n!\n"},     {0x56, -1, ":N!\n"},
      {0x57, -1, ":e! #\n"},  {0x58, -1, ":rew!\n"},   {0x59, -1, "[["},
      {0x5C, -1, "yyp^iexplain \x1b!!cdecl\n"},       {0x5D, -1, ":q!\n"},
  };
  edit_mode = MODE_COMMAND;
  for (int scan = 0; scan < 256; scan++) {
    if (scan == PC_SCAN_PASTE_START || scan == PC_SCAN_PASTE_END) continue;  // see below
    const Row* row = nullptr;
    for (const Row& r : table)
      if (r.scan == scan) row = &r;
    queue_input(nullptr);
    keyboard.keys = {(uint16_t)(scan << 8), 'z'};
    keyboard.next = 0;
    long bells = pc_bell_count();
    int got = read_key();
    std::string queued;
    while (input_pending()) queued += (char)next_key();
    EXPECT_EQ(got, row ? row->code : 'z') << "scan " << scan;
    EXPECT_EQ(queued, row ? row->text : "") << "scan " << scan;
    EXPECT_EQ(pc_bell_count() - bells, row ? 0 : 1) << "scan " << scan;
  }
}

TEST_P(Console, ExtendedKeysAreRefusedOutsideCommandMode) {
  for (int mode : {MODE_INSERT, MODE_REPLACE}) {
    edit_mode = mode;
    queue_input(nullptr);
    keyboard.keys = {F1, PGDN, UP, 0x1E, 'z'};
    keyboard.next = 0;
    long bells = pc_bell_count();
    EXPECT_EQ(read_key(), KEY_ALT_FILE);
    EXPECT_EQ(read_key(), 'z');
    EXPECT_EQ(pc_bell_count() - bells, 3);
    EXPECT_FALSE(input_pending());
  }
  edit_mode = MODE_COMMAND;
}

// Pasted text comes as characters with key_pasted set, in every mode (its
// Ctrl-^ a character too), then the paste's end; the marks themselves are
// no keys, an empty paste gives nothing, and a pasted character the PC has
// no code for rings the bell.
TEST_P(Console, PastedTextIsCharacters) {
  constexpr uint16_t START = PC_SCAN_PASTE_START << 8, END = PC_SCAN_PASTE_END << 8;
  for (int mode : {MODE_COMMAND, MODE_INSERT}) {
    edit_mode = mode;
    queue_input(nullptr);
    keyboard.keys = {START, 'a', 0x1E, 0xFF00, 27, END, START, END, 0x1E};
    keyboard.next = 0;
    long bells = pc_bell_count();
    std::vector<int> got, pasted;
    for (int i = 0; i < 5; i++) {
      got.push_back(read_key());
      pasted.push_back(key_pasted);
    }
    EXPECT_EQ(got, (std::vector<int>{'a', 0x1E, 27, KEY_PASTE_END, KEY_ALT_FILE}));
    EXPECT_EQ(pasted, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(pc_bell_count() - bells, 1);
  }
  edit_mode = MODE_COMMAND;
  // Where the editor waits for a key, a paste is dropped with one bell.
  keyboard.keys = {START, 'd', 'd', END, 'x'};
  keyboard.next = 0;
  long bells = pc_bell_count();
  EXPECT_EQ(next_key(), 'x');
  EXPECT_EQ(pc_bell_count() - bells, 1);
}

TEST_P(Console, PgDnReachesNextKeyAsCtrlF) {
  edit_mode = MODE_COMMAND;
  queue_input(nullptr);
  keyboard.keys = {PGDN};
  EXPECT_EQ(next_key(), 0x06);
}

TEST_P(Console, TheScreenIsFlushedBeforeEveryWait) {
  edit_mode = MODE_COMMAND;
  keyboard.keys = {F7, SHIFT_F7, 'k'};
  // Output between the waits, as a refused key's flash would leave.
  keyboard.before_key = [] { console_puts("more"); };
  console_goto(1, 0);
  console_puts("before");
  EXPECT_EQ(read_key(), 'k');
  keyboard.before_key = nullptr;
  EXPECT_EQ(keyboard.out_count_at_wait, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(row_text(1).substr(0, 10), "beforemore");
}
