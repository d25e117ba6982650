// The operators that act on the region a motion swept (delete, yank, change,
// shift, case change), put, and joining lines. The filter operator lives in
// filter.cpp.
//
// Invariants:
// 1. yank_buffer always holds a NUL-terminated text of at most
//    YANK_SIZE - 2 characters; yank_type says how put reads it, and is
//    YANK_NONE when there is nothing usable.
// 2. Every operator that changes text records the lines it touches for undo
//    before it changes them, and writes its repeat text into redo_buffer.
// 3. No line grows past line_length_limit: joins and puts that would pass it
//    are refused.
//
// The region runs between op_start and the cursor, whichever comes first in
// the text being top. A line-wise region covers whole lines; a
// character-wise one includes its bottom character only when the motion was
// inclusive.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colon/colon.h"
#include "commands/commands.h"
#include "console/console.h"
#include "display/display.h"
#include "text/utf8.h"

char yank_buffer[YANK_SIZE];
int yank_type = YANK_NONE;

// The most characters a yank holds: one byte is the NUL and one is kept
// spare, so 4094.
constexpr int YANK_LIMIT = YANK_SIZE - 2;

struct Region {
  Position top;
  Position bottom;
  long lines;  // count of lines from top's to bottom's, both included
};

static Region current_region() {
  Region r = {op_start, cursor, 0};
  if (pos_before(&r.bottom, &r.top)) swap_pos(&r.top, &r.bottom);
  r.lines = count_lines(&r.top, &r.bottom);
  return r;
}

// The undo record for the region's lines: the lines just outside them.
static void save_region_undo(const Region* r) { save_undo(r->top.line->prev, r->bottom.line->next); }

// The text that repeats an operator: its key, the count when one was given,
// the motion key, and the motion's character when it has one. At most 24
// bytes with the NUL.
static void operator_text(char* out, int op_key, long count, int motion_key, int motion_ch) {
  *out++ = (char)op_key;
  if (count) out += snprintf(out, 21, "%ld", count);
  *out++ = (char)motion_key;
  if (motion_ch) out += key_bytes(motion_ch, out);
  *out = 0;
}

static void write_redo(int op_key, long count, int motion_key, int motion_ch) {
  operator_text(redo_buffer, op_key, count, motion_key, motion_ch);
}

static void report_lines(const char* format, long n) {
  if (n > param(P_REPORT)) show_formatted(format, n);
}

// ---- yank

// Moves the region's ends onto the first and the last position it covers.
// Gives 0 when it covers nothing at all.
static int covered_span(Region* r) {
  if (motion_linewise) {
    r->top.index = 0;
    r->bottom.index = line_length(r->bottom.line);
  } else if (motion_inclusive) {
    return 1;
  }
  // One step back: from a column 0, onto the end of the line before, so a
  // region that starts there is empty.
  return dec_pos(&r->bottom) >= 0;
}

// Copies the span into yank_buffer, a line end as a line feed. Gives 0 when
// it does not fit.
// it does not fit. The limit counts bytes: a character of several is kept
// whole or not at all.
static int copy_span(const Region* r) {
  int length = 0;
  Position p = r->top;
  while (pos_before_or_equal(&p, &r->bottom)) {
    const char* at = p.line->text + p.index;
    int n = *at ? char_length(at) : 1;
    if (length + n > YANK_LIMIT) return 0;
    if (*at)
      memcpy(yank_buffer + length, at, (size_t)n);
    else
      yank_buffer[length] = '\n';
    length += n;
    yank_buffer[length] = 0;
    if (inc_pos(&p) < 0) break;
  }
  return 1;
}

int op_yank() {
  yank_buffer[0] = 0;
  Region r = current_region();
  yank_type = motion_linewise ? YANK_LINES : YANK_CHARS;
  if (!covered_span(&r)) {
    // Nothing before the bottom: the empty first line, or a column 0
    // region at the start of the text. The yank is the empty text.
    if (op_pending == OP_YANK) cursor = op_start;
    return 1;
  }
  if (!copy_span(&r)) {
    show_message("yank too big for buffer");
    yank_type = YANK_NONE;
    yank_buffer[0] = 0;
    return 0;
  }
  if (op_pending == OP_YANK) {
    cursor = op_start;
    report_lines("%ld lines yanked", r.lines);
  }
  return 1;
}

// ---- delete

// Deletes up to n characters at the cursor, keeping it on a character.
static void delete_chars(long n) {
  for (long i = 0; i < n; i++)
    if (!delete_char(1)) return;
}

// From the cursor to the end of its line. Keeping the cursor on a character
// makes its index drop below top's once the last one goes.
static void delete_to_line_end(int top_index) {
  for (int guard = line_length(cursor.line); guard >= 0 && cursor.index >= top_index; guard--)
    if (!delete_char(1)) return;
}

static void delete_within_line(const Region* r, int exclusive_end_is_0) {
  if (exclusive_end_is_0) return;
  // An inclusive region may end on the line end, which is no character.
  int last = r->bottom.index;
  int length = line_length(r->top.line);
  const char* text = r->top.line->text;
  if (last > length - 1) last = length > 0 ? char_start_before(text, length) : -1;
  if (last < r->top.index) return;
  delete_chars(chars_through(text, r->top.index, last));
}

static void delete_across_lines(const Region* r, int exclusive_end_is_0) {
  delete_to_line_end(r->top.index);
  Position joined = cursor;
  cursor = next_line(&cursor);
  // The screen rows are not known for these lines; the full update that
  // follows a deletion over several lines redraws them.
  delete_lines(r->lines - 2, 0);
  cursor.index = 0;
  if (!exclusive_end_is_0) delete_chars(chars_through(cursor.line->text, 0, r->bottom.index));
  cursor = joined;
  join_lines(0);
  // Rest on what followed the deleted text, or on the last character.
  int length = line_length(cursor.line);
  cursor.index = r->top.index < length ? r->top.index : (length > 0 ? length - 1 : 0);
}

static void delete_characters(Region* r) {
  int exclusive_end_is_0 = 0;
  if (!motion_inclusive) {
    exclusive_end_is_0 = r->bottom.index == 0;
    if (r->bottom.index != 0) r->bottom.index = char_start_before(r->bottom.line->text, r->bottom.index);
  }
  if (r->top.line == r->bottom.line)
    delete_within_line(r, exclusive_end_is_0);
  else
    delete_across_lines(r, exclusive_end_is_0);
}

// The yank failed: ask whether to delete without it. Gives 1 to go on.
static int confirm_oversized_delete() {
  show_message("yank buffer exceeded: press <y> to delete anyway");
  if (next_char() == 'y') return 1;
  show_message("delete aborted");
  cursor = op_start;
  return 0;
}

void op_delete(int motion_key, int motion_ch, long count) {
  if (!op_yank() && !confirm_oversized_delete()) return;
  Region r = current_region();
  save_region_undo(&r);
  clear_line_marks(r.top.line);
  cursor = r.top;
  track_cursor();
  if (motion_linewise)
    delete_lines(r.lines, 1);
  else
    delete_characters(&r);
  write_redo('d', count, motion_key, motion_ch);
  if (!motion_linewise && r.lines == 1)
    refresh_cursor_line();
  else
    update_screen();
  report_lines("%ld fewer lines", r.lines);
}

// ---- change

void op_change(int motion_key, int motion_ch, long count) {
  Region r = current_region();
  // The insertion appends when nothing of bottom's line followed the region.
  // An exclusive region leaves bottom itself: cb from a line's last
  // character inserts before that character, and a region that stops at the
  // start of a line inserts before that line's text, however short.
  int bottom_at_end =
      motion_inclusive ? at_last_char(&r.bottom) : r.bottom.index >= line_length(r.bottom.line);
  int reaches_last_line = r.bottom.line->next == buf_end.line;
  int covers_every_line = reaches_last_line && r.top.line->prev == buf_head.line;
  op_delete(motion_key, motion_ch, count);
  if (motion_linewise) {
    // When every line went, the one empty line left takes the new text, so
    // that no stray empty line stays above it.
    if (!(covers_every_line && buffer_empty())) open_line(reaches_last_line ? OPEN_BELOW : OPEN_ABOVE, 0);
  } else if (bottom_at_end && char_at(&cursor) && at_last_char(&cursor)) {
    // onto the line end, so the insertion appends
    cursor.index += char_length(cursor.line->text + cursor.index);
  }
  // The insertion's record begins with this, so "." replays both.
  char prefix[24];
  operator_text(prefix, 'c', count, motion_key, motion_ch);
  start_insert(prefix, motion_linewise);
}

// ---- shift

void shift_lines(int left, long n) {
  cursor.index = 0;
  for (long i = 0; i < n; i++) {
    cursor.index = 0;
    if (left) {
      if (char_at(&cursor) == '\t') delete_char(0);
    } else {
      if (!grow_cursor_line(1)) return;
      insert_char('\t');
    }
    if (i + 1 == n) break;
    Position next = next_line(&cursor);
    if (!next.line) break;
    cursor = next;
  }
}

void op_shift(int left, int motion_key, int motion_ch, long count) {
  Region r = current_region();
  save_region_undo(&r);
  cursor = r.top;
  shift_lines(left, r.lines);
  int key = left ? '<' : '>';
  write_redo(key, count, motion_key, motion_ch);
  cursor = r.top;
  int length = line_length(cursor.line);
  if (cursor.index > length) cursor.index = length;
  if (cursor.index == length && cursor.index > 0) cursor.index--;
  update_screen();
  if (r.lines > param(P_REPORT)) show_formatted("%ld lines %ced", r.lines, key);
}

// ---- case change

uint32_t other_case(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  if (c < 0x80 || !text_is_utf8()) return c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x178) return 0xFF;
  if (c == 0x3C2) return 0x3A3;  // the final sigma
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  // Latin Extended-A: pairs of neighbours, upper case first; the dotted and
  // dotless i, kra, the n after an apostrophe and the long s have no pair.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c ^ 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c & 1 ? c + 1 : c - 1;
  return c;
}

// The character at p in the other case; its UTF-8 form is as long.
static void switch_case_at(Position* p) {
  uint32_t c = code_at(p);
  uint32_t other = other_case(c);
  if (other == c) return;
  if (!text_is_utf8() || c < 0x80) {
    put_char_at(p, (int)other);
  } else {
    char bytes[4];
    utf8_encode(other, bytes);
    memcpy(p->line->text + p->index, bytes, (size_t)char_length(p->line->text + p->index));
  }
  buffer_changed = 1;
}

void op_case(int motion_key, int motion_ch, long count) {
  write_redo('~', count, motion_key, motion_ch);
  Region r = current_region();
  save_region_undo(&r);
  if (covered_span(&r)) {
    for (Position p = r.top; pos_before_or_equal(&p, &r.bottom);) {
      switch_case_at(&p);
      if (inc_pos(&p) < 0) break;
    }
  }
  cursor = op_start;
  update_screen();
}

// ---- put

// Puts the yanked lines after (or before) the cursor line, one line for
// each piece between line feeds.
static void put_lines(int after) {
  TextLine* above = after ? cursor.line : cursor.line->prev;
  TextLine* first_new = nullptr;
  for (const char* piece = yank_buffer;;) {
    const char* end = strchr(piece, '\n');
    int length = end ? (int)(end - piece) : (int)strlen(piece);
    TextLine* line = alloc_line(length);
    if (!line) break;
    memcpy(line->text, piece, length);
    line->text[length] = 0;
    line->prev = above;
    line->next = above->next;
    above->next->prev = line;
    above->next = line;
    line_list_version++;
    if (above == buf_head.line) buf_first.line = line;
    if (!first_new) first_new = line;
    above = line;
    buffer_changed = 1;
    if (!end) break;
    piece = end + 1;
  }
  renumber_lines();
  update_screen();
  if (first_new) cursor = {first_new, 0};
}

static void put_characters(int after) {
  int old_length = line_length(cursor.line);
  int length = (int)strlen(yank_buffer);
  if (old_length + length > line_length_limit) {
    console_beep();
    return;
  }
  int at = cursor.index;
  if (after && old_length > 0 && at < old_length) at += char_length(cursor.line->text + at);
  if (at > old_length) at = old_length;
  char* text = (char*)alloc_checked(old_length + length + 1);
  if (!text) return;
  memcpy(text, cursor.line->text, at);
  memcpy(text + at, yank_buffer, length);
  memcpy(text + at + length, cursor.line->text + at, old_length - at + 1);
  set_line_text(cursor.line, text, old_length + length + 1);
  cursor.index = at;
  refresh_cursor_line();
  buffer_changed = 1;
}

void put_text(int after) {
  if (yank_type == YANK_NONE) {
    console_beep();
    return;
  }
  int as_lines = yank_type == YANK_LINES || strchr(yank_buffer, '\n');
  // An empty character-wise text (dh at column 0) has nothing to put.
  if (!as_lines && !yank_buffer[0]) return;
  save_undo_line();
  if (as_lines)
    put_lines(after);
  else
    put_characters(after);
}

// ---- join

static int is_blank(int c) { return c == ' ' || c == '\t'; }

// After the text of the next line was appended at index joint: drop its
// leading blanks and separate it from the cursor line's own text by one
// space. Nothing is inserted when the cursor line was empty or nothing but
// blanks was appended, since the space would stand at an end of the line.
static void space_the_join(int joint, int step_index) {
  cursor.index = joint;
  while (is_blank(char_at(&cursor))) delete_char(0);
  if (joint == 0) {
    cursor.index = 0;
  } else if (char_at(&cursor) == 0) {
    cursor.index = step_index;
  } else {
    insert_char(' ');
  }
}

// Whether the line is on the screen, so deleting it can scroll its rows out.
static int line_shown(const TextLine* line) {
  Position p = {const_cast<TextLine*>(line), 0};
  return !pos_before(&p, &win_top) && (win_bottom.line == buf_end.line || pos_before(&p, &win_bottom));
}

int join_lines(int with_space) {
  TextLine* next = cursor.line->next;
  if (next == buf_end.line) return 0;
  int joint = line_length(cursor.line);
  int added = line_length(next);
  // Room for the separating space too, so the longest line is never passed.
  if (!grow_cursor_line(added + (with_space ? 1 : 0))) return 0;
  while (move_right()) {
  }
  int step_index = cursor.index;
  int appended_empty = added == 0;
  memcpy(cursor.line->text + joint, next->text, added + 1);
  buffer_changed = 1;
  Position kept = cursor;
  cursor = {next, 0};
  int shown = line_shown(next);
  if (shown) track_cursor();
  delete_lines(1, shown);
  cursor = kept;
  if (with_space && !appended_empty) space_the_join(joint, step_index);
  return 1;
}
