// The characters of a UTF-8 record: the class operand that the compiler
// writes and the matcher reads, and the case folding of ignorecase.
#include <algorithm>
#include <cstddef>

#include "search/regexp_program.h"

namespace {

struct CaseFold {
  uint32_t code, folded;
};

#include "search/case_folds.inc"

uint32_t read32(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

int range_count(const unsigned char* operand) {
  return (operand[CLASS_BITMAP_SIZE] << 8) | operand[CLASS_BITMAP_SIZE + 1];
}

}  // namespace

bool class_has(const unsigned char* operand, uint32_t c) {
  if (c < 0x80) return operand[c >> 3] & (1u << (c & 7));
  int n = range_count(operand);
  const unsigned char* range = operand + CLASS_BITMAP_SIZE + 2;
  for (int i = 0; i < n; i++, range += 8)
    if (c >= read32(range) && c <= read32(range + 4)) return true;
  return false;
}

size_t class_operand_size(const unsigned char* operand) {
  return CLASS_BITMAP_SIZE + 2 + 8 * (size_t)range_count(operand);
}

int fold_variants(uint32_t c, uint32_t* out, int room) {
  uint32_t key = fold_code(c);
  int n = 0;
  auto add = [&](uint32_t v) {
    for (int i = 0; i < n; i++)
      if (out[i] == v) return;
    if (n < room) out[n++] = v;
  };
  add(c);
  add(key);
  for (const CaseFold& f : case_folds)
    if (f.folded == key) add(f.code);
  return n;
}

uint32_t fold_code(uint32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  // The Latin letters of two bytes, the most common beyond ASCII, by a
  // table made at the first call.
  static uint32_t latin[0x250];
  static bool latin_made = false;
  if (c < 0x250) {
    if (!latin_made) {
      for (uint32_t i = 0; i < 0x250; i++) latin[i] = i;
      for (const CaseFold& f : case_folds)
        if (f.code < 0x250) latin[f.code] = f.folded;
      latin_made = true;
    }
    return latin[c];
  }
  const CaseFold* end = case_folds + sizeof case_folds / sizeof *case_folds;
  const CaseFold* f = std::lower_bound(case_folds, end, c, [](const CaseFold& x, uint32_t v) { return x.code < v; });
  return f != end && f->code == c ? f->folded : c;
}
