// The regular-expression compiler: pattern text in, a node program out.
//
// The compiler reads the pattern twice. The first pass only measures the
// program and checks the syntax; the second writes it into a record of
// exactly that size, so a record is never resized or copied.
//
// Program layout (the matcher and regsub rely on it byte for byte):
//   program[0]      PROGRAM_MAGIC
//   then nodes:     opcode (1 byte), next offset (2 bytes, high byte first,
//                   0 = no next node), operand.
// The next node of OP_LOOP_BACK lies the offset before it, of every other
// node the offset after it. Offsets stay below 32767 because a program of
// that size or more is refused.
//
// Grammar, one line per parser function:
//   alternation -> branch { "|" branch }
//   branch      -> { piece }
//   piece       -> atom [ "*" | "+" | "?" ]
//   atom        -> "^" | "$" | "." | "[" class "]" | "(" alternation ")"
//                | "\" char | run of ordinary characters
//
// A UTF-8 pattern (regexp_utf8 set) has the same grammar over characters:
// a backslash takes the whole character after it, a repetition after a run
// takes the run's last character, a one-character literal may be several
// bytes, and a class becomes OP_IN_CLASS or OP_NOT_IN_CLASS with ranges by
// code point (their operand is described in regexp_program.h). Everything
// else is laid out as for a code page 437 pattern.
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "search/regexp_program.h"

namespace {

enum {
  PIECE_NONEMPTY = 1,        // always matches at least one character
  PIECE_SINGLE = 2,          // exactly one character: simple repetition works
  PIECE_LEADING_REPEAT = 4,  // begins with "*" or "?": must_text worth finding
};

constexpr const char* META = "^$.[()|?+*\\";
constexpr long MAX_PROGRAM = 32767;

struct Compiler {
  const unsigned char* parse;  // next pattern character
  int group_count;             // the number the next group gets
  long size;                   // bytes counted by the measuring pass
  unsigned char* emit;         // where the next byte goes; null while measuring
  bool utf8;                   // the pattern's characters are UTF-8 ones
};

Compiler cc;

// Every node of the measuring pass is this one: links to it are not made.
unsigned char dummy_node[3] = {OP_END, 0, 0};

bool measuring() { return cc.emit == nullptr; }

bool is_repeat(int c) { return c == '*' || c == '+' || c == '?'; }

unsigned char* emit_node(int op) {
  if (measuring()) {
    cc.size += 3;
    return dummy_node;
  }
  unsigned char* node = cc.emit;
  node[0] = (unsigned char)op;
  node[1] = node[2] = 0;
  cc.emit += 3;
  return node;
}

void emit_byte(int value) {
  if (measuring()) {
    cc.size++;
    return;
  }
  *cc.emit++ = (unsigned char)value;
}

// Puts a node in front of an operand already written: everything from
// `before` on moves three bytes up. Links inside the moved part are relative
// and stay true; nothing outside it links into it yet.
void insert_node(int op, unsigned char* before) {
  if (measuring()) {
    cc.size += 3;
    return;
  }
  memmove(before + 3, before, (size_t)(cc.emit - before));
  cc.emit += 3;
  before[0] = (unsigned char)op;
  before[1] = before[2] = 0;
}

void link_tail(unsigned char* node, unsigned char* target) {
  if (measuring()) return;
  unsigned char* last = node;
  for (unsigned char* n = node; n; n = next_node(n)) last = n;
  long offset = last[0] == OP_LOOP_BACK ? last - target : target - last;
  last[1] = (unsigned char)((offset >> 8) & 0xFF);
  last[2] = (unsigned char)(offset & 0xFF);
}

void link_operand_tail(unsigned char* node, unsigned char* target) {
  if (measuring() || node[0] != OP_ALTERNATIVE) return;
  link_tail(node + 3, target);
}

unsigned char* fail(const char* message) {
  regexp_error(message);
  return nullptr;
}

unsigned char* parse_alternation(bool group, int* flags);

// The length in bytes of the pattern character at p.
int char_length(const unsigned char* p) {
  return cc.utf8 ? char_at((const char*)p).length : 1;
}

// The members of a UTF-8 class, gathered twice like the program: the
// measuring scan fills the bitmap and counts the ranges, the writing scan
// emits the ranges after the bitmap and the count.
struct ClassBuild {
  unsigned char bitmap[CLASS_BITMAP_SIZE];
  int ranges;
  bool writing;
};

void emit_32(uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) emit_byte((int)((value >> shift) & 0xFF));
}

void add_class_range(ClassBuild* b, uint32_t first, uint32_t last) {
  for (; first < 0x80 && first <= last; first++)
    if (!b->writing) b->bitmap[first >> 3] |= (unsigned char)(1u << (first & 7));
  if (first > last) return;
  if (!b->writing) {
    b->ranges++;
    return;
  }
  emit_32(first);
  emit_32(last);
}

// The members from `members` to the closing "]", past which it leaves the
// parse position; false after an error message.
bool scan_utf8_class(const unsigned char* members, ClassBuild* b) {
  cc.parse = members;
  uint32_t previous = 0;
  auto member = [&] {
    Utf8Char c = char_at((const char*)cc.parse);
    cc.parse += c.length;
    add_class_range(b, c.code, c.code);
    previous = c.code;
  };
  if (*cc.parse == ']' || *cc.parse == '-') member();
  while (*cc.parse && *cc.parse != ']') {
    if (*cc.parse != '-') {
      member();
      continue;
    }
    cc.parse++;
    if (*cc.parse == ']' || *cc.parse == 0) {
      add_class_range(b, '-', '-');
      continue;
    }
    Utf8Char to = char_at((const char*)cc.parse);
    // A range runs between two characters or between two stray bytes.
    if (previous > to.code || (previous & UTF8_STRAY) != (to.code & UTF8_STRAY)) {
      fail("invalid [] range");
      return false;
    }
    add_class_range(b, previous, to.code);
    previous = to.code;
    cc.parse += to.length;
  }
  if (*cc.parse != ']') {
    fail("unmatched []");
    return false;
  }
  cc.parse++;
  return true;
}

// A class of a UTF-8 pattern: its members are characters, a range holds
// every character whose code point lies between its ends.
unsigned char* parse_utf8_class(int* flags) {
  bool negated = *cc.parse == '^';
  if (negated) cc.parse++;
  unsigned char* node = emit_node(negated ? OP_NOT_IN_CLASS : OP_IN_CLASS);
  const unsigned char* members = cc.parse;
  ClassBuild b = {{0}, 0, false};
  if (!scan_utf8_class(members, &b)) return nullptr;
  for (unsigned char byte : b.bitmap) emit_byte(byte);
  emit_byte((b.ranges >> 8) & 0xFF);
  emit_byte(b.ranges & 0xFF);
  b.writing = true;
  scan_utf8_class(members, &b);
  *flags |= PIECE_NONEMPTY | PIECE_SINGLE;
  return node;
}

// class -> ["^"] ["]" | "-"] { member | member "-" member } ; after "["
unsigned char* parse_class(int* flags) {
  if (cc.utf8) return parse_utf8_class(flags);
  unsigned char* node;
  if (*cc.parse == '^') {
    node = emit_node(OP_NONE_OF);
    cc.parse++;
  } else {
    node = emit_node(OP_ANY_OF);
  }
  if (*cc.parse == ']' || *cc.parse == '-') emit_byte(*cc.parse++);
  while (*cc.parse && *cc.parse != ']') {
    if (*cc.parse != '-') {
      emit_byte(*cc.parse++);
      continue;
    }
    cc.parse++;
    if (*cc.parse == ']' || *cc.parse == 0) {
      emit_byte('-');
      continue;
    }
    int from = cc.parse[-2], to = cc.parse[0];
    if (from > to) return fail("invalid [] range");
    for (int c = from + 1; c <= to; c++) emit_byte(c);
    cc.parse++;
  }
  emit_byte(0);
  if (*cc.parse != ']') return fail("unmatched []");
  cc.parse++;
  *flags |= PIECE_NONEMPTY | PIECE_SINGLE;
  return node;
}

unsigned char* parse_literal_run(int* flags) {
  size_t length = strcspn((const char*)cc.parse, META);
  if (length == 0) return fail("internal disaster");
  // The start of the run's last character: the whole run when that is 0.
  size_t last = cc.utf8 ? utf8_previous((const char*)cc.parse, length) : length - 1;
  if (last > 0 && is_repeat(cc.parse[length])) length = last;
  unsigned char* node = emit_node(OP_LITERAL);
  for (size_t i = 0; i < length; i++) emit_byte(*cc.parse++);
  emit_byte(0);
  *flags |= PIECE_NONEMPTY;
  if (length == 1 || (cc.utf8 && (int)length == char_length(cc.parse - length)))
    *flags |= PIECE_SINGLE;
  return node;
}

unsigned char* parse_atom(int* flags) {
  *flags = 0;
  int c = *cc.parse;
  switch (c) {
    case '^':
    case '$':
      cc.parse++;
      return emit_node(c == '^' ? OP_LINE_START : OP_LINE_END);
    case '.':
      cc.parse++;
      *flags |= PIECE_NONEMPTY | PIECE_SINGLE;
      return emit_node(OP_ANY_CHAR);
    case '[':
      cc.parse++;
      return parse_class(flags);
    case '(': {
      cc.parse++;
      int group_flags;
      unsigned char* node = parse_alternation(true, &group_flags);
      if (node) *flags |= group_flags & (PIECE_NONEMPTY | PIECE_LEADING_REPEAT);
      return node;
    }
    case 0:
    case '|':
    case ')':
      return fail("internal urp");
    case '?':
    case '+':
    case '*':
      return fail("?+* follows nothing");
    case '\\': {
      if (cc.parse[1] == 0) return fail("trailing \\");
      unsigned char* node = emit_node(OP_LITERAL);
      int length = char_length(cc.parse + 1);
      for (int i = 1; i <= length; i++) emit_byte(cc.parse[i]);
      emit_byte(0);
      cc.parse += 1 + length;
      *flags |= PIECE_NONEMPTY | PIECE_SINGLE;
      return node;
    }
    default:
      return parse_literal_run(flags);
  }
}

// x* as a choice between x-then-loop and nothing.
void build_complex_star(unsigned char* x) {
  insert_node(OP_ALTERNATIVE, x);
  link_operand_tail(x, emit_node(OP_LOOP_BACK));
  link_operand_tail(x, x);
  link_tail(x, emit_node(OP_ALTERNATIVE));
  link_tail(x, emit_node(OP_EMPTY));
}

// x+ as x followed by a choice between looping back and nothing.
void build_complex_plus(unsigned char* x) {
  unsigned char* choice = emit_node(OP_ALTERNATIVE);
  link_tail(x, choice);
  link_tail(emit_node(OP_LOOP_BACK), x);
  link_tail(choice, emit_node(OP_ALTERNATIVE));
  link_tail(x, emit_node(OP_EMPTY));
}

// x? as a choice between x and nothing.
void build_optional(unsigned char* x) {
  insert_node(OP_ALTERNATIVE, x);
  link_tail(x, emit_node(OP_ALTERNATIVE));
  unsigned char* empty = emit_node(OP_EMPTY);
  link_tail(x, empty);
  link_operand_tail(x, empty);
}

unsigned char* parse_piece(int* flags) {
  int atom_flags;
  unsigned char* x = parse_atom(&atom_flags);
  if (!x) return nullptr;
  int op = *cc.parse;
  if (!is_repeat(op)) {
    *flags = atom_flags;
    return x;
  }
  if (op != '?' && !(atom_flags & PIECE_NONEMPTY)) return fail("*+ operand could be empty");
  *flags = op == '+' ? PIECE_NONEMPTY : PIECE_LEADING_REPEAT;
  bool single = atom_flags & PIECE_SINGLE;
  if (op == '*' && single) insert_node(OP_STAR_SIMPLE, x);
  else if (op == '*') build_complex_star(x);
  else if (op == '+' && single) insert_node(OP_PLUS_SIMPLE, x);
  else if (op == '+') build_complex_plus(x);
  else build_optional(x);
  cc.parse++;
  if (is_repeat(*cc.parse)) return fail("nested *?+");
  return x;
}

unsigned char* parse_branch(int* flags) {
  *flags = 0;
  unsigned char* branch = emit_node(OP_ALTERNATIVE);
  unsigned char* previous = nullptr;
  while (*cc.parse && *cc.parse != '|' && *cc.parse != ')') {
    int piece_flags;
    unsigned char* piece = parse_piece(&piece_flags);
    if (!piece) return nullptr;
    *flags |= piece_flags & PIECE_NONEMPTY;
    if (!previous) *flags |= piece_flags & PIECE_LEADING_REPEAT;
    else link_tail(previous, piece);
    previous = piece;
  }
  if (!previous) emit_node(OP_EMPTY);
  return branch;
}

void merge_branch_flags(int* flags, int branch_flags) {
  if (!(branch_flags & PIECE_NONEMPTY)) *flags &= ~PIECE_NONEMPTY;
  *flags |= branch_flags & PIECE_LEADING_REPEAT;
}

// Every alternative of the chain, and the chain itself, continues at `end`.
void close_alternatives(unsigned char* result, unsigned char* end) {
  link_tail(result, end);
  if (measuring()) return;
  for (unsigned char* n = result; n; n = next_node(n)) link_operand_tail(n, end);
}

unsigned char* parse_alternation(bool group, int* flags) {
  *flags = PIECE_NONEMPTY;
  int n = 0;
  unsigned char* result = nullptr;
  if (group) {
    if (cc.group_count >= NSUBEXP) return fail("too many ()");
    n = cc.group_count++;
    result = emit_node(OP_OPEN_GROUP + n);
  }
  int branch_flags;
  unsigned char* branch = parse_branch(&branch_flags);
  if (!branch) return nullptr;
  if (result) link_tail(result, branch);
  else result = branch;
  merge_branch_flags(flags, branch_flags);
  while (*cc.parse == '|') {
    cc.parse++;
    branch = parse_branch(&branch_flags);
    if (!branch) return nullptr;
    link_tail(result, branch);
    merge_branch_flags(flags, branch_flags);
  }
  close_alternatives(result, emit_node(group ? OP_CLOSE_GROUP + n : OP_END));
  if (group) {
    if (*cc.parse != ')') return fail("unmatched ()");
    cc.parse++;
  } else if (*cc.parse == ')') {
    return fail("unmatched ()");
  } else if (*cc.parse) {
    return fail("junk on end");
  }
  return result;
}

// One pass over the whole pattern; gives the top-level flags, or -1.
int compile_pass(const char* pattern) {
  cc.parse = (const unsigned char*)pattern;
  cc.group_count = 1;
  emit_byte(PROGRAM_MAGIC);
  int flags;
  return parse_alternation(false, &flags) ? flags : -1;
}

// The matcher's short cuts, read off the finished program.
void find_hints(regexp* r, int flags) {
  r->first_char = 0;
  r->anchored = 0;
  r->must_text = nullptr;
  r->must_length = 0;
  unsigned char* top = r->program + 1;
  unsigned char* after = next_node(top);
  if (!after || after[0] != OP_END) return;
  unsigned char* first = top + 3;
  // In UTF-8 a literal with a stray byte could be found inside a character
  // by a search for its bytes: the matcher then takes no short cut by it.
  const char* text = (const char*)first + 3;
  if (first[0] == OP_LITERAL && (!r->utf8 || utf8_valid(text, strlen(text))))
    r->first_char = text[0];
  else if (first[0] == OP_LINE_START) r->anchored = 1;
  if (!(flags & PIECE_LEADING_REPEAT)) return;
  for (unsigned char* n = first; n; n = next_node(n)) {
    if (n[0] != OP_LITERAL) continue;
    int length = (int)strlen((const char*)n + 3);
    if (length < r->must_length) continue;
    r->must_text = (const char*)n + 3;
    r->must_length = length;
  }
}

}  // namespace

unsigned long regexp_generation = 0;
int regexp_utf8 = 0;

void regexp_error(const char* message) { show_error(message); }

regexp* compile_regexp(const char* pattern) {
  if (!pattern) {
    regexp_error("NULL argument");
    return nullptr;
  }
  regexp_generation++;
  cc.size = 0;
  cc.emit = nullptr;
  cc.utf8 = regexp_utf8 != 0;
  if (compile_pass(pattern) < 0) return nullptr;
  if (cc.size >= MAX_PROGRAM) {
    regexp_error("regexp too big");
    return nullptr;
  }
  long measured = cc.size;
  regexp* r = (regexp*)malloc(offsetof(regexp, program) + (size_t)measured);
  if (!r) {
    regexp_error("out of space");
    return nullptr;
  }
  cc.emit = r->program;
  int flags = compile_pass(pattern);
  cc.emit = nullptr;
  if (flags < 0) {
    free(r);
    return nullptr;
  }
  r->utf8 = cc.utf8;
  find_hints(r, flags);
  return r;
}

void free_regexp(regexp* r) {
  regexp_generation++;
  free(r);
}
