// The command keys of command mode: what each key does, and what kind of
// motion it is for a pending operator.
//
// Invariants:
//   1. Every row's kind is applied before its handler runs: a motion row sets
//      motion_linewise and motion_inclusive, a cancelling row clears
//      op_pending, a keeping row leaves both alone.
//   2. A motion that fails clears op_pending; the single steps (h, j, k, l
//      and their synonyms) are the exception and keep it.
//   3. A key that no row lists clears op_pending and rings the bell.
#include <cstdio>
#include <cstring>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "commands/commands.h"
#include "console/console.h"
#include "display/display.h"
#include "search/search.h"
#include "text/utf8.h"

namespace {

enum Kind {
  CX,      // character-wise motion, exclusive
  CI,      // character-wise motion, inclusive
  LW,      // line-wise motion
  CANCEL,  // not a motion: drops a pending operator first
  KEEP,    // operator keys, ".", ^O and ~: decide for themselves
};

struct CommandEntry {
  int key;
  Kind kind;
  void (*run)(int key);
};

// A run of steps that cannot be made (5h at column 0) rings once per step,
// but a huge count must not keep the bell going for minutes.
constexpr long MAX_STEP_BELLS = 10;

long count() { return count_prefix ? count_prefix : 1; }

void cancel() { op_pending = OP_NONE; }

void fail() {
  cancel();
  console_beep();
}

void ring_failed_steps(long steps) {
  for (long i = 0; i < steps && i < MAX_STEP_BELLS; i++) console_beep();
}

// Runs step up to count() times. Once a step fails the cursor has not moved,
// so every later step would fail the same way: they are only rung for.
// Gives 0 when a step failed.
int repeat_steps(int (*step)(int arg), int arg, int cancels) {
  long n = count();
  for (long i = 0; i < n; i++) {
    if (step(arg)) continue;
    if (cancels) cancel();
    ring_failed_steps(n - i);
    return 0;
  }
  return 1;
}

int is_identifier_char(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}


void queue_raw_count() {
  if (count_prefix) queue_number(count_prefix);
}

// ---- single steps

int left_step(int) { return move_left(); }
int right_step(int) { return move_right(); }

void step_left(int) {
  repeat_steps(left_step, 0, 0);
  want_column_pending = 1;
}

void step_right(int) {
  repeat_steps(right_step, 0, 0);
  want_column_pending = 1;
}

void step_down(int) {
  if (!lines_down(count())) console_beep();
}

void step_up(int) {
  if (!lines_up(count())) console_beep();
}

void next_line_start(int key) {
  step_down(key);
  line_start(1);
}

void previous_line_start(int key) {
  step_up(key);
  line_start(1);
}

void down_but_one(int) { lines_down(count() - 1); }

// ---- within the line

void column_zero(int) { line_start(0); }

void first_non_blank(int) { line_start(1); }

void line_end(int) {
  while (move_right()) {
  }
  // Later vertical motions land on line ends, however long the lines.
  want_column = LINE_END_COLUMN;
  want_column_pending = 0;
}

void to_column(int) {
  line_start(0);
  // The widest column a display column can name.
  constexpr long WIDEST_COLUMN = LINE_END_COLUMN;
  long raw = count_prefix;
  long column = raw - 1 < WIDEST_COLUMN ? raw - 1 : WIDEST_COLUMN;
  if (raw > 0) cursor = advance_to_column(&cursor, (int)column);
  want_column = (int)column;
  want_column_pending = 0;
}

struct FindArgs {
  int c, direction, till;
};
FindArgs find_args;

int find_step(int) { return find_char(find_args.c, find_args.direction, find_args.till); }

void find(int key) {
  int c = next_char();
  if (c == 27) {
    cancel();
    return;
  }
  motion_char = c;
  find_args = {c, key == 'f' || key == 't' ? FORWARD : BACKWARD, key == 't' || key == 'T'};
  repeat_steps(find_step, 0, 1);
  want_column_pending = 1;
}

void find_again(int key) {
  repeat_steps(repeat_find, key == ',', 1);
  want_column_pending = 1;
}

// ---- words, sentences, paragraphs, brackets

// The cursor moved count times to scan(i), the i-th step's word position;
// the first step that finds none fails and ends the motion there.
template <typename Scan>
void word_steps(Scan scan) {
  for (long i = 0, n = count(); i < n; i++) {
    Position p = scan(i);
    if (!p.line) {
      fail();
      break;
    }
    cursor = p;
  }
  want_column_pending = 1;
}

void words_forward(int key) {
  int big = key == 'W';
  int change = op_pending == OP_CHANGE;
  // cw changes to the end of the word, like ce.
  if (change) motion_inclusive = 1;
  word_steps([&](long i) { return change ? word_end(&cursor, big, i == 0) : word_forward(&cursor, big); });
}

void words_back(int key) {
  word_steps([&](long) { return word_back(&cursor, key == 'B'); });
}

void word_ends(int key) {
  int change = op_pending == OP_CHANGE;
  word_steps([&](long i) { return word_end(&cursor, key == 'E', change && i == 0); });
}

void sentence(int key) {
  if (!sentence_motion(key == ')' ? FORWARD : BACKWARD)) fail();
  want_column_pending = 1;
}

void paragraph(int key) {
  if (!paragraph_motion(key == '}' ? FORWARD : BACKWARD)) fail();
  want_column_pending = 1;
}

void function_start(int key) {
  int second = next_char();
  if (second != key) {
    fail();
    return;
  }
  motion_char = second;
  if (!function_motion(key == ']' ? FORWARD : BACKWARD)) fail();
  want_column_pending = 1;
}

void bracket(int) {
  Position match = match_bracket();
  if (!match.line) {
    fail();
  } else {
    set_pc_mark();
    cursor = match;
  }
  want_column_pending = 1;
}

// ---- lines of the file and of the window

void go_to_line(int) {
  cursor = goto_line(count_prefix);
  line_start(1);
}

void window_first(int) {
  cursor = win_top;
  lines_down(count_prefix);
  line_start(1);
}

// With no line completely shown (the first line is longer than the window)
// the first line is the one L goes to: it is the only one on the screen.
void window_last(int) {
  if (!win_bottom.line || win_bottom.line == win_top.line) {
    cursor = win_top;
  } else {
    cursor.line = win_bottom.line->prev;
    cursor.index = 0;
  }
  lines_up(count_prefix);
  line_start(1);
}

void window_middle(int) {
  cursor = win_top;
  lines_down(screen_rows / 2);
  line_start(1);
}

void search(int key) {
  const char* pattern = read_command_line(key);
  if (!pattern) {
    cancel();
    return;
  }
  int direction = key == '/' ? SEARCH_FORWARD : SEARCH_BACKWARD;
  if (!search_command(direction, *pattern ? pattern : nullptr)) cancel();
  want_column_pending = 1;
}

void search_again(int key) {
  if (!repeat_search(key == 'N')) cancel();
  want_column_pending = 1;
}

void to_mark(int key) {
  motion_char = next_char();
  Position mark = get_mark(motion_char);
  if (!mark.line) {
    fail();
    return;
  }
  set_pc_mark();
  cursor = mark;
  if (key == '\'') line_start(1);
  want_column_pending = 1;
}

// ---- scrolling and the screen

void scroll_lines_forward(int) {
  scroll_forward(count());
  update_screen();
}

void scroll_lines_back(int) {
  scroll_back(count());
  update_screen();
}

int scroll_amount() {
  if (count_prefix) {
    long capped = count_prefix < screen_rows - 1 ? count_prefix : screen_rows - 1;
    param_table[P_SCROLL].value = (int)capped;
  }
  return param(P_SCROLL);
}

void half_screen_forward(int) {
  int n = scroll_amount();
  scroll_forward(n);
  lines_down(n);
  update_screen();
}

void half_screen_back(int) {
  int n = scroll_amount();
  scroll_back(n);
  lines_up(n);
  update_screen();
}

// One screen runs as the queued commands one_screen; a count of screens
// moves the cursor that many screens of lines.
void whole_screens(const char* one_screen, int (*move)(long n)) {
  if (count() < 2) {
    queue_input(one_screen);
    return;
  }
  if (!move((long)screen_rows * count_prefix)) console_beep();
  track_cursor();
}

void screen_forward(int) { whole_screens("Lz\nM", lines_down); }

void screen_back(int) { whole_screens("Hz-M", lines_up); }

// The line reached walking up from the cursor line until the lines taken
// fill `rows` screen rows (or the text's start comes first).
TextLine* top_for_rows(int rows) {
  TextLine* top = cursor.line;
  int sum = 0;
  for (TextLine* line = cursor.line; line != buf_head.line && sum < rows; line = line->prev) {
    Position p = {line, 0};
    sum += line_rows(&p);
    top = line;
  }
  return top;
}

void reposition(int) {
  int key = next_char();
  if (key == 13 || key == 10) {
    win_top.line = cursor.line;
  } else if (key == '.' || key == '-') {
    win_top.line = top_for_rows(key == '.' ? screen_rows / 2 : screen_rows - 1);
  } else {
    console_beep();
    return;
  }
  win_top.index = 0;
  update_screen();
}

void redraw(int) {
  clear_display();
  update_screen();
}

void file_info(int) { show_file_info(); }

void help(int) {
  if (show_help() != 0) redraw(0);
}

// ---- insertion

void insert(int key) {
  save_undo_line();
  start_insert(char_string(key), 0);
}

void insert_at_non_blank(int key) {
  line_start(1);
  insert(key);
}

void append(int key) {
  save_undo_line();
  if (char_at(&cursor) != 0) cursor.index += char_length(cursor.line->text + cursor.index);
  start_insert(char_string(key), 0);
}

void append_at_end(int key) {
  while (move_right()) {
  }
  want_column_pending = 1;
  append(key);
}

// An open that could not allocate its line leaves the cursor where it was:
// typing must then not go into the old line under an undo record of an
// empty range.
void open_and_insert(int key, int direction, TextLine* above, TextLine* below) {
  TextLine* old_line = cursor.line;
  save_undo(above, below);
  did_autoindent = 0;
  open_line(direction, 1);
  if (cursor.line == old_line) return;
  start_insert(char_string(key), 1);
}

void open_below(int key) { open_and_insert(key, OPEN_BELOW, cursor.line, cursor.line->next); }

void open_above(int key) { open_and_insert(key, OPEN_ABOVE, cursor.line->prev, cursor.line); }

void replace_mode(int key) {
  save_undo_line();
  start_insert(char_string(key), 0);
}

// ---- simple changes

void delete_chars(int) {
  if (cursor_line_empty()) {
    console_beep();
    return;
  }
  queue_raw_count();
  queue_input("d.");
}

void delete_before(int) {
  if (!move_left()) {
    console_beep();
    return;
  }
  strcpy(redo_buffer, "X");
  save_undo_line();
  delete_char(1);
  refresh_cursor_line();
}

void replace_char(int) {
  // Also refused on a line end (a mark can leave the cursor there): the NUL
  // must not be overwritten.
  if (cursor_line_empty() || char_at(&cursor) == 0) {
    console_beep();
    return;
  }
  int c = next_char();
  if (c == 27) return;
  if (c == 13 || c == 10) {
    queue_input("R\n\x1b");
    return;
  }
  // A byte above 127 is a key code here (a cursor key); a character of a
  // UTF-8 buffer comes whole (KEY_CHAR).
  if (c >= 128 && !is_char_key(c)) {
    console_beep();
    return;
  }
  save_undo_line();
  char bytes[4];
  int n = key_bytes(c, bytes);
  if (!replace_char_at_cursor(bytes, n)) return;
  redo_buffer[0] = 'r';
  memcpy(redo_buffer + 1, bytes, (size_t)n);
  redo_buffer[n + 1] = 0;
  refresh_cursor_line();
}

void switch_case(int) {
  if (cursor_line_empty()) {
    console_beep();
    return;
  }
  uint32_t c = other_case(code_at(&cursor));
  save_undo_line();
  char bytes[4];
  int n = text_is_utf8() ? utf8_encode(c, bytes) : (bytes[0] = (char)c, 1);
  if (char_at(&cursor)) replace_char_at_cursor(bytes, n);
  move_right();
  strcpy(redo_buffer, "~");
  buffer_changed = 1;
  refresh_cursor_line();
}

void tilde(int key) {
  if (param(P_TILDEOP)) {
    operator_key(OP_CASE);
    return;
  }
  cancel();
  switch_case(key);
}

// A J that cannot join keeps the undo record and the repeat text of the
// change before it.
void join(int) {
  if (cursor.line->next == buf_end.line) {
    console_beep();
    return;
  }
  save_undo(cursor.line->prev, cursor.line->next->next);
  if (!join_lines(1)) {
    console_beep();
    return;
  }
  strcpy(redo_buffer, "J");
  update_screen();
}

void delete_to_end(int) { queue_input("d$"); }

void change_to_end(int) { queue_input("c$"); }

void substitute_chars(int) {
  queue_raw_count();
  queue_input("c.");
}

void yank_lines(int) {
  queue_raw_count();
  queue_input("yy");
}

// ---- operators, put, undo, repeat

void delete_operator(int) { operator_key(OP_DELETE); }
void yank_operator(int) { operator_key(OP_YANK); }
void change_operator(int) { operator_key(OP_CHANGE); }
void shift_left_operator(int) { operator_key(OP_SHIFT_LEFT); }
void shift_right_operator(int) { operator_key(OP_SHIFT_RIGHT); }
void filter_operator(int) { operator_key(OP_FILTER); }

void put_after(int) { put_text(1); }
void put_before(int) { put_text(0); }
void undo_change(int) { undo(); }
void restore(int) { restore_line(); }
void repeat(int) { dot_command(); }

// ---- marks, files, tags, colon commands

void mark(int) {
  if (!set_mark(next_char())) console_beep();
}

void colon(int) {
  const char* line = read_command_line(':');
  if (line) run_colon_command(line);
}

void exit_keys(int) {
  if (next_char() == 'Z') {
    exit_command();
  } else {
    console_beep();
  }
}

// Queues ":ta" with the identifier under the cursor, or the one that
// starts just after the blank under it; the cursor itself stays put.
void tag_under_cursor(int) {
  Position saved = cursor;
  int saved_pending = want_column_pending;
  while (is_identifier_char(char_at(&cursor)) && move_left()) {
  }
  if (!is_identifier_char(char_at(&cursor))) move_right();
  queue_input(":ta ");
  while (is_identifier_char(char_at(&cursor))) {
    queue_input(char_string(char_at(&cursor)));
    if (!move_right()) break;
  }
  queue_input("\n");
  cursor = saved;
  want_column_pending = saved_pending;
}

void alternate_file(int) { queue_input(param(P_TAGSTACK) ? ":untage\n" : ":e #\n"); }

void nothing(int) {}

// clang-format off
const CommandEntry command_table[] = {
  // Single steps: kept pending even when they cannot move.
  {'h',          CX,     step_left},
  {8,            CX,     step_left},             // ^H
  {KEY_LEFT,     CX,     step_left},
  {'l',          CX,     step_right},
  {' ',          CX,     step_right},
  {KEY_RIGHT,    CX,     step_right},
  {'j',          LW,     step_down},
  {14,           LW,     step_down},             // ^N
  {KEY_DOWN,     LW,     step_down},
  {'k',          LW,     step_up},
  {16,           LW,     step_up},               // ^P
  {KEY_UP,       LW,     step_up},
  {'+',          LW,     next_line_start},
  {10,           LW,     next_line_start},       // ^J
  {13,           LW,     next_line_start},       // ^M
  {'-',          LW,     previous_line_start},
  {'_',          LW,     down_but_one},

  // Within the line.
  {'0',          CI,     column_zero},
  {'^',          CX,     first_non_blank},
  {'$',          CI,     line_end},
  {'|',          CI,     to_column},
  {'f',          CI,     find},
  {'F',          CI,     find},
  {'t',          CI,     find},
  {'T',          CI,     find},
  {';',          CI,     find_again},
  {',',          CI,     find_again},

  // Words, sentences, paragraphs, function starts, brackets.
  {'w',          CX,     words_forward},
  {'W',          CX,     words_forward},
  {'b',          CX,     words_back},
  {'B',          CX,     words_back},
  {'e',          CI,     word_ends},
  {'E',          CI,     word_ends},
  {'(',          CX,     sentence},
  {')',          CX,     sentence},
  {'{',          CX,     paragraph},
  {'}',          CX,     paragraph},
  {'[',          LW,     function_start},
  {']',          LW,     function_start},
  {'%',          CI,     bracket},

  // Lines of the file and the window, searches, marks.
  {'G',          LW,     go_to_line},
  {'H',          LW,     window_first},
  {'L',          LW,     window_last},
  {'M',          LW,     window_middle},
  {'/',          CX,     search},
  {'?',          CX,     search},
  {'n',          CX,     search_again},
  {'N',          CX,     search_again},
  {'`',          CX,     to_mark},
  {'\'',         LW,     to_mark},

  // Scrolling and the screen.
  {5,            CANCEL, scroll_lines_forward},  // ^E
  {25,           CANCEL, scroll_lines_back},     // ^Y
  {4,            CANCEL, half_screen_forward},   // ^D
  {21,           CANCEL, half_screen_back},      // ^U
  {6,            CANCEL, screen_forward},        // ^F
  {2,            CANCEL, screen_back},           // ^B
  {'z',          CANCEL, reposition},
  {12,           CANCEL, redraw},                // ^L
  {7,            CANCEL, file_info},             // ^G
  {KEY_HELP,     CANCEL, help},

  // Insertion.
  {'i',          CANCEL, insert},
  {KEY_INSERT,   CANCEL, insert},
  {'I',          CANCEL, insert_at_non_blank},
  {'a',          CANCEL, append},
  {'A',          CANCEL, append_at_end},
  {'o',          CANCEL, open_below},
  {'O',          CANCEL, open_above},
  {'R',          CANCEL, replace_mode},

  // Simple changes.
  {'x',          CANCEL, delete_chars},
  {'X',          CANCEL, delete_before},
  {'r',          CANCEL, replace_char},
  {'~',          KEEP,   tilde},                 // an operator while tildeop is set
  {'J',          CANCEL, join},
  {'D',          CANCEL, delete_to_end},
  {'C',          CANCEL, change_to_end},
  {'s',          CANCEL, substitute_chars},
  {'Y',          CANCEL, yank_lines},

  // Operators.
  {'d',          KEEP,   delete_operator},
  {'y',          KEEP,   yank_operator},
  {'c',          KEEP,   change_operator},
  {'<',          KEEP,   shift_left_operator},
  {'>',          KEEP,   shift_right_operator},
  {'!',          KEEP,   filter_operator},

  // Put, undo, repeat.
  {'p',          CANCEL, put_after},
  {'P',          CANCEL, put_before},
  {'u',          CANCEL, undo_change},
  {KEY_UNDO,     CANCEL, undo_change},
  {'U',          CANCEL, restore},
  {'.',          KEEP,   repeat},                // the dot motion or the repeat

  // Marks, files, tags, colon commands.
  {'m',          CANCEL, mark},
  {':',          CANCEL, colon},
  {'Z',          CANCEL, exit_keys},
  {29,           CANCEL, tag_under_cursor},      // ^]
  {KEY_ALT_FILE, CANCEL, alternate_file},
  {15,           KEEP,   nothing},               // ^O
};
// clang-format on

const CommandEntry* find_entry(int key) {
  static const CommandEntry* by_key[256];
  static int filled;
  if (!filled) {
    for (const CommandEntry& entry : command_table) by_key[entry.key] = &entry;
    filled = 1;
  }
  return key >= 0 && key < 256 ? by_key[key] : nullptr;
}

}  // namespace

int steady_command_key(int key) {
  if (key < 0 || key > 0xFF) return 0;  // a character of UTF-8 text, no command
  if (key >= '1' && key <= '9') return 1;
  const CommandEntry* entry = find_entry(key);
  return entry && (entry->kind == CX || entry->kind == CI || entry->kind == LW);
}

void run_command_key(int key) {
  const CommandEntry* entry = find_entry(key);
  if (!entry) {
    fail();
    return;
  }
  switch (entry->kind) {
    case CX:
      motion_linewise = 0;
      motion_inclusive = 0;
      break;
    case CI:
      motion_linewise = 0;
      motion_inclusive = 1;
      break;
    case LW:
      motion_linewise = 1;
      break;
    case CANCEL:
      cancel();
      break;
    case KEEP:
      break;
  }
  entry->run(key & 0xFF);
}
