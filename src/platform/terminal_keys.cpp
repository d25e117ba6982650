// Key decoding for the terminal host. Terminals send a function or cursor
// key as an escape sequence that curses turns into a key code (or that is
// read here byte by byte while a command's output has the terminal); each
// becomes the PC's extended key, the scan code in the high byte.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_keys.h"

namespace {

constexpr int ext(int scan) { return scan << 8; }
// An extended key with a scan code the editor has no use for (Ctrl or Alt
// with a function or cursor key, say): it is refused with the bell, as on
// the PC, instead of vanishing.
constexpr int OTHER_KEY = ext(0xFF);

struct KeyMap {
  int curses_key;
  int pc_key;
};

const KeyMap CURSES_KEYS[] = {
    {KEY_HOME, ext(0x47)},  {KEY_UP, ext(0x48)},    {KEY_PPAGE, ext(0x49)},
    {KEY_LEFT, ext(0x4B)},  {KEY_RIGHT, ext(0x4D)}, {KEY_END, ext(0x4F)},
    {KEY_DOWN, ext(0x50)},  {KEY_NPAGE, ext(0x51)}, {KEY_IC, ext(0x52)},
    {KEY_DC, ext(0x53)},    {KEY_BACKSPACE, 8},     {KEY_ENTER, 13},
    {KEY_BTAB, ext(0x0F)},  // Shift-Tab
    // Shift with a grey cursor or editing key reaches DOS as the key alone.
    {KEY_SHOME, ext(0x47)}, {KEY_SR, ext(0x48)},    {KEY_SPREVIOUS, ext(0x49)},
    {KEY_SLEFT, ext(0x4B)}, {KEY_SRIGHT, ext(0x4D)}, {KEY_SEND, ext(0x4F)},
    {KEY_SF, ext(0x50)},    {KEY_SNEXT, ext(0x51)}, {KEY_SIC, ext(0x52)},
    {KEY_SDC, ext(0x53)},
    // Terminals that send the VT220's Find and Select for Home and End.
    {KEY_FIND, ext(0x47)},  {KEY_SELECT, ext(0x4F)},
};

// The curses function key number that Shift-F1 gives (Shift-F2..F10 follow
// it), 0 when the terminal has none; set when the terminal is taken over.
int shift_f1_number;

// The terminal's escape sequences for keys, with the curses key each stands
// for, to read keys without curses (see decode_raw_key); from terminfo when
// the terminal is taken over.
struct KeyString {
  std::string text;
  int curses_key;
};
std::vector<KeyString> key_strings;

// Terminals number the shifted function keys in one of two ways, told
// apart by the string of kf13: xterm and its kin send kf13..kf22 for
// Shift-F1..F10 (with a Shift parameter, "\E[1;2P"); the VT220 scheme of the
// Linux console and rxvt, where kf13 is the VT220's F13 "\E[25~", sends
// kf11..kf20, so that there F11 and F12 share their codes with Shift-F1
// and Shift-F2.
int find_shift_f1_number() {
  char* f13 = tigetstr("kf13");
  if (!f13 || f13 == (char*)-1) return 0;
  return strcmp(f13, "\033[25~") == 0 ? 11 : 13;
}

void prepare_key_strings() {
  static const struct {
    const char* name;
    int curses_key;
  } names[] = {
      {"khome", KEY_HOME}, {"kcuu1", KEY_UP},    {"kpp", KEY_PPAGE},   {"kcub1", KEY_LEFT},
      {"kcuf1", KEY_RIGHT}, {"kend", KEY_END},   {"kcud1", KEY_DOWN},  {"knp", KEY_NPAGE},
      {"kich1", KEY_IC},   {"kdch1", KEY_DC},    {"kent", KEY_ENTER},  {"kcbt", KEY_BTAB},
      {"kHOM", KEY_SHOME}, {"kri", KEY_SR},      {"kPRV", KEY_SPREVIOUS}, {"kLFT", KEY_SLEFT},
      {"kRIT", KEY_SRIGHT}, {"kEND", KEY_SEND},  {"kind", KEY_SF},     {"kNXT", KEY_SNEXT},
      {"kIC", KEY_SIC},    {"kDC", KEY_SDC},     {"kfnd", KEY_FIND},   {"kslt", KEY_SELECT},
  };
  auto add = [](const char* name, int curses_key) {
    char* text = tigetstr(name);
    if (text && text != (char*)-1 && text[0] == 0x1B && text[1])
      key_strings.push_back({text, curses_key});
  };
  for (const auto& n : names) add(n.name, n.curses_key);
  for (int n = 1; n <= 63; n++) add(("kf" + std::to_string(n)).c_str(), KEY_F(n));
}

// The PC key for curses function key n.
// Where F11 and F12 send the same codes as Shift-F1 and Shift-F2, the key
// is taken as F11 or F12: Shift-F2 discards changes (:n!), and a key meant
// as F12 must never do that. Shift-F3..F10 are told apart as usual.
int function_key(int n) {
  if (n >= 1 && n <= 10) return ext(0x3B + n - 1);
  int ambiguous = shift_f1_number == 11 && n <= 12;
  if (shift_f1_number && !ambiguous && n >= shift_f1_number && n < shift_f1_number + 10)
    return ext(0x54 + n - shift_f1_number);
  if (n == 11) return ext(0x85);
  if (n == 12) return ext(0x86);
  return OTHER_KEY;
}

// The rest of an escape sequence after ESC, as a terminal sends it for a
// key: "[" with parameters and a final byte, "O" and a final byte, or one
// byte (Alt with a key). Empty when nothing follows within the escape
// delay: the ESC was the Escape key.
std::string raw_sequence_after_escape(int (*read_raw_byte)(int), int delay) {
  std::string sequence;
  int b = read_raw_byte(delay);
  if (b < 0) return sequence;
  sequence += (char)b;
  if (b != '[' && b != 'O') return sequence;
  bool csi = b == '[';
  for (;;) {
    b = read_raw_byte(delay);
    if (b < 0) return sequence;
    sequence += (char)b;
    // The Linux console's F1-F5 are "\E[[A".."\E[[E": one byte more.
    if (csi && sequence == "[[") continue;
    if (!csi || (b >= 0x40 && b <= 0x7E)) return sequence;
  }
}

// The PC key for a key sequence, found among the terminal's key strings;
// the cursor keys are taken in both their "\E[" and "\EO" forms, since
// the terminal is out of keypad mode here.
int raw_sequence_key(const std::string& sequence) {
  std::string forms[2] = {"\033" + sequence, ""};
  if (sequence.size() == 2 && (sequence[0] == '[' || sequence[0] == 'O'))
    forms[1] = std::string("\033") + (sequence[0] == '[' ? 'O' : '[') + sequence[1];
  for (const std::string& form : forms)
    for (const KeyString& k : key_strings)
      if (!form.empty() && form == k.text) return keypad_key(k.curses_key);
  return OTHER_KEY;
}

}  // namespace

void prepare_keys() {
  shift_f1_number = find_shift_f1_number();
  prepare_key_strings();
}

int keypad_key(int key) {
  for (const KeyMap& k : CURSES_KEYS)
    if (k.curses_key == key) return k.pc_key;
  if (key >= KEY_F(1) && key <= KEY_F(63)) return function_key(key - KEY_F(0));
  return OTHER_KEY;
}

// A typed character as a code page 437 byte; characters the PC has no code
// for are dropped.
int character_key(wint_t c) {
  if (c == 0x7F) return 8;  // Backspace on terminals that send DEL
  if (c < 0x80) return (int)c;
  for (int code = 0x80; code < 0x100; code++)
    if ((wint_t)cp437_unicode[code] == c) return code;
  if (c == 0xA0) return 0xFF;
  return NO_KEY;
}


int decode_raw_key(int (*read_byte)(int timeout_ms), int escape_delay) {
  int byte = read_byte(-1);
  if (byte == 0x7F) return 8;
  if (byte != 0x1B) return byte;
  std::string sequence = raw_sequence_after_escape(read_byte, escape_delay);
  return sequence.empty() ? 0x1B : raw_sequence_key(sequence);
}
