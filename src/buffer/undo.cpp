// One level of undo, and the U copy of one line.
//
// The record names the two unchanged lines around a range and holds
// copies of what lay between them. undo swaps those copies with whatever
// lies between the boundaries now; the lines taken out become the record,
// so a second undo undoes the first.
//
// Invariants:
//   1. While undo_valid is set, undo_above and undo_below are in the buffer
//      (or are its sentinels), undo_above before undo_below. Whoever takes
//      a line out of the buffer calls undo_forget_line, which drops a
//      record bounded by it; undo checks the boundaries again before it
//      relinks anything and refuses with the bell when they are not there.
//   2. The recorded chain is detached: its first prev and last next are
//      none. It is owned here until an undo links it into the buffer.
//   3. line_copy_of, when set, is a line of the buffer.
//   4. No mark and no shared position is left on a line that an undo takes
//      out of the buffer.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"

TextLine* undo_above;
TextLine* undo_below;
TextLine* undo_lines_first;
TextLine* undo_lines_last;
int undo_valid;
int undo_column;
TextLine* line_copy;
TextLine* line_copy_of;

static void release_chain(TextLine* line) {
  while (line) {
    TextLine* next = line->next;
    release_line(line);
    line = next;
  }
}

TextLine* copy_line(const TextLine* line) {
  int length = line_length(line);
  TextLine* copy = alloc_line(length);
  if (copy) memcpy(copy->text, line->text, (size_t)length + 1);
  return copy;
}

void clear_undo() {
  if (!undo_valid) return;
  release_chain(undo_lines_first);
  undo_lines_first = nullptr;
  undo_lines_last = nullptr;
  undo_above = nullptr;
  undo_below = nullptr;
  undo_valid = 0;
}

void forget_line_copy() {
  release_line(line_copy);
  line_copy = nullptr;
  line_copy_of = nullptr;
}

void check_line_copy() {
  if (cursor.line != line_copy_of) forget_line_copy();
}

void undo_forget_line(const TextLine* line) {
  if (undo_valid && (line == undo_above || line == undo_below)) clear_undo();
  if (line == line_copy_of) forget_line_copy();
}

// ---- recording

// The U copy is made at the first of a series of single-line records on a
// line, so U goes back past all of them.
static void record_line_copy(TextLine* above, TextLine* below) {
  TextLine* only = above->next;
  if (only == below || only->next != below) {
    forget_line_copy();
    return;
  }
  if (only == line_copy_of) return;
  forget_line_copy();
  line_copy = copy_line(only);
  if (line_copy) line_copy_of = only;
}

// Copies the lines strictly between above and below; gives 0 when a copy
// could not be had or below does not follow above (nothing is kept then).
static int copy_range(TextLine* above, TextLine* below) {
  for (TextLine* line = above->next; line != below; line = line->next) {
    TextLine* copy = line->next ? copy_line(line) : nullptr;
    if (!copy) {
      release_chain(undo_lines_first);
      undo_lines_first = undo_lines_last = nullptr;
      return 0;
    }
    copy->prev = undo_lines_last;
    copy->next = nullptr;
    if (undo_lines_last) {
      undo_lines_last->next = copy;
    } else {
      undo_lines_first = copy;
    }
    undo_lines_last = copy;
  }
  return 1;
}

void save_undo(TextLine* above, TextLine* below) {
  if (!above || !below) return;
  clear_undo();
  record_line_copy(above, below);
  if (!copy_range(above, below)) return;
  undo_above = above;
  undo_below = below;
  undo_valid = 1;
  undo_column = cursor_vcol;
}

void save_undo_line() { save_undo(cursor.line->prev, cursor.line->next); }

// ---- undoing

// Whether the record's boundaries are still in the buffer, above first.
static int boundaries_in_buffer() {
  const TextLine* line = buf_head.line;
  while (line && line != undo_above) line = line->next;
  while (line && line != undo_below) line = line->next;
  return line != nullptr;
}

// The first line after the boundary above, or the last line when that is
// the end sentinel.
static Position start_after_above() {
  TextLine* line = undo_above->next;
  if (line == buf_end.line) line = line->prev;
  return {line, 0};
}

// Unlinks what lies between the boundaries as a detached chain (none when
// nothing lies there); its marks go. Gives whether win_top was on it.
static int take_out_range(TextLine** first_out, TextLine** last_out) {
  TextLine* first = undo_above->next;
  TextLine* last = undo_below->prev;
  *first_out = *last_out = nullptr;
  if (first == undo_below) return 0;
  int had_win_top = 0;
  for (TextLine* line = first;; line = line->next) {
    clear_line_marks(line);
    if (line == win_top.line) had_win_top = 1;
    if (line == win_bottom.line) win_bottom = buf_end;
    if (line == last) break;
  }
  first->prev = nullptr;
  last->next = nullptr;
  undo_above->next = undo_below;
  undo_below->prev = undo_above;
  *first_out = first;
  *last_out = last;
  return had_win_top;
}

static void link_recorded_chain() {
  if (!undo_lines_first) return;
  undo_lines_first->prev = undo_above;
  undo_lines_last->next = undo_below;
  undo_above->next = undo_lines_first;
  undo_below->prev = undo_lines_last;
}

void undo() {
  int broken = undo_valid && !boundaries_in_buffer();
  // Putting back no lines between the sentinels would leave no line.
  int empties = undo_valid && !undo_lines_first && undo_above == buf_head.line &&
                undo_below == buf_end.line;
  if (broken || empties) clear_undo();
  if (!undo_valid) {
    console_beep();
    return;
  }
  cursor = start_after_above();
  track_cursor();
  int top_moves = win_top.line == undo_above->next ||
                  (!undo_lines_first && undo_above == buf_head.line);
  TextLine *taken_first, *taken_last;
  if (take_out_range(&taken_first, &taken_last)) top_moves = 1;
  link_recorded_chain();
  if (top_moves) win_top = start_after_above();
  if (undo_above == buf_head.line) buf_first = {buf_head.line->next, 0};
  undo_lines_first = taken_first;
  undo_lines_last = taken_last;
  renumber_lines();
  cursor = start_after_above();
  cursor = advance_to_column(&cursor, undo_column);
  buffer_changed = 1;
  track_cursor();
  update_screen();
  forget_line_copy();
}

void restore_line() {
  // check_line_copy ran when the command started; a copy of another line
  // is never put here.
  if (line_copy && line_copy_of == cursor.line) {
    // The copy's text goes to the line; the line's old text leaves with
    // the copy's record.
    std::swap(cursor.line->text, line_copy->text);
    std::swap(cursor.line->capacity, line_copy->capacity);
    release_line(line_copy);
    line_copy = nullptr;
    buffer_changed = 1;
  } else {
    console_beep();
  }
  cursor.index = 0;
  track_cursor();
  update_screen();
  forget_line_copy();
}
