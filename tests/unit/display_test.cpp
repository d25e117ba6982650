// The screen update driven through the library on the emulated IBM PC: what
// reaches the firmware (row moves instead of repaints, the one-cell gap,
// nothing while input is queued or before the screen is enabled), and that
// real_image stays true to the screen.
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
#include "platform/pc.h"
#include "unit/screen_text.h"

namespace {

using Lines = std::vector<std::string>;

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    static ParamEntry defaults[PARAM_COUNT + 1];
    static bool saved = false;
    if (!saved) memcpy(defaults, param_table, sizeof defaults), saved = true;
    memcpy(param_table, defaults, sizeof defaults);
    pc_reset(PC_IBM);
    console_init();
    queue_input(nullptr);
    edit_mode = MODE_COMMAND;
    redraw_pending = 0;
    screen_enabled = 0;
    ASSERT_EQ(alloc_screen_images(), 0);
    clear_display();
  }

  // A fresh buffer holding the lines, shown from the first line.
  void load(const Lines& lines) {
    if (buf_head.line) free_buffer();
    init_buffer();
    TextLine* last = buf_first.line;
    for (size_t i = 0; i < lines.size(); i++) {
      TextLine* line = last;
      if (i > 0) {
        line = alloc_line(0);
        line->prev = last;
        line->next = buf_end.line;
        buf_end.line->prev = line;
        last->next = line;
        last = line;
      }
      set_text(line, lines[i]);
    }
    renumber_lines();
    cursor = win_top = buf_first;
    screen_enabled = 1;
    show();
  }

  static void set_text(TextLine* line, const std::string& text) {
    free(line->text);
    line->text = strdup(text.c_str());
    line->capacity = (int)text.size() + 1;
  }

  static void show() {
    track_cursor();
    update_screen();
    console_flush();
  }

  static void move_to_line(long n) {
    cursor = goto_line(n);
    show();
  }

  static std::string row(int r) { return screen_row_text(r); }

  static long calls(int function) { return pc_call_count(0x10, function); }

  static Lines numbered(int n) {
    Lines lines;
    for (int i = 1; i <= n; i++) lines.push_back("line " + std::to_string(i));
    return lines;
  }

  // Every text row of real_image equals what the screen shows.
  static void expect_image_true() {
    for (int r = 0; r < screen_rows - 1; r++)
      for (int c = 0; c < screen_columns; c++)
        ASSERT_EQ(real_image[r * screen_columns + c], pc_screen.cells[r * PC_COLUMNS + c].ch)
            << "row " << r << " column " << c;
  }
};

TEST_F(Screen, SmallMovesScrollRowsAndLargeOnesLayOutAfresh) {
  struct Case {
    const char* what;
    long offset;       // k > 0: the k-th line after the last shown; k < 0: above win_top
    int scroll_up;     // calls of 0x06 (rows deleted at the top)
    int scroll_down;   // calls of 0x07 (rows opened at the top)
    long lines_above;  // lines of the window above the cursor's line afterwards
  } cases[] = {
      {"fifth line after the window", 5, 1, 0, 23},
      {"eighth line after the window", 8, 1, 0, 23},
      {"ninth line after the window", 9, 0, 0, 16},
      {"third line above the window", -3, 0, 1, 0},
      {"seventh line above the window", -7, 0, 1, 0},
      {"eighth line above the window", -8, 0, 0, 8},
      {"ninth line above the window", -9, 0, 0, 8},
  };
  for (const Case& c : cases) {
    load(numbered(100));
    move_to_line(50);
    long top = count_lines(&buf_first, &win_top);
    long bottom = count_lines(&buf_first, &win_bottom);
    long target = c.offset > 0 ? bottom + c.offset - 1 : top + c.offset;
    long up = calls(0x06), down = calls(0x07);
    move_to_line(target);
    EXPECT_EQ(calls(0x06) - up, c.scroll_up) << c.what;
    EXPECT_EQ(calls(0x07) - down, c.scroll_down) << c.what;
    EXPECT_EQ(count_lines(&win_top, &cursor) - 1, c.lines_above) << c.what;
    EXPECT_EQ(row(cursor_row), "line " + std::to_string(target)) << c.what;
    expect_image_true();
  }
}

TEST_F(Screen, ScrollingWritesOnlyTheRowsBroughtIn) {
  load(numbered(100));
  long teletype = calls(0x0E);
  move_to_line(27);  // three lines past the window: three rows come in
  long written = calls(0x0E) - teletype;
  long brought_in = 0;
  for (long n = 25; n <= 27; n++) brought_in += (long)strlen(goto_line(n).line->text);
  EXPECT_EQ(written, brought_in);
  EXPECT_EQ(row(23), "line 27");
  expect_image_true();
}

TEST_F(Screen, ACursorLineTooLongForTheScrollIsStillShown) {
  // The line after the window needs 20 rows: scrolling by one line would
  // leave it off the screen.
  Lines lines = numbered(24);
  lines.push_back(std::string(80 * 20, 'x'));
  load(lines);
  move_to_line(25);
  EXPECT_EQ(row(cursor_row).substr(0, 3), "xxx");
  EXPECT_NE(row(0).substr(0, 1), "@");
  EXPECT_LE(cursor_line_row + cursor_line_rows, screen_rows - 1);
}

TEST_F(Screen, OneUnchangedCellBetweenChangesCostsNoPositioning) {
  struct Case {
    const char* before;
    const char* after;
    int gotos;  // cursor placements the update needs
  } cases[] = {
      {"abcdef", "XbXdef", 1},   // one cell between: written again
      {"abcdef", "XbcXef", 2},   // two cells between: placed again
      {"abcdef", "XYZdef", 1},   // neighbours
  };
  for (const Case& c : cases) {
    load({c.before});
    set_text(cursor.line, c.after);
    long gotos = calls(0x02);
    update_screen();
    console_flush();
    EXPECT_EQ(calls(0x02) - gotos, c.gotos) << c.after;
    EXPECT_EQ(row(0), c.after);
  }
}

TEST_F(Screen, NothingIsWrittenWhileInputIsQueuedOrBeforeTheScreenIsEnabled) {
  load(numbered(100));
  queue_input("jj");
  long before = calls(0x0E) + calls(0x06) + calls(0x07) + calls(0x09);
  cursor = goto_line(27);  // near enough to scroll
  track_cursor();
  update_screen();
  console_flush();
  EXPECT_EQ(calls(0x0E) + calls(0x06) + calls(0x07) + calls(0x09), before);
  EXPECT_EQ(row(0), "line 1");
  EXPECT_TRUE(redraw_pending);
  queue_input(nullptr);
  update_screen();
  console_flush();
  EXPECT_EQ(row(cursor_row), "line 27");
  expect_image_true();

  screen_enabled = 0;
  before = calls(0x0E);
  cursor = goto_line(1);
  win_top = buf_first;
  update_screen();
  console_flush();
  EXPECT_EQ(calls(0x0E), before);
}

TEST_F(Screen, RowMovesKeepTheImageTrueAndBlankTheBottomRow) {
  struct Case {
    bool insert;
    int row, n;
  } cases[] = {{true, 0, 3}, {true, 10, 30}, {false, 0, 5}, {false, 20, 99}, {false, 5, 1}};
  for (const Case& c : cases) {
    load(numbered(100));
    show_message("a message");
    if (c.insert)
      screen_insert_lines(c.row, c.n);
    else
      screen_delete_lines(c.row, c.n);
    console_flush();
    expect_image_true();
    EXPECT_EQ(row(screen_rows - 1), "") << c.insert << " " << c.row;
  }
}

TEST_F(Screen, RefreshingTheCursorLineFallsBackWhenItsHeightChanges) {
  load({"short", "next"});
  set_text(cursor.line, std::string(100, 'g'));
  refresh_cursor_line();
  console_flush();
  EXPECT_EQ(row(0), std::string(80, 'g'));
  EXPECT_EQ(row(1), std::string(20, 'g'));
  EXPECT_EQ(row(2), "next");
  expect_image_true();
}

TEST_F(Screen, RowsOfALine) {
  struct Case {
    std::string text;
    int number, list;
    int rows;
  } cases[] = {
      {"", 0, 0, 1},
      {"", 1, 1, 1},
      {std::string(80, 'a'), 0, 0, 1},
      {std::string(80, 'a'), 0, 1, 2},
      {std::string(72, 'a'), 1, 0, 1},
      {std::string(73, 'a'), 1, 0, 2},
      {"\t" + std::string(72, 'a'), 0, 0, 1},
      {std::string(40, '\x01'), 0, 0, 1},
      {std::string(41, '\x01'), 0, 0, 2},
      {std::string(80, '\xE1'), 0, 0, 1},
  };
  for (const Case& c : cases) {
    load({c.text});
    param_table[P_NUMBER].value = c.number;
    param_table[P_LIST].value = c.list;
    EXPECT_EQ(line_rows(&buf_first), c.rows) << c.text.size() << " nu=" << c.number << " list=" << c.list;
  }
}

// The kept count of a line must follow a change made in its own text block:
// a tab taken over by a letter makes each of these lines a row shorter.
TEST_F(Screen, RowsOfALineChangedInPlace) {
  for (size_t length : {160u, 5040u}) {  // a line kept with a copy of its text, and one without
    std::string text = "\t" + std::string(length - 1, 'a');
    load({text, "next"});
    int rows = (int)((length + 7 + 79) / 80);
    EXPECT_EQ(line_rows(&cursor), rows) << length;
    cursor.line->text[0] = 'x';
    EXPECT_EQ(line_rows(&cursor), rows - 1) << length;
    cursor.line->text[0] = '\t';
    EXPECT_EQ(line_rows(&cursor), rows) << length;
  }
}

TEST_F(Screen, MessagesStayOnTheBottomRow) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {std::string(100, 'm'), std::string(79, 'm')},
      {"a\nb\rc\x07" "d", "a^Jb^Mc^Gd"},
      {std::string(78, 'm') + "\x01", std::string(78, 'm')},
      {"", ""},
  };
  for (const Case& c : cases) {
    load({"top"});
    long bells = pc_bell_count();
    show_message(c.text.c_str());
    EXPECT_EQ(row(screen_rows - 1), c.shown);
    EXPECT_EQ(row(0), "top");  // nothing scrolled
    EXPECT_EQ(pc_bell_count(), bells);
    expect_image_true();
  }
}

TEST_F(Screen, PrintedLinesUseTheDisplayForm) {
  struct Case {
    const char* text;
    int list;
    const char* shown;
  } cases[] = {
      {"a\tb\x01", 0, "a       b^A"},
      {"a\tb\x7f", 1, "a^Ib^?$"},
      {"", 1, "$"},
  };
  for (const Case& c : cases) {
    param_table[P_LIST].value = c.list;
    console_goto(3, 0);
    print_line_display(c.text);
    console_flush();
    EXPECT_EQ(row(3), c.shown);
    console_goto(3, 0);
    console_clear_eol();
  }
}

}  // namespace
