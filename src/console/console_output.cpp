// Console output: every character, cursor move, colour and geometry change
// of the editor, through the video firmware of the IBM PC (interrupt 0x10)
// or the TI Professional (interrupt 0x49 and its character memory), with
// start-up and shut-down of the console, the break handler and the shell.
//
// Invariants:
//  1. out_buffer holds only characters 0x20..0xFF, waiting to be written at
//     the hardware cursor; 0 <= out_count < 256 between calls.
//  2. Nothing reaches the firmware ahead of what is buffered: every
//     operation that writes or moves the cursor flushes first.
//  3. The colour is param_table[P_COLOR].value; on the TI it always has bit
//     3 set and only bits 0-2 and 4 besides.
#include <cstring>
#include <string>

#include "common/common.h"
#include "console/console.h"
#include "console/editor_hooks.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "text/utf8.h"

static_assert(CELL_CODE_MASK == PC_CODE_MASK, "a cell's base is a code point of the PC's texts");

int machine_type;
int video_interrupt = 0x10;
int video_page;
int start_video_mode = 3;
int start_attribute = 7;
int console_exiting;
int screen_columns = 80;
int screen_rows = 25;
unsigned char out_buffer[256];
int out_count;
ConsoleHooks console_hooks;
uint16_t saved_cursor_shape;
uint16_t saved_cursor_pos;
int saved_switch_char = '/';
volatile std::sig_atomic_t got_interrupt;

namespace {

// Where the TI keeps its system ROM's signature text, and how much of it
// tells the machine apart.
struct RomSignature {
  uint16_t segment;
  uint16_t offset;
  int length;
  const char* text;
};
const RomSignature TI_SIGNATURE = {TI_ROM_SEGMENT, TI_ROM_SIGNATURE_OFFSET, 3, TI_ROM_SIGNATURE};

constexpr uint16_t HIDDEN_SHAPE = 0x2000;
constexpr uint16_t SMALL_FONT_SHAPE = 0x0707;
constexpr int TI_SCREEN_ROWS = 25;
constexpr int MAX_ROWS = 50;
constexpr int MIN_ROWS = 3;  // a text row, a row to scroll into, the message row

int mode_rows = 25;     // rows the firmware shows in the mode last set
int display_rows = 25;  // rows the text mode shows with its own font

// The IBM's BIOS data area holds the rows of the mode in use, less one.
int bios_rows() { return far_peek(BIOS_DATA_SEGMENT, BIOS_LAST_ROW) + 1; }

uint8_t colour() { return (uint8_t)param_table[P_COLOR].value; }

Registers video_call(int function, Registers r = Registers()) {
  r.set_ah((uint8_t)function);
  pc_interrupt(video_interrupt, r);
  return r;
}

void write_repeated(int c, int count) {
  Registers r;
  r.set_al((uint8_t)c);
  r.set_bh((uint8_t)video_page);
  r.set_bl(colour());
  r.cx = (uint16_t)count;
  video_call(0x09, r);
}

void teletype(int c) {
  Registers r;
  r.set_al((uint8_t)c);
  r.set_bh((uint8_t)video_page);
  video_call(0x0E, r);
}

Registers read_cursor() {
  Registers r;
  r.set_bh((uint8_t)video_page);
  return video_call(0x03, r);
}

int cursor_column_of(const Registers& r) { return machine_type == MACHINE_TIPRO ? r.dh() : r.dl(); }
int cursor_row_of(const Registers& r) { return machine_type == MACHINE_TIPRO ? r.dl() : r.dh(); }

void set_cursor(int row, int column) {
  Registers r;
  r.set_bh((uint8_t)video_page);
  if (machine_type == MACHINE_TIPRO) {
    r.set_dh((uint8_t)column);
    r.set_dl((uint8_t)row);
  } else {
    r.set_dh((uint8_t)row);
    r.set_dl((uint8_t)column);
  }
  video_call(0x02, r);
}

bool rom_says_ti() {
  for (int i = 0; i < TI_SIGNATURE.length; i++) {
    uint8_t b = far_peek(TI_SIGNATURE.segment, (uint16_t)(TI_SIGNATURE.offset + i));
    if (b != (uint8_t)TI_SIGNATURE.text[i]) return false;
    if (b == 0) break;
  }
  return true;
}

int get_switch_char() {
  Registers r;
  r.set_ah(0x37);
  r.set_al(0);
  pc_interrupt(0x21, r);
  return r.dl();
}

void set_switch_char(int c) {
  Registers r;
  r.set_ah(0x37);
  r.set_al(1);
  r.set_dl((uint8_t)c);
  pc_interrupt(0x21, r);
}

void flush_ibm() {
  write_repeated(out_buffer[0], 1);  // stamps the colour; teletype keeps attributes
  for (int i = 0; i < out_count; i++) teletype(out_buffer[i]);
}

// The TI's string write leaves the cursor where it was, so it is set after
// the text; a text running past the row end continues on the next row.
void flush_ti() {
  Registers at = read_cursor();
  Registers r;
  r.set_al(colour());
  r.far_data = out_buffer;
  r.cx = (uint16_t)out_count;
  video_call(0x10, r);
  int cell = cursor_row_of(at) * screen_columns + cursor_column_of(at) + out_count;
  int last = mode_rows * screen_columns - 1;
  if (cell > last) cell = last;
  set_cursor(cell / screen_columns, cell % screen_columns);
}

// A tab always moves at least one cell and ends on the next tab stop. The
// column is counted on past the row end, so a tab that wraps reaches the
// stop a long line's layout has on the next row.
void write_tab() {
  write_repeated(' ', 1);
  teletype(' ');
  int tabstop = param(P_TABSTOP) > 0 ? param(P_TABSTOP) : 8;
  for (int column = cursor_column_of(read_cursor()); column % tabstop != 0; column++) teletype(' ');
}

void write_control(int c) {
  if (c == '\t') {
    write_tab();
    return;
  }
  if (c == '\n' && machine_type == MACHINE_TIPRO) console_clear_eol();
  teletype(c);
}

// TI character memory: one byte per cell from the start function 0x17 gives.
int ti_screen_start() { return video_call(0x17).dx; }

uint8_t ti_peek(int cell) { return far_peek(TI_CHAR_SEGMENT, (uint16_t)cell); }
void ti_poke(int cell, uint8_t c) { far_poke(TI_CHAR_SEGMENT, (uint16_t)cell, c); }

// A cell moves with the text our PC keeps beside its byte (pc.h), when it
// has one: the byte first, which clears the text, then the text.
void ti_move_cell(int to, int from) {
  ti_poke(to, ti_peek(from));
  // Only a UTF-8 buffer's screen holds texts.
  if (!param(P_UTF8)) return;
  uint8_t text[8];
  bool any = false;
  for (int i = 0; i < 8; i++) {
    text[i] = far_peek(PC_TI_TEXT_SEGMENT, (uint16_t)(from * 8 + i));
    any = any || text[i];
  }
  if (!any) return;
  for (int i = 0; i < 8; i++) far_poke(PC_TI_TEXT_SEGMENT, (uint16_t)(to * 8 + i), text[i]);
}

// The region of the TI's insert and delete: from `row` to the row above the
// message row, which is never touched.
void ti_delete_lines(int row, int n) {
  int start = ti_screen_start();
  int end = start + (screen_rows - 1) * screen_columns;
  int to = start + row * screen_columns;
  for (int from = to + n * screen_columns; from < end; from++) ti_move_cell(to++, from);
  while (to < end) ti_poke(to++, ' ');
}

void ti_insert_lines(int row, int n) {
  int start = ti_screen_start();
  int first = start + row * screen_columns;
  int end = start + (screen_rows - 1) * screen_columns;
  int to = end - 1;
  for (int from = to - n * screen_columns; from >= first; from--) ti_move_cell(to--, from);
  int blanks = n * screen_columns;
  for (int i = 0; i < blanks && first + i < end; i++) ti_poke(first + i, ' ');
}

void ibm_scroll(int function, int row, int n) {
  Registers r;
  r.set_al((uint8_t)n);
  r.set_bh(colour());
  r.set_ch((uint8_t)row);
  r.set_cl(0);
  r.set_dh((uint8_t)(screen_rows - 1));
  r.set_dl((uint8_t)(screen_columns - 1));
  video_call(function, r);
}

// Rows the firmware can move between `row` and the bottom of the region,
// or 0 when there is nothing to do. A count of 0 must not reach the BIOS,
// where it means "blank the whole window".
int region_count(int row, int n) {
  int bottom = machine_type == MACHINE_TIPRO ? screen_rows - 2 : screen_rows - 1;
  if (n <= 0 || row < 0 || row > bottom) return 0;
  int height = bottom - row + 1;
  return n < height ? n : height;
}

}  // namespace

void console_init() {
  machine_type = rom_says_ti() ? MACHINE_TIPRO : MACHINE_IBM;
  if (machine_type == MACHINE_IBM) {
    video_interrupt = 0x10;
    Registers state = video_call(0x0F);
    video_page = state.bh();
    start_video_mode = state.al();
    screen_columns = state.ah();
    display_rows = bios_rows();
    Registers r;
    r.set_bh((uint8_t)video_page);
    start_attribute = video_call(0x08, r).ah();
    param_table[P_COLOR].value = start_attribute;
  } else {
    video_interrupt = 0x49;
    video_page = 0;
    start_attribute = 7;
    screen_columns = 80;
    display_rows = TI_SCREEN_ROWS;
    param_table[P_COLOR].value = 0x0F;
  }
  if (screen_columns <= 0 || screen_columns > PC_MAX_COLUMNS) screen_columns = PC_COLUMNS;
  if (display_rows < MIN_ROWS || display_rows > PC_MAX_ROWS) display_rows = 25;
  // The screen has as many rows as the display shows: 25 on a PC's
  // own, all of a terminal window's.
  screen_rows = display_rows;
  mode_rows = display_rows;
  param_table[P_LINES].value = display_rows;
  if (machine_type == MACHINE_IBM) pc_display_changed = console_display_changed;
  saved_switch_char = get_switch_char();
  set_switch_char('/');
  dos_set_break_handler(break_handler);
}

void console_restore(int status) {
  console_exiting = 1;
  console_set_color(start_attribute);
  if (machine_type == MACHINE_IBM && video_call(0x0F).al() != start_video_mode)
    console_set_mode(start_video_mode);
  console_flush();
  set_switch_char(saved_switch_char);
  dos_exit(status);
}

namespace {

// The pairs of combining marks cells have carried, numbered from 1 (0 is
// none), a mark in the low 21 bits and the second above them; kept for
// the run, since the images keep only the numbers.
constexpr int MARK_PAIRS = 1024;
uint64_t mark_pairs[MARK_PAIRS];
int mark_pairs_used = 1;

int mark_pair_number(uint64_t pair) {
  for (int i = 1; i < mark_pairs_used; i++)
    if (mark_pairs[i] == pair) return i;
  if (mark_pairs_used == MARK_PAIRS) return 0;
  mark_pairs[mark_pairs_used] = pair;
  return mark_pairs_used++;
}

uint64_t marks_of(ScreenCell cell) { return mark_pairs[(cell >> 21) & (MARK_PAIRS - 1)]; }

// The cell as our PC's text screen holds it.
uint64_t pc_text_of(ScreenCell cell) {
  return PC_TEXT_UNICODE | (cell & CELL_CODE_MASK) | marks_of(cell) << 21;
}

}  // namespace

ScreenCell cell_with_mark(ScreenCell cell, uint32_t mark) {
  if (!(cell & CELL_UNICODE)) cell = unicode_cell(cell);
  uint64_t marks = marks_of(cell);
  if (marks >> 21) return cell;  // two marks already
  int number = mark_pair_number(marks ? marks | (uint64_t)mark << 21 : mark);
  if (!number) return cell;
  return (cell & (CELL_UNICODE | CELL_CODE_MASK)) | (ScreenCell)number << 21;
}

int char_width(uint32_t c) {
  static struct {
    uint32_t code;
    int width;
  } kept[256] = {{0xFFFFFFFFu, 0}};
  auto& k = kept[(c ^ (c >> 8)) & 255];
  if (k.code != c) k = {c, utf8_width(c)};
  return k.width;
}

int wide_cell_width(ScreenCell cell) {
  if (!(cell & CELL_UNICODE) || cell == CELL_RIGHT_HALF) return 1;
  return char_width(cell & CELL_CODE_MASK) == 2 ? 2 : 1;
}

void console_put_cell(ScreenCell cell) {
  if (!(cell & CELL_UNICODE)) {
    console_putc_byte((int)cell);
    return;
  }
  if (cell == CELL_RIGHT_HALF) return;
  console_flush();
  uint64_t text = pc_text_of(cell);
  Registers r;
  r.set_al((uint8_t)cell_width(cell));
  r.set_bl(colour());
  r.far_data = &text;
  video_call(PC_VIDEO_WRITE_TEXT, r);
}

namespace {

// The bytes of a UTF-8 character written so far, in a UTF-8 buffer.
char pending_bytes[4];
int pending_count, pending_need;

void put_pending_as_bytes() {
  int n = pending_count;
  pending_count = 0;
  for (int i = 0; i < n; i++) console_putc_byte((unsigned char)pending_bytes[i]);
}

// A character with no cell of its own (a combining mark written alone) or
// no glyph shows as the replacement character.
ScreenCell stream_cell(uint32_t code) {
  return unicode_cell(utf8_width(code) > 0 ? code : 0xFFFD);
}

}  // namespace

void console_putc(int c) {
  c &= 0xFF;
  if (pending_count) {
    if ((c & 0xC0) == 0x80) {
      pending_bytes[pending_count++] = (char)c;
      if (pending_count < pending_need) return;
      Utf8Char u = utf8_decode(pending_bytes, (size_t)pending_count);
      if (u.length == pending_count) {
        pending_count = 0;
        console_put_cell(stream_cell(u.code));
        return;
      }
    }
    put_pending_as_bytes();
    if ((c & 0xC0) == 0x80) {
      console_putc_byte(c);
      return;
    }
  }
  if (c >= 0xC2 && c <= 0xF4 && param(P_UTF8)) {
    pending_bytes[0] = (char)c;
    pending_count = 1;
    pending_need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return;
  }
  console_putc_byte(c);
}

void console_putc_byte(int c) {
  c &= 0xFF;
  if (c >= 0x20) {
    out_buffer[out_count++] = (unsigned char)c;
    if (out_count == (int)sizeof out_buffer) console_flush();
    return;
  }
  console_flush();
  write_control(c);
}

void console_puts(const char* text) {
  while (*text) console_putc((unsigned char)*text++);
}

void console_flush() {
  if (pending_count) put_pending_as_bytes();
  if (out_count == 0) return;
  if (machine_type == MACHINE_TIPRO)
    flush_ti();
  else
    flush_ibm();
  out_count = 0;
}

void console_goto(int row, int column) {
  if (out_count) console_flush();
  set_cursor(row, column);
}

void console_clear() {
  console_goto(0, 0);
  int rows = screen_rows > mode_rows ? screen_rows : mode_rows;
  write_repeated(' ', rows * screen_columns);
}

void console_clear_eol() {
  console_flush();
  int column = cursor_column_of(read_cursor());
  if (column < screen_columns) write_repeated(' ', screen_columns - column);
}

// The rows from `row` on move n rows within the text rows, by the TI's own
// routine or the IBM's scroll function.
static void move_rows(int row, int n, void (*ti_move)(int row, int n), int ibm_function) {
  console_flush();
  n = region_count(row, n);
  if (n == 0) return;
  if (machine_type == MACHINE_TIPRO)
    ti_move(row, n);
  else
    ibm_scroll(ibm_function, row, n);
}

void console_insert_lines(int row, int n) { move_rows(row, n, ti_insert_lines, 0x07); }

void console_delete_lines(int row, int n) { move_rows(row, n, ti_delete_lines, 0x06); }

void console_cursor_off() {
  if (saved_cursor_shape != 0) return;
  saved_cursor_shape = read_cursor().cx;
  Registers r;
  r.cx = HIDDEN_SHAPE;
  r.set_bh((uint8_t)video_page);
  video_call(0x01, r);
}

void console_cursor_on() {
  if (saved_cursor_shape == 0) return;
  Registers r;
  r.cx = saved_cursor_shape;
  r.set_bh((uint8_t)video_page);
  video_call(0x01, r);
  saved_cursor_shape = 0;
}

// Flushed first, so the position kept is where the output has got to.
void console_save_cursor() {
  console_flush();
  saved_cursor_pos = read_cursor().dx;
}

void console_restore_cursor() {
  console_flush();
  Registers r;
  r.dx = saved_cursor_pos;
  r.set_bh((uint8_t)video_page);
  video_call(0x02, r);
}

void console_beep() {
  if (param(P_VBELL))
    console_flash();
  else
    console_putc(0x07);
}

void console_flash() {
  int normal = colour();
  int inverse = ((normal & 0x07) << 4) | ((normal & 0x70) >> 4);
  console_set_color(inverse);
  console_flush();
  dos_delay(100);
  console_set_color(normal);
  console_goto(cursor_row, cursor_col);
  console_flush();
}

void console_pause() {
  console_flush();
  dos_delay(600);
}

void console_set_color(int attribute) {
  if (machine_type == MACHINE_TIPRO) attribute = (attribute & 0x17) | 0x08;
  param_table[P_COLOR].value = attribute;
  if (console_exiting) return;
  clear_display();
  update_screen();
}

// Fewer rows than MIN_ROWS would leave no room for text beside the message
// row. The small font shows 50 rows, or all of a display that has more.
int console_set_lines(int rows) {
  int mode = rows <= display_rows ? 25 : 43;
  int most = display_rows > MAX_ROWS ? display_rows : MAX_ROWS;
  int result = rows > most ? most : rows < MIN_ROWS ? MIN_ROWS : rows;
  console_set_mode(mode);
  return result;
}

void console_set_mode(int rows) {
  console_flush();
  if (machine_type == MACHINE_TIPRO) {
    console_goto(0, 0);
    write_repeated(' ', TI_SCREEN_ROWS * screen_columns);
    // The TI has no small font. Our TI shows the rows above 25 instead, so
    // that a screen of more rows stays visible as on the IBM.
    Registers height;
    height.set_al(rows == 43 ? MAX_ROWS : TI_SCREEN_ROWS);
    video_call(0x18, height);
    mode_rows = height.al();
    return;
  }
  Registers mode;
  mode.set_al((uint8_t)start_video_mode);
  video_call(0x00, mode);
  mode_rows = bios_rows();
  screen_columns = video_call(0x0F).ah();
  if (rows != 43) return;
  Registers font;
  font.set_al(0x12);
  font.set_bl(0);
  video_call(0x11, font);
  Registers print_screen;
  print_screen.set_bl(0x20);
  video_call(0x12, print_screen);
  Registers shape;
  shape.cx = SMALL_FONT_SHAPE;
  shape.set_bh((uint8_t)video_page);
  video_call(0x01, shape);
  mode_rows = bios_rows();
}

void (*console_redraw)();

// The IBM's display changed its size under the editor (a terminal window
// was resized): its mode is set again to learn the new size, and the screen
// is set up for all of it as a setting of lines would. The message row
// keeps what it showed, and the cursor stays on it when it was there (a
// command line half typed, a prompt); a screen of its own redraws itself.
void console_display_changed() {
  console_flush();
  Registers at = read_cursor();
  int old_bottom = screen_rows - 1;
  bool on_bottom = cursor_row_of(at) == old_bottom;
  int column = cursor_column_of(at);
  std::string bottom;
  for (int c = 0; c < screen_columns; c++) {
    set_cursor(old_bottom, c);
    Registers r;
    r.set_bh((uint8_t)video_page);
    int ch = video_call(0x08, r).al();
    bottom += (char)(ch < 0x20 ? ' ' : ch);
  }
  while (!bottom.empty() && bottom.back() == ' ') bottom.pop_back();
  console_set_mode(25);
  display_rows = mode_rows;
  param_table[P_LINES].value = display_rows;
  resize_screen();
  if (console_redraw) {
    console_redraw();
    console_flush();
    return;
  }
  track_cursor();
  update_screen();
  if ((int)bottom.size() > screen_columns - 1) bottom.resize((size_t)(screen_columns - 1));
  console_goto(screen_rows - 1, 0);
  console_puts(bottom.c_str());
  if (on_bottom)
    console_goto(screen_rows - 1, column < screen_columns ? column : screen_columns - 1);
  else
    console_goto(cursor_row, cursor_col);
  console_flush();
}

int console_row_blank(int row) {
  console_flush();
  if (row < 0 || row >= pc_screen.rows) return 1;
  for (int c = 0; c < pc_screen.columns; c++) {
    int ch = pc_cell(row, c).ch;
    if (ch != ' ' && ch != 0) return 0;
  }
  return 1;
}

// Without a command the host's interactive interpreter runs; with one, the
// interpreter gets the switch character, "c " and the command.
void shell_command(const char* command_line) {
  console_flush();
  std::string tail;
  if (command_line) {
    tail += (char)get_switch_char();
    tail += "c ";
    tail += command_line;
  }
  dos_exec_interpreter(tail.c_str(), true);
  wait_for_return();
  dos_end_passthrough();
}

void break_handler(int signal_number) {
  dos_set_break_handler(break_handler);
  got_interrupt = 1;
}

int interrupt_requested() {
  dos_poll_break();
  return got_interrupt;
}
