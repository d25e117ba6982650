// The editor's pattern commands: "/" and "?" with n and N, :s and :g.
//
// Every command compiles its pattern afresh and releases the record before
// it returns; only the typed search pattern and its direction survive.
//
// Invariants:
//   1. The interrupt key is looked at between lines; when the matcher gives
//      up inside a line (it polls the key too), that line is treated as not
//      searched: no position is given from it, :s leaves it as it was and :g
//      neither deletes nor prints it.
//   2. No text is ever cut: a translated pattern or a substituted line that
//      would not fit is refused with a message and changes nothing.
//   3. Substitute and global record every line they change for undo as they
//      change it, so one u takes back all of it, an interrupted command's
//      part included: a substituted line is replaced by a new one and a
//      deleted line is taken out, the old lines kept whole in the record.
#include <cstdlib>
#include <cstring>

#include "search/search.h"

#include "console/console.h"
#include "display/display.h"
#include "search/regexp.h"
#include "text/utf8.h"

char* last_pattern = nullptr;
int last_direction = SEARCH_FORWARD;
int word_start_used = 0;

namespace {

constexpr int TRANSLATED_SIZE = 80;
constexpr const char* WORD_START = "([^a-zA-Z0-9_]|^)";
constexpr const char* WORD_END = "([^a-zA-Z0-9_]|$)";
constexpr size_t WORK_AREA_SIZE = 2048;
constexpr int NO_LIMIT = MAX_LINE_LENGTH + 1;  // an index past every line's end

char translated[TRANSLATED_SIZE];

// Set when a search showed an error of its own, which "Pattern not found"
// must not then replace.
int search_error_shown;

const Position NOWHERE = {nullptr, 0};

// Whether the buffer's text is UTF-8 (the utf8 parameter, buffer.h): the
// one place the commands ask.
bool buffer_utf8() { return text_is_utf8() != 0; }

// The length of the character at p in a line of the buffer (at its end, 1).
int character_length(bool utf8, const char* p) { return utf8 ? utf8_length(p, 4) : 1; }

// The start of the character that holds byte `index` of the text.
int character_start(bool utf8, const char* text, int index) {
  if (!utf8) return index;
  int start = 0;
  for (int next; text[start] && (next = start + utf8_length(text + start, 4)) <= index;) start = next;
  return start;
}

// Compiles for the buffer: its kind of text, and ignorecase as the caller
// set it.
regexp* compile_for_buffer(const char* pattern) {
  regexp_utf8 = buffer_utf8();
  return compile_regexp(pattern);
}

TextLine* last_text_line() { return buf_end.line->prev; }

Position match_position(TextLine* line, const regexp* r) {
  return {line, (int)(r->group_start[0] - line->text)};
}

void search_error(const char* message) {
  show_error(message);
  search_error_shown = 1;
}

regexp* compile_search(const char* pattern) {
  regexp* r = compile_for_buffer(pattern);
  if (!r) search_error("Invalid search string");
  return r;
}

bool is_word_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A match of \< begins at the character before the word, or at the line
// start; the cursor belongs on the word itself.
void skip_word_boundary(Position* found) {
  const char* text = found->line->text;
  if (found->index == 0 && is_word_char((unsigned char)text[0])) return;
  if (text[found->index]) found->index += character_length(buffer_utf8(), text + found->index);
}

// ---- forward

int forward_on_line(regexp* r, TextLine* line, Position* found) {
  if (!match_regexp(r, line->text, 1)) return 0;
  *found = match_position(line, r);
  return 1;
}

Position forward_from_cursor(regexp* r) {
  Position found = NOWHERE;
  const char* text = cursor.line->text;
  if (text[cursor.index] &&
      match_regexp(r, text + cursor.index + character_length(r->utf8, text + cursor.index), 0))
    return match_position(cursor.line, r);
  if (interrupt_requested()) return NOWHERE;
  for (TextLine* line = cursor.line->next; line != buf_end.line; line = line->next) {
    if (forward_on_line(r, line, &found)) return found;
    if (interrupt_requested()) return NOWHERE;
  }
  if (!param(P_WRAPSCAN)) return NOWHERE;
  for (TextLine* line = buf_first.line;; line = line->next) {
    if (forward_on_line(r, line, &found)) return found;
    if (line == cursor.line || interrupt_requested()) return NOWHERE;
  }
}

// ---- backward

// The start of the last match in the line that begins at or before limit,
// or -1. Matches are taken one after the other, each from the end of the
// one before; an empty match is stepped past by one character.
int last_match_at_or_before(regexp* r, TextLine* line, int limit) {
  const char* text = line->text;
  if (!match_regexp(r, text, 1) || r->group_start[0] - text > limit) return -1;
  int best = (int)(r->group_start[0] - text);
  for (;;) {
    const char* from = r->group_end[0];
    if (from == r->group_start[0]) {
      if (!*from) break;
      from += character_length(r->utf8, from);
    }
    if (!match_regexp(r, from, 0) || r->group_start[0] - text > limit) break;
    best = (int)(r->group_start[0] - text);
  }
  return best;
}

// Gives 1 when found, -1 when the interrupt key stopped the walk, 0 when the
// line had nothing. A line the matcher gave up on gives no position.
int backward_on_line(regexp* r, TextLine* line, int limit, Position* found) {
  int index = last_match_at_or_before(r, line, limit);
  if (interrupt_requested()) return -1;
  if (index < 0) return 0;
  *found = {line, index};
  return 1;
}

Position backward_from_cursor(regexp* r) {
  Position found = NOWHERE;
  Position start = cursor;
  TextLine* line;
  int limit;
  if (dec_pos(&start) < 0) {
    // Nothing lies before the first character of the buffer: the search
    // starts at the last line, wrapscan or not.
    line = last_text_line();
    limit = NO_LIMIT;
  } else {
    // A step back lands on the start of the character before.
    start.index = character_start(r->utf8, start.line->text, start.index);
    if (word_start_used && dec_pos(&start) >= 0)
      start.index = character_start(r->utf8, start.line->text, start.index);
    line = start.line;
    limit = start.index;
  }
  bool wrapped = line == last_text_line() && limit == NO_LIMIT;
  for (; line != buf_head.line; line = line->prev, limit = NO_LIMIT) {
    int result = backward_on_line(r, line, limit, &found);
    if (result) return result > 0 ? found : NOWHERE;
  }
  if (wrapped || !param(P_WRAPSCAN)) return NOWHERE;
  for (line = last_text_line();; line = line->prev) {
    int result = backward_on_line(r, line, NO_LIMIT, &found);
    if (result) return result > 0 ? found : NOWHERE;
    if (line == cursor.line) return NOWHERE;
  }
}

// ---- colon-command parsing

// Room for the pattern or the template of a colon command: more than any
// command line holds after its "%" and "#" are expanded.
constexpr int PART_SIZE = 256;

// Copies text up to the first "/" that no backslash escapes (the backslash
// stays) into out; gives the position of that "/" or of the end of the text,
// or null when the part does not fit (it is never cut).
const char* copy_to_slash(const char* text, char* out) {
  int n = 0;
  while (*text && *text != '/') {
    int length = text[0] == '\\' && text[1] ? 2 : 1;
    if (n + length > PART_SIZE - 1) return nullptr;
    for (int i = 0; i < length; i++) out[n++] = *text++;
  }
  out[n] = 0;
  return text;
}

// In a replacement, a backslash before "/" only kept the "/" from ending
// it: the "/" alone is meant. Other backslash pairs stay for regsub.
void drop_slash_escapes(char* source) {
  char* out = source;
  for (const char* in = source; *in;) {
    if (in[0] == '\\' && in[1] == '/') in++;
    int length = in[0] == '\\' && in[1] ? 2 : 1;
    for (int i = 0; i < length; i++) *out++ = *in++;
  }
  *out = 0;
}

// The lines a colon command works on: with no range the given default.
void range_lines(const Position* first, const Position* last, TextLine* default_first,
                 TextLine* default_last, TextLine** from, TextLine** to) {
  if (!first || !first->line) {
    *from = default_first;
    *to = default_last;
    return;
  }
  *from = first->line;
  *to = last && last->line ? last->line : first->line;
}

// ---- substitute

struct WorkArea {
  char* text;
  size_t size, length;
};

const char* substitute_failure;  // message to show when a line was refused; null: already shown

// Makes room for `more` characters and the NUL; the area grows rather than
// cutting, up to the longest line the store holds.
bool reserve(WorkArea* area, size_t more) {
  size_t need = area->length + more + 1;
  if (need > (size_t)line_length_limit + 1) {
    substitute_failure = "Line too long";
    return false;
  }
  if (need <= area->size) return true;
  size_t size = area->size;
  while (size < need) size *= 2;
  if (size > (size_t)line_length_limit + 1) size = (size_t)line_length_limit + 1;
  char* grown = (char*)alloc_checked(size);
  if (!grown) {
    substitute_failure = nullptr;
    return false;
  }
  memcpy(grown, area->text, area->length);
  free(area->text);
  area->text = grown;
  area->size = size;
  return true;
}

bool append(WorkArea* area, const char* from, size_t n) {
  if (!reserve(area, n)) return false;
  memcpy(area->text + area->length, from, n);
  area->length += n;
  area->text[area->length] = 0;
  return true;
}

bool append_expansion(WorkArea* area, const regexp* r, const char* source) {
  size_t n = regsub_length(r, source);
  if (!reserve(area, n)) return false;
  regsub(r, source, area->text + area->length);
  area->length += n;
  return true;
}

// The next match from `from` that is not an empty one right where the last
// replacement ended (that place has been replaced already).
int next_match(regexp* r, const char* from, const char* last_end) {
  for (;;) {
    if (!match_regexp(r, from, 0)) return 0;
    if (r->group_start[0] != r->group_end[0] || r->group_start[0] != last_end) return 1;
    if (!*from) return 0;
    from += character_length(r->utf8, from);
  }
}

// Builds the new text of a line that matched into the area; gives false
// when the result cannot be had (reserve has said why).
bool build_substitution(regexp* r, const char* text, const char* source, int global,
                        WorkArea* area) {
  const char* read = text;
  for (;;) {
    const char* start = r->group_start[0];
    const char* end = r->group_end[0];
    if (!append(area, read, (size_t)(start - read)) || !append_expansion(area, r, source))
      return false;
    read = end;
    if (!global) break;
    const char* from = end;
    if (start == end) {
      if (!*end) break;
      from += character_length(r->utf8, end);
    }
    if (!next_match(r, from, end)) break;
  }
  return append(area, read, strlen(read));
}

// The new texts of one substitute, packed into large blocks of the line
// store's bulk kind instead of a block each: a substitute over a whole file
// then costs few allocations.
constexpr size_t RESULT_BLOCK_SIZE = 1 << 20;

struct ResultBlocks {
  char* block;  // the block being filled, held until the next or the end
  size_t size, used;
};

// A new line holding the text; none (after the allocator's message) when
// there is no memory.
TextLine* result_line(ResultBlocks* blocks, const char* text, size_t length) {
  if (!blocks->block || blocks->used + length + 1 > blocks->size) {
    if (blocks->block) release_bulk_text(blocks->block);
    blocks->size = length + 1 > RESULT_BLOCK_SIZE ? length + 1 : RESULT_BLOCK_SIZE;
    blocks->used = 0;
    blocks->block = alloc_bulk_text(blocks->size);
    if (!blocks->block) return nullptr;
  }
  char* at = blocks->block + blocks->used;
  memcpy(at, text, length + 1);
  TextLine* line = alloc_bulk_line(at, (int)length);
  if (line) blocks->used += length + 1;
  return line;
}

struct Substitution {
  regexp* r;
  const char* source;  // the template
  int global;
  const char* literal;  // the pattern's text when it is nothing else and the
                        // template is plain text: no matcher needed; or null
  WorkArea area;       // one for every line; it grows as a result needs
  ResultBlocks results;
};

// The new text of a line for a literal pattern and a plain template, found
// with the library's string search; false when the line holds no match or
// the result cannot be had (then *failed is set).
bool build_literal_substitution(const Substitution* sub, const char* text, WorkArea* area,
                                bool* failed) {
  const char* found = strstr(text, sub->literal);
  if (!found) return false;
  size_t length = strlen(sub->literal), template_length = strlen(sub->source);
  const char* read = text;
  do {
    if (!append(area, read, (size_t)(found - read)) || !append(area, sub->source, template_length)) {
      *failed = true;
      return false;
    }
    read = found + length;
  } while (sub->global && (found = strstr(read, sub->literal)) != nullptr);
  if (append(area, read, strlen(read))) return true;
  *failed = true;
  return false;
}

// Gives 1 when the line changed, 0 when it did not match (or the interrupt
// key stopped the matcher in it), -1 when the command must stop. A changed
// line is replaced by a new one holding its new text, and *line becomes that
// one; the old line goes into the undo record whole.
int substitute_line(Substitution* sub, TextLine** line) {
  WorkArea* area = &sub->area;
  area->length = 0;
  area->text[0] = 0;
  substitute_failure = nullptr;
  bool built;
  if (sub->literal) {
    bool failed = false;
    built = build_literal_substitution(sub, (*line)->text, area, &failed);
    if (!built && !failed) return 0;
  } else {
    if (!match_regexp(sub->r, (*line)->text, 1)) return 0;
    built = build_substitution(sub->r, (*line)->text, sub->source, sub->global, area);
  }
  // A matcher that gave up may have missed later matches: leave the line.
  if (built && got_interrupt) return 0;
  TextLine* changed = built ? result_line(&sub->results, area->text, area->length) : nullptr;
  if (!changed) return -1;
  if (!undo_replace_line(*line, changed)) {
    release_line(changed);
    return -1;
  }
  *line = changed;
  buffer_changed = 1;
  return 1;
}

// The cursor stays where it was, but never beyond its line's new text nor
// inside a character of it.
void keep_cursor_on_text() {
  const char* text = cursor.line->text;
  int length = (int)strlen(text);
  if (cursor.index >= length) cursor.index = length > 0 ? length - 1 : 0;
  cursor.index = character_start(buffer_utf8(), text, cursor.index);
}

void report_substitutions(long changed, int stopped) {
  if (changed) keep_cursor_on_text();
  // Out of memory: the command ends at once, with neither a screen update
  // nor a count; the allocator's message stays on the bottom line.
  if (stopped && !substitute_failure) return;
  if (changed) update_screen();
  if (stopped) {
    show_error(substitute_failure);
  } else if (got_interrupt) {
    if (changed) show_formatted("Interrupt: %ld substitution%c", changed, changed > 1 ? 's' : ' ');
    else show_message("Interrupt");
  } else if (!changed) {
    show_message("No match");
  } else if (changed >= param(P_REPORT)) {
    show_formatted("%ld substitution%c", changed, changed > 1 ? 's' : ' ');
  }
}

// ---- global

// The line feed comes before the carriage return: on the TI a line feed
// first clears the rest of its row, which after a carriage return would wipe
// the line just printed. On the IBM both orders look the same.
void print_matching_line(TextLine* line) {
  print_line_display(line->text);
  console_puts("\n\r");
}

void report_global(int command, long count) {
  if (!count) {
    show_message(got_interrupt ? "Interrupt" : "No match");
  } else if (command == 'p') {
    wait_for_return();
  } else {
    update_screen();
    if (count >= param(P_REPORT) || got_interrupt)
      show_formatted("%s%ld fewer line%c", got_interrupt ? "Interrupt: " : "", count,
                     count > 1 ? 's' : ' ');
  }
}

}  // namespace

// ---- searches

const char* translate_word_bounds(const char* pattern) {
  word_start_used = 0;
  int n = 0;
  for (const char* p = pattern; *p; p++) {
    const char* piece = p;
    size_t length = 1;
    if (*p == '\\' && p[1]) {
      p++;
      if (*p == '<' || *p == '>') {
        piece = *p == '<' ? WORD_START : WORD_END;
        length = strlen(piece);
        word_start_used |= *p == '<';
      } else if (*p != '/') {
        piece = p - 1;
        length = 2;
      } else {
        piece = p;
      }
    }
    if (n + length > TRANSLATED_SIZE - 1) return nullptr;
    memcpy(translated + n, piece, length);
    n += (int)length;
  }
  translated[n] = 0;
  return translated;
}

Position search_forward(const char* pattern) {
  regexp* r = compile_search(pattern);
  if (!r) return NOWHERE;
  Position found = forward_from_cursor(r);
  free_regexp(r);
  return found;
}

Position search_backward(const char* pattern) {
  if (!*pattern) return NOWHERE;
  regexp* r = compile_search(pattern);
  if (!r) return NOWHERE;
  Position found = backward_from_cursor(r);
  free_regexp(r);
  return found;
}

Position find_pattern(int direction, const char* pattern) {
  regexp_ignore_case = param(P_IGNORECASE);
  char* copy = save_string(pattern);
  if (!copy) {
    search_error_shown = 1;
    return NOWHERE;
  }
  free(last_pattern);  // only now: the pattern may be the old last_pattern
  last_pattern = copy;
  last_direction = direction;
  show_formatted(direction == SEARCH_BACKWARD ? "?%s" : "/%s", copy);
  const char* t = translate_word_bounds(copy);
  if (!t) {
    search_error("Pattern too long");
    return NOWHERE;
  }
  Position found = direction == SEARCH_BACKWARD ? search_backward(t) : search_forward(t);
  if (found.line && word_start_used) skip_word_boundary(&found);
  return found;
}

int search_command(int direction, const char* pattern) {
  if (!pattern || !*pattern) {
    if (!last_pattern) {
      console_beep();
      return 0;
    }
    pattern = last_pattern;
  }
  got_interrupt = 0;
  search_error_shown = 0;
  Position found = find_pattern(direction, pattern);
  if (!found.line) {
    if (!search_error_shown) show_message(got_interrupt ? "Interrupt" : "Pattern not found");
    got_interrupt = 0;
    return 0;
  }
  track_cursor();
  set_pc_mark();
  cursor = found;
  want_column_pending = 1;
  track_cursor();
  return 1;
}

int repeat_search(int reverse) {
  if (!last_pattern) {
    console_beep();
    return 0;
  }
  int kept = last_direction;
  int direction = kept;
  if (reverse) direction = kept == SEARCH_FORWARD ? SEARCH_BACKWARD : SEARCH_FORWARD;
  int found = search_command(direction, last_pattern);
  last_direction = kept;
  return found;
}

// ---- colon commands

void substitute_command(const Position* first, const Position* last, const char* text) {
  TextLine *from, *to;
  range_lines(first, last, cursor.line, cursor.line, &from, &to);
  char pattern[PART_SIZE], source[PART_SIZE];
  const char* p = copy_to_slash(text + (*text == '/'), pattern);
  if (p && !*pattern) {
    show_error("NULL pattern specified");
    return;
  }
  if (p && *p) p++;
  if (p) p = copy_to_slash(p, source);
  if (!p) {
    show_error("Pattern too long");
    return;
  }
  drop_slash_escapes(source);
  int global = *p == '/' && p[1] == 'g';
  regexp_ignore_case = param(P_IGNORECASE);
  regexp* r = compile_for_buffer(pattern);
  if (!r) {
    show_error("Invalid search string");
    return;
  }
  got_interrupt = 0;
  long changed = 0;
  int stopped = 0;
  substitute_failure = nullptr;
  const char* literal = strpbrk(source, "&\\") ? nullptr : regexp_plain_literal(r);
  Substitution sub = {r, source, global, literal,
                      {(char*)alloc_checked(WORK_AREA_SIZE), WORK_AREA_SIZE, 0}, {nullptr, 0, 0}};
  if (!sub.area.text) stopped = 1;
  for (TextLine* line = from; !stopped && line != buf_end.line && !interrupt_requested();
       line = line->next) {
    int last = line == to;
    int result = substitute_line(&sub, &line);
    if (result < 0) {
      stopped = 1;
      break;
    }
    changed += result;
    if (last) break;
  }
  free(sub.area.text);
  if (sub.results.block) release_bulk_text(sub.results.block);
  undo_close_series();
  report_substitutions(changed, stopped);
  got_interrupt = 0;
  free_regexp(r);
}

void global_command(const Position* first, const Position* last, const char* text) {
  TextLine *from, *to;
  range_lines(first, last, buf_first.line, last_text_line(), &from, &to);
  char pattern[PART_SIZE];
  const char* p = copy_to_slash(text + (*text == '/'), pattern);
  if (!p) {
    show_error("Pattern too long");
    return;
  }
  int command = *p == '/' && p[1] ? p[1] : 'p';
  regexp_ignore_case = param(P_IGNORECASE);
  if (command != 'd' && command != 'p') {
    show_error("Invalid command character");
    return;
  }
  // An empty pattern matches every line: :g//d deletes them all (and u
  // brings them back), :g//p prints them all.
  regexp* r = compile_for_buffer(pattern);
  if (!r) {
    show_error("Invalid search string");
    return;
  }
  show_message("");
  got_interrupt = 0;
  long count = 0;
  int stopped = 0;
  for (TextLine* line = from; line && !interrupt_requested();) {
    TextLine* next = line == to || line->next == buf_end.line ? nullptr : line->next;
    if (match_regexp(r, line->text, 1)) {
      // Out of memory for the undo record: the lines deleted so far stay
      // deleted (and undoable), the allocator's message on the bottom line.
      if (command == 'd' && !undo_remove_line(line)) {
        stopped = 1;
        break;
      }
      if (command == 'p') print_matching_line(line);
      count++;
    }
    line = next;
  }
  undo_close_series();
  if (stopped)
    update_screen();
  else
    report_global(command, count);
  got_interrupt = 0;
  free_regexp(r);
}
