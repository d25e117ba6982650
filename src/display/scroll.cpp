// Scrolling the window by lines (for the scroll commands and the display's
// own moves): the window's top line moves, the screen's rows move with it, and
// the cursor is carried along where it would leave the window. The scrolls
// always succeed.
#include "console/console.h"
#include "display/display.h"

// Rows beyond the text rows change nothing on the screen.
static int text_rows_capped(long rows) {
  return rows < screen_rows - 1 ? (int)rows : screen_rows - 1;
}

void scroll_forward(long n) {
  long sum = 0;
  for (long i = 0; i < n; i++) {
    Position next = next_line(&win_top);
    if (!next.line) break;
    sum += line_rows(&win_top);
    if (cursor.line == win_top.line) cursor = next;
    win_top = next;
  }
  if (sum > 0) screen_delete_lines(0, text_rows_capped(sum));
}

// The line the window shows last; when even its first line does not fit,
// that first line.
static TextLine* window_last_line() {
  if (!win_bottom.line) return nullptr;
  if (win_bottom.line == win_top.line) return win_top.line;
  return win_bottom.line->prev;
}

void scroll_back(long n) {
  // Only a cursor on the bottom line is pulled up with the window; one
  // higher up is left to track_cursor.
  int follow = cursor.line == window_last_line();
  long sum = 0, left = 0;
  for (long i = 0; i < n; i++) {
    Position prev = prev_line(&win_top);
    if (!prev.line) break;
    win_top = prev;
    sum += line_rows(&win_top);
    while (follow && left < sum) {
      Position up = prev_line(&cursor);
      if (!up.line) break;
      left += line_rows(&cursor);
      cursor = up;
    }
  }
  if (sum > 0) screen_insert_lines(0, text_rows_capped(sum));
}
