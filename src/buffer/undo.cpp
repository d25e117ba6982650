// One level of undo, and the U copy of one line.
//
// The record is a list of pieces, each naming the two unchanged lines
// around a range and holding what lay between them. undo swaps each piece's
// lines with whatever lies between its boundaries now; the lines taken out
// become the record, so a second undo undoes the first. An ordinary change
// records one piece of copies (save_undo); a substitute or a global delete
// records a piece for each run of lines it changes, keeping the lines it
// took out of the buffer themselves instead of copies (the series below).
//
// Invariants:
//   1. While undo_valid is set, every piece's boundaries are in the buffer
//      (or are its sentinels), above before below, and the pieces follow
//      each other down the buffer without overlapping (one piece's below may
//      be the next one's above). Whoever takes a line out of the buffer
//      calls undo_forget_line, which drops a record bounded by it; undo
//      checks the boundaries again before it relinks anything and refuses
//      with the bell when they are not there.
//   2. Each recorded chain is detached: its first prev and last next are
//      none. It is owned here until an undo links it into the buffer.
//   3. line_copy_of, when set, is a line of the buffer.
//   4. No mark and no shared position is left on a line that an undo takes
//      out of the buffer.
//   5. While a series is open, only its last piece can still grow, and only
//      at its bottom: the command walks down the buffer.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "buffer/buffer.h"
#include "buffer/display_hooks.h"
#include "console/console.h"

int undo_valid;
int undo_column;
TextLine* line_copy;
TextLine* line_copy_of;

namespace {

struct UndoPiece {
  TextLine* above;  // the unchanged line just above the range (may be the head sentinel)
  TextLine* below;  // the unchanged line just below it (may be the end sentinel)
  TextLine* first;  // the detached chain of what lay between; null when nothing did
  TextLine* last;
};

UndoPiece one_piece;            // the record of an ordinary change needs no block
UndoPiece* pieces = &one_piece;
long piece_count;
long piece_room = 1;
int series_open;                // a substitute or global is adding to the record
TextLine** sorted_bounds;       // every boundary, by address, once a series is closed
long bound_count;

void release_chain(TextLine* line) {
  while (line) {
    TextLine* next = line->next;
    release_line(line);
    line = next;
  }
}

void append_to_chain(UndoPiece* piece, TextLine* line) {
  line->prev = piece->last;
  line->next = nullptr;
  if (piece->last)
    piece->last->next = line;
  else
    piece->first = line;
  piece->last = line;
}

void drop_sorted_bounds() {
  free(sorted_bounds);
  sorted_bounds = nullptr;
  bound_count = 0;
}

}  // namespace

TextLine* copy_line(const TextLine* line) {
  int length = line_length(line);
  TextLine* copy = alloc_line(length);
  if (copy) memcpy(copy->text, line->text, (size_t)length + 1);
  return copy;
}

void clear_undo() {
  series_open = 0;
  drop_sorted_bounds();
  if (!undo_valid) return;
  for (long i = 0; i < piece_count; i++) release_chain(pieces[i].first);
  if (pieces != &one_piece) free(pieces);
  pieces = &one_piece;
  piece_room = 1;
  piece_count = 0;
  one_piece = {nullptr, nullptr, nullptr, nullptr};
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

static int compare_lines(const void* a, const void* b) {
  const TextLine* x = *(TextLine* const*)a;
  const TextLine* y = *(TextLine* const*)b;
  return x < y ? -1 : x > y;
}

static void sort_bounds();

static int bounds_record(const TextLine* line) {
  if (!series_open && piece_count > 1 && !sorted_bounds) sort_bounds();
  if (sorted_bounds)
    return bsearch(&line, sorted_bounds, (size_t)bound_count, sizeof *sorted_bounds,
                   compare_lines) != nullptr;
  // While a series is open only its last piece's bottom moves; the lines
  // the command takes out are never an earlier piece's boundary.
  long from = series_open && piece_count > 0 ? piece_count - 1 : 0;
  for (long i = from; i < piece_count; i++)
    if (pieces[i].above == line || pieces[i].below == line) return 1;
  return 0;
}

void undo_forget_line(const TextLine* line) {
  if (undo_valid && bounds_record(line)) clear_undo();
  if (line == line_copy_of) forget_line_copy();
}

// ---- recording an ordinary change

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

// Copies the lines strictly between above and below into the piece; gives
// 0 when a copy could not be had or below does not follow above (nothing
// is kept then).
static int copy_range(UndoPiece* piece) {
  for (TextLine* line = piece->above->next; line != piece->below; line = line->next) {
    TextLine* copy = line->next ? copy_line(line) : nullptr;
    if (!copy) {
      release_chain(piece->first);
      piece->first = piece->last = nullptr;
      return 0;
    }
    append_to_chain(piece, copy);
  }
  return 1;
}

void save_undo(TextLine* above, TextLine* below) {
  if (!above || !below) return;
  clear_undo();
  record_line_copy(above, below);
  one_piece = {above, below, nullptr, nullptr};
  if (!copy_range(&one_piece)) return;
  piece_count = 1;
  undo_valid = 1;
  undo_column = cursor_vcol;
}

void save_undo_line() { save_undo(cursor.line->prev, cursor.line->next); }

// ---- recording a substitute or a global delete

// The piece the line joins: the last one when the line lies right below
// it, else a new one around the line. Gives null (after the allocator's
// message) when no room is left for a new piece.
static UndoPiece* piece_for(TextLine* line) {
  if (!series_open) {
    clear_undo();
    series_open = 1;
    undo_valid = 1;
    undo_column = cursor_vcol;
  }
  if (piece_count > 0 && pieces[piece_count - 1].below == line) {
    pieces[piece_count - 1].below = line->next;
    return &pieces[piece_count - 1];
  }
  if (piece_count == piece_room) {
    long room = piece_room * 2 < 64 ? 64 : piece_room * 2;
    UndoPiece* grown = (UndoPiece*)alloc_checked((size_t)room * sizeof *grown);
    if (!grown) return nullptr;
    memcpy(grown, pieces, (size_t)piece_count * sizeof *grown);
    if (pieces != &one_piece) free(pieces);
    pieces = grown;
    piece_room = room;
  }
  pieces[piece_count] = {line->prev, line->next, nullptr, nullptr};
  return &pieces[piece_count++];
}

static void move_position(Position* p, const TextLine* from, TextLine* to) {
  if (p->line == from) p->line = to;
}

// Every shared position and mark on the line goes to its replacement.
static void move_references(const TextLine* from, TextLine* to) {
  for (Position* p : line_positions) move_position(p, from, to);
  for (MarkSlot& slot : mark_slots)
    if (slot.name) move_position(&slot.pos, from, to);
  if (line_copy_of == from) line_copy_of = to;
}

int undo_replace_line(TextLine* line, TextLine* replacement) {
  UndoPiece* piece = piece_for(line);
  if (!piece) return 0;
  replacement->prev = line->prev;
  replacement->next = line->next;
  replacement->line_key = line->line_key;
  line->prev->next = replacement;
  line->next->prev = replacement;
  line_list_version++;
  move_references(line, replacement);
  append_to_chain(piece, line);
  return 1;
}

int undo_remove_line(TextLine* line) {
  // The buffer keeps one line: the last one left is emptied instead.
  if (single_line_buffer()) {
    TextLine* empty = alloc_line(0);
    if (!empty) return 0;
    if (undo_replace_line(line, empty)) {
      cursor.index = 0;
      buffer_changed = 1;
      return 1;
    }
    release_line(empty);
    return 0;
  }
  UndoPiece* piece = piece_for(line);
  if (!piece) return 0;
  int on_cursor = cursor.line == line;
  TextLine* after = line->next;
  TextLine* before = line->prev;
  detach_line(line);
  append_to_chain(piece, line);
  if (on_cursor) cursor = {after != buf_end.line ? after : before, 0};
  buffer_changed = 1;
  return 1;
}

void undo_close_series() {
  if (!series_open) return;
  series_open = 0;
  // A change to one line keeps (or starts) its U copy, as any other change
  // to that line alone does.
  UndoPiece* only = piece_count == 1 ? &pieces[0] : nullptr;
  if (only && only->first && only->first == only->last && only->above->next->next == only->below) {
    TextLine* line = only->above->next;
    if (line != line_copy_of) {
      forget_line_copy();
      line_copy = copy_line(only->first);
      if (line_copy) line_copy_of = line;
    }
  } else {
    forget_line_copy();
  }
}

// Lines taken out of the buffer are checked against the boundaries of a
// record of many pieces by address: the sorted list is made the first time
// one is (most records are replaced before that ever happens).
static void sort_bounds() {
  sorted_bounds = (TextLine**)malloc((size_t)piece_count * 2 * sizeof *sorted_bounds);
  if (!sorted_bounds) return;  // a slower look through the pieces serves as well
  for (long i = 0; i < piece_count; i++) {
    sorted_bounds[bound_count++] = pieces[i].above;
    sorted_bounds[bound_count++] = pieces[i].below;
  }
  qsort(sorted_bounds, (size_t)bound_count, sizeof *sorted_bounds, compare_lines);
}

// ---- undoing

// Whether every piece's boundaries are still in the buffer, in order.
static int boundaries_in_buffer() {
  const TextLine* line = buf_head.line;
  long next = 0;  // boundaries met so far: above of piece next/2, or its below
  long total = piece_count * 2;
  while (line && next < total) {
    const UndoPiece& p = pieces[next / 2];
    if (line == (next % 2 ? p.below : p.above)) {
      next++;
      continue;  // the same line may also be the next piece's above
    }
    line = line->next;
  }
  return next == total;
}

// The first line after the boundary above, or the last line when that is
// the end sentinel.
static Position start_after(const TextLine* above) {
  TextLine* line = above->next;
  if (line == buf_end.line) line = line->prev;
  return {line, 0};
}

// Unlinks what lies between the piece's boundaries as a detached chain
// (none when nothing lies there); its marks go. Gives whether win_top was
// on it.
static int take_out_range(const UndoPiece* piece, TextLine** first_out, TextLine** last_out) {
  TextLine* first = piece->above->next;
  TextLine* last = piece->below->prev;
  *first_out = *last_out = nullptr;
  if (first == piece->below) return 0;
  int had_win_top = 0;
  for (TextLine* line = first;; line = line->next) {
    clear_line_marks(line);
    if (line == win_top.line) had_win_top = 1;
    if (line == win_bottom.line) win_bottom = buf_end;
    if (line == last) break;
  }
  first->prev = nullptr;
  last->next = nullptr;
  piece->above->next = piece->below;
  piece->below->prev = piece->above;
  line_list_version++;
  *first_out = first;
  *last_out = last;
  return had_win_top;
}

// Swaps the piece's chain with what lies between its boundaries. Gives
// whether the window's top line must move to the piece's first line.
static int swap_piece(UndoPiece* piece) {
  int top_moves = win_top.line == piece->above->next ||
                  (!piece->first && piece->above == buf_head.line);
  TextLine *taken_first, *taken_last;
  if (take_out_range(piece, &taken_first, &taken_last)) top_moves = 1;
  if (piece->first) {
    piece->first->prev = piece->above;
    piece->last->next = piece->below;
    piece->above->next = piece->first;
    piece->below->prev = piece->last;
    line_list_version++;
  }
  if (piece->above == buf_head.line) buf_first = {buf_head.line->next, 0};
  piece->first = taken_first;
  piece->last = taken_last;
  return top_moves;
}

// Whether carrying out the record would leave the buffer without a line:
// only a single piece reaching from sentinel to sentinel that puts nothing
// back can (the pieces of a series keep a line between them, and a global
// delete empties the last line rather than taking it out).
static int record_empties_buffer() {
  return piece_count == 1 && !pieces[0].first && pieces[0].above == buf_head.line &&
         pieces[0].below == buf_end.line;
}

void undo() {
  if (undo_valid) undo_close_series();
  int broken = undo_valid && !boundaries_in_buffer();
  if (broken || (undo_valid && record_empties_buffer())) clear_undo();
  if (!undo_valid) {
    console_beep();
    return;
  }
  TextLine* first_above = pieces[0].above;
  cursor = start_after(first_above);
  track_cursor();
  const TextLine* top_piece_above = nullptr;
  for (long i = 0; i < piece_count; i++)
    if (swap_piece(&pieces[i]) && !top_piece_above) top_piece_above = pieces[i].above;
  if (top_piece_above) win_top = start_after(top_piece_above);
  renumber_lines();
  cursor = start_after(first_above);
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
