// Positions: the character and line steps, the column advance over tabs,
// ordering by line key, line numbers, and the bracket a bracket matches.
//
// Invariants:
//   1. The character steps visit every line end once, between a line's
//      last character and the next line's first, as a character of value 0.
//   2. No step leaves the text lines: the sentinels are never stepped onto.
//   3. Line numbers count from 1 at buf_first and are long, so files past
//      32767 lines number correctly.
#include "buffer/buffer.h"

// ---- character steps

int inc_pos(Position* p) {
  if (!p || !p->line) return -1;
  if (p->line->text[p->index]) {
    p->index++;
    return p->line->text[p->index] ? 0 : 1;
  }
  if (p->line->next == buf_end.line) return -1;
  p->line = p->line->next;
  p->index = 0;
  return 1;
}

int dec_pos(Position* p) {
  if (!p || !p->line) return -1;
  if (p->index > 0) {
    p->index--;
    return 0;
  }
  if (p->line->prev == buf_head.line) {
    p->index = 0;
    return -1;
  }
  p->line = p->line->prev;
  p->index = line_length(p->line);
  return 1;
}

int char_at(const Position* p) {
  if (!p || !p->line) return 0;
  return (unsigned char)p->line->text[p->index];
}

void put_char_at(Position* p, int c) { p->line->text[p->index] = (char)c; }

int at_last_char(const Position* p) {
  const char* at = p->line->text + p->index;
  return at[0] == 0 || at[1] == 0;
}

void swap_pos(Position* a, Position* b) {
  Position t = *a;
  *a = *b;
  *b = t;
}

// ---- ordering

int pos_before(const Position* a, const Position* b) {
  if (a->line->line_key != b->line->line_key) return a->line->line_key < b->line->line_key;
  return a->index < b->index;
}

int pos_equal(const Position* a, const Position* b) {
  return a->line == b->line && a->index == b->index;
}

int pos_before_or_equal(const Position* a, const Position* b) {
  return pos_before(a, b) || pos_equal(a, b);
}

// ---- line steps

Position next_line(const Position* p) {
  if (p->line->next == buf_end.line) return {nullptr, 0};
  return {p->line->next, 0};
}

Position prev_line(const Position* p) {
  if (p->line->prev == buf_head.line) return {nullptr, 0};
  return {p->line->prev, 0};
}

static int ends_line(int c) { return c == 0 || c == '\n'; }

Position next_char_or_line(Position* p) {
  if (!ends_line(char_at(p))) {
    p->index++;
    return *p;
  }
  return next_line(p);
}

Position prev_char_or_line(Position* p) {
  if (p->index != 0) {
    p->index--;
    return *p;
  }
  Position r = prev_line(p);
  if (!r.line) return r;
  while (!ends_line(char_at(&r))) r.index++;
  return r;
}

// A column beyond the line's end gives its last character; a column inside
// a tab's span (past its first) gives the character after the tab.
Position advance_to_column(const Position* p, int n) {
  Position r = *p;
  if (char_at(&r) == 0) return r;
  int tabstop = param(P_TABSTOP) > 0 ? param(P_TABSTOP) : 1;
  int col = 0;
  while (n-- > 0) {
    if (char_at(&r) == '\t' && !param(P_LIST)) {
      int extra = tabstop - 1 - col % tabstop;
      n -= extra;
      col += extra;
    }
    if (inc_pos(&r) != 0) {
      dec_pos(&r);
      break;
    }
    col++;
  }
  return r;
}

// ---- line numbers

// b's line must be a's or a later one; a b that is not found counts to the
// last line instead of running off the list.
long count_lines(const Position* a, const Position* b) {
  long n = 1;
  for (const TextLine* line = a->line; line != b->line && line->next; line = line->next) n++;
  return n;
}

Position goto_line(long n) {
  if (n == 0) return prev_line(&buf_end);
  Position p = buf_first;
  for (long i = 1; i < n; i++) {
    Position next = next_line(&p);
    if (!next.line) break;
    p = next;
  }
  return p;
}

int line_in_buffer(const TextLine* line) {
  if (!line || !buf_first.line) return 0;
  for (const TextLine* l = buf_first.line; l != buf_end.line; l = l->next)
    if (l == line) return 1;
  return 0;
}

// ---- brackets

Position match_bracket() {
  static const char opening[] = "([{";
  static const char closing[] = ")]}";
  Position none = {nullptr, 0};
  int start = char_at(&cursor);
  int partner = 0, forward = 1;
  for (int i = 0; i < 3; i++) {
    if (start == opening[i]) partner = closing[i];
    if (start == closing[i]) partner = opening[i], forward = 0;
  }
  if (!partner) return none;
  Position p = cursor;
  int depth = 0;
  while ((forward ? inc_pos(&p) : dec_pos(&p)) >= 0) {
    int c = char_at(&p);
    if (c == start) depth++;
    if (c == partner && depth-- == 0) return p;
  }
  return none;
}
