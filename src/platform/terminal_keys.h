// The terminal's keys turned into what the PC keyboard delivers, for the
// terminal host: curses key codes, typed characters, and the escape
// sequences read byte by byte while curses does not read the terminal.
#pragma once
#include <cwchar>

// Not a key: nothing is delivered.
constexpr int NO_KEY = -1;

// Learns the terminal's key strings from terminfo (once, when the terminal
// is taken over).
void prepare_keys();
// The PC key for a curses key code.
int keypad_key(int curses_key);
// A typed character as a code page 437 byte, or NO_KEY.
int character_key(wint_t c);
// One key from the terminal's bytes: read_byte(timeout_ms) gives the next
// byte, or -1 when none came within the time-out (below 0: wait for one).
int decode_raw_key(int (*read_byte)(int timeout_ms), int escape_delay);
