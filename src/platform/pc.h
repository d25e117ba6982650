// The emulated PC: registers, software interrupts, far memory and the text
// screen, for the IBM PC (video BIOS, interrupt 0x10) and the TI Professional
// (video interrupt 0x49, character memory at segment 0xDE00, system ROM at
// 0xF400:0x800D). The console code drives it exactly as it would drive the
// firmware; the hosts show its screen and feed its keyboard.
#pragma once
#include <cstdint>

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t ds = 0, es = 0;
  const void* far_data = nullptr;  // DX:BX string of TI function 0x10 (no real segments here)

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

enum PcMachine { PC_IBM = 0, PC_TI = 1 };

// The largest text screen a display can have; the cells hold one row after
// the other, `columns` cells each. PC_COLUMNS is the standard mode's width.
constexpr int PC_MAX_ROWS = 128;
constexpr int PC_MAX_COLUMNS = 255;
constexpr int PC_COLUMNS = 80;

// Our extension of the text screen: a cell can hold any character, not only
// the 256 of code page 437. Its text (PcScreen::texts) is then
// PC_TEXT_UNICODE with up to
// three code points of 21 bits each (a base and two combining marks, base
// in the low bits), and `ch` the code page 437 look-alike the machine's own
// character generator would show. A wide character takes two cells: its
// left one holds it, the right one PC_TEXT_RIGHT_HALF. Writing a cell the
// old way (teletype, function 0x09, the TI's string write and character
// memory) leaves text 0: the cell shows ch. Half of a wide character that
// loses its other half shows as a blank.
constexpr uint64_t PC_TEXT_UNICODE = 1ull << 63;
constexpr uint32_t PC_CODE_MASK = 0x1FFFFF;
constexpr uint64_t PC_TEXT_RIGHT_HALF = PC_TEXT_UNICODE | PC_CODE_MASK;
constexpr uint64_t pc_unicode_text(uint32_t base, uint32_t mark = 0, uint32_t second_mark = 0) {
  return PC_TEXT_UNICODE | base | (uint64_t)mark << 21 | (uint64_t)second_mark << 42;
}
// Code point i (0 the base, 1 and 2 the marks; 0 when none) of a text.
constexpr uint32_t pc_text_code(uint64_t text, int i) { return (uint32_t)(text >> (21 * i)) & PC_CODE_MASK; }

struct PcCell {
  uint8_t ch;    // character byte (code page 437)
  uint8_t attr;  // CGA attribute: fg bits 0-2, intensity 3, bg 4-6, blink 7
};

// Video function of our extension, on both machines (interrupt 0x10 on the
// IBM, 0x49 on the TI): writes the character whose text far_data points at
// (a uint64_t as above) at the cursor in attribute BL, over AL cells (1, or
// 2 for a wide character), and moves the cursor on past it as teletype
// output does (wrapping and scrolling at the end of the screen).
constexpr int PC_VIDEO_WRITE_TEXT = 0x55;
// The TI's character memory has a second plane of ours for the texts: at
// this segment, eight bytes a cell (low byte first), in the cells' order.
// Writing a cell's byte at 0xDE00 clears its text; write the text after.
constexpr uint16_t PC_TI_TEXT_SEGMENT = 0xE000;

// Rows top..bottom (all columns) moved by n: up when n > 0, down when n < 0.
struct PcScroll {
  int top, bottom, n;
};
constexpr int PC_SCROLL_LOG = 8;

// The visible text screen, as the hosts read it.
struct PcScreen {
  int rows;                 // the display's rows (25), or 50 after the 8x8 font was loaded (IBM)
  int columns;              // the display's columns (80)
  PcCell cells[PC_MAX_ROWS * PC_MAX_COLUMNS];
  // Our extension: each cell's text (above), 0 when it shows its ch. While
  // texts_used is false (no text written since the screen was last blanked
  // whole) every one is 0 and the firmware does not look at them.
  uint64_t texts[PC_MAX_ROWS * PC_MAX_COLUMNS];
  bool texts_used;
  int cursor_row, cursor_col;
  uint16_t cursor_shape;    // CX of function 0x01; bit 13 (0x2000) hides it
  uint8_t video_mode;       // 3 (80x25 colour text)
  uint32_t generation;      // bumped by every change, so hosts can skip idle redraws
  // For a host that mirrors the screen: rows whose cells changed since it
  // last called pc_take_changes(), and the whole-row moves since then,
  // oldest first. A row that only moved is not marked; its mark moves with
  // it. When more moves come than the log holds, the log is emptied and
  // every row the moves touched is marked instead.
  uint8_t row_changed[PC_MAX_ROWS];
  PcScroll scrolls[PC_SCROLL_LOG];
  int scroll_count;
};

extern PcScreen pc_screen;

// Which machine is emulated: PELTIX_MACHINE=ti selects the TI, anything else
// the IBM. Read once by pc_reset().
PcMachine pc_machine();
// Sets the machine up from scratch (screen blank in attribute 0x07, cursor at
// 0,0, ROM contents, call counts zero). Called by the hosts before the editor.
void pc_reset(PcMachine machine);
// The machine pc_reset() set up.
PcMachine pc_current_machine();

// The cell at row, column of the screen as it is now laid out.
inline PcCell& pc_cell(int row, int column) { return pc_screen.cells[row * pc_screen.columns + column]; }
inline uint64_t pc_text(int row, int column) { return pc_screen.texts[row * pc_screen.columns + column]; }

// The text size of the IBM's display: what its colour text mode shows (the
// video state reports the columns, the BIOS data area the rows; the 8x8
// font shows at least 50 rows). 80x25 unless the host gives another; a
// change takes effect at the next mode set. Held within 1..PC_MAX_*.
void pc_set_display(int columns, int rows);
// Called (when set) after pc_set_display changed the size while the editor
// runs, so that it can set its screen up again.
extern void (*pc_display_changed)();

// The host has brought its copy up to date: no row is marked, no move logged.
void pc_take_changes();

// Our PC's keyboard knows the Unicode character of a key typed (an
// extension of the machine): DOS function 0x07 gives its code page 437 byte
// (or, when there is none, the extended key 0xFF that no command uses), and
// this function of interrupt 0x21 gives the same key with the character:
// AL as 0x07 gives it, DX:CX the code point of a character key beyond
// ASCII (no scan code follows it then), else 0.
constexpr int PC_DOS_UNICODE_KEY = 0xC7;

// A software interrupt: 0x10 (IBM video), 0x49 (TI video), 0x21 (DOS).
void pc_interrupt(int number, Registers& r);

// Far memory: the IBM's BIOS data area, the TI character memory and the TI
// ROM's signature. Other addresses read as 0 and ignore writes.
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t BIOS_COLUMNS = 0x004A;   // word: columns of the mode in use
constexpr uint16_t BIOS_LAST_ROW = 0x0084;  // byte: rows - 1 (EGA and later)
constexpr uint16_t TI_CHAR_SEGMENT = 0xDE00;  // a byte a cell from offset 0
constexpr uint16_t TI_ROM_SEGMENT = 0xF400;
constexpr uint16_t TI_ROM_SIGNATURE_OFFSET = 0x800D;
constexpr char TI_ROM_SIGNATURE[] = "SYSROM";
uint8_t far_peek(uint16_t segment, uint16_t offset);
void far_poke(uint16_t segment, uint16_t offset, uint8_t value);

// Counts of firmware calls since pc_reset(), by interrupt and function (AH).
long pc_call_count(int interrupt, int function);
// Number of BEL characters the firmware has sounded.
long pc_bell_count();

// Pasted text (our extension of the PC keyboard; no real PC has these
// keys). A host that can tell pasted text from typed keys delivers, through
// DOS key input like any extended key (0, then the scan code), a paste
// start before the pasted characters and a paste end after them; what
// lies between is text, never keys: no extended key comes in between.
constexpr int PC_SCAN_PASTE_START = 0xFE;
constexpr int PC_SCAN_PASTE_END = 0xFD;

// Set by a host that mirrors the output stream on a real terminal (the
// terminal host while a shell command has the terminal): called with every
// byte that teletype output or the TI string write puts on the screen, and
// with one of the events below. Null: none.
extern void (*pc_stream_echo)(int byte);
// The cursor was placed anywhere but where the stream goes on (the editor
// has gone back to drawing its own screen).
constexpr int PC_STREAM_END = -1;
// The cursor was placed at the start of the stream's row, or of the row its
// last line feed was written on (a command line or a message below the
// output); the stream goes on from there.
constexpr int PC_STREAM_LINE_START = -2;
// Blanks were written from the stream's position to the end of its row.
constexpr int PC_STREAM_CLEAR_TO_END = -3;
