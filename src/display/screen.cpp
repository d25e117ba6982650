// The screen update: the two screen images, how every character is shown,
// the layout of the window into next_image, the cell-by-cell write of what
// differs, row moves, and the cursor tracking that brings the window to the
// cursor.
//
// Invariants:
//   1. real_image holds what the text rows of the screen show, cell for
//      cell: every write to a text row goes through write_cells, the row
//      moves or clear_display, which keep it true.
//   2. next_image and real_image are image_rows x image_columns bytes; they
//      are only used while images_usable() (the sizes match the screen).
//   3. A line is shown only when all of it fits the text rows; win_bottom is
//      the first line not completely shown, or buf_end. The one exception is
//      the cursor's line when it is taller than the text rows: it is shown
//      alone, as many of its rows as fit, always the row with the cursor
//      (see "a line taller than the window"); win_bottom is the line after.
//   4. Codes 128 to 255 take one cell, shown as their code page 437 glyph,
//      in the layout, line_rows and the cursor tracking alike. In a UTF-8
//      buffer a character beyond ASCII takes the cells utf8_width gives: a
//      wide one two (never split over two rows: a blank fills the last
//      column first), a combining mark none (it joins its base's cell), one
//      with no glyph a U+FFFD, a stray byte its code page 437 glyph. One
//      walk (layout_utf8) serves the layout, the counts and the cursor.
//   5. While queued input is pending or keys are typed ahead, nothing is
//      written to the text rows (not even row moves); redraw_pending asks
//      the main loop for one update once no input waits.
//   6. A kept row count or column mark is used only for the very text, tab
//      stop and list setting it was counted for: the text is compared, or
//      known unchanged because only steady keys ran since (key_steady); a
//      kept line number only while no line has joined or left the buffer
//      since (line_list_version).
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffer/buffer.h"
#include "console/console.h"
#include "display/display.h"
#include "text/utf8.h"

#define SELF {1, nullptr}
#define SELF8 SELF, SELF, SELF, SELF, SELF, SELF, SELF, SELF

// Indexed by character code. Rows of width 1 show the character itself.
constexpr CharDisplay char_display[128] = {
    SELF,          {2, "^A"}, {2, "^B"}, {2, "^C"}, {2, "^D"},       {2, "^E"}, {2, "^F"}, {2, "^G"},
    {2, "^H"},     {2, "^I"}, {7, "[ERROR]"}, {2, "^K"}, {2, "^L"},  {2, "^M"}, {2, "^N"}, {2, "^O"},
    {2, "^P"},     {2, "^Q"}, {2, "^R"}, {2, "^S"}, {2, "^T"},       {2, "^U"}, {2, "^V"}, {2, "^W"},
    {2, "^X"},     {2, "^Y"}, {2, "^Z"}, {2, "^["}, {2, "^\\"},      {2, "^]"}, {2, "^^"}, {2, "^_"},
    SELF8, SELF8, SELF8, SELF8, SELF8, SELF8, SELF8, SELF8, SELF8, SELF8, SELF8,
    SELF,          SELF,      SELF,      SELF,      SELF,            SELF,      SELF,      {2, "^?"},
};

#undef SELF8
#undef SELF

// A row missing above would shift every code after it.
static_assert(char_display[10].width == 7 && char_display['~'].width == 1 && char_display[127].width == 2);

ScreenCell* real_image;
ScreenCell* next_image;
int screen_enabled;
int redraw_pending;
int cursor_line_row, cursor_line_rows;
int want_column;
int want_column_pending;

static int image_rows, image_columns;  // the size the images were allocated at

static constexpr int NUMBER_CELLS = 8;

// ---- images

static int images_usable() {
  return real_image && next_image && image_columns == screen_columns && image_rows >= screen_rows &&
         screen_rows >= 2;
}

static int text_rows() { return screen_rows - 1; }

static void blank_cells(ScreenCell* cells, size_t n) {
  for (size_t i = 0; i < n; i++) cells[i] = ' ';
}

int alloc_screen_images() {
  free(real_image);
  free(next_image);
  size_t size = (size_t)screen_rows * (size_t)screen_columns;
  real_image = (ScreenCell*)malloc((size ? size : 1) * sizeof(ScreenCell));
  next_image = (ScreenCell*)malloc((size ? size : 1) * sizeof(ScreenCell));
  if (!real_image || !next_image) {
    free(real_image);
    free(next_image);
    real_image = next_image = nullptr;
    image_rows = image_columns = 0;
    return -1;
  }
  image_rows = screen_rows;
  image_columns = screen_columns;
  blank_cells(real_image, size);
  blank_cells(next_image, size);
  return 0;
}

void clear_display() {
  console_clear();
  message_row_blank_owed = 0;
  if (!real_image || !next_image) return;
  size_t size = (size_t)image_rows * (size_t)image_columns;
  blank_cells(real_image, size);
  blank_cells(next_image, size);
}

// ---- how characters are shown

static int tab_width() {
  int ts = param(P_TABSTOP);
  return ts > 0 ? ts : 1;
}

static int tab_as_blanks(int c) { return c == '\t' && !param(P_LIST); }

int char_cells(int c, int vcol) {
  c &= 0xFF;
  if (tab_as_blanks(c)) return tab_width() - vcol % tab_width();
  if (c >= 128) return 1;
  return char_display[c].width;
}

// The first byte from `at` on that is not a character of one cell (a
// control character, 127, or the NUL that ends the text), or `end`; many
// bytes a step, since long lines are mostly runs of plain text. In a UTF-8
// buffer (`high_stops`) bytes above 127 stop the run too.
template <bool high_stops>
static const unsigned char* special_from(const unsigned char* at, const unsigned char* end) {
#ifdef __SSE2__
  // Sixteen a step where the processor has it, else eight.
  const __m128i blank = _mm_set1_epi8(' '), del = _mm_set1_epi8(127);
  while (end - at >= 16) {
    __m128i v = _mm_loadu_si128((const __m128i*)at);
    __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(_mm_max_epu8(v, blank), v));
    int mask = _mm_movemask_epi8(plain);
    if (high_stops) mask &= ~_mm_movemask_epi8(v);
    int others = (mask & 0xFFFF) ^ 0xFFFF;
    if (others) return at + __builtin_ctz((unsigned)others);
    at += 16;
  }
#endif
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = ONES * 0x80;
  while (end - at >= 8) {
    uint64_t w;
    memcpy(&w, at, sizeof w);
    uint64_t del = w ^ (ONES * 127);
    // A byte below 0x20, or a byte of 127; bytes above 127 flag neither.
    uint64_t stops = ((w - ONES * 0x20) & ~w & HIGHS) | ((del - ONES) & ~del & HIGHS);
    if (high_stops) stops |= w & HIGHS;
    if (stops) break;
    at += 8;
  }
  while (at < end && *at >= ' ' && *at != 127 && (!high_stops || *at < 128)) at++;
  return at;
}

static const unsigned char* next_special(const unsigned char* at, const unsigned char* end) {
  return special_from<false>(at, end);
}

static const unsigned char* next_special_utf8(const unsigned char* at, const unsigned char* end) {
  return special_from<true>(at, end);
}

// Cell i of the display of c, a character of `width` cells.
static int cell_of(int c, int width, int i) {
  if (tab_as_blanks(c)) return ' ';
  return width > 1 ? char_display[c].text[i] : c;
}

// Where a line's cells go: cells[at] while 0 <= at < end; cells past the
// end are only counted, and so are cells before 0 (the rows of a tall line
// above the window).
struct CellSink {
  ScreenCell* cells;
  long at;
  long end;
};

static void put_cell(CellSink* sink, ScreenCell c) {
  if (sink->at >= 0 && sink->at < sink->end) sink->cells[sink->at] = c;
  sink->at++;
}

// One walk over a line of a UTF-8 buffer. Cells go to sink when there is
// one (else they are only counted); `first` is the number of cells before
// the text on its first row (the number column), which tells where rows
// wrap. With stop >= 0 the walk ends at the character starting at byte
// stop (or at the line end) and reports its first cell and its cells;
// a combining mark reports its base's.
struct Utf8Walk {
  CellSink* sink;
  long first;
  int stop;
  // results
  long cells;             // cells of the text walked (vcol)
  long stop_cell;         // the stopped character's first cell (vcol)
  int stop_width;         // and its cells
  int stop_tab;           // whether it is a tab laid out as blanks
  size_t length;          // bytes walked
  size_t others;          // characters walked that are not ASCII of one cell
};

static void put_ascii(Utf8Walk* w, int c) {
  long vcol = w->cells;
  int width = char_cells(c, (int)(vcol % tab_width()));
  if (w->sink) {
    CellSink* sink = w->sink;
    int stored = sink->at >= sink->end ? 0 : width;
    for (int i = 0; i < stored; i++) put_cell(sink, (ScreenCell)(unsigned char)cell_of(c, width, i));
    sink->at += width - stored;
  }
  w->cells += width;
}

// Where the walk stops: the character at `at`, which is not laid out.
static void report_stop(Utf8Walk* w, const unsigned char* at, long base_vcol, int base_width) {
  w->stop_cell = w->cells;
  w->stop_width = 1;
  w->stop_tab = 0;
  if (!*at) return;
  if (*at < 0x80) {
    w->stop_tab = *at == '\t' && !param(P_LIST);
    w->stop_width = char_cells(*at, (int)(w->cells % tab_width()));
    return;
  }
  Utf8Char u = utf8_decode((const char*)at, 4);
  if (u.code & UTF8_STRAY) return;
  int width = char_width(u.code);
  if (width == 0 && base_vcol >= 0) {
    w->stop_cell = base_vcol;
    w->stop_width = base_width;
  } else if (width == 2) {
    int columns = screen_columns > 0 ? screen_columns : 1;
    if ((w->first + w->cells) % columns == columns - 1) w->stop_cell++;
    w->stop_width = 2;
  }
}

// From byte `from` on, at display column `cells`: `from` must start an
// ASCII character (no mark joins what came before it).
static void layout_utf8_from(const char* text, size_t from, long cells, size_t room, Utf8Walk* w) {
  w->cells = cells;
  w->others = 0;
  w->stop_cell = -1;
  const unsigned char* start = (const unsigned char*)text;
  const unsigned char *at = start + from, *end = start + room;
  long base_cell = -1;  // sink index of the last glyph's first cell; -1 none
  long base_vcol = -1;  // its display column, and its cells
  int base_width = 1;
  int columns = screen_columns > 0 ? screen_columns : 1;
  for (;;) {
    const unsigned char* run = next_special_utf8(at, end);
    if (w->stop >= 0 && run > start + w->stop) run = start + w->stop;
    if (run > at) {
      if (w->sink) {
        CellSink* sink = w->sink;
        long n = run - at, room = sink->end - sink->at;
        if (room > 0) {
          ScreenCell* cells = sink->cells + sink->at;
          for (long i = sink->at < 0 ? -sink->at : 0, stored = n < room ? n : room; i < stored; i++) cells[i] = at[i];
        }
        sink->at += n;
        base_cell = sink->at - 1;
      }
      w->cells += run - at;
      base_vcol = w->cells - 1;
      base_width = 1;
    }
    at = run;
    if (w->stop >= 0 && at - start >= w->stop) {
      report_stop(w, at, base_vcol, base_width);
      return;
    }
    if (at == end || !*at) {
      if (w->stop >= 0) report_stop(w, at, base_vcol, base_width);
      w->length = (size_t)(at - start);
      return;
    }
    ++w->others;
    if (*at < 0x80) {
      put_ascii(w, *at);
      base_cell = base_vcol = -1;
      at++;
      continue;
    }
    Utf8Char u = utf8_decode((const char*)at, 4);
    at += u.length;
    int width = (u.code & UTF8_STRAY) ? 1 : char_width(u.code);
    if (u.code & UTF8_STRAY) {
      // A stray byte: its code page 437 glyph.
      if (w->sink) put_cell(w->sink, (ScreenCell)(u.code & 0xFF));
      w->cells++;
      base_cell = base_vcol = -1;
    } else if (width == 0 && base_vcol >= 0) {
      if (w->sink && base_cell >= 0 && base_cell < w->sink->end)
        w->sink->cells[base_cell] = cell_with_mark(w->sink->cells[base_cell], u.code);
    } else if (width <= 0) {
      // No glyph: the replacement character. A mark with nothing to sit
      // on: on a blank of its own, which later marks join.
      if (w->sink) {
        base_cell = w->sink->at;
        put_cell(w->sink, width < 0 ? unicode_cell(0xFFFD) : cell_with_mark(' ', u.code));
      }
      base_vcol = width < 0 ? -1 : w->cells;
      if (width < 0) base_cell = -1;
      base_width = 1;
      w->cells++;
    } else {
      if (width == 2 && (w->first + w->cells) % columns == columns - 1) {
        // Not split over two rows: a blank fills the row's last cell.
        if (w->sink) put_cell(w->sink, ' ');
        w->cells++;
      }
      if (w->sink) {
        base_cell = w->sink->at;
        put_cell(w->sink, unicode_cell(u.code));
        if (width == 2) put_cell(w->sink, CELL_RIGHT_HALF);
      }
      base_vcol = w->cells;
      base_width = width;
      w->cells += width;
    }
  }
}

static void layout_utf8(const char* text, size_t room, Utf8Walk* w) { layout_utf8_from(text, 0, 0, room, w); }

// Cells the text takes, tabs counted from display column 0, its length in
// *length and in *others the characters not of one cell; `room` bytes from
// the text's start may be read (its block).
static long text_cells(const char* text, size_t room, size_t* length, size_t* others) {
  long cells = 0;
  *others = 0;
  const unsigned char* start = (const unsigned char*)text;
  const unsigned char *at = start, *end = start + room;
  for (;;) {
    const unsigned char* run = next_special(at, end);
    cells += run - at;
    if (run == end || !*run) {
      *length = (size_t)(run - start);
      return cells;
    }
    cells += char_cells(*run, (int)(cells % tab_width()));
    ++*others;
    at = run + 1;
  }
}

// Every key asks for the rows of the lines on screen several times (the
// window's end, the cursor's row, scrolling); a line's cells are counted
// once per change of its text and kept beside a copy of the text they
// were counted for, so that a change is told apart at memory speed. The
// text cannot change while an operation of this file runs (nor while the
// ones it calls through other files run, scroll_forward asking line_rows,
// say): a line compared once in it is not compared again until the next
// operation called from outside (layout_turn). A long line of plain runs
// is counted as fast as it is compared, and copying it costs more than
// both: its count is kept for the operation only (no copy).
struct KeptCells {
  const TextLine* line;
  char* text;   // the text counted (owned copy), NUL not included
  size_t length;
  size_t room;
  int tabstop, list;
  int utf8, first, columns;  // a UTF-8 line's wide characters wrap by the columns
  long cells;
  uint32_t turn;       // layout_turn when last found equal to the line's text
  const char* source;  // the line's text block it was counted from
  uint32_t epoch;      // text_epoch then
};

static constexpr size_t NO_COPY = (size_t)-1;  // KeptCells::length of a count kept without a copy

// A line is long enough to go without a copy past this many characters,
// when no more than one in PLAIN_RUNS of them is other than one cell.
static constexpr size_t COPY_LIMIT = 4096;
static constexpr size_t PLAIN_RUNS = 64;

static uint32_t layout_turn;  // counts the operations of this file called from outside

// ---- what cannot change between keys
//
// The main loop says whether the key about to run is steady: one that
// changes no text (a motion, a count). From the end of any key until the
// next unsteady one starts no line's text changes, so what was counted of
// a line (its cells, the columns of a long one) stays true from one
// operation to the next while text_epoch stays the same: a motion on a line
// of a million characters costs no more than on a short one.
static uint32_t text_epoch;  // changes whenever text may have changed
static int text_steady;      // no text can change until the next unsteady key

void key_steady(int steady) {
  if (!steady || !text_steady) text_epoch++;
  text_steady = steady;
}

// Whether what was counted of `line` at `epoch` from the text block
// `source` still holds.
static int still_true(const TextLine* line, const char* source, uint32_t epoch) {
  return text_steady && epoch == text_epoch && source == line->text;
}
static int operation_depth;   // operations of this file running, one inside the other

// Opened by each operation that lays lines out.
struct LayoutTurn {
  LayoutTurn() {
    if (operation_depth++ == 0) layout_turn++;
  }
  ~LayoutTurn() { operation_depth--; }
  LayoutTurn(const LayoutTurn&) = delete;
  LayoutTurn& operator=(const LayoutTurn&) = delete;
};

static constexpr int KEPT_LINES = 256;  // a power of two
static KeptCells kept_cells[KEPT_LINES];

static KeptCells& kept_slot(const TextLine* line) {
  uint64_t h = (uint64_t)(uintptr_t)line * 0x9E3779B97F4A7C15ull;
  return kept_cells[(h >> 32) & (KEPT_LINES - 1)];
}

// Whether the kept copy is the line's text: the text's first k.length
// bytes lie inside its block (the capacity says so), match, and end there.
static int same_text(const KeptCells& k, const TextLine* line) {
  if (k.length == NO_COPY || (size_t)line->capacity <= k.length) return 0;
  return (!k.length || memcmp(k.text, line->text, k.length) == 0) && line->text[k.length] == 0;
}

static int number_cells() { return param(P_NUMBER) ? NUMBER_CELLS : 0; }

static long cells_of(const TextLine* line) {
  const char* text = line->text;
  KeptCells& k = kept_slot(line);
  int tabstop = tab_width(), list = param(P_LIST) ? 1 : 0;
  int utf8 = text_is_utf8(), first = utf8 ? number_cells() : 0, columns = utf8 ? screen_columns : 0;
  if (k.line == line && k.tabstop == tabstop && k.list == list && k.utf8 == utf8 && k.first == first &&
      k.columns == columns &&
      (k.turn == layout_turn || still_true(line, k.source, k.epoch) || same_text(k, line))) {
    k.turn = layout_turn;
    return k.cells;
  }
  size_t length, others;
  size_t room = line->capacity > 0 ? (size_t)line->capacity : strlen(text) + 1;
  long cells;
  if (utf8) {
    Utf8Walk w = {nullptr, first, -1, 0, 0, 0, 0, 0, 0};
    layout_utf8(text, room, &w);
    cells = w.cells;
    length = w.length;
    others = w.others;
  } else {
    cells = text_cells(text, room, &length, &others);
  }
  if (length > COPY_LIMIT && others < length / PLAIN_RUNS) {
    k = {line, k.text, NO_COPY, k.room, tabstop, list, utf8, first, columns, cells, layout_turn, text, text_epoch};
    return cells;
  }
  if (length > k.room) {
    char* grown = (char*)realloc(k.text, length);
    if (!grown) {  // not kept: counted again next time
      k.line = nullptr;
      return cells;
    }
    k.text = grown;
    k.room = length;
  }
  if (length) memcpy(k.text, text, length);
  k = {line, k.text, length, k.room, tabstop, list, utf8, first, columns, cells, layout_turn, text, text_epoch};
  return cells;
}

// The whole display of a line: number column, text, and the "$" of list mode.
static long line_cells(const TextLine* line) {
  return cells_of(line) + (param(P_LIST) ? 1 : 0) + (param(P_NUMBER) ? NUMBER_CELLS : 0);
}

static int rows_for_cells(long cells) {
  long rows = (cells + screen_columns - 1) / screen_columns;
  return rows > INT_MAX ? INT_MAX : (int)rows;
}

static int rows_of(const TextLine* line) {
  if (!line->text[0]) return 1;
  return rows_for_cells(line_cells(line));
}

int line_rows(const Position* p) {
  LayoutTurn turn;
  if (!p || !p->line || !p->line->text) return 0;
  return rows_of(p->line);
}

// ---- laying out cells

static void put_char(CellSink* sink, int c, int vcol) {
  int width = char_cells(c, vcol);
  // A wide tab past the end of the window is only counted.
  int stored = sink->at >= sink->end ? 0 : width;
  for (int i = 0; i < stored; i++) put_cell(sink, (ScreenCell)(unsigned char)cell_of(c, width, i));
  sink->at += width - stored;
}

// A six-wide number and two blanks. Numbers of seven digits take the first
// blank; beyond that only the low seven digits are shown, so the column
// never grows past its eight cells.
static void put_number(CellSink* sink, long number) {
  char field[NUMBER_CELLS + 8];
  snprintf(field, sizeof field, "%6ld", number % 10000000L);
  size_t length = strlen(field);
  for (int i = 0; i < NUMBER_CELLS; i++) put_cell(sink, i < (int)length ? field[i] : ' ');
}

// The line's text, and the bytes of its block that may be read. Stops at
// the end of the sink: the rows a line takes come from rows_of. Cells
// before the sink's start (a tall line's rows above the window) are only
// counted; in code page 437 text, runs of plain text there are passed over
// a block at a time, and with `from` above 0 the line's cells start at its
// character `from`, at display column vcol (the sink is where the line's
// first cell would go).
static void put_line(CellSink* sink, const TextLine* line, long number, long from = 0, long vcol = 0) {
  const char* text = line->text;
  if (text_is_utf8()) from = vcol = 0;
  if (from == 0 && param(P_NUMBER)) put_number(sink, number);
  if (from > 0) sink->at += vcol + (param(P_NUMBER) ? NUMBER_CELLS : 0);
  if (text_is_utf8()) {
    // Laid out only as far as the sink reaches: cells past it are counted
    // by rows_of.
    Utf8Walk w = {sink, number_cells(), -1, 0, 0, 0, 0, 0, 0};
    long room = sink->end - sink->at;
    layout_utf8(text, strnlen(text, (size_t)(room > 0 ? room * 4 + 4 : 0)) + 1, &w);
    if (param(P_LIST)) put_cell(sink, '$');
    return;
  }
  const unsigned char* at = (const unsigned char*)text;
  const unsigned char* end = at + (line->capacity > 0 ? (size_t)line->capacity : strlen(text) + 1);
  at += from;
  while (*at && sink->at < sink->end) {
    // A run of characters of one cell each goes in as it is.
    const unsigned char* run = next_special(at, end);
    long n = run - at, room = sink->end - sink->at;
    if (n > room) n = room;
    ScreenCell* cells = sink->cells + sink->at;
    for (long i = sink->at < 0 ? -sink->at : 0; i < n; i++) cells[i] = at[i];
    sink->at += n;
    vcol += n;
    at += n;
    if (!*at || sink->at >= sink->end || at < run) break;
    long start = sink->at;
    put_char(sink, *at, (int)(vcol % tab_width()));
    vcol += sink->at - start;
    at++;
  }
  if (param(P_LIST)) put_cell(sink, '$');
}

static ScreenCell* image_row(ScreenCell* image, int row) { return image + (size_t)row * screen_columns; }

// ---- fitting lines into the window

// Rows the line takes when it starts at row `at_row`, or -1 when it does not
// fit the text rows. The buffer's last line in list mode still fits when
// only its "$" falls off the end.
static int fitted_rows(const TextLine* line, int at_row) {
  int rows = rows_of(line);
  int left = text_rows() - at_row;
  if (rows <= left) return rows;
  int dollar_only = param(P_LIST) && line->text[0] && line->next == buf_end.line &&
                    line_cells(line) - 1 == (long)left * screen_columns;
  return dollar_only ? left : -1;
}

// ---- the columns of a long line
//
// The display column of every COLUMN_STEP-th character of the cursor's
// line in code page 437 text, counted once while the text stays steady:
// the column of a character far into a long line is then a short walk from
// the mark before it, and so is the character where a row deep in a tall
// line starts. UTF-8 text has marks of its own (utf8_columns): at the first
// ASCII character from every COLUMN_STEP-th byte on, where a walk can
// start afresh.
static constexpr long COLUMN_STEP = 4096;

static struct {
  const TextLine* line;
  const char* source;
  uint32_t epoch;
  int tabstop, list;
  std::vector<long> marks;  // marks[k]: the column where character k * COLUMN_STEP starts
} columns;

struct Utf8Mark {
  size_t at;  // an ASCII character's byte
  long cells;  // the display column where it starts
};

static struct {
  const TextLine* line;
  const char* source;
  uint32_t epoch;
  int tabstop, list, first, columns;
  std::vector<Utf8Mark> marks;
  int complete;  // no mark after the last one
} utf8_columns;

// The last mark at or before byte `index` of the line (a UTF-8 one; index
// on the line), kept while the text is steady; {0, 0} without marks.
static Utf8Mark utf8_mark_at(const TextLine* line, size_t index) {
  if (!text_steady || index < (size_t)COLUMN_STEP) return {0, 0};
  auto& u = utf8_columns;
  int tabstop = tab_width(), list = param(P_LIST) ? 1 : 0, first = number_cells();
  if (u.line != line || !still_true(line, u.source, u.epoch) || u.tabstop != tabstop || u.list != list ||
      u.first != first || u.columns != screen_columns) {
    u.line = line;
    u.source = line->text;
    u.epoch = text_epoch;
    u.tabstop = tabstop;
    u.list = list;
    u.first = first;
    u.columns = screen_columns;
    u.marks.assign(1, Utf8Mark{0, 0});
    u.complete = 0;
  }
  const char* text = line->text;
  while (!u.complete && u.marks.back().at + COLUMN_STEP <= index) {
    // The first ASCII character from the next step on, before the line's end.
    size_t at = u.marks.back().at + COLUMN_STEP;
    while (at <= index && text[at] && (unsigned char)text[at] >= 0x80) at++;
    if (at > index) break;  // none yet: looked for again when the cursor is further on
    if (!text[at]) {
      u.complete = 1;
      break;
    }
    Utf8Walk w = {nullptr, first, (int)at, 0, 0, 0, 0, 0, 0};
    layout_utf8_from(text, u.marks.back().at, u.marks.back().cells, at + 1, &w);
    u.marks.push_back(Utf8Mark{at, w.stop_cell});
  }
  Utf8Mark found = {0, 0};
  for (size_t k = u.marks.size(); k-- > 0;)
    if (u.marks[k].at <= index) {
      found = u.marks[k];
      break;
    }
  return found;
}

// Walks the characters from `from` on, up to `to` or the line's end, adding
// their cells to *vcol; gives where it stopped.
static long walk_columns(const unsigned char* text, long from, long to, long* vcol) {
  const unsigned char *at = text + from, *end = text + to;
  while (at < end) {
    const unsigned char* run = next_special(at, end);
    *vcol += run - at;
    if (run == end || !*run) return run - text;
    *vcol += char_cells(*run, (int)(*vcol % tab_width()));
    at = run + 1;
  }
  return at - text;
}

// The marks of the line, kept only while the text is steady; false when
// they cannot be kept.
static int column_marks_of(const TextLine* line) {
  if (!text_steady || text_is_utf8()) return 0;
  int tabstop = tab_width(), list = param(P_LIST) ? 1 : 0;
  if (columns.line != line || !still_true(line, columns.source, columns.epoch) || columns.tabstop != tabstop ||
      columns.list != list) {
    columns.line = line;
    columns.source = line->text;
    columns.epoch = text_epoch;
    columns.tabstop = tabstop;
    columns.list = list;
    columns.marks.assign(1, 0);
  }
  return 1;
}

// One more mark; false at the line's end. The walk reads no further than
// the text's block.
static int add_column_mark(const TextLine* line) {
  long from = (long)(columns.marks.size() - 1) * COLUMN_STEP, vcol = columns.marks.back();
  long room = line->capacity > 0 ? line->capacity : (long)strlen(line->text) + 1;
  if (from + COLUMN_STEP >= room ||
      walk_columns((const unsigned char*)line->text, from, from + COLUMN_STEP, &vcol) < from + COLUMN_STEP)
    return 0;
  columns.marks.push_back(vcol);
  return 1;
}

// The last mark at or before character `index` (which is on the line):
// its character in *from, its column in *vcol; 0 and 0 without marks.
static void column_mark_at(const TextLine* line, long index, long* from, long* vcol) {
  *from = *vcol = 0;
  if (index < COLUMN_STEP || !column_marks_of(line)) return;
  long k = index / COLUMN_STEP;
  while ((long)columns.marks.size() <= k && add_column_mark(line)) {
  }
  k = std::min(k, (long)columns.marks.size() - 1);
  *from = k * COLUMN_STEP;
  *vcol = columns.marks[k];
}

// The last mark whose column is at or before `column`, as above.
static void column_mark_before(const TextLine* line, long column, long* from, long* vcol) {
  *from = *vcol = 0;
  if (column < COLUMN_STEP || !column_marks_of(line)) return;
  while (columns.marks.back() <= column && add_column_mark(line)) {
  }
  long k = (long)(std::upper_bound(columns.marks.begin(), columns.marks.end(), column) - columns.marks.begin()) - 1;
  *from = k * COLUMN_STEP;
  *vcol = columns.marks[k];
}

// ---- a line taller than the window
//
// The cursor's line, when it takes more rows than the window has, is shown
// alone, from row tall_skip of its display on. The window moves through it
// by rows, just enough to keep the cursor on the screen: a cursor that goes
// above the rows shown brings its row to the top row, one that goes below
// them brings its row to the bottom row. A line entered afresh starts at its
// first row.
static const TextLine* tall_line;  // the line shown so; null: none
static long tall_skip;             // its rows above the window
static int tall_fresh;             // the window has just become tall_line's

static long line_number(const TextLine* line);

static int shows_tall_line() { return tall_line && win_top.line == tall_line && rows_of(tall_line) > text_rows(); }

static Position line_after(const TextLine* line) {
  return line->next == buf_end.line ? buf_end : Position{line->next, 0};
}

// The window shows the cursor's tall line, its rows from row tall_skip on.
static void fill_tall_line() {
  long end = (long)text_rows() * screen_columns;
  blank_cells(next_image, (size_t)end);
  CellSink sink = {next_image, -tall_skip * screen_columns, end};
  long from, vcol;
  column_mark_before(tall_line, tall_skip * screen_columns - (param(P_NUMBER) ? NUMBER_CELLS : 0), &from, &vcol);
  put_line(&sink, tall_line, param(P_NUMBER) ? line_number(tall_line) : 0, from, vcol);
  win_bottom = line_after(tall_line);
}

// The cursor is on row `row` of its tall line's display: the rows shown
// follow it, and the screen is brought up to date when they moved.
static void follow_in_tall_line(long row) {
  long last = rows_of(tall_line) - text_rows();
  long skip = tall_fresh ? 0 : tall_skip > last ? last : tall_skip;
  if (row < skip) skip = row;
  if (row >= skip + text_rows()) skip = row - text_rows() + 1;
  if (skip != tall_skip || tall_fresh) {
    tall_skip = skip;
    tall_fresh = 0;
    update_screen();
  }
}

// The first line not completely shown from win_top, or buf_end.
static Position window_end() {
  if (shows_tall_line()) return line_after(tall_line);
  int row = 0;
  const TextLine* line = win_top.line;
  for (; line != buf_end.line; line = line->next) {
    int rows = fitted_rows(line, row);
    if (rows < 0) return {(TextLine*)line, 0};
    row += rows;
  }
  return buf_end;
}

// The number of the line last asked for, kept so that a window that moves
// a few lines counts only those lines, not every line from the first.
static struct {
  const TextLine* line;
  long number;
  uint32_t version;  // line_list_version when it was counted
} kept_number;

// Counts from `from` (number n) to `to` in the direction of `to`; 0 when
// `to` is not met.
static long count_from(const TextLine* from, long n, const TextLine* to) {
  if (to->line_key >= from->line_key) {
    for (const TextLine* l = from; l && l != buf_end.line; l = l->next, n++)
      if (l == to) return n;
  } else {
    for (const TextLine* l = from; l && l != buf_head.line; l = l->prev, n--)
      if (l == to) return n;
  }
  return 0;
}

static long line_number(const TextLine* line) {
  long number = 0;
  if (kept_number.line && kept_number.version == line_list_version) {
    uint32_t key = line->line_key, kept_key = kept_number.line->line_key;
    uint32_t apart = key > kept_key ? key - kept_key : kept_key - key;
    // Keys grow about evenly: a line nearer the first is counted from there.
    if (apart <= key) number = count_from(kept_number.line, kept_number.number, line);
  }
  if (!number) {
    Position p = {(TextLine*)line, 0};
    number = count_lines(&buf_first, &p);
  }
  kept_number = {line, number, line_list_version};
  return number;
}

static void mark_rows(int from, int to, int mark) {
  for (int row = from; row < to; row++) image_row(next_image, row)[0] = (ScreenCell)mark;
}

// Each line's cells are stored and only the rest of its last row blanked:
// blanking all of the image first would store every cell twice.
static void fill_next_image() {
  int rows_total = text_rows();
  long end = (long)rows_total * screen_columns;
  if (shows_tall_line()) {
    fill_tall_line();
    return;
  }
  long number = param(P_NUMBER) ? line_number(win_top.line) : 0;
  int row = 0;
  TextLine* line = win_top.line;
  for (; line != buf_end.line; line = line->next, number++) {
    int rows = fitted_rows(line, row);
    if (rows < 0) {
      blank_cells(image_row(next_image, row), (size_t)(end - (long)row * screen_columns));
      mark_rows(row, rows_total, '@');
      win_bottom = {line, 0};
      return;
    }
    CellSink sink = {next_image, (long)row * screen_columns, end};
    put_line(&sink, line, number);
    row += rows;
    long line_end = (long)row * screen_columns;
    if (line_end > end) line_end = end;
    if (sink.at < line_end) blank_cells(next_image + sink.at, (size_t)(line_end - sink.at));
  }
  blank_cells(image_row(next_image, row), (size_t)(end - (long)row * screen_columns));
  mark_rows(row, rows_total, '~');
  win_bottom = buf_end;
}

// ---- writing what differs

int screen_put_off() { return input_pending() || key_waiting(); }

// Compares rows [from, to) of both images and writes the cells that differ.
// A gap of one unchanged cell is bridged by writing that cell again, which
// costs a character instead of a positioning call.
static void write_cells(int from, int to) {
  if (screen_put_off()) {
    redraw_pending = 1;
    return;
  }
  int hidden = 0;
  int at_row = -1, at_col = -1;  // where the hardware cursor is believed to be
  for (int row = from; row < to; row++) {
    ScreenCell* real = image_row(real_image, row);
    const ScreenCell* next = image_row(next_image, row);
    if (memcmp(real, next, (size_t)screen_columns * sizeof(ScreenCell)) == 0) continue;
    for (int col = 0; col < screen_columns; col++) {
      if (real[col] == next[col]) continue;
      if (!hidden) {
        console_cursor_off();
        hidden = 1;
      }
      if (!(next[col] & CELL_UNICODE) && !(col > 0 && (next[col - 1] & CELL_UNICODE))) {
        // A code page 437 cell after another.
        if (at_row == row && at_col == col - 1) {
          console_putc_byte((int)next[col - 1]);
        } else if (at_row != row || at_col != col) {
          console_goto(row, col);
        }
        real[col] = next[col];
        console_putc_byte((int)next[col]);
        at_row = row;
        at_col = col + 1;
        continue;
      }
      // A wide character's right half is written with its left (the layout
      // never leaves one without).
      if (next[col] == CELL_RIGHT_HALF) {
        if (col == 0 || cell_width(next[col - 1]) != 2) {
          real[col] = next[col];
          continue;
        }
        col--;
      }
      int bridge = at_row == row && at_col == col - 1 && !(next[col - 1] & CELL_UNICODE);
      if (bridge) {
        console_put_cell(next[col - 1]);
      } else if (at_row != row || at_col != col) {
        console_goto(row, col);
      }
      int width = cell_width(next[col]);
      if (width == 2 && col + 1 >= screen_columns) width = 1;
      for (int i = 0; i < width; i++) real[col + i] = next[col + i];
      console_put_cell(next[col]);
      at_row = row;
      at_col = col + width;
      col += width - 1;
    }
  }
  if (hidden) console_cursor_on();
}

void update_screen() {
  LayoutTurn turn;
  if (!screen_enabled || !images_usable() || !win_top.line) return;
  if (screen_put_off()) {
    // Nothing is written now; the window's end is all the layout tells.
    win_bottom = window_end();
    redraw_pending = 1;
    return;
  }
  fill_next_image();
  write_cells(0, text_rows());
}

void update_put_off_screen() {
  if (!redraw_pending || screen_put_off()) return;
  if (message_row_blank_owed) {
    message_row_blank_owed = 0;
    if (!console_row_blank(screen_rows - 1)) {
      console_save_cursor();
      goto_message_row(1, 0);
      console_restore_cursor();
    }
  }
  // Cleared before the update, which sets it again when a key that came
  // after the look above puts its writes off: else that key (a move within
  // the window, which writes nothing) would leave the old rows on view.
  redraw_pending = 0;
  update_screen();
}

// Lays out the cursor's line alone at cursor_line_row; gives the rows it
// takes. Writes no cell at or past the end of the text rows.
static int fill_cursor_line() {
  int rows = rows_of(cursor.line);
  int last = cursor_line_row + rows;
  if (last > text_rows()) last = text_rows();
  for (int row = cursor_line_row; row < last; row++) blank_cells(image_row(next_image, row), (size_t)screen_columns);
  CellSink sink = {next_image, (long)cursor_line_row * screen_columns, (long)text_rows() * screen_columns};
  put_line(&sink, cursor.line, param(P_NUMBER) ? line_number(cursor.line) : 0);
  return rows;
}

void refresh_cursor_line() {
  LayoutTurn turn;
  if (!screen_enabled || !images_usable() || !cursor.line) return;
  if (cursor_line_row < 0 || cursor_line_row >= text_rows()) {
    update_screen();
    return;
  }
  int rows = fill_cursor_line();
  // A line that does not fit shows "@" rows, which only the full layout draws.
  if (rows != cursor_line_rows || cursor_line_row + rows > text_rows()) {
    update_screen();
    return;
  }
  write_cells(cursor_line_row, cursor_line_row + rows);
}

// ---- row moves

// Gives the count limited to the text rows from `row`, or 0 when no move
// should reach the screen. A move skipped while input is queued leaves
// real_image true to the screen; the put-off update then writes the rest.
// The move would have blanked the bottom row: the put-off update blanks it
// then, unless a message has been written there since, so that the message
// row does not depend on how fast the keys came.
static int row_move_count(int row, int n) {
  if (!screen_enabled || !images_usable() || row < 0 || row >= text_rows() || n <= 0) return 0;
  if (screen_put_off()) {
    redraw_pending = 1;
    message_row_blank_owed = 1;
    return 0;
  }
  return n < text_rows() - row ? n : text_rows() - row;
}

static void blank_rows(int from, int n) { blank_cells(image_row(real_image, from), (size_t)n * screen_columns); }

void screen_insert_lines(int row, int n) {
  n = row_move_count(row, n);
  if (!n) return;
  console_save_cursor();
  console_goto(row, 0);
  console_insert_lines(row, n);
  console_goto(screen_rows - 1, 0);
  console_clear_eol();
  console_restore_cursor();
  memmove(image_row(real_image, row + n), image_row(real_image, row),
          (size_t)(text_rows() - row - n) * screen_columns * sizeof(ScreenCell));
  blank_rows(row, n);
}

void screen_delete_lines(int row, int n) {
  n = row_move_count(row, n);
  if (!n) return;
  console_save_cursor();
  console_goto(screen_rows - 1, 0);
  console_clear_eol();
  console_goto(row, 0);
  console_delete_lines(row, n);
  console_restore_cursor();
  memmove(image_row(real_image, row), image_row(real_image, row + n),
          (size_t)(text_rows() - row - n) * screen_columns * sizeof(ScreenCell));
  blank_rows(text_rows() - n, n);
}

// ---- cursor tracking

static int line_before(const TextLine* a, const TextLine* b) { return a->line_key < b->line_key; }

// Rows of the lines from `from` up to and including `to`.
static long rows_through(const TextLine* from, const TextLine* to) {
  long rows = 0;
  for (const TextLine* line = from; line != buf_end.line; line = line->next) {
    rows += rows_of(line);
    if (line == to) break;
  }
  return rows;
}

// Moves a window top that lies above the cursor's line down until the
// cursor's line fits below it (or is the top itself), so the cursor is
// never left off the text rows by long lines.
static void settle_top() {
  long rows = rows_through(win_top.line, cursor.line);
  while (win_top.line != cursor.line && rows > text_rows()) {
    rows -= rows_of(win_top.line);
    win_top = {win_top.line->next, 0};
  }
}

static void top_lines_above_cursor(long n) {
  win_top = {cursor.line, 0};
  for (long i = 0; i < n && win_top.line->prev != buf_head.line; i++) win_top = {win_top.line->prev, 0};
  settle_top();
}

// The cursor's line lies above the window.
static void follow_cursor_up() {
  Position line_start = {cursor.line, 0};
  long n = count_lines(&line_start, &win_top);
  TextLine* old_top = win_top.line;
  if (n > screen_rows / 3) {
    top_lines_above_cursor(screen_rows / 3);
  } else {
    long rows = rows_through(cursor.line, old_top->prev);
    win_top = line_start;
    screen_insert_lines(0, rows > text_rows() ? text_rows() : (int)rows);
  }
  update_screen();
}

// Lines win_top must move on so that the cursor's line fits the window.
static long lines_to_fit_cursor() {
  long rows = rows_through(win_top.line, cursor.line);
  long n = 0;
  for (const TextLine* top = win_top.line; top != cursor.line && rows > text_rows(); top = top->next, n++)
    rows -= rows_of(top);
  return n;
}

// The cursor's line is win_bottom's line or after it.
static void follow_cursor_down() {
  long third = screen_rows / 3;
  Position line_start = {cursor.line, 0};
  long n = count_lines(&win_bottom, &line_start);
  if (n <= third) {
    long needed = lines_to_fit_cursor();
    if (needed > n) n = needed;
    // When not even the first line fits, win_bottom is that line itself:
    // the window stops at the cursor's line instead of carrying it on.
    long above_cursor = count_lines(&win_top, &line_start) - 1;
    if (n > above_cursor) n = above_cursor;
  }
  if (n > third)
    top_lines_above_cursor(2L * screen_rows / 3);
  else
    scroll_forward(n);
  update_screen();
}

static void bring_window_to_cursor() {
  if (!buffer_empty() && rows_of(cursor.line) > text_rows()) {
    // Where in the line the window stands is settled by place_cursor.
    if (win_top.line != cursor.line || tall_line != cursor.line) tall_fresh = 1;
    win_top = {cursor.line, 0};
    tall_line = cursor.line;
    return;
  }
  tall_line = nullptr;
  if (buffer_empty()) {
    win_top = buf_first;
    cursor = buf_first;
    return;
  }
  if (line_before(cursor.line, win_top.line)) {
    follow_cursor_up();
    return;
  }
  win_bottom = window_end();
  // A first line too long for the window is not shown, and no scroll would
  // show it: the window stays, so the cursor is not carried to the next line.
  if (cursor.line == win_top.line) return;
  if (win_bottom.line != buf_end.line && !line_before(cursor.line, win_bottom.line)) follow_cursor_down();
}

// Where the cursor is on the screen: on its character's first cell, or on
// a tab's last cell in command mode.
static void place_cursor() {
  long row = 0;
  for (const TextLine* line = win_top.line; line != cursor.line && line != buf_end.line; line = line->next)
    row += rows_of(line);
  cursor_line_rows = rows_of(cursor.line);
  const unsigned char* text = (const unsigned char*)cursor.line->text;
  long vcol = 0;
  if (text_is_utf8()) {
    Utf8Walk w = {nullptr, number_cells(), cursor.index, 0, 0, 0, 0, 0, 0};
    Utf8Mark mark = utf8_mark_at(cursor.line, (size_t)cursor.index);
    layout_utf8_from(cursor.line->text, mark.at, mark.cells, (size_t)cursor.index + 1, &w);
    vcol = w.stop_tab && edit_mode == MODE_COMMAND ? w.stop_cell + w.stop_width - 1 : w.stop_cell;
  } else {
    // Runs of plain text before the cursor are passed over a block at a
    // time, from the column mark before it on a long line.
    long from;
    column_mark_at(cursor.line, cursor.index, &from, &vcol);
    walk_columns(text, from, cursor.index, &vcol);
    int c = text[cursor.index];
    int width = char_cells(c, (int)(vcol % tab_width()));
    vcol += width;
    vcol -= (c == '\t' && edit_mode == MODE_COMMAND && !param(P_LIST)) ? 1 : width;
  }
  long offset = vcol + (param(P_NUMBER) ? NUMBER_CELLS : 0);
  if (shows_tall_line() && cursor.line == tall_line) {
    follow_in_tall_line(offset / screen_columns);
    row = -tall_skip;
  }
  cursor_line_row = row < INT_MIN ? INT_MIN : (int)row;
  long screen_row = row + offset / screen_columns;
  cursor_row = screen_row < text_rows() ? (int)screen_row : text_rows() - 1;
  cursor_col = (int)(offset % screen_columns);
  cursor_vcol = vcol > INT_MAX ? INT_MAX : (int)vcol;
}

void track_cursor() {
  LayoutTurn turn;
  if (!cursor.line || !win_top.line || screen_rows < 2 || screen_columns < 1) return;
  // Never inside a character (a change of the line can leave an index so).
  cursor.index = char_boundary(cursor.line->text, cursor.index);
  bring_window_to_cursor();
  place_cursor();
  if (want_column_pending) {
    want_column = cursor_vcol;
    want_column_pending = 0;
  }
}

// ---- a line in its display form, for printed lines

void print_line_display(const char* text) {
  if (text_is_utf8()) {
    size_t n = strlen(text);
    ScreenCell* cells = (ScreenCell*)malloc((n * 32 + 1) * sizeof(ScreenCell));
    if (!cells) return;
    CellSink sink = {cells, 0, (long)n * 32 + 1};
    Utf8Walk w = {&sink, 0, -1, 0, 0, 0, 0, 0, 0};
    layout_utf8(text, n + 1, &w);
    for (long i = 0; i < sink.at && i < sink.end; i++) console_put_cell(cells[i]);
    free(cells);
    if (param(P_LIST)) console_putc('$');
    return;
  }
  long vcol = 0;
  for (const unsigned char* at = (const unsigned char*)text; *at; at++) {
    int c = *at;
    int width = char_cells(c, (int)(vcol % tab_width()));
    for (int i = 0; i < width; i++) console_putc_byte(cell_of(c, width, i));
    vcol += width;
  }
  if (param(P_LIST)) console_putc('$');
}

// The buffer's primitives and the console keep the screen in step through
// these (buffer.h, console.h).
[[maybe_unused]] static const bool hooks_filled = [] {
  buffer_display.track_cursor = track_cursor;
  buffer_display.update_screen = update_screen;
  buffer_display.screen_insert_lines = screen_insert_lines;
  buffer_display.screen_delete_lines = screen_delete_lines;
  buffer_display.line_rows = line_rows;
  buffer_display.scroll_forward = scroll_forward;
  console_hooks.clear_display = clear_display;
  console_hooks.update_screen = update_screen;
  console_hooks.track_cursor = track_cursor;
  return true;
}();
