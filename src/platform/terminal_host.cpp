// The terminal host: the emulated PC's video memory drawn into a terminal
// with ncursesw, and the terminal's keys turned into what the PC keyboard
// delivers. The only file that knows curses.
//
// States of the terminal:
//
//   shell ----first wait----> curses <----end of passthrough----+
//                              |  |                             |
//            non-interactive   |  +--interactive run--> passthrough
//            run: shell while  |                        (the command's
//            the command runs  v                        output stays
//                            shell (exit, signal)       visible)
//
// Invariants:
//  1. Whatever way the process ends (exit, status 1, SIGTERM, SIGHUP, a
//     crash signal), the terminal is handed back as it was found: normal
//     screen, cursor shown, keypad mode and bracketed paste off, the
//     original termios.
//  2. `shown` is what the terminal shows for each emulated cell in view,
//     while shown_valid; only cells that differ from it are drawn.
//  3. Ctrl-C is a key (3) while the editor waits for one and raises the
//     interrupt while the editor works: ISIG is off only inside the wait,
//     and the mode is set once when a wait starts and once when it ends.
//  4. Nothing is drawn while typed keys wait to be read: the editor puts
//     its own screen writes off meanwhile, and draws once they run out.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <langinfo.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"

static_assert(KEY_CHARACTER == (int)HOST_CHAR_KEY, "the key reader's characters are the PC's");

extern char** environ;

namespace {

enum ColourMode { MONO, EIGHT, SIXTEEN, PALETTE_256 };

// CGA colour numbers in curses order, and close xterm-256 palette entries.
const short CGA_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
const short CGA_TO_XTERM256[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                   240, 63, 83, 87, 203, 207, 227, 231};

class TerminalHost : public Host {
 public:
  uint32_t wait_key() override;
  bool key_waiting() override;
  void present() override;
  void delay(int milliseconds) override;
  int run(char* const argv[], bool interactive) override;
  void end_passthrough() override;
  void shutdown(int status) override;
  void restore_at_once() override;
};

TerminalHost the_host;

bool started;       // the terminal has been taken over once
bool in_curses;     // curses mode (not endwin'd)
bool passthrough;   // a command's output is on the terminal; keys read raw
termios shell_mode;  // as found
termios work_mode;   // while the editor works: Ctrl-C raises the interrupt
termios wait_mode;   // while it waits for a key: Ctrl-C is a key
termios raw_shell;   // passthrough: shell mode without echo or line editing
termios raw_shell_wait;  // the same while waiting for a key: Ctrl-C is a key
bool shell_mode_kept;  // shell_mode holds the terminal as found
char reset_text[256];  // written by the crash handler, prepared in advance
size_t reset_length;
char resume_text[256];  // written after a suspension, before the repaint
size_t resume_length;
char clear_to_end_text[64];  // clears from the terminal's cursor to the line end
size_t clear_to_end_length;
// While the editor has the terminal: keypad transmit mode, as the terminal
// type's key strings expect it (st sends "\E[P" for Delete without it;
// the other forms are known too, for a terminal that is not what TERM
// says), and bracketed paste, so that pasted text arrives between marks
// and stays text. Both are off while a command has the terminal.
char keys_on_text[96] = "\033[?2004h";
char keys_off_text[96] = "\033[?2004l";
size_t keys_on_length = strlen(keys_on_text), keys_off_length = strlen(keys_off_text);
const termios* current_mode;  // the mode last set, to return to after a stop
volatile sig_atomic_t resumed;
volatile sig_atomic_t window_changed;  // SIGWINCH came: the window has a new size

// Smallest window the screen is drawn in: the help pages are 80 columns
// wide, and fewer rows leave too little text to work on. A smaller window
// shows a notice until it grows again.
constexpr int SMALLEST_COLUMNS = 80;
constexpr int SMALLEST_ROWS = 12;
// Whether the emulated display takes the window's size: on the IBM, unless
// PELTIX_FIXED_SCREEN asks for the PC's own 80x25.
bool display_follows;

wchar_t glyphs[256];
bool utf8_terminal;  // the locale's charset is UTF-8
ColourMode colour_mode = MONO;
bool pair_ready[256];

PcCell shown[PC_MAX_ROWS * PC_MAX_COLUMNS];
uint64_t shown_text[PC_MAX_ROWS * PC_MAX_COLUMNS];  // the texts of our cells shown
// Whether cell i is the left half of a wide character drawn whole (so the
// terminal shows its right half too).
bool wide_drawn[PC_MAX_ROWS * PC_MAX_COLUMNS];

// Whether the terminal shows emulated cell i as it is now.
bool shown_as_is(int i) {
  const PcCell& a = shown[i];
  const PcCell& b = pc_screen.cells[i];
  return a.ch == b.ch && a.attr == b.attr && shown_text[i] == pc_screen.texts[i];
}

void note_shown(int i) {
  shown[i] = pc_screen.cells[i];
  shown_text[i] = pc_screen.texts[i];
}
constexpr int NO_KEY = -1;
int held_key = NO_KEY;  // typed ahead, taken when the editor asked whether a key waits
bool shown_valid;
int view_top, view_left;  // emulated cell drawn at the terminal's top left
int shown_cursor_visibility = -1;
long bells_heard;
bool echo_mid_line;  // the passthrough echo left the terminal's cursor after text

// ---- restoring the terminal

void write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= (size_t)n;
  }
}

// The command's output is no longer echoed. What is written after it (the
// answer to the prompt, a line on the error stream, the shell's prompt)
// starts on a line of its own.
void leave_passthrough() {
  passthrough = false;
  pc_stream_echo = nullptr;
  if (echo_mid_line) write_all(1, "\r\n", 2);
  echo_mid_line = false;
}

void restore_terminal() {
  if (passthrough) {
    tcsetattr(0, TCSANOW, &shell_mode);
    leave_passthrough();
  }
  if (in_curses) {
    write_all(1, keys_off_text, keys_off_length);
    endwin();
    in_curses = false;
  }
  current_mode = &shell_mode;
}

void repaint_all();

// Curses mode again after a command had the terminal: keypad transmit
// mode comes back with it, bracketed paste is asked for again.
void back_to_curses() {
  reset_prog_mode();
  write_all(1, keys_on_text, keys_on_length);
  current_mode = &work_mode;
  in_curses = true;
  repaint_all();
}

// Hands the terminal to a command: curses ends (keypad transmit mode
// off) and so does bracketed paste.
void leave_curses() {
  def_prog_mode();
  write_all(1, keys_off_text, keys_off_length);
  endwin();
  in_curses = false;
  current_mode = &shell_mode;
}


void use_mode(const termios& mode) {
  current_mode = &mode;
  tcsetattr(0, TCSANOW, &mode);
}

void add_text(const char* text, char* area, size_t room, size_t& length) {
  size_t n = strlen(text);
  if (length + n >= room) return;
  memcpy(area + length, text, n);
  length += n;
}

void add_capability(const char* name, char* area, size_t room, size_t& length) {
  char* text = tigetstr(name);
  if (!text || text == (char*)-1) return;
  add_text(text, area, room, length);
}

// The terminal type's own string for a capability, else the usual one.
void add_text_or_capability(const char* name, const char* usual, char* area, size_t room,
                            size_t& length) {
  char* text = tigetstr(name);
  add_text(text && text != (char*)-1 ? text : usual, area, room, length);
}

void install_suspend_handler();

// Suspension (SIGTSTP from outside: the terminal's own suspend key is off):
// the terminal as found while stopped, the editor's screen again after.
void on_suspend(int) {
  int saved_errno = errno;
  bool drawn = in_curses;
  if (drawn) write_all(1, reset_text, reset_length);
  if (shell_mode_kept) tcsetattr(0, TCSANOW, &shell_mode);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  install_suspend_handler();
  if (current_mode) tcsetattr(0, TCSANOW, current_mode);
  if (drawn) {
    write_all(1, resume_text, resume_length);
    resumed = 1;
  }
  errno = saved_errno;
}

void install_suspend_handler() {
  struct sigaction action {};
  action.sa_handler = on_suspend;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);  // no SA_RESTART: the key wait wakes up to repaint
}

void on_window_change(int) { window_changed = 1; }

// Before curses starts, so that it keeps its own handler out: the window's
// size is followed in the key wait, whose poll SIGWINCH always interrupts.
// Everywhere else (a file being written, a command being waited for) the
// call goes on as if nothing had come.
void install_window_handler() {
  struct sigaction action {};
  action.sa_handler = on_window_change;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

// Hangup, SIGTERM, SIGQUIT and the crash signals (see dos.h): the
// terminal comes back through restore_terminal, or restore_at_once from
// inside a handler.
void install_fatal_handlers() { dos_install_signal_handlers(); }

// ---- taking the terminal over

void prepare_glyphs() {
  bool utf8 = locale_is_utf8();
  utf8_terminal = utf8;
  for (int c = 0; c < 256; c++) {
    wchar_t w = (wchar_t)cp437_unicode[c];
    glyphs[c] = utf8 && wcwidth(w) == 1 ? w : (wchar_t)(unsigned char)cp437_ascii[c];
  }
}

// The terminal type's own key strings, looked up before the ones every
// terminal is known to send.
void prepare_key_strings() {
  keys_forget();
  keys_set_terminal_type(getenv("TERM"));
  keys_learn_all([](const char* name) -> const char* {
    char* text = tigetstr(name);
    return text && text != (char*)-1 ? text : nullptr;
  });
}

void prepare_colours() {
  if (!has_colors()) return;
  start_color();
  assume_default_colors(-1, -1);
  if (COLORS >= 256 && COLOR_PAIRS >= 128)
    colour_mode = PALETTE_256;
  else if (COLORS >= 16 && COLOR_PAIRS >= 128)
    colour_mode = SIXTEEN;
  else if (COLORS >= 8 && COLOR_PAIRS >= 64)
    colour_mode = EIGHT;
}

void prepare_modes() {
  tcgetattr(0, &work_mode);
  work_mode.c_iflag &= ~(tcflag_t)(IXON | IXOFF);
  work_mode.c_lflag |= ISIG | NOFLSH;  // a typed-ahead key survives a Ctrl-C
  work_mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  work_mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  work_mode.c_cc[VLNEXT] = _POSIX_VDISABLE;
  use_mode(work_mode);
  def_prog_mode();
  wait_mode = work_mode;
  wait_mode.c_lflag &= ~(tcflag_t)ISIG;
}

// Once, before the terminal is changed in any way: the modes to return to,
// and the handlers and exit hook that return to them.
void keep_shell_mode() {
  if (shell_mode_kept) return;
  tcgetattr(0, &shell_mode);
  shell_mode_kept = true;
  raw_shell = shell_mode;
  raw_shell.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
  raw_shell.c_iflag &= ~(tcflag_t)ICRNL;  // Enter stays 13, as in curses mode
  raw_shell.c_cc[VMIN] = 1;
  raw_shell.c_cc[VTIME] = 0;
  raw_shell_wait = raw_shell;
  raw_shell_wait.c_lflag &= ~(tcflag_t)ISIG;
  current_mode = &shell_mode;
  install_fatal_handlers();
  install_suspend_handler();
  atexit(restore_terminal);
}

// The largest count of rows or columns curses takes from LINES or COLUMNS.
constexpr long LARGEST_SIZE = 32767;

// "LINES=n" and/or "COLUMNS=n" where the environment asks for more rows or
// columns than any terminal can have; empty when it does not.
std::string impossible_size() {
  std::string found;
  for (const char* name : {"LINES", "COLUMNS"}) {
    const char* value = getenv(name);
    if (!value || !*value) continue;
    char* end;
    errno = 0;
    long n = strtol(value, &end, 10);
    if (*end || (errno != ERANGE && n <= LARGEST_SIZE)) continue;
    if (!found.empty()) found += " and ";
    found += std::string(name) + "=" + value;
  }
  return found;
}

void start() {
  if (started) return;
  if (!isatty(0) || !isatty(1)) {
    fputs("peltix: standard input and output must be a terminal\n", stderr);
    exit(1);
  }
  std::string size = impossible_size();
  if (!size.empty()) {
    fprintf(stderr, "peltix: cannot use the screen size %s (at most %ld rows and columns)\n",
            size.c_str(), LARGEST_SIZE);
    exit(1);
  }
  keep_shell_mode();
  setlocale(LC_ALL, "");
  install_window_handler();
  if (!newterm(nullptr, stdout, stdin)) {
    const char* term = getenv("TERM");
    fprintf(stderr, "peltix: cannot use the terminal type \"%s\"\n", term ? term : "");
    exit(1);
  }
  started = in_curses = true;
  char* cup = tigetstr("cup");
  if (!cup || cup == (char*)-1) {
    // A terminal that cannot place its cursor cannot show the screen.
    restore_terminal();
    const char* term = getenv("TERM");
    fprintf(stderr, "peltix: cannot use the terminal type \"%s\"\n", term ? term : "");
    exit(1);
  }
  if (!getenv("ESCDELAY")) set_escdelay(25);
  noecho();
  nonl();
  cbreak();
  keypad(stdscr, FALSE);  // the keys are read here, not by curses
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  idlok(stdscr, TRUE);
  prepare_modes();
  prepare_colours();
  prepare_glyphs();
  keys_use_locale();
  keys_give_characters(true);
  prepare_key_strings();
  keys_on_length = keys_off_length = 0;
  keys_on_text[0] = keys_off_text[0] = 0;
  add_capability("smkx", keys_on_text, sizeof keys_on_text, keys_on_length);
  add_text_or_capability("BE", "\033[?2004h", keys_on_text, sizeof keys_on_text, keys_on_length);
  add_capability("rmkx", keys_off_text, sizeof keys_off_text, keys_off_length);
  add_text_or_capability("BD", "\033[?2004l", keys_off_text, sizeof keys_off_text, keys_off_length);
  for (const char* name : {"rmcup", "cnorm", "sgr0"})
    add_capability(name, reset_text, sizeof reset_text, reset_length);
  add_text(keys_off_text, reset_text, sizeof reset_text, reset_length);
  for (const char* name : {"smcup"})
    add_capability(name, resume_text, sizeof resume_text, resume_length);
  add_text(keys_on_text, resume_text, sizeof resume_text, resume_length);
  write_all(1, keys_on_text, keys_on_length);
  add_capability("el", clear_to_end_text, sizeof clear_to_end_text, clear_to_end_length);
  window_changed = 1;  // the window may have changed since the display was sized
}

// ---- drawing

short curses_colour(int cga) {
  if (colour_mode == PALETTE_256) return CGA_TO_XTERM256[cga & 15];
  short base = CGA_TO_CURSES[cga & 7];
  return colour_mode == SIXTEEN && (cga & 8) ? (short)(base + 8) : base;
}

// The curses attributes and colour pair that show a CGA attribute. 0x07
// is the terminal's own default colours (pair 0).
void cell_style(uint8_t attribute, attr_t& attrs, short& pair) {
  uint8_t a = cga_attribute(attribute, pc_current_machine());
  attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (a == 0x07) return;
  int fg = a & 15, bg = (a >> 4) & 7;
  if (colour_mode == MONO) {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
    return;
  }
  if (colour_mode == EIGHT) {
    if (fg & 8) attrs |= A_BOLD;
    pair = (short)(((fg & 7) ^ 7) | (bg << 3));
  } else {
    pair = (short)((fg ^ 7) | (bg << 4));
  }
  if (pair != 0 && !pair_ready[pair]) {
    init_pair(pair, curses_colour(colour_mode == EIGHT ? fg & 7 : fg), curses_colour(bg));
    pair_ready[pair] = true;
  }
}

// A cell of our extension, as the terminal can show it: the character with
// its marks when the locale is UTF-8 and the terminal gives the character
// the cells our layout gave it; else, on each of its cells, the code page
// 437 look-alike the firmware put there. Gives false for the latter.
bool unicode_text(uint64_t cell_text, int cells, wchar_t text[4]) {
  if (!utf8_terminal) return false;
  uint32_t base = pc_text_code(cell_text, 0);
  if (wcwidth((wchar_t)base) != cells) return false;
  text[0] = (wchar_t)base;
  int n = 1;
  for (int i = 1; i < 3; i++) {
    uint32_t mark = pc_text_code(cell_text, i);
    if (mark && wcwidth((wchar_t)mark) == 0) text[n++] = (wchar_t)mark;
  }
  text[n] = 0;
  return true;
}

// cells: the cells the character takes here (2 for a wide one whose right
// half follows it). Gives whether the right half was drawn with it.
bool draw_cell(int y, int x, const PcCell& cell, uint64_t cell_text = 0, int cells = 1) {
  attr_t attrs;
  short pair;
  cell_style(cell.attr, attrs, pair);
  wchar_t text[4] = {glyphs[cell.ch], 0};
  bool whole = false;
  // A right half is drawn here only when its left half was not drawn whole:
  // as its look-alike, like the left half.
  if ((cell_text & PC_TEXT_UNICODE) && cell_text != PC_TEXT_RIGHT_HALF)
    whole = unicode_text(cell_text, cells, text);
  cchar_t c;
  setcchar(&c, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &c);  // ERR in the bottom right cell, drawn all the same
  return whole && cells == 2;
}

// Keeps the cursor's cell in view when the terminal is smaller than the
// emulated screen.
int follow(int start, int cursor, int size, int whole) {
  if (size >= whole) return 0;
  if (cursor < start) start = cursor;
  if (cursor >= start + size) start = cursor - size + 1;
  if (start > whole - size) start = whole - size;
  return start < 0 ? 0 : start;
}

void place_cursor(int rows, int columns) {
  int y = pc_screen.cursor_row - view_top, x = pc_screen.cursor_col - view_left;
  bool in_view = y >= 0 && y < rows && x >= 0 && x < columns;
  int visible = in_view && !(pc_screen.cursor_shape & 0x2000) ? 1 : 0;
  if (in_view) wmove(stdscr, y, x);
  if (visible != shown_cursor_visibility) {
    curs_set(visible);
    shown_cursor_visibility = visible;
  }
}

bool window_too_small() { return COLS < SMALLEST_COLUMNS || LINES < SMALLEST_ROWS; }

void show_too_small() {
  werase(stdscr);
  const char* lines[] = {"Window too small.", "peltix needs 80 columns", "and 12 rows."};
  for (int y = 0; y < 3 && y < LINES; y++) mvwaddnstr(stdscr, y, 0, lines[y], COLS);
  if (shown_cursor_visibility != 0) curs_set(0);
  shown_cursor_visibility = 0;
  shown_valid = false;  // all of the screen is drawn when the window grows
  wrefresh(stdscr);
}

// The rows the emulated screen moved since the last drawing, moved alike in
// `shown` and in the curses window, so that the terminal gets a scroll
// instead of the rows again. Only while the terminal shows the emulated
// screen whole from its top left; otherwise the moved rows are looked at
// again. Rows a move freed are drawn afresh either way.
void follow_scrolls(bool look[]) {
  bool whole = view_top == 0 && view_left == 0 && LINES >= pc_screen.rows && COLS >= pc_screen.columns;
  int width = pc_screen.columns;
  for (int s = 0; s < pc_screen.scroll_count; s++) {
    const PcScroll& m = pc_screen.scrolls[s];
    int top = m.top, bottom = m.bottom, n = m.n < 0 ? -m.n : m.n;
    if (!whole || bottom >= pc_screen.rows) {
      for (int row = top; row <= bottom && row < PC_MAX_ROWS; row++) look[row] = true;
      continue;
    }
    int kept = bottom - top + 1 - n;
    int to = m.n > 0 ? top : top + n, from = m.n > 0 ? top + n : top;
    memmove(&shown[to * width], &shown[from * width], (size_t)kept * width * sizeof(PcCell));
    memmove(&wide_drawn[to * width], &wide_drawn[from * width], (size_t)kept * width * sizeof(bool));
    memmove(&shown_text[to * width], &shown_text[from * width], (size_t)kept * width * sizeof(uint64_t));
    scrollok(stdscr, TRUE);
    wsetscrreg(stdscr, top, bottom);
    wscrl(stdscr, m.n);
    wsetscrreg(stdscr, 0, LINES - 1);
    scrollok(stdscr, FALSE);  // else the bottom right cell would scroll the window
    int freed = m.n > 0 ? top + kept : top;
    for (int row = freed; row < freed + n; row++) {
      for (int x = 0; x < width; x++) {
        shown[row * width + x] = {' ', 0x07};
        shown_text[row * width + x] = 0;
        wide_drawn[row * width + x] = false;
      }
      look[row] = true;
    }
  }
}

void draw_screen() {
  if (window_too_small()) {
    show_too_small();
    return;
  }
  int rows = LINES < pc_screen.rows ? LINES : pc_screen.rows;
  int columns = COLS < pc_screen.columns ? COLS : pc_screen.columns;
  int top = follow(view_top, pc_screen.cursor_row, LINES, pc_screen.rows);
  int left = follow(view_left, pc_screen.cursor_col, COLS, pc_screen.columns);
  if (top != view_top || left != view_left) shown_valid = false;
  view_top = top;
  view_left = left;
  bool look[PC_MAX_ROWS] = {};
  if (!shown_valid)
    werase(stdscr);  // what lies outside the emulated screen is blank
  else
    follow_scrolls(look);
  for (int y = 0; y < rows; y++) {
    int row = y + top;
    if (shown_valid && !look[row] && !pc_screen.row_changed[row]) continue;
    for (int x = 0; x < columns; x++) {
      int i = row * pc_screen.columns + x + left;
      if (shown_valid && shown_as_is(i)) continue;
      const PcCell& cell = pc_screen.cells[i];
      uint64_t text = pc_screen.texts[i];
      // A wide character is drawn with its right half, when that is in view.
      bool pair = (text & PC_TEXT_UNICODE) && text != PC_TEXT_RIGHT_HALF && x + 1 < columns &&
                  pc_screen.texts[i + 1] == PC_TEXT_RIGHT_HALF;
      if (text == PC_TEXT_RIGHT_HALF && x > 0 && shown_as_is(i - 1) && wide_drawn[i - 1]) {
        // Its left half is on the terminal whole: it covers this cell.
        note_shown(i);
        continue;
      }
      wide_drawn[i] = draw_cell(y, x, cell, text, pair ? 2 : 1);
      note_shown(i);
      if (pair) {
        if (!wide_drawn[i]) draw_cell(y, x + 1, pc_screen.cells[i + 1], pc_screen.texts[i + 1]);
        note_shown(i + 1);
        wide_drawn[i + 1] = false;
        x++;
      }
    }
  }
  pc_take_changes();
  shown_valid = true;
  place_cursor(rows, columns);
  wrefresh(stdscr);
}

void repaint_all() {
  shown_valid = false;
  shown_cursor_visibility = -1;
  if (in_curses) clearok(curscr, TRUE);
}

// ---- keys

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// After SIGWINCH: curses takes the window's new size, and the emulated
// display takes it too where it follows the window (the editor sets its
// screen up again for it at once); then all of it is drawn afresh.
void follow_window() {
  window_changed = 0;
  winsize size{};
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  if (display_follows)
    pc_set_display(clamp(COLS, SMALLEST_COLUMNS, PC_MAX_COLUMNS), clamp(LINES, SMALLEST_ROWS, PC_MAX_ROWS));
  repaint_all();
  draw_screen();
}

// End of input, a read error or a hangup on the terminal.
[[noreturn]] void terminal_gone() { dos_input_lost(); }

// The terminal's bytes are read here, not by curses: curses knows only
// the key strings of the terminal type, and waits without end for the rest
// of a character its locale expects. Waits while the editor is idle, and
// repaints meanwhile after a suspension or a change of the window's size.
int read_terminal_byte(int timeout_ms) {
  int failures = 0;  // reads that failed for another reason than a signal
  for (;;) {
    dos_check_termination();
    if (resumed) {
      resumed = 0;
      repaint_all();
      draw_screen();
    }
    if (window_changed) follow_window();
    pollfd in{0, POLLIN, 0};
    int ready = poll(&in, 1, timeout_ms);
    if (ready == 0) return -1;
    unsigned char byte;
    ssize_t n = ready > 0 ? read(0, &byte, 1) : -1;
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    bool hung_up = n == 0 || (ready > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)));
    if (hung_up || ++failures > 100) terminal_gone();
  }
}

// A key is being read: a redraw for a new window size, run from inside the
// read, must not start a second read that takes the first one's bytes.
bool decoding;

int read_curses_key() {
  use_mode(wait_mode);
  decoding = true;
  int key = read_terminal_key(read_terminal_byte, ESCDELAY);
  decoding = false;
  use_mode(work_mode);
  return key;
}

// A byte of a key typed ahead, or -1. Unlike read_terminal_byte it leaves
// a new window size, a resumption and a hangup to the next real wait: the
// editor asks for typed-ahead keys in the middle of its work.
int read_waiting_byte(int timeout_ms) {
  for (;;) {
    pollfd in{0, POLLIN, 0};
    int ready = poll(&in, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(in.revents & POLLIN)) return -1;
    unsigned char byte;
    ssize_t n = read(0, &byte, 1);
    if (n == 1) return byte;
    if (!(n < 0 && errno == EINTR)) return -1;
  }
}

// A key whose first byte the terminal has already sent, or NO_KEY; does
// not wait for one (nor change the terminal mode: the bytes are in).
int ready_key() {
  if (!in_curses || passthrough || decoding) return NO_KEY;
  if (!keys_read_ahead()) {
    // A terminal that went away is the real wait's to find.
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || in.revents != POLLIN) return NO_KEY;
  }
  decoding = true;
  int key = read_terminal_key(read_waiting_byte, ESCDELAY);
  decoding = false;
  return key;
}

// One byte from the terminal while curses is not reading it; -1 when none
// came within timeout_ms (below 0: wait as long as it takes).
int read_raw_byte(int timeout_ms) {
  for (;;) {
    dos_check_termination();
    use_mode(raw_shell_wait);
    pollfd in{0, POLLIN, 0};
    int ready = timeout_ms < 0 ? 1 : poll(&in, 1, timeout_ms);
    unsigned char byte;
    ssize_t n = ready > 0 ? read(0, &byte, 1) : -1;
    int error = ready == 0 ? 0 : errno;
    use_mode(raw_shell);
    if (ready == 0) return -1;
    if (n == 1) return byte;
    if (n == 0 || error != EINTR) terminal_gone();
  }
}

// Keys while a command's output has the terminal: the terminal's own
// bytes, key sequences turned into PC keys as in curses mode.
int read_raw_key() { return read_terminal_key(read_raw_byte, started ? ESCDELAY : 25); }

// While a command's output is on the terminal, what the editor writes as a
// stream ("Press RETURN to continue", then a command line typed after ":"
// and its messages) is written there too, below the output, as the PC
// shows it over the output; once it places the cursor elsewhere it is
// drawing its own screen again.
void echo_byte(int byte) {
  if (byte == PC_STREAM_END) {
    the_host.end_passthrough();
    return;
  }
  if (byte == PC_STREAM_LINE_START) {
    write_all(1, "\r", 1);
    echo_mid_line = false;
    return;
  }
  if (byte == PC_STREAM_CLEAR_TO_END) {
    write_all(1, clear_to_end_text, clear_to_end_length);
    return;
  }
  // The firmware acts on these four and shows every other code as its glyph.
  bool acted_on = byte == 0x07 || byte == 0x08 || byte == '\n' || byte == '\r';
  char text[4];
  int n = acted_on ? (text[0] = (char)byte, 1) : cp437_utf8((uint8_t)byte, text);
  write_all(1, text, (size_t)n);
  if (byte == 0x07) bells_heard = pc_bell_count();  // rung here, not again later
  echo_mid_line = !(byte == '\n' || byte == '\r') && (echo_mid_line || !acted_on);
}

void sleep_ms(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int wait_for(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command gets the real terminal; the editor ignores Ctrl-C and
// Ctrl-\ meanwhile, the command gets them as usual.
int spawn_and_wait(char* const argv[]) {
  struct sigaction ignore {}, old_int, old_quit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t pid;
  int status = dos_spawn(&pid, argv, 1) ? -1 : wait_for(pid);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return status;
}

// The firmware's bell is heard when the editor rings it, drawn screen or not.
void ring_bells() {
  long bells = pc_bell_count();
  if (bells != bells_heard) {
    bells_heard = bells;
    beep();
  }
}

uint32_t TerminalHost::wait_key() {
  int key = held_key;
  held_key = NO_KEY;
  if (key == NO_KEY && passthrough) return (uint32_t)read_raw_key();
  if (key == NO_KEY) {
    start();
    key = ready_key();
  }
  if (key != NO_KEY) {
    if (in_curses && !passthrough) ring_bells();
    return (uint32_t)key;
  }
  present();
  return (uint32_t)read_curses_key();
}

bool TerminalHost::key_waiting() {
  if (held_key == NO_KEY) held_key = ready_key();
  return held_key != NO_KEY;
}

void TerminalHost::present() {
  start();
  if (passthrough) return;
  if (resumed) {
    resumed = 0;
    repaint_all();
  }
  ring_bells();
  draw_screen();
}

void TerminalHost::delay(int milliseconds) {
  present();
  sleep_ms(milliseconds);
}

void TerminalHost::end_passthrough() {
  if (!passthrough) return;
  leave_passthrough();
  use_mode(shell_mode);
  if (!started) return;
  back_to_curses();
}

int TerminalHost::run(char* const argv[], bool interactive) {
  bool had_screen = in_curses;
  if (isatty(0)) keep_shell_mode();
  if (in_curses) leave_curses();
  fflush(stdout);
  int status = spawn_and_wait(argv);
  if (interactive && shell_mode_kept) {
    passthrough = true;
    bells_heard = pc_bell_count();
    use_mode(raw_shell);
    pc_stream_echo = echo_byte;
  } else if (had_screen) {
    back_to_curses();
  }
  return status;
}

void TerminalHost::shutdown(int status) { restore_terminal(); }

// Async-signal-safe: only write() and tcsetattr().
void TerminalHost::restore_at_once() {
  if (passthrough && echo_mid_line) write_all(1, "\r\n", 2);
  if (started) write_all(1, reset_text, reset_length);
  if (shell_mode_kept) tcsetattr(0, TCSANOW, &shell_mode);
}

}  // namespace

// Called before the PC is set up, so that the IBM's display has the
// window's size from the start.
Host* terminal_host() {
  const char* fixed = getenv("PELTIX_FIXED_SCREEN");
  display_follows = pc_machine() == PC_IBM && !(fixed && strcmp(fixed, "0") != 0);
  winsize size{};
  if (display_follows && isatty(1) && ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0)
    pc_set_display(clamp(size.ws_col, SMALLEST_COLUMNS, PC_MAX_COLUMNS),
                   clamp(size.ws_row, SMALLEST_ROWS, PC_MAX_ROWS));
  return &the_host;
}
