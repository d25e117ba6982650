// The node program shared by the compiler, the matcher and regsub: opcodes
// and the walk from one node to the next. The layout is described at the top
// of regexp_compile.cpp.
#pragma once
#include "search/regexp.h"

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

// The matcher's steps, for match_regexp: one attempt at a start position,
// the program from a node on at the current input position, and the count of
// a one-character node's repetitions there.
int try_match(regexp* r, const char* position);
int match_nodes(const unsigned char* node);
int count_repeats(const unsigned char* node);

// Bumped by every compile and free, so that what the matcher works out once
// per record is never taken for a new record at the same address.
extern unsigned long regexp_generation;
