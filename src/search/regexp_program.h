// The node program shared by the compiler, the matcher and regsub: opcodes
// and the walk from one node to the next. The layout is described at the top
// of regexp_compile.cpp.
#pragma once
#include <cstdint>

#include "search/regexp.h"
#include "text/utf8.h"

enum {
  OP_END = 0,          // the match has succeeded
  OP_LINE_START = 1,   // empty, only at the start of the line
  OP_LINE_END = 2,     // empty, only at the end of the text
  OP_ANY_CHAR = 3,     // any one character
  OP_ANY_OF = 4,       // one character of the operand text
  OP_NONE_OF = 5,      // one character not in the operand text
  OP_ALTERNATIVE = 6,  // one alternative of a choice; operand: its nodes
  OP_LOOP_BACK = 7,    // empty; its next node lies before it
  OP_LITERAL = 8,      // the operand text
  OP_EMPTY = 9,        // empty
  OP_STAR_SIMPLE = 10, // zero or more of the one-character node after it
  OP_PLUS_SIMPLE = 11, // one or more of it
  OP_IN_CLASS = 12,    // UTF-8 records: one character of the class operand
  OP_NOT_IN_CLASS = 13,// UTF-8 records: one character not in it
  OP_OPEN_GROUP = 20,  // + n: start of group n (1..9)
  OP_CLOSE_GROUP = 30, // + n: end of group n
};

inline int node_offset(const unsigned char* node) { return (node[1] << 8) | node[2]; }

// The next node, or null when the offset is 0.
template <typename Byte>
Byte* next_node(Byte* node) {
  int offset = node_offset(node);
  if (offset == 0) return nullptr;
  return node[0] == OP_LOOP_BACK ? node - offset : node + offset;
}

// The class operand of a UTF-8 record: a bitmap of the ASCII members (bit
// c & 7 of byte c >> 3), the number of further ranges (2 bytes, high byte
// first), then each range as its first and last character (4 bytes each,
// high byte first). A stray byte is the value UTF8_STRAY | byte.
constexpr int CLASS_BITMAP_SIZE = 16;
bool class_has(const unsigned char* operand, uint32_t c);
size_t class_operand_size(const unsigned char* operand);

// The character at p of a NUL-terminated text (the NUL gives code 0).
inline Utf8Char char_at(const char* p) {
  unsigned char b = (unsigned char)*p;
  if (b < 0x80) return {b, 1};
  return utf8_decode(p, 4);  // stops at the NUL, which is no continuation byte
}

// The key that ignorecase compares a character of a UTF-8 record by: ASCII
// letters as their upper case, other letters as their Unicode case folding
// where it is one character (and not an ASCII one); anything else itself.
uint32_t fold_code(uint32_t c);
// The characters that fold as c does, c first, at most `room` of them into
// out; gives their number.
int fold_variants(uint32_t c, uint32_t* out, int room);

// The matcher's steps, for match_regexp: one attempt at a start position,
// the program from a node on at the current input position, and the count of
// a one-character node's repetitions there.
int try_match(regexp* r, const char* position);
int match_nodes(const unsigned char* node);
int count_repeats(const unsigned char* node);

// Bumped by every compile and free, so that what the matcher works out once
// per record is never taken for a new record at the same address.
extern unsigned long regexp_generation;
