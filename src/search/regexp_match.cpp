// The regular-expression matcher: finds the first match of a compiled
// program in one line and records where the match and its groups lie.
//
// The program is interpreted with backtracking: the earliest start wins, and
// at each choice the first alternative that lets the rest succeed (not the
// longest). The choice points live on an explicit stack rather than in native
// recursion, so a repetition over a line of any length cannot overflow the
// machine stack.
//
// Invariants:
//   1. A group's recorded positions are those of its last pass on the path
//      that succeeded: every pass overwrites them and the stack keeps the old
//      values, which are put back when the pass is backtracked over.
//   2. The matcher never changes the program or the text.
//   3. In a UTF-8 record (regexp_utf8) the input position only ever stands
//      at the start of a character, walking forward from the text given:
//      every step takes a whole character, a repetition backs off a whole
//      character at a time, and start positions are tried character by
//      character. A stray byte is one character.
//   4. Once the interrupt key is seen (interrupt_requested is asked every
//      few thousand steps, so a pattern like (a|a)*b cannot hang the editor),
//      the whole call gives 0, as if nothing matched.
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "search/regexp_program.h"

int regexp_ignore_case = 0;

namespace {

enum Entry {
  TRY_ALTERNATIVE,  // node: the next alternative to try at pos
  TRY_FEWER,        // node: a simple repetition; pos its start; count the next count
  RESTORE_START,    // slot and old value of group_start
  RESTORE_END,      // slot and old value of group_end
};

struct Backtrack {
  int kind;
  int count;  // TRY_FEWER: repetitions to try next; RESTORE_*: the group
  const unsigned char* node;
  const char* pos;
};

constexpr unsigned long POLL_MASK = 4095;  // look at the flag every 4096 steps

struct Matcher {
  regexp* r;
  const char* input;       // the character the program looks at
  const char* line_start;  // where OP_LINE_START matches; null: nowhere
  bool gave_up;            // interrupted or damaged: no further attempts
  bool utf8;               // the record's characters are UTF-8 ones
  unsigned long steps;
  Backtrack* stack;        // kept between calls: it only grows
  long stack_size, stack_top;
};

Matcher mm;

int fold(int c) {
  c &= 0xFF;
  if (regexp_ignore_case && c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

// A character of a UTF-8 record, folded when ignorecase is on.
uint32_t fold_char(uint32_t c) {
  if (!regexp_ignore_case) return c;
  return c < 0x80 ? (uint32_t)fold((int)c) : fold_code(c);
}

// The start of the character before offset `at` (> 0) of a text that is
// read from `start`. The steps of the matcher are made twice, for code page
// 437 records (U false, byte by byte as ever) and for UTF-8 ones (U true).
template <bool U>
int previous_offset(const char* start, int at) {
  return U ? (int)utf8_previous(start, (size_t)at) : at - 1;
}

// Damage to the record (never from a record the compiler made): report it
// once and give up the whole call.
const unsigned char* damaged(const char* message) {
  regexp_error(message);
  mm.gave_up = true;
  return nullptr;
}

bool push(int kind, const unsigned char* node, const char* pos, int count) {
  if (mm.stack_top == mm.stack_size) {
    long size = mm.stack_size ? mm.stack_size * 2 : 1024;
    Backtrack* grown = (Backtrack*)realloc(mm.stack, (size_t)size * sizeof(Backtrack));
    if (!grown) {
      damaged("out of space");
      return false;
    }
    mm.stack = grown;
    mm.stack_size = size;
  }
  mm.stack[mm.stack_top++] = {kind, count, node, pos};
  return true;
}

bool interrupted() {
  if ((++mm.steps & POLL_MASK) != 0 || !interrupt_requested()) return false;
  mm.gave_up = true;
  return true;
}

// A simple repetition scans the line in one step: each character it looks
// at counts as a step, or `.+x` over a long line would run for seconds
// with hardly a poll.
bool interrupted_after(unsigned long characters) {
  unsigned long before = mm.steps;
  mm.steps += characters;
  if ((before & ~POLL_MASK) == (mm.steps & ~POLL_MASK) || !interrupt_requested()) return false;
  mm.gave_up = true;
  return true;
}

// The same, character by character, for a UTF-8 record: a folded pair may
// differ in length, and bytes alike need not be the same characters (a
// stray lead byte at the operand's end against a whole character).
[[gnu::noinline]] int utf8_literal_length(const char* text) {
  const char* in = mm.input;
  while (*text) {
    unsigned char a = (unsigned char)*text, b = (unsigned char)*in;
    if (a < 0x80 && b < 0x80) {
      if (fold(a) != fold(b)) return -1;
      text++, in++;
      continue;
    }
    Utf8Char x = char_at(text), y = char_at(in);
    if (fold_char(x.code) != fold_char(y.code)) return -1;
    text += x.length;
    in += y.length;
  }
  return (int)(in - mm.input);
}

// Compares the operand text with the input, folded, for at most its length.
template <bool U>
int literal_length(const unsigned char* node) {
  const char* text = (const char*)node + 3;
  if (U) return utf8_literal_length(text);
  if (fold(*text) != fold(*mm.input)) return -1;
  int n = 1;
  for (; text[n]; n++)
    if (fold(text[n]) != fold(mm.input[n])) return -1;
  return n;
}

// Whether the one-character node matches the byte c of a code page 437
// record (0 is the end of the text).
bool one_byte_matches(const unsigned char* node, int c) {
  const char* operand = (const char*)node + 3;
  switch (node[0]) {
    case OP_ANY_CHAR: return c != 0;
    case OP_LITERAL: return c != 0 && fold(c) == fold(*operand);
    case OP_ANY_OF: return c != 0 && strchr(operand, c) != nullptr;
    case OP_NONE_OF: return c != 0 && strchr(operand, c) == nullptr;
    default: return false;
  }
}

// The same for the character c of a UTF-8 record.
bool one_utf8_char_matches(const unsigned char* node, uint32_t c) {
  if (c == 0) return false;
  switch (node[0]) {
    case OP_ANY_CHAR: return true;
    case OP_LITERAL: return fold_char(c) == fold_char(char_at((const char*)node + 3).code);
    case OP_IN_CLASS: return class_has(node + 3, c);
    case OP_NOT_IN_CLASS: return !class_has(node + 3, c);
    default: return false;
  }
}

bool one_char_matches(const unsigned char* node, uint32_t c) {
  return mm.utf8 ? one_utf8_char_matches(node, c) : one_byte_matches(node, (int)c);
}

// The folded first character of the literal after a repetition, or -1.
int lookahead_of(const unsigned char* repeat) {
  const unsigned char* next = next_node(repeat);
  return next && next[0] == OP_LITERAL ? fold(next[3]) : -1;
}

long utf8_lookahead_of(const unsigned char* repeat) {
  const unsigned char* next = next_node(repeat);
  if (!next || next[0] != OP_LITERAL) return -1;
  return fold_char(char_at((const char*)next + 3).code);
}

// The largest count (in bytes) from `count` down to the minimum after which
// the look-ahead character stands; -1 when none. An ASCII byte is always the
// start of a character, so an ASCII look-ahead is looked for byte by byte in
// UTF-8 too; any other backs off a character at a time.
template <bool U>
int fewer_repeats(const unsigned char* repeat, const char* start, int count) {
  int minimum = repeat[0] == OP_PLUS_SIMPLE ? 1 : 0;
  long lookahead = U ? utf8_lookahead_of(repeat) : lookahead_of(repeat);
  int from = count;
  if (lookahead < 0x80) {
    for (; count >= minimum; count--)
      if (lookahead < 0 || fold(start[count]) == lookahead) break;
  } else {
    while (count >= minimum && fold_char(char_at(start + count).code) != (uint32_t)lookahead)
      count = count > 0 ? previous_offset<U>(start, count) : -1;
  }
  if (interrupted_after((unsigned long)(from - count))) return -1;
  return count >= minimum ? count : -1;
}

// Continues the program after a simple repetition of `count` bytes of
// characters from `start`, keeping the smaller counts for backtracking.
template <bool U>
const unsigned char* repeat_from(const unsigned char* repeat, const char* start, int count) {
  count = fewer_repeats<U>(repeat, start, count);
  if (count < 0) return nullptr;
  if (!push(TRY_FEWER, repeat, start, count > 0 ? previous_offset<U>(start, count) : -1)) return nullptr;
  mm.input = start + count;
  return next_node(repeat);
}

inline bool set_group(const char** slots, int kind, int n) {
  if (!push(kind, nullptr, slots[n], n)) return false;
  slots[n] = mm.input;
  return true;
}

const unsigned char* take_alternative(const unsigned char* node) {
  const unsigned char* next = next_node(node);
  if (next && next[0] == OP_ALTERNATIVE && !push(TRY_ALTERNATIVE, next, mm.input, 0))
    return nullptr;
  return node + 3;
}

// Pops back to the latest choice and resumes there; null when none is left.
template <bool U>
const unsigned char* backtrack() {
  while (mm.stack_top > 0 && !mm.gave_up) {
    Backtrack e = mm.stack[--mm.stack_top];
    switch (e.kind) {
      case RESTORE_START: mm.r->group_start[e.count] = e.pos; break;
      case RESTORE_END: mm.r->group_end[e.count] = e.pos; break;
      case TRY_ALTERNATIVE:
        mm.input = e.pos;
        return take_alternative(e.node);
      case TRY_FEWER:
        if (const unsigned char* next = repeat_from<U>(e.node, e.pos, e.count)) return next;
        break;
    }
  }
  return nullptr;
}

template <bool U>
int count_repeats_of(const unsigned char* node) {
  const char* start = mm.input;
  switch (node[0]) {
    case OP_ANY_CHAR:
      mm.input += strlen(mm.input);
      break;
    case OP_LITERAL:
    case OP_ANY_OF:
    case OP_NONE_OF:
    case OP_IN_CLASS:
    case OP_NOT_IN_CLASS:
      if (!U) {
        while (one_byte_matches(node, (unsigned char)*mm.input)) mm.input++;
        break;
      }
      for (Utf8Char ch = char_at(mm.input); one_utf8_char_matches(node, ch.code); ch = char_at(mm.input))
        mm.input += ch.length;
      break;
    default:
      damaged("internal foulup");
      return 0;
  }
  interrupted_after((unsigned long)(mm.input - start));
  return (int)(mm.input - start);
}

// What step gives when the path it is on fails (null means: give up).
const unsigned char FAIL_NODE[1] = {0};

// One node: gives the node to go on with, FAIL_NODE, or null.
template <bool U>
const unsigned char* step(const unsigned char* node) {
  const unsigned char* next = next_node(node);
  int op = node[0];
  unsigned char c = (unsigned char)*mm.input;
  switch (op) {
    case OP_LINE_START:
      if (mm.input != mm.line_start) return FAIL_NODE;
      break;
    case OP_LINE_END:
      if (c) return FAIL_NODE;
      break;
    case OP_ANY_CHAR:
    case OP_ANY_OF:
    case OP_NONE_OF:
    case OP_IN_CLASS:
    case OP_NOT_IN_CLASS: {
      if (!U) {
        if (!one_byte_matches(node, c)) return FAIL_NODE;
        mm.input++;
        break;
      }
      Utf8Char ch = char_at(mm.input);
      if (!one_utf8_char_matches(node, ch.code)) return FAIL_NODE;
      mm.input += ch.length;
      break;
    }
    case OP_LITERAL: {
      int n = literal_length<U>(node);
      if (n < 0) return FAIL_NODE;
      mm.input += n;
      break;
    }
    case OP_ALTERNATIVE:
      return take_alternative(node);
    case OP_LOOP_BACK:
    case OP_EMPTY:
      break;
    case OP_STAR_SIMPLE:
    case OP_PLUS_SIMPLE: {
      if (!next) return damaged("corrupted pointers");
      const char* start = mm.input;
      int count = count_repeats_of<U>(node + 3);
      if (mm.gave_up) return nullptr;
      const unsigned char* go_on = repeat_from<U>(node, start, count);
      return go_on ? go_on : mm.gave_up ? nullptr : FAIL_NODE;
    }
    default:
      if (op > OP_OPEN_GROUP && op < OP_OPEN_GROUP + NSUBEXP) {
        if (!set_group(mm.r->group_start, RESTORE_START, op - OP_OPEN_GROUP)) return nullptr;
      } else if (op > OP_CLOSE_GROUP && op < OP_CLOSE_GROUP + NSUBEXP) {
        if (!set_group(mm.r->group_end, RESTORE_END, op - OP_CLOSE_GROUP)) return nullptr;
      } else {
        return damaged("memory corruption");
      }
  }
  if (!next) return damaged("corrupted pointers");
  return next;
}

template <bool U>
int run_nodes(const unsigned char* node) {
  mm.stack_top = 0;
  while (node && !mm.gave_up) {
    if (interrupted()) return 0;
    if (node[0] == OP_END) return 1;
    node = step<U>(node);
    if (node == FAIL_NODE) node = backtrack<U>();
  }
  return 0;
}

}  // namespace

int count_repeats(const unsigned char* node) {
  return mm.utf8 ? count_repeats_of<true>(node) : count_repeats_of<false>(node);
}

int match_nodes(const unsigned char* node) {
  return mm.utf8 ? run_nodes<true>(node) : run_nodes<false>(node);
}

int try_match(regexp* r, const char* position) {
  for (int i = 0; i < NSUBEXP; i++) r->group_start[i] = r->group_end[i] = nullptr;
  mm.input = position;
  if (!match_nodes(r->program + 1)) {
    for (int i = 0; i < NSUBEXP; i++) r->group_start[i] = r->group_end[i] = nullptr;
    return 0;
  }
  r->group_start[0] = position;
  r->group_end[0] = mm.input;
  return 1;
}

namespace {

// Without ignorecase the library's search finds it. With it, byte by byte,
// folding ASCII letters only: in UTF-8 a must_text beyond ASCII could stand
// in the line in another case, in other bytes, and is not looked for.
bool contains_must_text(const regexp* r, const char* text) {
  if (!regexp_ignore_case) return strstr(text, r->must_text) != nullptr;
  if (r->utf8)
    for (const char* m = r->must_text; *m; m++)
      if ((unsigned char)*m >= 0x80) return true;
  int first = fold(*r->must_text);
  for (const char* p = text; *p; p++) {
    if (fold(*p) != first) continue;
    int n = 0;
    while (n < r->must_length && p[n] && fold(p[n]) == fold(r->must_text[n])) n++;
    if (n == r->must_length) return true;
  }
  return false;
}

// The characters a match can begin with, so that hopeless start positions
// are skipped without running the program. Worked out from the program once
// per compiled record (and ignore-case setting); when a match might begin
// anywhere (the program can match the empty string, or the walk meets
// something it does not know) every position stays a candidate.
// In UTF-8 a character is a candidate by its first byte. A byte that is no
// continuation byte (0x80-0xBF) always starts a character, so while no
// continuation byte is a candidate (no stray one can begin a match) the
// text can still be scanned byte by byte.
struct StartSet {
  const regexp* r;
  int ignore_case;
  unsigned long generation;
  bool anywhere;
  bool continuation;  // some byte 0x80-0xBF is a candidate
  bool can_start[256];
  // A UTF-8 program beginning with a literal whose first character lies
  // beyond ASCII, under ignorecase: the forms of that character, each one
  // whole well-formed sequence, NUL-terminated.
  int variants;
  char variant[8][5];
};

StartSet start_set;

void mark_bytes(uint32_t first, uint32_t last) {
  for (uint32_t b = first; b <= last && b < 256; b++) start_set.can_start[b] = true;
}

uint32_t first_byte(uint32_t code) {
  char bytes[4];
  utf8_encode(code, bytes);
  return (unsigned char)bytes[0];
}

// The first bytes of what a class of a UTF-8 record holds beyond ASCII: a
// range of code points begins with the bytes from its first character's to
// its last one's.
void add_class_bytes(const unsigned char* operand) {
  int n = (operand[CLASS_BITMAP_SIZE] << 8) | operand[CLASS_BITMAP_SIZE + 1];
  const unsigned char* range = operand + CLASS_BITMAP_SIZE + 2;
  for (int i = 0; i < n; i++, range += 8) {
    uint32_t first = ((uint32_t)range[0] << 24) | (range[1] << 16) | (range[2] << 8) | range[3];
    uint32_t last = ((uint32_t)range[4] << 24) | (range[5] << 16) | (range[6] << 8) | range[7];
    if (first & UTF8_STRAY) mark_bytes(first & 0xFF, last & 0xFF);
    else mark_bytes(first_byte(first), first_byte(last));
  }
}

void add_one_char(const unsigned char* node) {
  int last = mm.utf8 ? 0x7F : 0xFF;
  for (int c = 1; c <= last; c++)
    if (one_char_matches(node, (uint32_t)c)) start_set.can_start[c] = true;
  if (!mm.utf8) return;
  switch (node[0]) {
    case OP_ANY_CHAR:
    case OP_NOT_IN_CLASS: mark_bytes(0x80, 0xFF); break;
    case OP_IN_CLASS: add_class_bytes(node + 3); break;
    case OP_LITERAL: {
      Utf8Char c = char_at((const char*)node + 3);
      if (c.code < 0x80) break;
      if (!regexp_ignore_case) {
        mark_bytes((unsigned char)node[3], (unsigned char)node[3]);
        break;
      }
      uint32_t forms[8];
      int n = fold_variants(c.code, forms, 8);
      for (int i = 0; i < n; i++) mark_bytes(first_byte(forms[i]), first_byte(forms[i]));
    }
  }
}

// The forms of the first character of the literal that begins the program.
void find_variants(const unsigned char* literal) {
  uint32_t forms[8];
  start_set.variants = fold_variants(char_at((const char*)literal + 3).code, forms, 8);
  for (int i = 0; i < start_set.variants; i++)
    start_set.variant[i][utf8_encode(forms[i], start_set.variant[i])] = 0;
}

// Adds what can begin a match from node on; false when a match could begin
// anywhere.
bool add_starts(const unsigned char* node, int depth) {
  for (int steps = 0; node && depth < 64 && steps < 1000; steps++) {
    switch (node[0]) {
      case OP_ANY_CHAR:
      case OP_ANY_OF:
      case OP_NONE_OF:
      case OP_IN_CLASS:
      case OP_NOT_IN_CLASS:
      case OP_LITERAL:
        add_one_char(node);
        return true;
      case OP_PLUS_SIMPLE:
        add_one_char(node + 3);
        return true;
      case OP_STAR_SIMPLE:
        add_one_char(node + 3);
        break;
      case OP_LINE_END:
        start_set.can_start[0] = true;
        break;
      case OP_ALTERNATIVE: {
        const unsigned char* next = next_node(node);
        if (!next || next[0] != OP_ALTERNATIVE) {
          node = node + 3;
          continue;
        }
        for (const unsigned char* a = node; a && a[0] == OP_ALTERNATIVE; a = next_node(a))
          if (!add_starts(a + 3, depth + 1)) return false;
        return true;
      }
      case OP_LINE_START:
      case OP_EMPTY:
      case OP_LOOP_BACK:
        break;
      default: {
        int n = node[0] > OP_CLOSE_GROUP ? node[0] - OP_CLOSE_GROUP : node[0] - OP_OPEN_GROUP;
        if (n < 1 || n >= NSUBEXP) return false;
      }
    }
    node = next_node(node);
  }
  return false;
}

const StartSet& starts_of(const regexp* r) {
  if (start_set.r != r || start_set.ignore_case != regexp_ignore_case ||
      start_set.generation != regexp_generation) {
    start_set.r = r;
    start_set.ignore_case = regexp_ignore_case;
    start_set.generation = regexp_generation;
    memset(start_set.can_start, 0, sizeof start_set.can_start);
    start_set.anywhere = !add_starts(r->program + 1, 0);
    start_set.continuation = false;
    for (int c = 0x80; c < 0xC0; c++)
      if (start_set.can_start[c]) start_set.continuation = true;
    start_set.variants = 0;
    if (r->first_char && r->utf8 && regexp_ignore_case) find_variants(r->program + 4);
  }
  return start_set;
}

// Whether the program is the literal node and nothing after it.
bool only_literal(const unsigned char* literal) {
  const unsigned char* after = next_node(literal);
  return after && after[0] == OP_END;
}

// When the program begins with a literal, a match can only start where the
// whole literal stands: the library's search finds those places far faster
// than trying the program at each character. A program that is nothing but
// the literal has matched once it is found.
int try_literal_starts(regexp* r, const char* text, const unsigned char* literal) {
  const char* wanted = (const char*)literal + 3;
  bool whole = only_literal(literal);
  size_t length = strlen(wanted);
  for (const char* p = text; !mm.gave_up && (p = strstr(p, wanted)) != nullptr; p++) {
    if (whole) {
      for (int i = 1; i < NSUBEXP; i++) r->group_start[i] = r->group_end[i] = nullptr;
      r->group_start[0] = p;
      r->group_end[0] = p + length;
      return 1;
    }
    if (try_match(r, p)) return 1;
  }
  return 0;
}

int try_each_start(regexp* r, const char* text) {
  if (r->anchored) return try_match(r, text);
  const char* p = text;
  const unsigned char* first = r->program + 4;  // the first node of the only alternative
  if (r->first_char && !regexp_ignore_case && first[0] == OP_LITERAL)
    return try_literal_starts(r, text, first);
  // In UTF-8 an ASCII first character is looked for byte by byte (an ASCII
  // byte always starts a character); any other by the start set.
  if (r->first_char && (!r->utf8 || (unsigned char)r->first_char < 0x80)) {
    int first = fold(r->first_char);
    for (; *p && !mm.gave_up; p++)
      if (fold(*p) == first && try_match(r, p)) return 1;
    return 0;
  }
  const StartSet& starts = starts_of(r);
  if (r->first_char) {
    // A UTF-8 literal beginning beyond ASCII, with ignorecase: the program
    // is tried where one of the forms of its first character stands, each
    // form found by the library's search (a well-formed sequence found at
    // a character start is that character).
    const char* next[8];
    for (int i = 0; i < starts.variants; i++) next[i] = strstr(p, starts.variant[i]);
    for (;;) {
      int nearest = -1;
      for (int i = 0; i < starts.variants; i++)
        if (next[i] && (nearest < 0 || next[i] < next[nearest])) nearest = i;
      if (nearest < 0 || mm.gave_up) return 0;
      if (try_match(r, next[nearest])) return 1;
      next[nearest] = strstr(next[nearest] + 1, starts.variant[nearest]);
    }
  }
  if (r->utf8 && (starts.anywhere || starts.continuation)) {
    for (;; p += char_at(p).length) {
      if ((starts.anywhere || starts.can_start[(unsigned char)*p]) && try_match(r, p)) return 1;
      if (!*p || mm.gave_up) return 0;
    }
  }
  for (;; p++) {
    if ((starts.anywhere || starts.can_start[(unsigned char)*p]) && try_match(r, p)) return 1;
    if (!*p || mm.gave_up) return 0;
  }
}

}  // namespace

const char* regexp_plain_literal(const regexp* r) {
  if (!r || !r->first_char || regexp_ignore_case) return nullptr;
  const unsigned char* first = r->program + 4;  // the first node of the only alternative
  return first[0] == OP_LITERAL && only_literal(first) ? (const char*)first + 3 : nullptr;
}

int match_regexp(regexp* r, const char* text, int at_line_start) {
  if (!r || !text) {
    regexp_error("NULL parameter");
    return 0;
  }
  if (r->program[0] != PROGRAM_MAGIC) {
    regexp_error("corrupted program");
    return 0;
  }
  if (r->must_text && !contains_must_text(r, text)) return 0;
  mm.r = r;
  mm.utf8 = r->utf8 != 0;
  mm.line_start = at_line_start ? text : nullptr;
  mm.gave_up = false;
  int found = try_each_start(r, text);
  mm.stack_top = 0;
  return found && !mm.gave_up;
}
