// Display: the two screen images and their update from the buffer, cursor
// tracking and scrolling, and the bottom row with its messages.
#pragma once
#include <cstdint>

#include "buffer/buffer.h"

// ---- screen update
struct CharDisplay {
  unsigned char width;  // screen cells
  const char* text;     // display text, or null when the width is 1
};
extern const CharDisplay char_display[128];

// Cells as console.h keeps them (ScreenCell).
extern uint32_t* real_image;  // what the screen shows (text rows)
extern uint32_t* next_image;  // what it should show
extern int screen_enabled;         // 0 until start-up hands over to the main loop
extern int redraw_pending;         // a write was put off while input was queued
extern int cursor_line_row, cursor_line_rows;
extern int want_column;            // display column vertical motions keep
// A want_column past every line's end: vertical motions land on line ends.
constexpr int LINE_END_COLUMN = 0x7FFFFFFF;
extern int want_column_pending;    // next track_cursor takes want_column from the cursor

// Whether screen writes wait: queued input is pending or keys are typed
// ahead. The main loop then puts its update off as well.
int screen_put_off();
// Called by the main loop before each key with whether it is steady (can
// change no text: a motion, a count), and with 1 after it: what the display
// counted of a line is then kept from one steady key to the next.
void key_steady(int steady);
int alloc_screen_images();
void clear_display();
void update_screen();
// The update put off while input waited, once none waits; asked for again
// when a key that arrives meanwhile puts it off once more.
void update_put_off_screen();
void refresh_cursor_line();
void track_cursor();
void screen_insert_lines(int row, int n);
void screen_delete_lines(int row, int n);
int line_rows(const Position* p);
// The window n lines down or up (display/scroll.cpp).
void scroll_forward(long n);
void scroll_back(long n);
void print_line_display(const char* text);
// Cells the character c takes when it starts at display column vcol.
int char_cells(int c, int vcol);

// ---- status line and messages
void goto_message_row(int clear, int prompt);
// A row move put off while input waited would have blanked the message row:
// the put-off update blanks it, unless the row was cleared since.
extern int message_row_blank_owed;
void show_message(const char* text);
// The text the last show_message put on the row, as far as it fitted.
const char* message_shown();
void show_error(const char* text);
void show_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_file_info();
void wait_for_return();
// What a ":" typed at the wait runs (reads a command line on the bottom row
// and runs it): the colon command line fills it as the program starts.
extern void (*colon_command_at_wait)();
// The name as it fits the message row beside other_cells more cells: whole,
// or its end behind "..." (then in a static area the next call overwrites).
const char* fit_name(const char* name, int other_cells);
// The error before "name" after, made to fit the row so that its cause (the
// end, `after`) is seen whole: the name is shortened first; if that is not
// enough `before` goes, then the name. Where `after` does not fit even
// alone, the same with `brief_after`, a shorter wording of it (if any).
void show_named_error(const char* before, const char* name, const char* after,
                      const char* brief_after = nullptr);
