// UTF-8 as the editor reads it. A character is one well-formed sequence (no
// overlong form, no surrogate, nothing above U+10FFFF); any other byte is a
// character of its own, a "stray" byte, kept as it is. The screen width of
// a character comes from tables of our own generated from Unicode's data
// (scripts/gen_widths.py), so every host measures a line the same way
// whatever its locale. Depends on nothing.
#pragma once
#include <cstddef>
#include <cstdint>

// A stray byte decodes as UTF8_STRAY plus its value: never a code point, so
// it cannot be mistaken for the character with the same number.
constexpr uint32_t UTF8_STRAY = 0x80000000u;

struct Utf8Char {
  uint32_t code;  // the code point, or UTF8_STRAY | byte
  int length;     // bytes taken, 1-4
};

// The character that starts s[0] of the n >= 1 bytes at s.
Utf8Char utf8_decode(const char* s, size_t n);
// Its length alone (1 for a stray byte or an ASCII one).
inline int utf8_length(const char* s, size_t n) {
  return (unsigned char)s[0] < 0x80 ? 1 : utf8_decode(s, n).length;
}
// Where the character that ends at offset at (> 0) of s starts, s being read
// from its own start: consistent with utf8_decode walking forward.
size_t utf8_previous(const char* s, size_t at);
// The UTF-8 form of a code point (or of UTF8_STRAY | byte: that byte) into
// out; gives the number of bytes, 1-4.
int utf8_encode(uint32_t code, char out[4]);
// Whether all n bytes are well-formed UTF-8.
bool utf8_valid(const char* s, size_t n);

// The cells a character takes on the screen: 2 for wide characters, 0 for
// combining marks and other zero-width characters (they go with the
// character before them), 1 otherwise. -1 for what has no glyph of its own:
// controls, unassigned code points, the line and paragraph separators, and
// stray bytes; they are shown by a placeholder.
int utf8_width(uint32_t code);
