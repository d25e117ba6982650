// The emulated PC: the text screen in video memory, the IBM video BIOS
// (interrupt 0x10), the TI Professional's video interrupt 0x49 with its
// character memory and system ROM, and the two DOS key and switch-character
// functions of interrupt 0x21.
//
// Invariants:
//  1. pc_screen.cursor_row < pc_screen.rows and cursor_col < columns; every
//     function clamps what it is given, so no register value can write
//     outside the cells.
//  2. Each machine answers only its own video interrupt: the IBM ignores
//     0x49 and the TI ignores 0x10, as a real PC without that firmware would
//     not react to it. Every call is counted all the same.
//  3. Every change of a cell, the cursor or the shape bumps generation.
//  4. Every change of a cell marks its row in row_changed, or (for whole
//     rows moved) is logged in scrolls with the marks moved alike.
#include "platform/pc.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/host.h"

PcScreen pc_screen;
Host* host;
void (*pc_stream_echo)(int byte);
void (*pc_display_changed)();

namespace {

constexpr uint16_t DEFAULT_SHAPE = 0x0607;  // colour text: lines 6 to 7
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
constexpr int ROWS_NORMAL = 25;
constexpr int ROWS_SMALL_FONT = 50;  // the 8x8 font on a VGA
constexpr int TI_ROWS = 25;
constexpr int CELL_COUNT = PC_MAX_ROWS * PC_MAX_COLUMNS;

int display_columns = PC_COLUMNS, display_rows = ROWS_NORMAL;

PcMachine emulated = PC_IBM;
long call_counts[3][256];  // by interrupt slot, then AH
long bells;
uint8_t switch_char = '/';
int pending_scan = -1;  // second byte of an extended key, -1 when none
// Where a stream of teletype output has left the cursor; a cursor move
// elsewhere ends the stream (see pc_stream_echo). stream_feed_row is the
// row of a line feed that was the stream's last byte, -1 otherwise.
int stream_row = -1, stream_col = -1, stream_feed_row = -1;

int interrupt_slot(int number) {
  switch (number) {
    case 0x10: return 0;
    case 0x49: return 1;
    case 0x21: return 2;
  }
  return -1;
}

void touch() { pc_screen.generation++; }

PcCell& cell_at(int row, int column) { return pc_cell(row, column); }

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void mark_rows(int first_row, int last_row) {
  if (first_row < 0) first_row = 0;
  if (last_row >= PC_MAX_ROWS) last_row = PC_MAX_ROWS - 1;
  for (int row = first_row; row <= last_row; row++) pc_screen.row_changed[row] = 1;
}

void mark_cells(int first, int count) {
  if (count > 0) mark_rows(first / pc_screen.columns, (first + count - 1) / pc_screen.columns);
}

// A cell about to be written the old way loses its text, and its part of a
// wide character: the other half, left on its own, becomes a blank (as a
// terminal blanks it).
void break_wide_pair(int index) {
  int total = pc_screen.rows * pc_screen.columns;
  if (index < 0 || index >= total) return;
  uint64_t* texts = pc_screen.texts;
  if (texts[index] == PC_TEXT_RIGHT_HALF && index > 0 && (texts[index - 1] & PC_TEXT_UNICODE)) {
    texts[index - 1] = 0;
    pc_screen.cells[index - 1].ch = ' ';
    pc_screen.row_changed[(index - 1) / pc_screen.columns] = 1;
  }
  if ((texts[index] & PC_TEXT_UNICODE) && texts[index] != PC_TEXT_RIGHT_HALF && index + 1 < total &&
      texts[index + 1] == PC_TEXT_RIGHT_HALF) {
    texts[index + 1] = 0;
    pc_screen.cells[index + 1].ch = ' ';
    pc_screen.row_changed[(index + 1) / pc_screen.columns] = 1;
  }
}

// Cells [first, first + count) are being written the old way.
void clear_texts(int first, int count) {
  if (!pc_screen.texts_used || count <= 0) return;
  break_wide_pair(first);
  break_wide_pair(first + count - 1);
  int total = PC_MAX_ROWS * PC_MAX_COLUMNS;
  if (first + count > total) count = total - first;
  if (count > 0) memset(pc_screen.texts + first, 0, (size_t)count * sizeof(uint64_t));
}

void blank_cells(int first, int count, uint8_t attr) {
  clear_texts(first, count);
  if (first == 0 && count >= CELL_COUNT) pc_screen.texts_used = false;
  for (int i = 0; i < count; i++) pc_screen.cells[first + i] = {' ', attr};
  mark_cells(first, count);
}

// A move of whole rows, for hosts that mirror the screen (invariant 4).
void log_scroll(int top, int bottom, int n) {
  uint8_t* marks = pc_screen.row_changed;
  if (n > 0)
    memmove(marks + top, marks + top + n, (size_t)(bottom - top + 1 - n));
  else
    memmove(marks + top - n, marks + top, (size_t)(bottom - top + 1 + n));
  if (pc_screen.scroll_count == PC_SCROLL_LOG) {
    for (int i = 0; i < pc_screen.scroll_count; i++)
      mark_rows(pc_screen.scrolls[i].top, pc_screen.scrolls[i].bottom);
    mark_rows(top, bottom);
    pc_screen.scroll_count = 0;
    return;
  }
  pc_screen.scrolls[pc_screen.scroll_count++] = {top, bottom, n};
}

void set_cursor(int row, int column) {
  pc_screen.cursor_row = clamp(row, 0, pc_screen.rows - 1);
  pc_screen.cursor_col = clamp(column, 0, pc_screen.columns - 1);
  touch();
}

void echo(int byte) {
  if (pc_stream_echo) pc_stream_echo(byte);
}

void note_stream_position() {
  stream_row = pc_screen.cursor_row;
  stream_col = pc_screen.cursor_col;
  stream_feed_row = -1;
}

// A placement at the start of the stream's row, or of the row its last
// line feed was written on, begins a fresh line of the same stream (a
// command line or a message after the output); any other placement ends it.
void note_cursor_placed() {
  int row = pc_screen.cursor_row, column = pc_screen.cursor_col;
  if (row == stream_row && column == stream_col) return;
  if (column == 0 && (row == stream_row || row == stream_feed_row)) {
    echo(PC_STREAM_LINE_START);
    note_stream_position();
  } else {
    echo(PC_STREAM_END);
  }
}

// Moves the rectangle's rows by n (up when n > 0, down when n < 0); the rows
// freed become blanks in attr. A count of 0, or one not smaller than the
// window's height, blanks the whole window, as the BIOS does.
void scroll_window(int top, int left, int bottom, int right, int n, bool up, uint8_t attr) {
  top = clamp(top, 0, pc_screen.rows - 1);
  bottom = clamp(bottom, 0, pc_screen.rows - 1);
  left = clamp(left, 0, pc_screen.columns - 1);
  right = clamp(right, 0, pc_screen.columns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (n <= 0 || n >= height) n = height;
  int width = right - left + 1;
  int kept = height - n;  // rows that move; the other n become blanks
  int to = up ? top : top + n, from = up ? top + n : top;
  if (kept > 0 && width == pc_screen.columns) {
    // Whole rows lie one after the other: one move.
    memmove(&cell_at(to, 0), &cell_at(from, 0), (size_t)kept * width * sizeof(PcCell));
    if (pc_screen.texts_used)
      memmove(&pc_screen.texts[to * width], &pc_screen.texts[from * width], (size_t)kept * width * sizeof(uint64_t));
  } else if (kept > 0) {
    // Rows overlap when moved down: copy them bottom first.
    for (int i = 0; i < kept; i++) {
      int k = up ? i : kept - 1 - i;
      memmove(&cell_at(to + k, left), &cell_at(from + k, left), (size_t)width * sizeof(PcCell));
      if (pc_screen.texts_used)
        memmove(&pc_screen.texts[(to + k) * pc_screen.columns + left],
                &pc_screen.texts[(from + k) * pc_screen.columns + left], (size_t)width * sizeof(uint64_t));
    }
  }
  int freed = up ? top + kept : top;
  for (int row = freed; row < freed + n; row++) {
    for (int c = left; c <= right; c++) cell_at(row, c) = {' ', attr};
    if (pc_screen.texts_used)
      memset(&pc_screen.texts[row * pc_screen.columns + left], 0, (size_t)width * sizeof(uint64_t));
  }
  if (kept > 0 && width == pc_screen.columns) {
    log_scroll(top, bottom, up ? n : -n);
    mark_rows(freed, freed + n - 1);
  } else {
    mark_rows(top, bottom);
  }
  touch();
}

void new_line() {
  if (pc_screen.cursor_row + 1 < pc_screen.rows) {
    pc_screen.cursor_row++;
    return;
  }
  uint8_t attr = cell_at(pc_screen.cursor_row, pc_screen.cursor_col).attr;
  scroll_window(0, 0, pc_screen.rows - 1, pc_screen.columns - 1, 1, true, attr);
}

// Teletype output: the one firmware path that acts on control codes and
// moves the cursor along, wrapping and scrolling. Cell attributes stay.
void teletype(uint8_t c) {
  int row = pc_screen.cursor_row;
  switch (c) {
    case 0x07:
      bells++;
      break;
    case 0x08:
      if (pc_screen.cursor_col > 0) pc_screen.cursor_col--;
      break;
    case 0x0D:
      pc_screen.cursor_col = 0;
      break;
    case 0x0A:
      new_line();
      break;
    default: {
      int index = pc_screen.cursor_row * pc_screen.columns + pc_screen.cursor_col;
      clear_texts(index, 1);
      pc_screen.cells[index].ch = c;
      pc_screen.row_changed[pc_screen.cursor_row] = 1;
      if (++pc_screen.cursor_col >= pc_screen.columns) {
        pc_screen.cursor_col = 0;
        new_line();
      }
    }
  }
  touch();
  echo(c);
  note_stream_position();
  if (c == 0x0A) stream_feed_row = row;
}

int cursor_cell() { return pc_screen.cursor_row * pc_screen.columns + pc_screen.cursor_col; }

int cells_from_cursor() { return pc_screen.rows * pc_screen.columns - cursor_cell(); }

// Function 0x09 on both machines: count copies at the cursor, cursor not moved.
void write_repeated(uint8_t c, uint8_t attr, int count) {
  int n = count < cells_from_cursor() ? count : cells_from_cursor();
  int first = cursor_cell();
  clear_texts(first, n);
  for (int i = 0; i < n; i++) pc_screen.cells[first + i] = {c, attr};
  mark_cells(first, n);
  touch();
}

// ---- IBM video BIOS

void ibm_set_mode(Registers& r) {
  pc_screen.video_mode = r.al();
  pc_screen.rows = display_rows;
  pc_screen.columns = display_columns;
  blank_cells(0, CELL_COUNT, BLANK_ATTRIBUTE);  // every row marked: moves logged so far do not matter
  pc_screen.scroll_count = 0;
  pc_screen.cursor_shape = DEFAULT_SHAPE;
  set_cursor(0, 0);
}

void set_shape(Registers& r) {
  pc_screen.cursor_shape = r.cx;
  touch();
}

// The cursor's place comes and goes in DH and DL: row and column on the
// IBM, column and row on the TI; its shape goes with it in CX.
void place_cursor(int row, int column) {
  set_cursor(row, column);
  note_cursor_placed();
}

void report_cursor(Registers& r, int dh, int dl) {
  r.set_dh((uint8_t)dh);
  r.set_dl((uint8_t)dl);
  r.cx = pc_screen.cursor_shape;
}

void ibm_set_cursor(Registers& r) { place_cursor(r.dh(), r.dl()); }

void ibm_get_cursor(Registers& r) { report_cursor(r, pc_screen.cursor_row, pc_screen.cursor_col); }

void ibm_scroll_up(Registers& r) { scroll_window(r.ch(), r.cl(), r.dh(), r.dl(), r.al(), true, r.bh()); }

void ibm_scroll_down(Registers& r) {
  scroll_window(r.ch(), r.cl(), r.dh(), r.dl(), r.al(), false, r.bh());
}

void read_cell(Registers& r) {
  const PcCell& c = cell_at(pc_screen.cursor_row, pc_screen.cursor_col);
  r.set_al(c.ch);
  r.set_ah(c.attr);
}

void write_char_attr(Registers& r) {
  write_repeated(r.al(), r.bl(), r.cx);
  bool at_stream = pc_screen.cursor_row == stream_row && pc_screen.cursor_col == stream_col;
  if (at_stream && r.al() == ' ' && r.cx >= pc_screen.columns - pc_screen.cursor_col)
    echo(PC_STREAM_CLEAR_TO_END);
}

void teletype_call(Registers& r) { teletype(r.al()); }

void get_video_state(Registers& r) {
  r.set_al(pc_screen.video_mode);
  r.set_ah((uint8_t)pc_screen.columns);
  r.set_bh(0);
}

// Loading the 8x8 ROM font gives the many-row mode; the cells keep what
// they hold, and the rows below the old bottom were blanked by the mode set.
void load_font(Registers& r) {
  if (r.al() != 0x12) return;
  pc_screen.rows = display_rows > ROWS_SMALL_FONT ? display_rows : ROWS_SMALL_FONT;
  mark_rows(0, pc_screen.rows - 1);
  touch();
}

void alternate_select(Registers&) {}  // print-screen routine: no visible effect

// ---- TI Professional video interrupt: row and column bytes swapped

void ti_set_cursor(Registers& r) { place_cursor(r.dl(), r.dh()); }

void ti_get_cursor(Registers& r) { report_cursor(r, pc_screen.cursor_col, pc_screen.cursor_row); }

void ti_write_string(Registers& r) {
  const uint8_t* text = static_cast<const uint8_t*>(r.far_data);
  if (!text) return;
  int n = r.cx < cells_from_cursor() ? r.cx : cells_from_cursor();
  int first = cursor_cell();
  clear_texts(first, n);
  for (int i = 0; i < n; i++) {
    pc_screen.cells[first + i] = {text[i], r.al()};
    echo(text[i]);
  }
  mark_cells(first, n);
  touch();
  int end = first + n;
  if (end >= pc_screen.rows * pc_screen.columns) end = pc_screen.rows * pc_screen.columns - 1;
  stream_row = end / pc_screen.columns;
  stream_col = end % pc_screen.columns;
  stream_feed_row = -1;
}

void ti_screen_start(Registers& r) { r.dx = 0; }

// ---- our extension: a character beyond code page 437 (both machines)

void write_text(Registers& r) {
  const uint64_t* given = static_cast<const uint64_t*>(r.far_data);
  if (!given || !(*given & PC_TEXT_UNICODE)) return;
  uint64_t text = *given;
  int cells = r.al() == 2 ? 2 : 1;
  uint8_t look = cp437_look_alike(pc_text_code(text, 0));
  pc_screen.texts_used = true;
  for (int i = 0; i < cells; i++) {
    int index = cursor_cell();
    break_wide_pair(index);
    pc_screen.cells[index] = {look, r.bl()};
    pc_screen.texts[index] = i == 0 ? text : PC_TEXT_RIGHT_HALF;
    pc_screen.row_changed[pc_screen.cursor_row] = 1;
    echo(look);
    if (++pc_screen.cursor_col >= pc_screen.columns) {
      pc_screen.cursor_col = 0;
      new_line();
      // A wide character has no half on the next row.
      if (i == 0 && cells == 2) pc_screen.texts[index] = 0;
      break;
    }
  }
  touch();
  note_stream_position();
}

// Our TI's display height (AL: 25 or 50 rows); the rows that come into view
// are blank. The real machine always shows 25.
void ti_set_height(Registers& r) {
  int rows = r.al() > 25 ? ROWS_SMALL_FONT : TI_ROWS;
  if (rows > pc_screen.rows)
    blank_cells(pc_screen.rows * pc_screen.columns, (rows - pc_screen.rows) * pc_screen.columns, BLANK_ATTRIBUTE);
  pc_screen.rows = rows;
  if (pc_screen.cursor_row >= rows) set_cursor(rows - 1, pc_screen.cursor_col);
  touch();
}

// ---- DOS

constexpr int REFUSED_SCAN = 0xFF;  // an extended key no command uses

// Function 0x07, and with unicode our function PC_DOS_UNICODE_KEY.
void read_key_call(Registers& r, bool unicode) {
  r.cx = r.dx = 0;
  if (pending_scan >= 0) {
    r.set_al((uint8_t)pending_scan);
    pending_scan = -1;
    return;
  }
  // Without a host nothing can be typed; a carriage return ends any wait.
  uint32_t key = host ? host->wait_key() : 0x0D;
  if (key & HOST_CHAR_KEY) {
    uint32_t code = key & 0x1FFFFF;
    int byte = cp437_from_unicode(code);
    if (unicode && code >= 0x80) {
      r.set_al(byte > 0 ? (uint8_t)byte : 0);
      r.cx = (uint16_t)(code & 0xFFFF);
      r.dx = (uint16_t)(code >> 16);
      return;
    }
    key = byte > 0 ? (uint32_t)byte : REFUSED_SCAN << 8;
  }
  r.set_al(key & 0xFF);
  if ((key & 0xFF) == 0) pending_scan = (key >> 8) & 0xFF;
}

void key_without_echo(Registers& r) { read_key_call(r, false); }
void unicode_key_without_echo(Registers& r) { read_key_call(r, true); }

// Input status: AL = 0xFF when a key waits to be read, else 0. The second
// half of an extended key counts, and so do keys the host holds typed ahead.
void key_status(Registers& r) {
  bool waiting = pending_scan >= 0 || (host && host->key_waiting());
  r.set_al(waiting ? 0xFF : 0);
}

void switch_character(Registers& r) {
  if (r.al() == 0) {
    r.set_dl(switch_char);
    r.set_al(0);
  } else if (r.al() == 1) {
    switch_char = r.dl();
    r.set_al(0);
  } else {
    r.set_al(0xFF);
  }
}

struct Service {
  int function;
  void (*run)(Registers&);
};

const Service IBM_VIDEO[] = {
    {0x00, ibm_set_mode},    {0x01, set_shape},        {0x02, ibm_set_cursor},
    {0x03, ibm_get_cursor},  {0x06, ibm_scroll_up},    {0x07, ibm_scroll_down},
    {0x08, read_cell},       {0x09, write_char_attr},  {0x0E, teletype_call},
    {0x0F, get_video_state}, {0x11, load_font},        {0x12, alternate_select},
    {PC_VIDEO_WRITE_TEXT, write_text},
};

const Service TI_VIDEO[] = {
    {0x01, set_shape},       {0x02, ti_set_cursor},    {0x03, ti_get_cursor},
    {0x09, write_char_attr}, {0x0E, teletype_call},    {0x10, ti_write_string},
    {0x17, ti_screen_start}, {0x18, ti_set_height},  {PC_VIDEO_WRITE_TEXT, write_text},
};

const Service DOS[] = {
    {0x07, key_without_echo},
    {0x0B, key_status},
    {PC_DOS_UNICODE_KEY, unicode_key_without_echo},
    {0x37, switch_character},
};

template <size_t N>
void dispatch(const Service (&table)[N], Registers& r) {
  for (const Service& s : table)
    if (s.function == r.ah()) {
      s.run(r);
      return;
    }
}

}  // namespace

PcMachine pc_machine() {
  const char* name = getenv("PELTIX_MACHINE");
  return name && strcmp(name, "ti") == 0 ? PC_TI : PC_IBM;
}

void pc_set_display(int columns, int rows) {
  columns = clamp(columns, 1, PC_MAX_COLUMNS);
  rows = clamp(rows, 1, PC_MAX_ROWS);
  if (columns == display_columns && rows == display_rows) return;
  display_columns = columns;
  display_rows = rows;
  if (emulated == PC_IBM && pc_display_changed) pc_display_changed();
}

void pc_reset(PcMachine machine) {
  emulated = machine;
  pc_screen.rows = machine == PC_TI ? TI_ROWS : display_rows;
  pc_screen.columns = machine == PC_TI ? PC_COLUMNS : display_columns;
  blank_cells(0, CELL_COUNT, BLANK_ATTRIBUTE);
  pc_screen.cursor_row = pc_screen.cursor_col = 0;
  pc_screen.cursor_shape = DEFAULT_SHAPE;
  pc_screen.video_mode = 3;
  pc_screen.scroll_count = 0;
  touch();
  memset(call_counts, 0, sizeof call_counts);
  bells = 0;
  switch_char = '/';
  pending_scan = -1;
  stream_row = stream_col = stream_feed_row = -1;
}

PcMachine pc_current_machine() { return emulated; }

void pc_take_changes() {
  memset(pc_screen.row_changed, 0, sizeof pc_screen.row_changed);
  pc_screen.scroll_count = 0;
}

void pc_interrupt(int number, Registers& r) {
  int slot = interrupt_slot(number);
  if (slot < 0) return;
  call_counts[slot][r.ah()]++;
  if (number == 0x10 && emulated == PC_IBM) dispatch(IBM_VIDEO, r);
  if (number == 0x49 && emulated == PC_TI) dispatch(TI_VIDEO, r);
  if (number == 0x21) dispatch(DOS, r);
}

// The TI's character memory holds one byte per cell from offset 0 (the
// screen start that function 0x17 gives); attributes live elsewhere.
uint8_t far_peek(uint16_t segment, uint16_t offset) {
  if (emulated == PC_IBM && segment == BIOS_DATA_SEGMENT) {
    if (offset == BIOS_COLUMNS) return (uint8_t)pc_screen.columns;
    if (offset == BIOS_LAST_ROW) return (uint8_t)(pc_screen.rows - 1);
    return 0;
  }
  if (emulated != PC_TI) return 0;
  if (segment == TI_CHAR_SEGMENT && offset < pc_screen.rows * pc_screen.columns)
    return pc_screen.cells[offset].ch;
  if (segment == PC_TI_TEXT_SEGMENT && offset / 8 < pc_screen.rows * pc_screen.columns)
    return (uint8_t)(pc_screen.texts[offset / 8] >> (8 * (offset % 8)));
  if (segment == TI_ROM_SEGMENT && offset >= TI_ROM_SIGNATURE_OFFSET &&
      offset < TI_ROM_SIGNATURE_OFFSET + sizeof TI_ROM_SIGNATURE - 1)
    return (uint8_t)TI_ROM_SIGNATURE[offset - TI_ROM_SIGNATURE_OFFSET];
  return 0;
}

// A cell's text is written a byte at a time; the halves of a wide
// character come together again once both cells are written.
void far_poke(uint16_t segment, uint16_t offset, uint8_t value) {
  if (emulated != PC_TI) return;
  int cells = pc_screen.rows * pc_screen.columns;
  if (segment == PC_TI_TEXT_SEGMENT && offset / 8 < cells) {
    uint64_t& text = pc_screen.texts[offset / 8];
    int shift = 8 * (offset % 8);
    text = (text & ~((uint64_t)0xFF << shift)) | (uint64_t)value << shift;
    if (value) pc_screen.texts_used = true;
    pc_screen.row_changed[offset / 8 / pc_screen.columns] = 1;
    touch();
    return;
  }
  if (segment != TI_CHAR_SEGMENT || offset >= cells) return;
  pc_screen.cells[offset].ch = value;
  if (pc_screen.texts_used) pc_screen.texts[offset] = 0;
  pc_screen.row_changed[offset / pc_screen.columns] = 1;
  touch();
}

long pc_call_count(int interrupt, int function) {
  int slot = interrupt_slot(interrupt);
  if (slot < 0 || function < 0 || function > 255) return 0;
  return call_counts[slot][function];
}

long pc_bell_count() { return bells; }
