// Keyboard input: the one place the editor reads keys. The PC's extended
// keys (0 then a scan code from DOS) become key codes above 127 or command
// text queued as if typed; they are refused with the bell outside command
// mode.
//
// Invariant: the output buffer is empty whenever DOS is asked for a key, so
// the screen is complete while the user is looked at.
#include "common/common.h"
#include "console/console.h"
#include "platform/pc.h"
#include "text/utf8.h"

namespace {

// One extended key: a key code, or a command text to queue; neither is the
// bell.
struct KeyTranslation {
  int code;
  const char* text;
};

constexpr int FIRST_SCAN = 0x3B;
constexpr KeyTranslation BELL = {0, nullptr};

const KeyTranslation EXTENDED_KEYS[] = {
    {0, ":help\n"},          // 0x3B F1
    {0, ":n\n"},             // 0x3C F2
    {0, ":N\n"},             // 0x3D F3
    {0, ":e #\n"},           // 0x3E F4
    {0, ":rew\n"},           // 0x3F F5
    {0, "]]"},               // 0x40 F6
    BELL,                    // 0x41 F7
    {0, ":1,$s/"},           // 0x42 F8
    {0, "yyp!!cdecl\n"},     // 0x43 F9
    {0, ":x\n"},             // 0x44 F10
    BELL,                    // 0x45
    BELL,                    // 0x46
    {0, "1G"},               // 0x47 Home
    {KEY_UP, nullptr},       // 0x48 cursor up
    {0, "\x02"},             // 0x49 PgUp: Ctrl-B
    BELL,                    // 0x4A
    {KEY_LEFT, nullptr},     // 0x4B cursor left
    BELL,                    // 0x4C
    {KEY_RIGHT, nullptr},    // 0x4D cursor right
    BELL,                    // 0x4E
    {0, "G"},                // 0x4F End
    {KEY_DOWN, nullptr},     // 0x50 cursor down
    {0, "\x06"},             // 0x51 PgDn: Ctrl-F
    {KEY_INSERT, nullptr},   // 0x52 Ins
    {0, "x"},                // 0x53 Del
    BELL,                    // 0x54 Shift-F1
    {0, ":n!\n"},            // 0x55 Shift-F2
    {0, ":N!\n"},            // 0x56 Shift-F3
    {0, ":e! #\n"},          // 0x57 Shift-F4
    {0, ":rew!\n"},          // 0x58 Shift-F5
    {0, "[["},               // 0x59 Shift-F6
    BELL,                    // 0x5A Shift-F7
    BELL,                    // 0x5B Shift-F8
    {0, "yyp^iexplain \x1b!!cdecl\n"},  // 0x5C Shift-F9
    {0, ":q!\n"},            // 0x5D Shift-F10
};

constexpr int SCAN_COUNT = sizeof EXTENDED_KEYS / sizeof EXTENDED_KEYS[0];
static_assert(SCAN_COUNT == 0x5D - FIRST_SCAN + 1, "one row per scan code 0x3B..0x5D");

const KeyTranslation& translate(int scan) {
  if (scan < FIRST_SCAN || scan >= FIRST_SCAN + SCAN_COUNT) return BELL;
  return EXTENDED_KEYS[scan - FIRST_SCAN];
}

// DOS character input without echo: Ctrl-C arrives as the character 3.
int dos_key() {
  Registers r;
  r.set_ah(0x07);
  pc_interrupt(0x21, r);
  return r.al();
}

// The bytes of a typed character still to give, after its first, and
// whether it was pasted.
char typed_rest[4];
int typed_rest_count, typed_rest_next, typed_rest_pasted;

// In a UTF-8 buffer keys are read with our PC's Unicode form of the DOS
// call (pc.h): a typed character beyond ASCII comes back as its code point
// and goes to the editor as its UTF-8 bytes. Anything else (extended keys,
// a byte typed as such) is what the DOS call gives.
int dos_text_key() {
  if (!param(P_UTF8)) return dos_key();
  Registers r;
  r.set_ah(PC_DOS_UNICODE_KEY);
  pc_interrupt(0x21, r);
  uint32_t code = ((uint32_t)r.dx << 16) | r.cx;
  if (code < 0x80) return r.al();
  char bytes[4];
  int n = utf8_encode(code, bytes);
  typed_rest_count = n - 1;
  typed_rest_next = 0;
  for (int i = 1; i < n; i++) typed_rest[i - 1] = bytes[i];
  return (unsigned char)bytes[0];
}

}  // namespace

int typed_byte_held() {
  return typed_rest_next < typed_rest_count ? (unsigned char)typed_rest[typed_rest_next] : -1;
}

int key_bytes(int key, char out[4]) {
  if (is_char_key(key)) return utf8_encode((uint32_t)(key - KEY_CHAR), out);
  out[0] = (char)key;
  return 1;
}

int key_waiting() {
  if (typed_byte_held() >= 0) return 1;
  Registers r;
  r.set_ah(0x0B);
  pc_interrupt(0x21, r);
  return r.al() == 0xFF;
}

int key_pasted;

// Inside a paste, and whether it has given a character yet.
static int pasting, paste_gave;

int read_key() {
  int held = typed_byte_held();
  if (held >= 0) {
    typed_rest_next++;
    key_pasted = typed_rest_pasted;
    return held;
  }
  got_interrupt = 0;
  key_pasted = 0;
  for (;;) {
    console_flush();
    int c = dos_text_key();
    typed_rest_pasted = pasting;
    if (c != 0 && pasting) {
      // Text: Ctrl-^ is a character like the others.
      key_pasted = paste_gave = 1;
      return c;
    }
    if (c != 0) return c == 0x1E ? KEY_ALT_FILE : c;
    int scan = dos_key();
    if (scan == PC_SCAN_PASTE_START) {
      pasting = 1;
      paste_gave = 0;
      continue;
    }
    if (scan == PC_SCAN_PASTE_END) {
      int gave = pasting && paste_gave;
      pasting = 0;
      if (gave) return KEY_PASTE_END;
      continue;
    }
    if (pasting) {
      // A pasted character the PC has no code for.
      console_beep();
      continue;
    }
    if (edit_mode != MODE_COMMAND) {
      console_beep();
      continue;
    }
    const KeyTranslation& key = translate(scan);
    if (key.text) {
      queue_input(key.text);
      return -1;
    }
    if (key.code) return key.code;
    console_beep();
  }
}
