// Console: keyboard input with the PC's extended keys and the input queue
// served before it, and every byte of screen output, through the video
// firmware of the IBM PC or the TI Professional. Rows and columns count from
// 0 at the top left; row screen_rows - 1 is the message row.
#pragma once
#include <csignal>
#include <cstdint>

enum { MACHINE_IBM = 0, MACHINE_TIPRO = 1 };

extern int machine_type;          // MACHINE_IBM or MACHINE_TIPRO
extern int video_interrupt;       // 0x10 or 0x49
extern int video_page;            // display page found at start-up (IBM)
extern int start_video_mode;      // video mode found at start-up (IBM)
extern int start_attribute;       // attribute under the cursor at start-up
extern int console_exiting;       // set by console_restore: colour changes do not redraw
extern int screen_columns;        // columns of the screen
extern int screen_rows;           // rows in use, message row included
extern unsigned char out_buffer[256];  // characters waiting at the hardware cursor
extern int out_count;
extern uint16_t saved_cursor_shape;  // shape kept while hidden; 0 none
extern uint16_t saved_cursor_pos;    // DX of function 0x03, by console_save_cursor
extern int saved_switch_char;        // DOS switch character found at start-up
// Set by break_handler on Ctrl-C / Ctrl-Break; cleared by every key read.
extern volatile std::sig_atomic_t got_interrupt;

// A screen cell's character as the screen images keep it: a code page 437
// byte (0-255), or CELL_UNICODE with a base code point (21 bits) and the
// number of a pair of combining marks (bits 21-30; 0 none), to be written
// through our PC's extension of the text screen (pc.h). A wide character's
// right cell is CELL_RIGHT_HALF.
using ScreenCell = uint32_t;
constexpr ScreenCell CELL_UNICODE = 1u << 31;
constexpr ScreenCell CELL_CODE_MASK = 0x1FFFFF;
constexpr ScreenCell CELL_RIGHT_HALF = CELL_UNICODE | CELL_CODE_MASK;
constexpr ScreenCell unicode_cell(uint32_t base) { return CELL_UNICODE | base; }
// The cell with one more combining mark (a third and later are not shown,
// nor any once a thousand pairs of marks have been seen).
ScreenCell cell_with_mark(ScreenCell cell, uint32_t mark);
// utf8_width, with the answers for the characters asked for lately kept
// (the layout asks for the same few again and again).
int char_width(uint32_t c);
// Screen cells the cell's character takes: 2 for a wide character, else 1.
int wide_cell_width(ScreenCell cell);
inline int cell_width(ScreenCell cell) { return cell & CELL_UNICODE ? wide_cell_width(cell) : 1; }

void console_init();
[[noreturn]] void console_restore(int status);
// In a UTF-8 buffer the bytes of a UTF-8 character given one after the
// other show as that character (messages, the command line).
void console_putc(int c);
// Writes one cell's character at the hardware cursor, moving it on by the
// character's cells (a right half alone writes nothing).
void console_put_cell(ScreenCell cell);
// console_putc of a byte as a code page 437 character, whatever the buffer.
void console_putc_byte(int c);
void console_puts(const char* text);
void console_flush();
void console_goto(int row, int column);
void console_clear();
void console_clear_eol();
// Whether the row shows nothing but blanks (read back, nothing written).
int console_row_blank(int row);
void console_insert_lines(int row, int n);
void console_delete_lines(int row, int n);
void console_cursor_off();
void console_cursor_on();
void console_save_cursor();
void console_restore_cursor();
void console_beep();
void console_flash();
void console_pause();
void console_set_color(int attribute);
int console_set_lines(int rows);
void console_set_mode(int mode_rows);
void shell_command(const char* command_line);
// Sets the screen up again after the display changed size (called by the
// firmware's host while the editor waits for a key).
void console_display_changed();
// Set while a screen of the editor's own is shown (help): redraws it after
// the display changed size, in place of the text and the message row.
extern void (*console_redraw)();
// ---- what the console asks of the editor above it
// A change of colour redraws the screen, a display of a new size is set up
// again, and a shell command's output waits for RETURN, through these; the
// display and the set command fill them as the program starts (their own
// functions of the same names).
struct ConsoleHooks {
  void (*clear_display)();
  void (*update_screen)();
  void (*track_cursor)();
  int (*resize_screen)();
  void (*wait_for_return)();
};
extern ConsoleHooks console_hooks;

void break_handler(int signal_number);
// Long operations ask this between steps: gives got_interrupt after letting a
// pending break arrive.
int interrupt_requested();

// Keyboard. Codes above 127 for keys without a character of their own.
enum {
  KEY_HELP = 0x80,
  KEY_UNDO = 0x81,
  KEY_INSERT = 0x82,
  KEY_UP = 0x84,
  KEY_DOWN = 0x85,
  KEY_LEFT = 0x86,
  KEY_RIGHT = 0x87,
  KEY_ALT_FILE = 0x88,
  // Not a key: the end of a paste (see read_key).
  KEY_PASTE_END = 0x100,
};

// A character of a UTF-8 buffer beyond ASCII, taken whole: KEY_CHAR | its
// code point (next_char gives these; the keyboard and the input queue give
// such a character as its UTF-8 bytes, one key each).
constexpr int KEY_CHAR = 0x1000000;
inline bool is_char_key(int key) { return key >= KEY_CHAR; }
// The bytes a key stands for in the text: a KEY_CHAR key's UTF-8 form, else
// the key's own byte. Gives their number (1-4).
int key_bytes(int key, char out[4]);

// One key: a character 1..255, a key code above, or -1 after queuing the
// command text of a function key. Flushes the screen before every wait.
// Pasted text (where the keyboard tells it from typed keys) comes as its
// characters, each with key_pasted set, and then KEY_PASTE_END; an empty
// paste gives nothing. In a UTF-8 buffer a character beyond ASCII comes
// as its UTF-8 bytes, one each call, with no wait between them.
int read_key();
// The next byte of a character that read_key has still to give, or -1 when
// none is held (for putting a character's bytes back together).
int typed_byte_held();
// Whether the key read_key gave last was pasted.
extern int key_pasted;
// Whether a key has been typed that read_key has not taken yet (DOS input
// status). Typed-ahead keys put screen writes off as queued input does.
int key_waiting();

// ---- input queue: command text served before the keyboard
constexpr int QUEUE_SIZE = 1024;  // the queue's first size; it grows as needed
void queue_input(const char* text);  // null discards everything queued
void queue_number(long n);
// Where the editor waits for a key (a command's argument, "Press RETURN"),
// pasted text is no key: it is dropped, with the bell.
int next_key();
// Where the editor takes text (the main loop, the command line): pasted
// characters too, with key_was_pasted set, and KEY_PASTE_END after them.
int next_text_key();
// next_key and next_text_key, but in a UTF-8 buffer a character beyond
// ASCII is taken whole and given as KEY_CHAR | its code point: the main
// loop, the command line and the commands that read a character argument
// read keys so.
int next_char();
int next_text_char();
// Whether the key next_key gave last came from queued text, not the keyboard.
extern int key_was_queued;
// Whether the key next_text_key gave last was pasted.
extern int key_was_pasted;
int input_pending();
const char* char_string(int key);
