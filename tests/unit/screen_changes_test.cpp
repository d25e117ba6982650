// What the emulated PC tells a host that mirrors its screen (the rows that
// changed and the rows that moved), the DOS input status with keys typed
// ahead, and the screen update that waits while such keys wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "unit/screen_text.h"

namespace {

// Drives the emulated PC through BIOS and DOS interrupts and checks what it records about its
// screen: a mark for each changed row and a log of whole-row moves. The later tests put the editor
// on top, with a 100-line buffer and a scripted host whose key stays waiting, and count the BIOS
// calls that write to the screen. While that key waits, cursor moves shift the window but only
// leave redraw_pending set; once it is taken, an update draws the final state. The fixture draws
// its first screen before it installs that host, or the key would hold that back too.
Registers call(int interrupt, int function, Registers r = Registers()) {
  r.set_ah((uint8_t)function);
  pc_interrupt(interrupt, r);
  return r;
}

// Sets the cursor, then sends each character by teletype output, which advances it and wraps at
// the right edge: "abc" at column 78 puts "c" at column 0 of the next row. An empty text only
// moves the cursor.
void put_at(int row, int column, const char* text) {
  Registers at;
  at.set_dh((uint8_t)row);
  at.set_dl((uint8_t)column);
  call(0x10, 0x02, at);
  for (const char* c = text; *c; c++) {
    Registers r;
    r.set_al((uint8_t)*c);
    call(0x10, 0x0E, r);
  }
}

// BIOS scroll of rows top..bottom, columns left..right, by n (0x06 up, 0x07 down).
void scroll(bool up, int top, int bottom, int n, int left = 0, int right = 79) {
  Registers r;
  // The BIOS takes a count of 0 as a request to blank the whole window.
  r.set_al((uint8_t)n);
  r.set_bh(0x07);
  r.set_ch((uint8_t)top);
  r.set_cl((uint8_t)left);
  r.set_dh((uint8_t)bottom);
  r.set_dl((uint8_t)right);
  call(0x10, up ? 0x06 : 0x07, r);
}

std::vector<int> changed_rows() {
  std::vector<int> rows;
  for (int r = 0; r < pc_screen.rows; r++)
    if (pc_screen.row_changed[r]) rows.push_back(r);
  return rows;
}

}  // namespace

// Marks travel with a move, and the rows it uncovers are marked too. Text on row 6 moved up 3
// within 2..24 is marked on row 3, with 22..24 newly blank; moved down 2 within 5..23 it is marked
// on row 8, with 5 and 6 blank. The log gives a downward move a negative count.
TEST(ScreenChanges, WritesMarkTheirRowsAndWholeRowMovesAreLogged) {
  struct Case {
    const char* what;
    void (*act)();
    std::vector<int> changed;
    int logged;          // moves in the log
    PcScroll first;      // the first one logged
  } cases[] = {
      {"teletype text", [] { put_at(3, 78, "abc"); }, {3, 4}, 0, {}},
      {"a write of repeated cells",
       [] {
         put_at(10, 70, "");
         Registers r;
         r.set_al('x');
         r.set_bl(0x07);
         // Twenty cells from column 70 fill the last ten of row 10 and the first ten of row 11.
         r.cx = 20;
         call(0x10, 0x09, r);
       },
       {10, 11}, 0, {}},
      // A row written before the move keeps its mark where it went.
      {"a move up of whole rows",
       [] {
         put_at(6, 0, "six");
         scroll(true, 2, 24, 3);
       },
       {3, 22, 23, 24}, 1, {2, 24, 3}},
      {"a move down of whole rows",
       [] {
         put_at(6, 0, "six");
         scroll(false, 5, 23, 2);
       },
       {5, 6, 8}, 1, {5, 23, -2}},
      {"a move of part of the rows marks them all",
       [] { scroll(true, 2, 4, 1, 10, 20); }, {2, 3, 4}, 0, {}},
      {"a count as large as the window blanks it all", [] { scroll(true, 20, 22, 0); }, {20, 21, 22}, 0, {}},
      {"more moves than the log holds",
       [] {
         // One move more than the log holds leaves it empty, and the rows are marked instead.
         for (int i = 0; i <= PC_SCROLL_LOG; i++) scroll(true, 12, 14, 1);
       },
       {12, 13, 14}, 0, {}},
  };
  for (const Case& c : cases) {
    pc_reset(PC_IBM);
    // Drops whatever the reset marked, so the lists hold only what act does.
    pc_take_changes();
    c.act();
    EXPECT_EQ(changed_rows(), c.changed) << c.what;
    ASSERT_EQ(pc_screen.scroll_count, c.logged) << c.what;
    if (c.logged) {
      EXPECT_EQ(pc_screen.scrolls[0].top, c.first.top) << c.what;
      EXPECT_EQ(pc_screen.scrolls[0].bottom, c.first.bottom) << c.what;
      EXPECT_EQ(pc_screen.scrolls[0].n, c.first.n) << c.what;
    }
  }
}

TEST(ScreenChanges, MovedRowsKeepTheirCells) {
  pc_reset(PC_IBM);
  for (int r = 0; r < 25; r++) put_at(r, 0, ("row " + std::to_string(r)).c_str());
  scroll(true, 2, 24, 3);
  EXPECT_EQ(screen_row_text(1), "row 1");
  EXPECT_EQ(screen_row_text(2), "row 5");
  EXPECT_EQ(screen_row_text(21), "row 24");
  EXPECT_EQ(screen_row_text(22), "");
  scroll(false, 0, 24, 2);
  EXPECT_EQ(screen_row_text(0), "");
  EXPECT_EQ(screen_row_text(3), "row 1");
  EXPECT_EQ(screen_row_text(4), "row 5");
  // Part of the width: the cells outside stay.
  scroll(true, 3, 4, 1, 2, 79);
  // Columns 0 and 1 kept their "ro"; the rest came from the row below.
  EXPECT_EQ(screen_row_text(3), "row 5");
  EXPECT_EQ(screen_row_text(4), "ro");
}

namespace {

struct TypedAhead : HeadlessHost {
  TypedAhead(std::vector<int> keys) {
    script = std::move(keys);
    exit_when_keys_run_out = false;
    typeahead = true;
  }
};

}  // namespace

TEST(ScreenChanges, InputStatusSeesKeysTypedAheadAndTheRestOfAnExtendedKey) {
  pc_reset(PC_IBM);
  TypedAhead keys({'a', 0x4800});
  host = &keys;
  std::vector<int> status;
  for (int i = 0; i < 3; i++) {
    status.push_back(key_waiting());
    // The second key is an extended one and takes two reads, first a zero and then the scan code,
    // so the third status still sees its second half.
    call(0x21, 0x07);
  }
  status.push_back(key_waiting());
  keys.typeahead = false;
  keys.script.push_back('b');
  status.push_back(key_waiting());  // keys that come only when asked for
  host = nullptr;
  EXPECT_EQ(status, (std::vector<int>{1, 1, 1, 0, 0}));
}

namespace {

class TypedAheadScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests may have left these set.
    param_table[P_LIST].value = 0;
    param_table[P_NUMBER].value = 0;
    param_table[P_TABSTOP].value = 8;
    pc_reset(PC_IBM);
    console_init();
    queue_input(nullptr);
    edit_mode = MODE_COMMAND;
    redraw_pending = 0;
    ASSERT_EQ(alloc_screen_images(), 0);
    clear_display();
    screen_enabled = 0;
    if (buf_head.line) free_buffer();
    init_buffer();
    TextLine* last = buf_first.line;
    for (int i = 2; i <= 100; i++) {
      TextLine* line = alloc_line(0);
      line->prev = last;
      line->next = buf_end.line;
      buf_end.line->prev = line;
      last->next = line;
      last = line;
      std::string text = "line " + std::to_string(i);
      free(line->text);
      line->text = strdup(text.c_str());
      line->capacity = (int)text.size() + 1;
    }
    renumber_lines();
    free(buf_first.line->text);
    buf_first.line->text = strdup("L1");
    buf_first.line->capacity = 3;
    cursor = win_top = buf_first;
    screen_enabled = 1;
    track_cursor();
    update_screen();
    console_flush();
    host = &keys;
  }
  void TearDown() override {
    // The host is a member of the fixture and dies with it, so the global pointer must not outlast
    // it.
    host = nullptr;
    screen_enabled = 0;
  }

  static long writes() {
    return pc_call_count(0x10, 0x0E) + pc_call_count(0x10, 0x06) + pc_call_count(0x10, 0x07) +
           pc_call_count(0x10, 0x09);
  }

  static void go(long n) {
    cursor = goto_line(n);
    track_cursor();
    console_flush();
  }

  TypedAhead keys{{'j'}};
};

}  // namespace

TEST_F(TypedAheadScreen, NothingIsWrittenWhileKeysWaitAndOnceAfter) {
  long before = writes();
  go(27);
  EXPECT_EQ(writes(), before);
  EXPECT_TRUE(redraw_pending);
  EXPECT_EQ(screen_row_text(0), "L1");
  EXPECT_EQ(win_top.line, goto_line(4).line);
  EXPECT_EQ(win_bottom.line, goto_line(28).line);  // the window's end is still known
  keys.next = keys.script.size();                  // the key is taken
  EXPECT_TRUE(screen_put_off() == 0);
  update_screen();
  console_flush();
  EXPECT_EQ(screen_row_text(cursor_row), "line 27");
  for (int r = 0; r < screen_rows - 1; r++)
    for (int c = 0; c < screen_columns; c++)
      ASSERT_EQ(real_image[r * screen_columns + c], pc_screen.cells[r * PC_COLUMNS + c].ch);
}

namespace {

// A key that arrives just after the editor's first look for one.
struct ArrivesAfterFirstLook : HeadlessHost {
  int looks = 0;
  ArrivesAfterFirstLook() {
    script = {'k'};
    exit_when_keys_run_out = false;
  }
  // Says no on the first call and yes from the second on, until the script is used up.
  bool key_waiting() override { return ++looks > 1 && next < script.size(); }
};

}  // namespace

TEST_F(TypedAheadScreen, AnUpdatePutOffAgainByAKeyArrivingMeanwhileIsStillOwed) {
  go(27);
  ASSERT_TRUE(redraw_pending);
  ArrivesAfterFirstLook late;
  host = &late;
  long before = writes();
  update_put_off_screen();
  console_flush();
  // Without a second look the key would not have arrived in the middle of the update, and the
  // checks below would prove nothing.
  EXPECT_GT(late.looks, 1);
  EXPECT_EQ(writes(), before);
  EXPECT_TRUE(redraw_pending);
  EXPECT_EQ(screen_row_text(0), "L1");
  late.next = late.script.size();  // the key is taken: it moves within the window
  update_put_off_screen();
  console_flush();
  EXPECT_FALSE(redraw_pending);
  EXPECT_EQ(screen_row_text(0), "line 4");
  EXPECT_EQ(screen_row_text(cursor_row), "line 27");
}

TEST_F(TypedAheadScreen, KeysThatEndWhereTheyBeganWriteNothing) {
  long before = writes();
  for (long n : {10L, 27L, 40L, 90L, 60L, 20L, 1L}) go(n);
  keys.next = keys.script.size();
  update_screen();
  console_flush();
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(screen_row_text(0), "L1");
  EXPECT_EQ(screen_row_text(1), "line 2");
}
