// Key decoding for the terminal host. No terminal type can be trusted to
// describe what the terminal really sends (TERM says screen under tmux,
// xterm under half a dozen emulators, the cursor keys change form with the
// keypad mode), so every sequence the common terminals send is known here,
// and the terminal's own description only adds to it. Whatever arrives, a
// key comes of it: an unknown escape sequence is read to its end and
// refused as one key, a byte that is no character in the terminal's
// encoding is refused as one key, and no read waits longer than the escape
// delay for the rest of a key once it has begun.
#include "platform/terminal_keys.h"

#include <algorithm>
#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr int ext(int scan) { return scan << 8; }
constexpr int ESC = 0x1B;

KeyEncoding encoding = KEYS_UTF8;
uint32_t byte_table[256];  // single-byte encodings: byte to Unicode

// Bytes read ahead of the key they belong to, given out first.
int ahead[64];
int ahead_count;
int (*source)(int);

// Between the paste marks: bytes are text until the end mark.
bool pasting;
// A paste whose next byte takes this long has lost its end mark.
constexpr int PASTE_PAUSE_MS = 3000;

// Set once the terminal sent nothing in time during the key being read:
// bytes read again after that are the key's, and no later read of it
// waits again (the key ends as soon as it would have). It holds for the
// keys made of the bytes read ahead then, too: the terminal was silent
// after them, and a wait for what follows them would begin late and take
// bytes sent long after.
bool silent;

int next_byte(int timeout_ms) {
  if (ahead_count > 0) {
    int b = ahead[0];
    ahead_count--;
    memmove(ahead, ahead + 1, sizeof ahead[0] * (size_t)ahead_count);
    return b;
  }
  if (silent && timeout_ms > 0) timeout_ms = 0;
  int b = source(timeout_ms);
  if (b < 0 && timeout_ms >= 0) silent = true;
  return b;
}

void push_back(int b) {
  if (b < 0 || ahead_count == (int)(sizeof ahead / sizeof ahead[0])) return;
  memmove(ahead + 1, ahead, sizeof ahead[0] * (size_t)ahead_count);
  ahead[0] = b;
  ahead_count++;
}

// ---- the PC's extended keys

// Modifiers as terminals number them: the parameter is 1 + these bits.
constexpr int SHIFT = 1, ALT = 2, CTRL = 4, META = 8;

enum Pad { HOME, UP, PGUP, LEFT, CENTRE, RIGHT, END, DOWN, PGDN, INS, DEL, PAD_KEYS };

// Scan codes of the grey keys alone (Shift gives the same), with Ctrl and
// with Alt; 0 where the PC keyboard reports nothing.
const int PAD_SCANS[PAD_KEYS][3] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4C, 0x8F, 0x00}, {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0},
    {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

int pad_key(Pad key, int modifiers) {
  int column = (modifiers & (ALT | META)) ? 2 : (modifiers & CTRL) ? 1 : 0;
  int scan = PAD_SCANS[key][column];
  return scan ? ext(scan) : REFUSED_KEY;
}

// F1..F12 with modifiers, as the PC numbers them (F11 and F12 apart).
int function_key(int n, int modifiers) {
  if (n < 1 || n > 12) return REFUSED_KEY;
  int row = (modifiers & (ALT | META)) ? 3 : (modifiers & CTRL) ? 2 : (modifiers & SHIFT) ? 1 : 0;
  if (n <= 10) {
    static const int FIRST[4] = {0x3B, 0x54, 0x5E, 0x68};
    return ext(FIRST[row] + n - 1);
  }
  return ext(0x85 + row * 2 + (n - 11));
}

// The same key with Alt held (what DOS reports for it), or REFUSED_KEY
// where the PC has no such key.
int with_alt(int key) {
  int scan = key >> 8;
  if ((key & 0xFF) != 0 || scan == 0) return REFUSED_KEY;
  for (const int* row : PAD_SCANS)
    if (scan == row[0] || scan == row[1] || scan == row[2]) return row[2] ? ext(row[2]) : REFUSED_KEY;
  static const int F_ROWS[4] = {0x3B, 0x54, 0x5E, 0x68};
  for (int first : F_ROWS)
    if (scan >= first && scan < first + 10) return ext(0x68 + scan - first);
  if (scan >= 0x85 && scan <= 0x8C) return ext(0x8B + (scan - 0x85) % 2);
  return REFUSED_KEY;
}

// Whether the terminal type numbers its shifted function keys after F10
// (kf13 is "\E[25~": rxvt, the Linux console, PuTTY, the VT220), so that
// "\E[23~" and "\E[24~" are both F11 and F12 and Shift-F1 and Shift-F2.
// They are taken as the shifted keys, which the editor uses.
bool shifted_after_f10;

// "\E[n~" keys: the VT220's numbering, used by nearly every terminal. Its
// F13..F20 (25..34) are what the Linux console, rxvt and PuTTY send for
// Shift-F3..F10; their Shift-F1 and Shift-F2 are F11 and F12 themselves,
// taken as F11 and F12 unless the terminal type says it numbers them so.
int tilde_key(int n, int modifiers) {
  if (shifted_after_f10 && (n == 23 || n == 24) && modifiers == 0) return function_key(n - 22, SHIFT);
  switch (n) {
    case 1: case 7: return pad_key(HOME, modifiers);
    case 2: return pad_key(INS, modifiers);
    case 3: return pad_key(DEL, modifiers);
    case 4: case 8: return pad_key(END, modifiers);
    case 5: return pad_key(PGUP, modifiers);
    case 6: return pad_key(PGDN, modifiers);
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, modifiers);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, modifiers);
    case 23: case 24: return function_key(n - 12, modifiers);
    case 25: case 26: return function_key(n - 22, modifiers | SHIFT);
    case 28: case 29: return function_key(n - 23, modifiers | SHIFT);
    case 31: case 32: case 33: case 34: return function_key(n - 24, modifiers | SHIFT);
  }
  return REFUSED_KEY;
}

// A final letter that names a key by itself (cursor keys, F1..F4), in CSI
// or SS3 sequences alike.
int letter_key(int final, int modifiers) {
  switch (final) {
    case 'A': return pad_key(UP, modifiers);
    case 'B': return pad_key(DOWN, modifiers);
    case 'C': return pad_key(RIGHT, modifiers);
    case 'D': return pad_key(LEFT, modifiers);
    case 'E': case 'G': return pad_key(CENTRE, modifiers);
    case 'F': return pad_key(END, modifiers);
    case 'H': return pad_key(HOME, modifiers);
    case 'P': case 'Q': case 'R': case 'S': return function_key(final - 'P' + 1, modifiers);
    // rxvt: Shift with the arrows in CSI form, Ctrl with them in SS3 form.
    case 'a': return pad_key(UP, modifiers);
    case 'b': return pad_key(DOWN, modifiers);
    case 'c': return pad_key(RIGHT, modifiers);
    case 'd': return pad_key(LEFT, modifiers);
  }
  return REFUSED_KEY;
}

// The keys of the numeric keypad as the VT100 names them in application
// mode ("\EOq" is 1, "\EOn" the point), with Num Lock off: the grey keys
// a PC keypad has there. 0 for a letter that names no such key.
int keypad_letter_key(int letter, int modifiers) {
  static const Pad DIGITS[10] = {INS, END, DOWN, PGDN, LEFT, CENTRE, RIGHT, HOME, UP, PGUP};
  if (letter >= 'p' && letter <= 'y') return pad_key(DIGITS[letter - 'p'], modifiers);
  if (letter == 'n') return pad_key(DEL, modifiers);
  return 0;
}

// ---- escape sequences

// A control sequence after ESC, split as ECMA-48 defines it.
struct Sequence {
  char kind;                // '[' (CSI) or 'O' (SS3)
  std::string parameters;   // 0x30..0x3F
  std::string intermediates;  // 0x20..0x2F
  int final = 0;            // 0x40..0x7E
};

// Numbers of the parameter string; an empty one is 1. Sub-parameters
// (after ":") are dropped.
std::vector<int> numbers(const std::string& parameters) {
  std::vector<int> result;
  int n = 0;
  bool digits = false, sub = false;
  for (size_t i = 0; i <= parameters.size(); i++) {
    char c = i < parameters.size() ? parameters[i] : ';';
    if (c == ';') {
      result.push_back(digits ? n : 1);
      n = 0;
      digits = sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      n = n < 10000 ? n * 10 + (c - '0') : n;
      digits = true;
    }
  }
  return result;
}

int sequence_key(const Sequence& s) {
  bool private_marker = !s.parameters.empty() && s.parameters[0] >= '<';
  if (private_marker) return REFUSED_KEY;
  std::vector<int> p = numbers(s.parameters);
  int modifiers = 0;
  bool letter = (s.final >= 'A' && s.final <= 'Z') || (s.final >= 'a' && s.final <= 'z');
  if (s.parameters.empty()) {
    p.assign(1, 1);
  } else if (p.size() >= 2) {
    modifiers = p[1] - 1;
  } else if (letter) {
    // "\EO2P" and "\E[5A": the only number is the modifier.
    modifiers = p[0] - 1;
  }
  if (modifiers < 0 || modifiers > 15) return REFUSED_KEY;
  if (s.kind == 'O') {
    if (!s.intermediates.empty()) return REFUSED_KEY;
    // The numeric keypad in application mode (keypad transmit mode asks
    // for it), which terminals send with Num Lock off: the grey keys'
    // functions; the digits come as digits.
    if (int key = keypad_letter_key(s.final, modifiers)) return key;
    switch (s.final) {
      case 'M': return modifiers ? REFUSED_KEY : 13;
      case 'j': return modifiers ? REFUSED_KEY : '*';
      case 'k': return modifiers ? REFUSED_KEY : '+';
      case 'l': return modifiers ? REFUSED_KEY : ',';
      case 'm': return modifiers ? REFUSED_KEY : '-';
      case 'o': return modifiers ? REFUSED_KEY : '/';
    }
    if (s.final >= 'a' && s.final <= 'd') modifiers |= CTRL;
    return letter_key(s.final, modifiers);
  }
  if (s.intermediates == "$" && s.final == 0) return tilde_key(p[0], SHIFT);  // rxvt
  if (!s.intermediates.empty()) return REFUSED_KEY;
  // st without keypad transmit mode: Delete and Insert as the editing
  // controls DCH and SM IRM, and with Shift (the keys alone for DOS)
  // Home, End and Delete as ED 2, EL and EL 2.
  if (s.final == 'P' && s.parameters.empty()) return pad_key(DEL, 0);
  if (s.final == 'h' && s.parameters == "4") return pad_key(INS, 0);
  if (s.final == 'J' && s.parameters == "2") return pad_key(HOME, 0);
  if (s.final == 'K' && s.parameters.empty()) return pad_key(END, 0);
  if (s.final == 'K' && s.parameters == "2") return pad_key(DEL, 0);
  switch (s.final) {
    case '~':
      if (p.size() == 1 && p[0] == 200) return PASTE_START;
      if (p.size() == 1 && p[0] == 201) return REFUSED_KEY;  // no paste to end
      return tilde_key(p[0], modifiers);
    case '^': return tilde_key(p[0], CTRL);           // rxvt
    case '@': return tilde_key(p[0], CTRL | SHIFT);   // rxvt
    case 'Z': return modifiers ? REFUSED_KEY : ext(0x0F);  // Shift-Tab
    case 'a': case 'b': case 'c': case 'd': return letter_key(s.final, modifiers | SHIFT);
  }
  return letter_key(s.final, modifiers);
}

struct LearntKey {
  std::string text;
  int key;
};
std::vector<LearntKey> learnt;
constexpr size_t LONGEST_LEARNT = 32;

// Once "ESC [" or "ESC O" has come, the rest of the sequence is the
// terminal's and is on its way: over a slow connection it may come in a
// later piece, so it is waited for longer than the byte after a lone
// Escape (which a person may type).
int rest_delay(int delay) { return delay < 0 ? delay : std::max(delay * 10, 500); }

// What came after a sequence that was already whole (rxvt's "$" keys, the
// Linux console's "\E[[A"): only bytes that came with it, never one typed
// after it.
constexpr int ALREADY_HERE = 0;

// Reads the rest of a CSI or SS3 sequence into s; false when it broke off
// (nothing more came in time, or a byte that cannot be part of it, which
// is read again as the next key).
bool read_sequence(Sequence& s, int delay) {
  int rest = rest_delay(delay);
  int b = next_byte(rest);
  while (b >= 0x30 && b <= 0x3F) {
    if (s.parameters.size() < 32) s.parameters += (char)b;
    b = next_byte(rest);
  }
  while (b >= 0x20 && b <= 0x2F) {
    if (s.intermediates.size() < 8) s.intermediates += (char)b;
    // rxvt ends its Shift keys with "$", where a final byte would stand:
    // whole unless more of a sequence came with it.
    if (b == '$' && s.kind == '[' && s.intermediates.size() == 1) {
      int more = next_byte(ALREADY_HERE);
      if (more < 0x20 || more > 0x7E) {
        push_back(more);
        return true;
      }
      b = more;
      continue;
    }
    b = next_byte(rest);
  }
  if (b >= 0x40 && b <= 0x7E) {
    s.final = b;
    return true;
  }
  push_back(b);
  return false;
}

int learnt_key(const std::string& text) {
  for (const LearntKey& k : learnt)
    if (k.text == text) return k.key;
  return 0;
}

// Whether a learnt string is longer than `text` and begins with it.
bool learnt_goes_on(const std::string& text) {
  for (const LearntKey& k : learnt)
    if (k.text.size() > text.size() && k.text.compare(0, text.size(), text) == 0) return true;
  return false;
}

// Whether `text` is the start of a CSI or SS3 sequence, up to a parameter
// or intermediate byte: a final byte may still follow.
bool unfinished_sequence(const std::string& text) {
  if (text.size() < 3 || text[0] != ESC || (text[1] != '[' && text[1] != 'O')) return false;
  unsigned char last = (unsigned char)text.back();
  return last >= 0x20 && last <= 0x3F;
}

// Whether byte `more` carries on an unfinished sequence whose last byte is
// `last`: a final or intermediate byte, or a parameter after parameters.
bool carries_on(unsigned char last, int more) {
  if ((more >= 0x40 && more <= 0x7E) || (more >= 0x20 && more <= 0x2F)) return true;
  return more >= 0x30 && more <= 0x3F && last >= 0x30;
}

// The terminal type's own strings, whatever their shape ("\EA" on a VT52):
// reads on from the Escape while what came may still become one of them.
// Gives the key of the longest that came whole, the bytes after it to be
// read again, or 0 with every byte after the Escape to be read again.
// `lone` is set when nothing at all followed the Escape.
int learnt_after_escape(int delay, bool& lone) {
  std::string got(1, (char)ESC);
  int best = 0;
  size_t best_length = 1;
  lone = false;
  while (got.size() < LONGEST_LEARNT && learnt_goes_on(got)) {
    int b = next_byte(got.size() == 1 ? delay : rest_delay(delay));
    if (b < 0) {
      lone = got.size() == 1;
      break;
    }
    got += (char)b;
    if (int key = learnt_key(got)) {
      best = key;
      best_length = got.size();
    }
  }
  if (best && unfinished_sequence(got.substr(0, best_length))) {
    // A string that stops where a CSI or SS3 sequence could go on (rxvt's
    // "\E[3$"): whole unless more of that sequence came with it, which
    // makes a longer sequence, read as such.
    int more = got.size() > best_length ? (unsigned char)got[best_length] : next_byte(ALREADY_HERE);
    if (got.size() == best_length && more >= 0) got += (char)more;
    if (carries_on((unsigned char)got[best_length - 1], more)) {
      best = 0;
      best_length = 1;
    }
  }
  for (size_t i = got.size(); i > best_length; i--) push_back((unsigned char)got[i - 1]);
  return best;
}

// A CSI or SS3 sequence whose introducer has come (as "ESC [" or as the
// one eight-bit byte): its key, or REFUSED_KEY; -1 when nothing followed
// the two-byte introducer in time (Escape then "[" typed).
int sequence_after_introducer(int kind, int delay, bool eight_bit) {
  int first = next_byte(rest_delay(delay));
  if (first < 0) return eight_bit ? REFUSED_KEY : -1;
  if (kind == '[' && first == '[') {
    // The Linux console's F1..F5, "\E[[A".."\E[[E"; "\E[[" alone is whole.
    int letter = next_byte(ALREADY_HERE);
    if (letter >= 'A' && letter <= 'E') return function_key(letter - 'A' + 1, 0);
    push_back(letter);
    return REFUSED_KEY;
  }
  push_back(first);
  Sequence s;
  s.kind = (char)kind;
  if (!read_sequence(s, delay)) return REFUSED_KEY;
  return sequence_key(s);
}

// A key decoded ahead of its turn (after the Escape it came behind), or -1.
int pending_key = -1;

// The terminal is a multiplexer: an Escape before a key's sequence is the
// Escape key (see keys_set_terminal_type).
bool escape_held_back;

// After ESC: a key sequence, Alt with a key that is a sequence (sent as
// Escape and the sequence), or the Escape key. A byte that starts nothing
// of the kind, such as a key typed quickly after the Escape, is read again
// after it.
// `sequence` tells whether the key was a sequence of the terminal's.
int escape_key(int delay, bool& sequence) {
  sequence = true;
  bool lone;
  if (int key = learnt_after_escape(delay, lone)) return key;
  sequence = false;
  if (lone) return ESC;
  int b = next_byte(delay);
  if (b == '[' || b == 'O') {
    int key = sequence_after_introducer(b, delay, false);
    sequence = key >= 0;
    if (sequence) return key;
    push_back(b);  // Escape, then "[" or "O" typed
    return ESC;
  }
  if (b == ESC) {
    // Alt with a key that is a sequence of its own (rxvt: Alt-F1 is
    // "\E\E[11~"); otherwise, and always under tmux and GNU screen (they
    // send an Escape typed just before a key together with it, and Alt
    // with a key in its own form, "\E[1;3A"), the first Escape, then
    // whatever the second one begins.
    bool inner_sequence;
    int key = escape_key(delay, inner_sequence);
    if (inner_sequence && key != PASTE_START && !escape_held_back) {
      sequence = true;
      return with_alt(key);
    }
    pending_key = key;
    return ESC;
  }
  // Escape and a character: Alt with it where the terminal sends Alt so,
  // but just as well Escape and a command typed at once (or typed ahead
  // while the editor worked), which is what it is taken for: Alt with a
  // character is no key of the editor's.
  push_back(b);
  return ESC;
}

// ---- characters

// Bytes a UTF-8 lead byte promises, and the range its first continuation
// byte must lie in (no overlong forms, no surrogates, nothing above U+10FFFF).
bool utf8_lead(int b, int& more, int& low, int& high) {
  low = 0x80;
  high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) more = 1;
  else if (b >= 0xE0 && b <= 0xEF) more = 2;
  else if (b >= 0xF0 && b <= 0xF4) more = 3;
  else return false;
  if (b == 0xE0) low = 0xA0;
  if (b == 0xED) high = 0x9F;
  if (b == 0xF0) low = 0x90;
  if (b == 0xF4) high = 0x8F;
  return true;
}

// A UTF-8 character from its lead byte on; -1 when malformed, and then
// every byte after the lead is read again as keys of its own.
long utf8_character(int lead, int delay) {
  int more, low, high;
  if (!utf8_lead(lead, more, low, high)) return -1;
  long c = lead & (0x3F >> more);
  int got[3];
  for (int i = 0; i < more; i++) {
    int b = next_byte(delay);
    bool fits = i == 0 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
    if (!fits) {
      push_back(b);
      for (int j = i - 1; j >= 0; j--) push_back(got[j]);
      return -1;
    }
    got[i] = b;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

}  // namespace

int unicode_key(uint32_t c) {
  int code = cp437_from_unicode(c);
  return code < 0 ? REFUSED_KEY : code;
}

void keys_set_encoding(KeyEncoding e) {
  encoding = e;
  for (int b = 0; b < 256; b++) byte_table[b] = (uint32_t)b;
}

void keys_set_byte(int byte, uint32_t unicode) { byte_table[byte & 0xFF] = unicode; }

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

void keys_use_locale() {
  if (locale_is_utf8()) {
    keys_set_encoding(KEYS_UTF8);
    return;
  }
  if (MB_CUR_MAX > 1) {
    // A multibyte charset other than UTF-8 (EUC, GB18030...): its bytes
    // above 0x7F are refused one by one rather than misread.
    keys_set_encoding(KEYS_SINGLE_BYTE);
    for (int b = 0x80; b < 0x100; b++) keys_set_byte(b, 0xFFFD);
    return;
  }
  bool ascii = true;
  keys_set_encoding(KEYS_SINGLE_BYTE);
  for (int b = 0x80; b < 0x100; b++) {
    char byte = (char)b;
    wchar_t w;
    mbstate_t state{};
    if (mbrtowc(&w, &byte, 1, &state) == 1) {
      keys_set_byte(b, (uint32_t)w);
      ascii = false;
    }
  }
  // The C locale names no charset beyond ASCII; the terminal is most often
  // UTF-8 all the same, else Latin-1.
  if (ascii) encoding = KEYS_ASCII;
}

// The terminal description's key capabilities and the PC keys they are.
static const struct {
  const char* name;
  int key;
} names[] = {
    {"khome", ext(0x47)}, {"kcuu1", ext(0x48)}, {"kpp", ext(0x49)},  {"kcub1", ext(0x4B)},
    {"kcuf1", ext(0x4D)}, {"kend", ext(0x4F)},  {"kcud1", ext(0x50)}, {"knp", ext(0x51)},
    {"kich1", ext(0x52)}, {"kdch1", ext(0x53)}, {"kent", 13},        {"kcbt", ext(0x0F)},
    {"kb2", ext(0x4C)},
    // Shift with a grey key reaches DOS as the key alone.
    {"kHOM", ext(0x47)}, {"kri", ext(0x48)},  {"kPRV", ext(0x49)}, {"kLFT", ext(0x4B)},
    {"kRIT", ext(0x4D)}, {"kEND", ext(0x4F)}, {"kind", ext(0x50)}, {"kNXT", ext(0x51)},
    {"kIC", ext(0x52)},  {"kDC", ext(0x53)},
    // The VT220's Find and Select, where Home and End are.
    {"kfnd", ext(0x47)}, {"kslt", ext(0x4F)},
    // The corners of the numeric keypad in application mode.
    {"ka1", ext(0x47)}, {"ka3", ext(0x49)}, {"kc1", ext(0x4F)}, {"kc3", ext(0x51)},
};

void keys_learn(const char* capability, const char* text) {
  if (!text || text[0] != ESC || !text[1] || strlen(text) > LONGEST_LEARNT) return;
  int key = 0;
  for (const auto& n : names)
    if (strcmp(n.name, capability) == 0) key = n.key;
  // A keypad corner given as the keypad's own code ("\EOq", the VT52's
  // "\E?q") is the key that code names, whichever corner the description
  // puts it in: the vt100 and mlterm descriptions call the 3x3 block of
  // 1 to 3, 0 and the point their corners, where a PC keypad has End,
  // PgDn, Ins and Del; Home and PgUp are 7 and 9.
  if (capability[0] == 'k' && (capability[1] == 'a' || capability[1] == 'b' || capability[1] == 'c') &&
      isdigit((unsigned char)capability[2]) && capability[3] == 0 && (text[1] == 'O' || text[1] == '?') &&
      text[2] && text[3] == 0) {
    if (int pad = keypad_letter_key(text[2], 0)) key = pad;
  }
  if (strncmp(capability, "kf", 2) == 0) {
    int n = atoi(capability + 2);
    // Terminals number their shifted function keys in one of two ways.
    // The xterm kind sends kf13..kf24 for Shift-F1..F12 ("\E[1;2P"); the
    // VT220 kind, whose kf13 is "\E[25~", sends kf11..kf20 for them, so
    // that its F11 and F12 are also Shift-F1 and Shift-F2 (taken as
    // those, see shifted_after_f10); its strings are all known without
    // terminfo.
    bool vt220 = strncmp(text, "\033[2", 3) == 0 || strncmp(text, "\033[3", 3) == 0;
    if (n == 13 && strcmp(text, "\033[25~") == 0 && !shifted_after_f10) {
      shifted_after_f10 = true;
      for (LearntKey& k : learnt)
        if (k.key == function_key(11, 0) || k.key == function_key(12, 0))
          k.key = function_key(k.key == function_key(11, 0) ? 1 : 2, SHIFT);
    }
    if (n >= 1 && n <= 12) key = function_key(n, 0);
    if ((n == 11 || n == 12) && shifted_after_f10) key = function_key(n - 10, SHIFT);
    if (n >= 13 && n <= 24 && !vt220) key = function_key(n - 12, SHIFT);
  }
  if (key == 0) return;
  for (LearntKey& k : learnt)
    if (k.text == text) return;  // the first name for a string holds
  learnt.push_back({text, key});
}

void keys_learn_all(const char* (*lookup)(const char* capability)) {
  for (const auto& n : names) keys_learn(n.name, lookup(n.name));
  for (int n = 1; n <= 24; n++) {
    std::string name = "kf" + std::to_string(n);
    keys_learn(name.c_str(), lookup(name.c_str()));
  }
}

void keys_set_terminal_type(const char* term) {
  escape_held_back = term && (strncmp(term, "tmux", 4) == 0 || strncmp(term, "screen", 6) == 0);
}

void keys_forget() {
  escape_held_back = false;
  learnt.clear();
  ahead_count = 0;
  pending_key = -1;
  pasting = false;
  shifted_after_f10 = false;
}

bool keys_read_ahead() { return ahead_count > 0 || pending_key >= 0; }

namespace {

bool give_characters;

// A character beyond ASCII: its code page 437 key, or itself when asked.
int key_for(uint32_t c) {
  if (give_characters && c >= 0x80 && c <= 0x10FFFF) return (int)(KEY_CHARACTER | c);
  return unicode_key(c);
}

// A byte of 0x80 or more as a character of the terminal's encoding (the
// bytes after it read as the encoding needs).
int character_key(int b, int escape_delay) {
  switch (encoding) {
    case KEYS_UTF8: {
      long c = utf8_character(b, escape_delay);
      return c < 0 ? REFUSED_KEY : key_for((uint32_t)c);
    }
    case KEYS_SINGLE_BYTE:
      // (A multibyte charset's bytes stand for U+FFFD: refused.)
      return byte_table[b] == 0xFFFD ? REFUSED_KEY : key_for(byte_table[b]);
    case KEYS_ASCII: {
      long c = utf8_character(b, escape_delay);
      return key_for(c < 0 ? (uint32_t)b : (uint32_t)c);
    }
  }
  return REFUSED_KEY;
}

// Between the paste marks every byte is text: an Escape is the character
// unless the end mark follows it.
int pasted_key(int escape_delay) {
  int b = next_byte(PASTE_PAUSE_MS);
  if (b < 0) {
    pasting = false;  // the end mark was lost: the paste ends all the same
    return PASTE_END;
  }
  if (b == ESC) {
    static const char END_MARK[] = "[201~";
    int got[sizeof END_MARK - 1];
    size_t n = 0;
    while (n < sizeof END_MARK - 1) {
      int c = next_byte(rest_delay(escape_delay));
      if (c != END_MARK[n]) {
        push_back(c);
        break;
      }
      got[n++] = c;
    }
    if (n == sizeof END_MARK - 1) {
      pasting = false;
      return PASTE_END;
    }
    while (n > 0) push_back(got[--n]);
    return ESC;
  }
  return b < 0x80 ? b : character_key(b, escape_delay);
}

}  // namespace

void keys_give_characters(bool on) { give_characters = on; }

int read_terminal_key(int (*read_byte)(int timeout_ms), int escape_delay) {
  source = read_byte;
  if (ahead_count == 0 && pending_key < 0) silent = false;
  if (pending_key >= 0) {
    int key = pending_key;
    pending_key = -1;
    if (key == PASTE_START) pasting = true;
    return key;
  }
  if (pasting) return pasted_key(escape_delay);
  int b = next_byte(-1);
  if (b < 0) return REFUSED_KEY;
  int key;
  if (b == ESC) {
    bool sequence;
    key = escape_key(escape_delay, sequence);
  } else if (b == 0x7F) {
    key = 8;  // Backspace on terminals that send DEL
  } else if (b < 0x80) {
    key = b;
  } else if (encoding == KEYS_SINGLE_BYTE && (b == 0x9B || b == 0x8F) && byte_table[b] >= 0x80 &&
             byte_table[b] <= 0x9F) {
    // A VT220 in eight-bit mode sends CSI and SS3 as one byte each, where
    // the charset has them as controls (in KOI8-R and CP1251 they are
    // letters, and typed as such).
    key = sequence_after_introducer(b == 0x9B ? '[' : 'O', escape_delay, true);
  } else {
    key = character_key(b, escape_delay);
  }
  if (key == PASTE_START) pasting = true;
  return key;
}
