// Substitution templates: the replacement text of one match, with "&" and
// \0 .. \9 standing for the whole match and its groups.
//
// regsub_length walks the template exactly as regsub does, so a caller can
// size its room before writing and never has to cut a result.
#include <cstring>

#include "search/regexp_program.h"

namespace {

// Reads one template element at *source and moves past it: gives the group
// it selects, or -1 with the ordinary character in *literal.
int next_element(const unsigned char** source, int* literal) {
  int c = *(*source)++;
  if (c == '&') return 0;
  if (c == '\\' && **source >= '0' && **source <= '9') return *(*source)++ - '0';
  if (c == '\\' && (**source == '\\' || **source == '&')) c = *(*source)++;
  *literal = c;
  return -1;
}

// The span of group n, or 0 when the group took no part in the match.
size_t group_span(const regexp* r, int n) {
  if (!r->group_start[n] || !r->group_end[n]) return 0;
  return (size_t)(r->group_end[n] - r->group_start[n]);
}

// Writes into dest when it is given; gives the length written. A recorded
// span that runs past the end of its line stops the expansion and sets
// *damaged.
size_t expand(const regexp* r, const char* source, char* dest, bool* damaged) {
  const unsigned char* s = (const unsigned char*)source;
  size_t length = 0;
  *damaged = false;
  while (*s) {
    int literal;
    int n = next_element(&s, &literal);
    if (n < 0) {
      if (dest) dest[length] = (char)literal;
      length++;
      continue;
    }
    size_t span = group_span(r, n);
    if (span == 0) continue;
    if (memchr(r->group_start[n], 0, span)) {
      *damaged = true;
      break;
    }
    if (dest) memcpy(dest + length, r->group_start[n], span);
    length += span;
  }
  if (dest) dest[length] = 0;
  return length;
}

bool usable(const regexp* r, const char* source, const void* dest) {
  if (!r || !source || !dest) {
    regexp_error("NULL parm to regsub");
    return false;
  }
  if (r->program[0] != PROGRAM_MAGIC) {
    regexp_error("damaged regexp fed to regsub");
    return false;
  }
  return true;
}

}  // namespace

void regsub(const regexp* r, const char* source, char* dest) {
  if (!usable(r, source, dest)) return;
  bool damaged;
  expand(r, source, dest, &damaged);
  if (damaged) regexp_error("damaged match string");
}

size_t regsub_length(const regexp* r, const char* source) {
  if (!r || !source || r->program[0] != PROGRAM_MAGIC) return 0;
  bool damaged;
  return expand(r, source, nullptr, &damaged);
}
