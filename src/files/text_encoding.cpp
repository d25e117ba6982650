// Which text a file read for editing holds: UTF-8 characters or code page
// 437 bytes, shown by the utf8 parameter.
//
//   - valid UTF-8 holding a byte above 127: UTF-8;
//   - bytes above 127 that are not valid UTF-8: code page 437, each byte a
//     character;
//   - ASCII only, or a new file: what the parameter held before the first
//     read (the locale's choice, or EXINIT's).
// The choice does not mark the parameter changed: only :set does.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "buffer/buffer.h"
#include "common/common.h"
#include "files/files.h"
#include "text/utf8.h"

namespace {

int plain_text_utf8 = -1;  // the value for ASCII text; -1 until start-up gives it

// The offset of the first byte above 127 in the NUL-terminated text, or of
// its NUL: eight bytes a step while they lie inside the text's block of
// `room` bytes, so the text is not walked twice (for its length, then for
// its bytes).
size_t first_high_or_end(const char* text, size_t room) {
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = ONES * 0x80;
  size_t i = 0;
  for (; i + 8 <= room; i += 8) {
    uint64_t w;
    memcpy(&w, text + i, sizeof w);
    if ((w & HIGHS) | ((w - ONES) & ~w & HIGHS)) break;
  }
  while (text[i] && (unsigned char)text[i] < 0x80) i++;
  return i;
}

bool names_utf8(const char* value) {
  if (!value) return false;
  for (const char* at = value; *at; at++)
    if (strncasecmp(at, "utf-8", 5) == 0 || strncasecmp(at, "utf8", 4) == 0) return true;
  return false;
}

}  // namespace

int locale_names_utf8() {
  // The first of these that is set and not empty names the locale of the
  // character type, as the C library takes it.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    if (value && *value) return names_utf8(value) ? 1 : 0;
  }
  return 0;
}

void remember_plain_text_encoding() { plain_text_utf8 = param(P_UTF8); }

void choose_text_encoding(int high_bytes) {
  if (plain_text_utf8 < 0) remember_plain_text_encoding();
  int high = 0, valid = 1;
  if (high_bytes) {
    for (const TextLine* line = buf_first.line; line != buf_end.line && valid; line = line->next) {
      const char* text = line->text;
      size_t at = first_high_or_end(text, line->capacity > 0 ? (size_t)line->capacity : 0);
      if (!text[at]) continue;
      high = 1;
      valid = utf8_valid(text + at, strlen(text + at));
    }
  }
  param_table[P_UTF8].value = high ? valid : plain_text_utf8;
}
