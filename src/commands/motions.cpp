// The cursor motions: character and line steps, the find
// commands with their memory (bracket matching is in buffer/positions.cpp,
// where insert mode's showmatch finds it too), and the word, sentence,
// paragraph and function-start scans.
//
// Invariants:
// 1. A routine that reports failure leaves the cursor where it was, except
//    move_right/move_left, which step back when they overshoot.
// 2. The scans walk position by position with inc_pos/dec_pos, so a line end
//    is met as a character of value 0; none of them reads outside the first
//    and the last text line.
// 3. The word routines and match_bracket only compute a position (a null
//    line means none); the sentence, paragraph and function motions move the
//    cursor themselves and set the previous-context mark when they do.
#include <cstring>

#include "commands/commands.h"
#include "console/console.h"
#include "display/display.h"
#include "text/utf8.h"

// ---- character classes

static int big_word;  // set by each word motion: every non-blank is a word character

static int is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int word_class(int c) {
  if (c == 0 || c == ' ' || c == '\t') return 0;
  if (big_word || is_letter(c) || (c >= '0' && c <= '9') || c == '_') return 1;
  return 2;
}

int sentence_class(int c) {
  if (c == ' ' || c == '\t') return 0;
  if (c == '.' || c == '!' || c == '?') return 1;
  if (c < 33 || c > 126) return 2;
  return 3;
}

// Characters of a UTF-8 buffer beyond ASCII: the spaces of other scripts
// are blanks, the punctuation and symbol blocks punctuation, and every
// other character with a glyph is a word character (letters, ideographs,
// combining marks). Stray bytes and characters without a glyph are
// punctuation.
struct CodeSpan {
  uint32_t first, last;
};

constexpr CodeSpan OTHER_BLANKS[] = {
    {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr CodeSpan PUNCTUATION[] = {
    {0x00A1, 0x00A9}, {0x00AB, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B8}, {0x00BB, 0x00BB},
    {0x00BF, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x2010, 0x2027}, {0x2030, 0x205E},
    {0x2190, 0x23FF}, {0x2500, 0x27BF}, {0x2E00, 0x2E7F}, {0x3001, 0x3003}, {0x3008, 0x3011},
    {0x3014, 0x301F}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},
};

template <size_t N>
static bool in_spans(const CodeSpan (&spans)[N], uint32_t c) {
  for (const CodeSpan& s : spans)
    if (c >= s.first && c <= s.last) return true;
  return false;
}

static int wide_word_class(uint32_t c) {
  if (in_spans(OTHER_BLANKS, c)) return 0;
  if (big_word) return 1;
  if ((c & UTF8_STRAY) || utf8_width(c) < 0 || in_spans(PUNCTUATION, c)) return 2;
  return 1;
}

// Beyond ASCII in a UTF-8 buffer: ordinary unless a stray byte or a
// character without a glyph (which stand where the control codes do).
static int wide_sentence_class(uint32_t c) {
  return (c & UTF8_STRAY) || utf8_width(c) < 0 ? 2 : 3;
}

static int word_class_at(const Position* p) {
  uint32_t c = code_at(p);
  return c >= 0x80 && text_is_utf8() ? wide_word_class(c) : word_class((int)c);
}

static int sentence_class_of(uint32_t c) {
  return c >= 0x80 && text_is_utf8() ? wide_sentence_class(c) : sentence_class((int)c);
}

static int sentence_class_at(const Position* p) { return sentence_class_of(code_at(p)); }

// ---- character and line steps

// One step of the cursor within its line: a step that leaves the line (or
// reaches its end) is taken back and fails.
static int step_in_line(int (*step)(Position*), int (*back)(Position*)) {
  want_column_pending = 1;
  int moved = step(&cursor);
  if (moved == 0) return 1;
  if (moved == 1) back(&cursor);
  return 0;
}

int move_right() { return step_in_line(inc_pos, dec_pos); }

int move_left() { return step_in_line(dec_pos, inc_pos); }

// The white space of the C locale, whatever locale the host runs in.
static int is_white(int c) { return c && strchr(" \t\n\v\f\r", c); }

void line_start(int skip_blanks) {
  while (move_left()) {
  }
  if (skip_blanks)
    while (is_white(char_at(&cursor)) && move_right()) {
    }
  want_column_pending = 1;
}

// Up to n lines in the direction, then onto want_column of the line reached.
static int lines_move(long n, int direction) {
  Position p = {cursor.line, 0};
  long taken = 0;
  while (taken < n) {
    Position q = direction == FORWARD ? next_line(&p) : prev_line(&p);
    if (!q.line) break;
    p = q;
    taken++;
  }
  if (n >= 1 && taken == 0) return 0;
  // A want_column of -1 (| without a count) means the first column.
  cursor = advance_to_column(&p, want_column < 0 ? 0 : want_column);
  return 1;
}

int lines_down(long n) { return lines_move(n, FORWARD); }
int lines_up(long n) { return lines_move(n, BACKWARD); }

// ---- finding a character in the line

static int find_memory_char;  // last character sought (a key); 0 before the first
static int find_memory_direction = FORWARD;
static int find_memory_till;

static int step(int direction) { return direction == FORWARD ? move_right() : move_left(); }

// The character a key stands for, as code_at gives characters: a byte key
// above 127 in a UTF-8 buffer finds the stray byte of that value.
static uint32_t key_code(int key) {
  if (is_char_key(key)) return (uint32_t)(key - KEY_CHAR);
  if (key >= 0x80 && text_is_utf8()) return UTF8_STRAY | (uint32_t)key;
  return (uint32_t)key;
}

int find_char(int c, int direction, int till) {
  find_memory_char = is_char_key(c) ? c : c & 0xFF;
  uint32_t sought = key_code(find_memory_char);
  find_memory_direction = direction;
  find_memory_till = till;
  Position start = cursor;
  // A till search steps first, so t and T pass the character they stopped
  // next to last time.
  if (till) step(direction);
  do {
    if (!step(direction)) {
      cursor = start;
      return 0;
    }
  } while (code_at(&cursor) != sought);
  if (till) step(direction == FORWARD ? BACKWARD : FORWARD);
  return 1;
}

int repeat_find(int reverse) {
  if (!find_memory_char) return 0;
  int direction = find_memory_direction;
  int found = find_char(find_memory_char, reverse ? 1 - direction : direction, find_memory_till);
  find_memory_direction = direction;  // so that , does not turn what ; does next
  return found;
}

// ---- words

static int index0_of_empty_line(const Position* p) { return p->index == 0 && p->line->text[0] == 0; }

// The class at start, and p one step from it by `step`; false when there is
// no further position.
static bool first_word_step(const Position* start, int big, int (*step)(Position*), Position* p, int* s) {
  big_word = big;
  *s = word_class_at(start);
  *p = *start;
  return step(p) >= 0;
}

Position word_forward(const Position* start, int big) {
  Position none = {nullptr, 0}, p;
  int s;
  if (!first_word_step(start, big, inc_pos, &p, &s)) return none;
  if (s != 0) {
    while (word_class_at(&p) == s)
      if (inc_pos(&p) < 0) return none;
    if (word_class_at(&p) != 0) return p;
  }
  while (word_class_at(&p) == 0 && !index0_of_empty_line(&p))
    if (inc_pos(&p) < 0) return none;
  return p;
}

// Back over the run of class c that p is in, onto its first position. Gives
// 0 when the run reaches the first position of the text.
static int back_over_run(Position* p, int c) {
  while (word_class_at(p) == c)
    if (dec_pos(p) < 0) return 0;
  inc_pos(p);
  return 1;
}

Position word_back(const Position* start, int big) {
  Position none = {nullptr, 0}, p;
  int s;
  if (!first_word_step(start, big, dec_pos, &p, &s)) return none;
  if (s != 0 && word_class_at(&p) == s) return back_over_run(&p, s) ? p : none;
  while (word_class_at(&p) == 0) {
    if (index0_of_empty_line(&p)) return p;
    if (dec_pos(&p) < 0) return none;
  }
  return back_over_run(&p, word_class_at(&p)) ? p : none;
}

// Forward over the run of class c that p is in, onto its last position.
static void forward_over_run(Position* p, int c) {
  while (word_class_at(p) == c)
    if (inc_pos(p) < 0) return;
  dec_pos(p);
}

Position word_end(const Position* start, int big, int change) {
  big_word = big;
  Position none = {nullptr, 0};
  int s = word_class_at(start);
  Position p = *start;
  if (inc_pos(&p) < 0) return none;
  if (s != 0 && word_class_at(&p) == s) {
    forward_over_run(&p, s);
    return p;
  }
  // cw on the last character of a word, or on a blank, changes just that.
  if (change) return *start;
  while (word_class_at(&p) == 0)
    if (inc_pos(&p) < 0) return none;
  forward_over_run(&p, word_class_at(&p));
  return p;
}

// ---- sentences, paragraphs, function starts

// After a boundary: onto the first ordinary character from p on. When the
// text ends first, onto the end of the text: the line end for a pending
// operator, so that it takes everything up to there, and the last character
// otherwise, where the cursor may rest.
static void land_on_ordinary(Position p) {
  while (sentence_class_at(&p) != 3) {
    if (inc_pos(&p) < 0) {
      if (op_pending == OP_NONE && p.index > 0) p.index = char_start_before(p.line->text, p.index);
      break;
    }
  }
  cursor = p;
}

static int sentence_boundary(int direction, int c, int previous) {
  if (direction == FORWARD) return (c == 0 || c == 2) && previous == 1;
  return c == 1 && (previous == 0 || previous == 2);
}

int sentence_motion(int direction) {
  Position p = cursor;
  if (direction == BACKWARD) dec_pos(&p);
  Position q = p;
  while (sentence_class_at(&q) != 3) {
    if (dec_pos(&q) < 0) {
      q = p;
      break;
    }
  }
  p = q;
  int previous = 3;
  for (;;) {
    if ((direction == FORWARD ? inc_pos(&p) : dec_pos(&p)) < 0) return 0;
    int c = sentence_class_at(&p);
    if (sentence_boundary(direction, c, previous)) break;
    previous = c;
  }
  set_pc_mark();
  land_on_ordinary(p);
  return 1;
}

// Blank for paragraphs: only spaces and tabs before the first character of
// sentence class 2. A null line is the place beyond the text.
static int blank_line(const TextLine* line) {
  if (!line) return 1;
  const char* text = line->text;
  for (int at = 0; sentence_class_of(char_code(text, at)) != 2; at += char_length(text + at))
    if (text[at] != ' ' && text[at] != '\t') return 0;
  return 1;
}

static Position end_of_text() {
  Position last = prev_line(&buf_end);
  last.index = line_length(last.line);
  return last;
}

int paragraph_motion(int direction) {
  int previous_blank = direction == BACKWARD;
  Position p = {cursor.line, 0};
  for (;;) {
    Position q = direction == FORWARD ? next_line(&p) : prev_line(&p);
    int blank = blank_line(q.line);
    if (blank && !previous_blank) {
      set_pc_mark();
      if (!q.line) q = direction == FORWARD ? end_of_text() : buf_first;
      land_on_ordinary(q);
      return 1;
    }
    if (!q.line) return 0;
    previous_blank = blank;
    p = q;
  }
}

int function_motion(int direction) {
  Position p = {cursor.line, 0};
  for (;;) {
    p = direction == FORWARD ? next_line(&p) : prev_line(&p);
    if (!p.line) return 0;
    if (p.line->text[0] == '{') {
      set_pc_mark();
      cursor = p;
      return 1;
    }
  }
}
