// Decoding, encoding and widths of UTF-8 characters.
#include "text/utf8.h"

namespace {

struct CodeRange {
  uint32_t first, last;
};

#include "text/widths.inc"

// Binary search of [low, high) for a range that holds c, both ends included. The table must be
// sorted with no overlaps, or the half that holds the match may be thrown away.
template <size_t N>
bool in_ranges(const CodeRange (&ranges)[N], uint32_t c) {
  size_t low = 0, high = N;
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (c < ranges[mid].first)
      high = mid;
    else if (c > ranges[mid].last)
      low = mid + 1;
    else
      return true;
  }
  return false;
}

inline bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Char utf8_decode(const char* s, size_t n) {
  const unsigned char* u = (const unsigned char*)s;
  unsigned char b = u[0];
  if (b < 0x80) return {b, 1};
  Utf8Char stray{UTF8_STRAY | b, 1};
  int length;
  uint32_t code, least;
  // C0 and C1 are left out because they could only begin overlong forms, and bytes from F5 up
  // would pass U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, code = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, code = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, code = b & 0x07, least = 0x10000;
  } else {
    return stray;
  }
  // This comes before the loop so that no byte past n is read; a sequence cut short gives its
  // first byte as a stray.
  if ((size_t)length > n) return stray;
  for (int i = 1; i < length; i++) {
    if (!continuation(u[i])) return stray;
    code = (code << 6) | (u[i] & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives
  // 0xD800; F4 90 80 80 gives 0x110000.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return stray;
  return {code, length};
}

size_t utf8_previous(const char* s, size_t at) {
  const unsigned char* u = (const unsigned char*)s;
  // A sequence ends here only if it starts at a lead byte at most three
  // back and runs exactly to here; a lead byte is never inside another
  // character, so such a start is a boundary walking forward too.
  for (size_t back = 2; back <= 4 && back <= at; back++) {
    unsigned char b = u[at - back];
    if (continuation(b)) continue;
    // The length must match exactly: in C3 A9 80 with at 3, C3 decodes to two bytes, not three, so
    // the last byte is a stray of its own.
    if (b >= 0xC2 && utf8_decode(s + at - back, back).length == (int)back) return at - back;
    break;
  }
  return at - 1;
}

int utf8_encode(uint32_t code, char out[4]) {
  // Tested first, since a stray's high bit would otherwise send it to the four-byte form.
  if (code & UTF8_STRAY) {
    out[0] = (char)(code & 0xFF);
    return 1;
  }
  if (code < 0x80) {
    out[0] = (char)code;
    return 1;
  }
  if (code < 0x800) {
    out[0] = (char)(0xC0 | (code >> 6));
    out[1] = (char)(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = (char)(0xE0 | (code >> 12));
    out[1] = (char)(0x80 | ((code >> 6) & 0x3F));
    out[2] = (char)(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (code >> 18));
  out[1] = (char)(0x80 | ((code >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((code >> 6) & 0x3F));
  out[3] = (char)(0x80 | (code & 0x3F));
  return 4;
}

bool utf8_valid(const char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    if ((unsigned char)s[i] < 0x80) {
      i++;
      continue;
    }
    Utf8Char c = utf8_decode(s + i, n - i);
    if (c.code & UTF8_STRAY) return false;
    i += c.length;
  }
  return true;
}

int utf8_width(uint32_t code) {
  if (code >= 0x20 && code < 0x7F) return 1;
  if (code & UTF8_STRAY) return -1;
  if (in_ranges(no_glyph_ranges, code)) return -1;
  if (in_ranges(zero_width_ranges, code)) return 0;
  if (in_ranges(wide_ranges, code)) return 2;
  return 1;
}
