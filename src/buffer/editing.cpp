// The editing primitives: store a character at the cursor, delete one,
// delete whole lines, and open a line below or above the cursor line
// (splitting it in insert and replace mode, with autoindent).
//
// None of them records anything for undo: their callers record first.
// Each keeps the screen image in step by moving screen rows where that is
// cheap, and leaves the rest to the next update_screen.
//
// Invariants:
//   1. The buffer keeps at least one line; deleting the only line empties it.
//   2. A line leaving the buffer takes its marks, a line copy of it and an
//      undo record bounded by it along; no shared position is left on it.
#include <cstring>

#include "buffer/buffer.h"
#include "buffer/display_hooks.h"
#include "console/console.h"

// ---- one character

int did_autoindent;

// Shows the partner of a closing bracket just typed, when it is on the
// screen, for the console's pause; the cursor comes back afterwards.
static void show_match() {
  Position match = match_bracket();
  if (!match.line) {
    console_beep();
    return;
  }
  if (match.line->line_key < win_top.line->line_key) return;
  update_screen();
  Position typed = cursor;
  cursor = match;
  track_cursor();
  console_goto(cursor_row, cursor_col);
  console_pause();
  cursor = typed;
  track_cursor();
}

static int is_closing_bracket(int c) { return c == ')' || c == ']' || c == '}'; }

void insert_char(int c) {
  // A NUL would end the line's text where it was stored.
  if ((c & 0xFF) == 0) return;
  char byte = (char)c;
  insert_bytes(&byte, 1);
}

void insert_bytes(const char* bytes, int n) {
  // Overwriting a character in replace mode takes its bytes' place: a line
  // at the longest length can still be overwritten by one as long.
  const char* at = cursor.line->text + cursor.index;
  int old = edit_mode == MODE_REPLACE && *at ? char_length(at) : 0;
  if (!grow_cursor_line(n > old ? n - old : 0)) return;
  char* text = cursor.line->text;
  size_t rest = strlen(text + cursor.index + old) + 1;
  memmove(text + cursor.index + n, text + cursor.index + old, rest);
  memcpy(text + cursor.index, bytes, (size_t)n);
  // (Not in pasted text: a pause for each bracket of a pasted program.)
  if (param(P_SHOWMATCH) && edit_mode == MODE_INSERT && n == 1 && is_closing_bracket(bytes[0]) &&
      !key_was_pasted)
    show_match();
  inc_pos(&cursor);
  buffer_changed = 1;
}

int replace_char_at_cursor(const char* bytes, int n) {
  char* at = cursor.line->text + cursor.index;
  int old = *at ? char_length(at) : 0;
  if (n > old && !grow_cursor_line(n - old)) return 0;
  char* text = cursor.line->text;
  memmove(text + cursor.index + n, text + cursor.index + old, strlen(text + cursor.index + old) + 1);
  memcpy(text + cursor.index, bytes, (size_t)n);
  buffer_changed = 1;
  return 1;
}

// At the line end of a non-empty line there is nothing under the cursor:
// that is reported as no deletion, so callers that delete "while it
// succeeds" stop there.
int delete_char(int keep_on_char) {
  if (buffer_empty() || cursor_line_empty()) return 0;
  char* at = cursor.line->text + cursor.index;
  if (!*at) return 0;
  int n = char_length(at);
  memmove(at, at + n, strlen(at + n) + 1);
  if (keep_on_char && !*at && cursor.index > 0 && edit_mode != MODE_INSERT)
    cursor.index = char_start_before(cursor.line->text, cursor.index);
  buffer_changed = 1;
  return 1;
}

// ---- whole lines

// The shared positions that may stand on a line about to be released.
static void leave_line(TextLine* line) {
  TextLine* after = line->next;
  if (win_top.line == line) win_top = {after != buf_end.line ? after : line->prev, 0};
  // The next update finds the true bottom; the end sentinel until then
  // asks for no scrolling.
  if (win_bottom.line == line) win_bottom = buf_end;
  clear_line_marks(line);
  undo_forget_line(line);
}

void detach_line(TextLine* line) {
  line->prev->next = line->next;
  line->next->prev = line->prev;
  line_list_version++;
  if (line == buf_first.line) {
    buf_first = {line->next, 0};
    win_top = buf_first;
  }
  leave_line(line);
}

// Takes the cursor line out of the list; gives 0 when it was the last one.
static int delete_cursor_line(int redraw) {
  TextLine* line = cursor.line;
  detach_line(line);
  if (redraw) screen_delete_lines(cursor_row, line_rows(&cursor));
  cursor = {line->next, 0};
  release_line(line);
  buffer_changed = 1;
  if (cursor.line != buf_end.line) return 1;
  cursor = {buf_end.line->prev, 0};
  return 0;
}

void delete_lines(long n, int redraw) {
  if (n > screen_rows - 1 && redraw) {
    screen_delete_lines(cursor_row, screen_rows - 1);
    redraw = 0;
  }
  for (long i = 0; i < n; i++) {
    if (buffer_empty()) return;
    if (single_line_buffer()) {
      cursor.line->text[0] = 0;
      cursor.index = 0;
      buffer_changed = 1;
      return;
    }
    if (!delete_cursor_line(redraw)) return;
  }
}

// ---- opening lines

static int leading_blanks(const char* text) { return (int)strspn(text, " \t"); }

static int autoindent_now(int allow_indent) {
  return allow_indent && param(P_AUTOINDENT) && !input_pending();
}

// Copies the cursor line's indentation into the new line; gives its length.
static int copy_indent(TextLine* to) {
  int n = leading_blanks(cursor.line->text);
  memcpy(to->text, cursor.line->text, n);
  to->text[n] = 0;
  return n;
}

static void key_below(TextLine* line) {
  uint32_t above = line->prev->line_key;
  uint32_t below = line->next->line_key;
  if (line->next == buf_end.line) {
    // Only a buffer grown to hundreds of millions of keys could reach the
    // end sentinel's key; renumbering makes room then.
    if (above < 0xFFFFFFFF - 2 * KEY_STEP) {
      line->line_key = above + KEY_STEP;
      return;
    }
  } else if (below - above >= 2) {
    line->line_key = above + (below - above) / 2;
    return;
  }
  renumber_lines();
}

void open_line_below(int allow_indent) {
  int splitting = edit_mode == MODE_INSERT || edit_mode == MODE_REPLACE;
  const char* rest = splitting ? cursor.line->text + cursor.index : "";
  TextLine* line = alloc_line(line_length(cursor.line) + 10);
  if (!line) return;
  int index = 0;
  if (*rest) {
    strcpy(line->text, rest);
  } else if (autoindent_now(allow_indent)) {
    index = copy_indent(line);
    // The line being left held only supplied indentation.
    if (did_autoindent) cursor.line->text[0] = 0;
    did_autoindent = 1;
  }
  if (splitting && *rest) cursor.line->text[cursor.index] = 0;
  line->prev = cursor.line;
  line->next = cursor.line->next;
  cursor.line->next->prev = line;
  cursor.line->next = line;
  line_list_version++;
  key_below(line);
  cursor.index = 0;
  track_cursor();
  int row = cursor_row + line_rows(&cursor);
  if (row >= screen_rows - 1) {
    scroll_forward(1);
  } else {
    screen_insert_lines(row, 1);
  }
  cursor = {line, index};
  buffer_changed = 1;
  update_screen();
  track_cursor();
}

void open_line_above(int allow_indent) {
  TextLine* line = alloc_line(line_length(cursor.line) + 10);
  if (!line) return;
  TextLine* before = cursor.line->prev;
  line->prev = before;
  line->next = cursor.line;
  before->next = line;
  cursor.line->prev = line;
  line_list_version++;
  int index = 0;
  if (autoindent_now(allow_indent)) {
    index = copy_indent(line);
    did_autoindent = 1;
  }
  cursor = {line, index};
  if (before == buf_head.line) buf_first = {line, 0};
  renumber_lines();
  track_cursor();
  if (cursor_row != 0) screen_insert_lines(cursor_row, 1);
  buffer_changed = 1;
  update_screen();
}

void open_line(int direction, int allow_indent) {
  if (direction == OPEN_ABOVE) {
    open_line_above(allow_indent);
  } else {
    open_line_below(allow_indent);
  }
}
