// Positions: the character and line steps, the column advance over tabs,
// ordering by line key, line numbers, and the bracket a bracket matches.
//
// Invariants:
//   1. The character steps visit every line end once, between a line's
//      last character and the next line's first, as a character of value 0.
//   2. No step leaves the text lines: the sentinels are never stepped onto.
//   3. Line numbers count from 1 at buf_first and are long, so files past
//      32767 lines number correctly.
//   4. In a UTF-8 buffer the steps land only on the start of a character;
//      a byte below 0x80 is one character whatever the buffer, and costs
//      no decoding.
#include "buffer/buffer.h"
#include "text/utf8.h"

// ---- characters

int text_is_utf8() { return param(P_UTF8); }

static bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

int char_length(const char* at) {
  if ((unsigned char)*at < 0x80 || !text_is_utf8()) return 1;
  // The text ends in a NUL, which no sequence runs over.
  return utf8_length(at, 4);
}

int char_start_before(const char* text, int at) {
  if ((unsigned char)text[at - 1] < 0x80 || !text_is_utf8()) return at - 1;
  return (int)utf8_previous(text, (size_t)at);
}

uint32_t char_code(const char* text, int at) {
  unsigned char b = (unsigned char)text[at];
  if (b < 0x80 || !text_is_utf8()) return b;
  return utf8_decode(text + at, 4).code;
}

// A lead byte always starts a character walking forward (it is never a
// continuation), so the sequence that covers `at` begins at most three
// bytes back, at a lead byte whose sequence is whole.
int char_boundary(const char* text, int at) {
  if (!text_is_utf8() || !continuation((unsigned char)text[at])) return at;
  for (int back = 1; back <= 3 && back <= at; back++) {
    unsigned char b = (unsigned char)text[at - back];
    if (continuation(b)) continue;
    if (b >= 0xC2 && utf8_decode(text + at - back, 4).length > back) return at - back;
    break;
  }
  return at;
}

long chars_through(const char* text, int from, int last) {
  if (!text_is_utf8()) return last - from + 1;
  long n = 1;
  for (int at = from; at < last && text[at]; at += char_length(text + at)) n++;
  return n;
}

// ---- character steps

int inc_pos(Position* p) {
  if (!p || !p->line) return -1;
  const char* text = p->line->text;
  if (text[p->index]) {
    p->index += char_length(text + p->index);
    return text[p->index] ? 0 : 1;
  }
  if (p->line->next == buf_end.line) return -1;
  p->line = p->line->next;
  p->index = 0;
  return 1;
}

int dec_pos(Position* p) {
  if (!p || !p->line) return -1;
  if (p->index > 0) {
    p->index = char_start_before(p->line->text, p->index);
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

uint32_t code_at(const Position* p) {
  if (!p || !p->line) return 0;
  return char_code(p->line->text, p->index);
}

void put_char_at(Position* p, int c) { p->line->text[p->index] = (char)c; }

int at_last_char(const Position* p) {
  const char* at = p->line->text + p->index;
  return at[0] == 0 || at[char_length(at)] == 0;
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
    p->index += char_length(p->line->text + p->index);
    return *p;
  }
  return next_line(p);
}

Position prev_char_or_line(Position* p) {
  if (p->index != 0) {
    p->index = char_start_before(p->line->text, p->index);
    return *p;
  }
  Position r = prev_line(p);
  if (!r.line) return r;
  while (!ends_line(char_at(&r))) r.index++;
  return r;
}

// Columns a character other than a tab takes for the advance: one for
// every byte character (as the code page 437 layout counts them), the
// screen's cells for a character of a UTF-8 buffer beyond ASCII.
static int advance_width(uint32_t c) {
  if (c < 0x80) return 1;
  int w = utf8_width(c);
  return w < 0 ? 1 : w;
}

// The advance in a UTF-8 buffer: as below, where a character of two cells
// is found from either of its columns and one of none (a combining mark)
// never, so that the cursor lands on its base.
static Position advance_utf8(Position r, int n, int tabstop) {
  int col = 0;
  for (;;) {
    uint32_t c = code_at(&r);
    int tab = c == '\t' && !param(P_LIST);
    int w = tab ? tabstop - col % tabstop : advance_width(c);
    if (tab ? n == col : n < col + w) return r;
    int inside_tab = tab && n < col + w;
    col += w;
    if (inc_pos(&r) != 0) {
      dec_pos(&r);
      return r;
    }
    if (inside_tab) return r;
  }
}

// A column beyond the line's end gives its last character; a column inside
// a tab's span (past its first) gives the character after the tab.
Position advance_to_column(const Position* p, int n) {
  Position r = *p;
  if (char_at(&r) == 0) return r;
  if (text_is_utf8() && n > 0) return advance_utf8(r, n, param(P_TABSTOP) > 0 ? param(P_TABSTOP) : 1);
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
