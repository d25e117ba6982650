// The terminal's bytes turned into what the PC keyboard delivers, for the
// terminal host: characters in the terminal's encoding become code page 437
// bytes, and the escape sequences that terminals send for function, cursor
// and editing keys become the PC's extended keys (0 and the scan code, here
// the scan code in the high byte). Knows no curses, so it is tested alone.
#pragma once
#include <cstdint>

#include "platform/pc.h"

// A key the PC has no code for (a character outside code page 437, a
// malformed byte, an unknown sequence, Ctrl-Alt with a key the PC keyboard
// does not report): an extended key no command uses, which the editor
// refuses with the bell.
constexpr int REFUSED_KEY = 0xFF00;

// The paste marks (bracketed paste) as the PC extension has them (pc.h):
// between them each byte is a character, an Escape included.
constexpr int PASTE_START = PC_SCAN_PASTE_START << 8;
constexpr int PASTE_END = PC_SCAN_PASTE_END << 8;

// How the terminal encodes characters.
enum KeyEncoding {
  KEYS_UTF8,         // UTF-8; a malformed byte is one refused key
  KEYS_SINGLE_BYTE,  // one byte a character, by the table keys_set_byte gives
  KEYS_ASCII,        // the C locale: well-formed UTF-8 as such, other bytes as Latin-1
};

// Takes the encoding from the locale in use (after setlocale): UTF-8, the
// locale's own single-byte charset, or for the C and POSIX locales ASCII.
void keys_use_locale();
// Whether the locale in use (after setlocale) encodes in UTF-8.
bool locale_is_utf8();
// Sets the encoding; a single-byte table starts as Latin-1.
void keys_set_encoding(KeyEncoding encoding);
// In a single-byte encoding: the Unicode character that byte stands for.
void keys_set_byte(int byte, uint32_t unicode);

// A key string from the terminal's description (terminfo), by capability
// name: khome, kcuu1, kf1..kf63 and the like. They are looked up before the
// sequences every terminal kind is known to send.
void keys_learn(const char* capability, const char* text);
// Learns the string of every key capability the PC has a key for (kf1 to
// kf24 among them); lookup(name) gives the terminal's string, or null.
void keys_learn_all(const char* (*lookup)(const char* capability));
// Whether the terminal is a multiplexer (tmux, GNU screen: TERM begins
// with "tmux" or "screen"), which holds an Escape back for a while and
// sends it together with the key typed after it: there "\E" and a key's
// sequence are Escape and that key, not Alt with the key.
void keys_set_terminal_type(const char* term);
// Forgets the learnt strings and any byte read ahead.
void keys_forget();
// Whether bytes read ahead of a key wait to be given out.
bool keys_read_ahead();

// Reads one key: read_byte(timeout_ms) gives the next byte from the
// terminal, or -1 when none came in time (a timeout below 0 waits as long
// as it takes). escape_delay is how long the bytes of one key may lie
// apart: an Escape followed by nothing within it is the Escape key.
int read_terminal_key(int (*read_byte)(int timeout_ms), int escape_delay);
// A Unicode character as the code page 437 byte for it, or REFUSED_KEY.
int unicode_key(uint32_t c);
// A character typed beyond ASCII as KEY_CHARACTER | its code point (what the
// PC keyboard delivers, HOST_CHAR_KEY in host.h), in place of its code page
// 437 byte: the terminal host asks for this. Off at first.
constexpr int KEY_CHARACTER = 0x1000000;
void keys_give_characters(bool on);
