// The colon command line: reading a line on the bottom row after a
// one-character prompt, and running one colon command line: its range, the
// "%" and "#" references to the file names, and the table of command words.
//
// Invariants:
//   1. No text outgrows its buffer. A typed line holds at most
//      COMMAND_LINE_SIZE - 1 characters (further keys ring the bell); a line
//      whose expansion would not fit EXPANDED_SIZE is refused whole, never
//      run cut short.
//   2. The echo of a typed line never reaches the last cell of the bottom
//      row (the teletype would scroll the whole screen): a line wider than
//      the row shows its end.
//   3. Each line is parsed from scratch and runs to completion here; file
//      switches are queued as text and run later as if typed.
//   4. While a modeline runs, only the set command runs.
//   5. A file name put in for "%" or "#" goes only where a file name or
//      shell text stands, never into the range or the command word. In
//      shell text it is only ever text: quoted as one word where the reader
//      follows the shell exactly, put in as it is where it is plain, refused
//      anywhere else. The text the user typed around it runs as typed.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "search/search.h"
#include "text/utf8.h"

// ---- reading a line

static char command_line[COMMAND_LINE_SIZE];  // the line read; valid until the next read

// Cells the echo of c takes when written at the screen column.
static int echo_cells(int c, int column) {
  if (c == 7) return 0;  // the firmware rings instead
  if (c == '\t') {
    int stop = param(P_TABSTOP) > 0 ? param(P_TABSTOP) : 8;
    return stop - column % stop;
  }
  return 1;
}

// In a UTF-8 buffer the line's characters are UTF-8 too (the console
// shows them so): the cells of the one at command_line[i].
static int echo_cells_at(int i, int column) {
  uint32_t c = char_code(command_line, i);
  if (c < 0x80 || !text_is_utf8()) return echo_cells((int)c, column);
  return utf8_width(c) == 2 ? 2 : 1;
}

// Cells of command_line[from..length) laid out from column 1, or -1 when
// they do not fit before the row's last cell.
static int tail_end_column(int from, int length) {
  int column = 1;
  for (int i = from; i < length; i += char_length(command_line + i)) {
    column += echo_cells_at(i, column);
    if (column > screen_columns - 1) return -1;
  }
  return column;
}

// Redraws the row: the prompt and as much of the line's end as fits.
// Gives the column the cursor is left on.
static int draw_line(int prompt, int length) {
  goto_message_row(1, prompt);
  int from = 0;
  while (from < length && tail_end_column(from, length) < 0) from += char_length(command_line + from);
  for (int i = from; i < length; i++) console_putc((unsigned char)command_line[i]);
  return tail_end_column(from, length);
}

// After the prompt "/" or "?" the pattern ends at the first prompt
// character that no backslash escapes.
static void cut_pattern(int prompt) {
  for (char* at = command_line; *at; at++) {
    if (*at == '\\') {
      if (!*++at) return;
    } else if (*at == prompt) {
      *at = 0;
      return;
    }
  }
}

const char* read_command_line(int prompt) {
  int length = 0;
  int column = draw_line(prompt, 0);
  for (;;) {
    int key = next_text_char();
    if (key == KEY_PASTE_END) continue;
    // Pasted text goes into the line as characters: its line ends, Escapes
    // and backspaces neither run, abandon nor shorten the line.
    if (key_was_pasted && (key == '\r' || key == '\n' || key == 27 || key == 8 || key == 0)) continue;
    if (key == 8 && length > 0) {
      command_line[length] = 0;
      length = char_start_before(command_line, length);
      column = draw_line(prompt, length);
    } else if (key == 8 || key == 27) {
      goto_message_row(1, 0);
      return nullptr;
    } else if (key == '@' && !key_was_pasted) {
      length = 0;
      column = draw_line(prompt, 0);
    } else if (key == '\r' || key == '\n') {
      break;
    } else if (length + (is_char_key(key) ? 4 : 1) > COMMAND_LINE_SIZE - 1) {
      console_beep();
    } else {
      char bytes[4];
      int n = key_bytes(key, bytes);
      int at = length;
      memcpy(command_line + length, bytes, (size_t)n);
      length += n;
      command_line[length] = 0;
      int cells = echo_cells_at(at, column);
      if (column + cells <= screen_columns - 1) {
        for (int i = 0; i < n; i++) console_putc((unsigned char)bytes[i]);
        column += cells;
      } else {
        column = draw_line(prompt, length);
      }
    }
  }
  command_line[length] = 0;
  if (prompt == '/' || prompt == '?') cut_pattern(prompt);
  return command_line;
}

// ---- addresses and ranges

static int is_blank(int c) { return isspace((unsigned char)c) != 0; }
static int is_digit(int c) { return c >= '0' && c <= '9'; }

static const char* skip_blanks(const char* at) {
  while (is_blank(*at)) at++;
  return at;
}

// Decimal digits; a number too large for any buffer stops growing.
static long read_number(const char** reading) {
  long n = 0;
  while (is_digit(**reading)) {
    if (n < COUNT_MAX) n = n * 10 + (**reading - '0');
    (*reading)++;
  }
  return n;
}

static long line_number(const Position* p) { return count_lines(&buf_first, p); }

static Position last_text_line() { return {buf_end.line->prev, 0}; }

// address -> ( "$" | "." | "'" mark | digits ) [ blanks ] [ ("+" | "-") digits ]
int parse_address(const char** reading, Position* address) {
  const char* at = *reading;
  if (*at == '$') {
    *address = last_text_line();
    at++;
  } else if (*at == '.') {
    *address = {cursor.line, 0};
    at++;
  } else if (*at == '\'') {
    Position mark = at[1] ? get_mark((unsigned char)at[1]) : Position{nullptr, 0};
    if (!mark.line) {
      show_error("Unknown mark");
      return 0;
    }
    *address = mark;
    at += 2;
  } else if (is_digit(*at)) {
    *address = goto_line(read_number(&at));
  } else {
    return 0;
  }
  at = skip_blanks(at);
  if (*at == '+' || *at == '-') {
    int sign = *at++ == '+' ? 1 : -1;
    long n = line_number(address) + sign * read_number(&at);
    *address = goto_line(n);
  }
  *reading = at;
  return 1;
}

// range -> address [ blanks "," address ]   (no blank after the comma)
void parse_range(const char** reading, Position* first, Position* last) {
  *first = *last = {nullptr, 0};
  if (!parse_address(reading, first)) return;
  *last = *first;
  const char* at = skip_blanks(*reading);
  if (*at != ',') return;
  *reading = at + 1;
  parse_address(reading, last);
}

// ---- expanding "%" and "#"

// Room for a typed line that grows by its references and by a leading "%".
constexpr int EXPANDED_SIZE = 128;
// Room for one name quoted for the shell: each character may take 4.
constexpr int SHELL_NAME_ROOM = 4 * EXPANDED_SIZE + 8;

// Whether the first c in text[0..length) stands unescaped, so references of
// that kind are expanded at all.
static int first_is_expanded(const char* text, int length, int c) {
  const char* found = (const char*)memchr(text, c, (size_t)length);
  return found && !(found > text && found[-1] == '\\');
}

// Appends length bytes of text to area; gives 0 when they do not fit.
static int append_expansion(char* area, int* used, const char* text, int length) {
  if (*used + length > EXPANDED_SIZE - 1) return 0;
  memcpy(area + *used, text, (size_t)length);
  *used += length;
  return 1;
}

// Where the expansion put names into the text it expanded, so that a shell
// command can quote them.
struct NameSpans {
  int count;
  int start[EXPANDED_SIZE];   // offset in the expanded text
  int length[EXPANDED_SIZE];
};

// Replaces, in text[0..length), each "%" by the current file name and each
// "#" by the alternate one, left to right, up to the first of each kind
// that a backslash escapes (it and every later one of its kind stay). Names
// are put in as they are: a "%" or "#" inside a name is never expanded
// again. The result goes to area after the `used` bytes already there.
// Gives 0 after showing an error.
static int expand_names(const char* text, int length, char* area, int* used, NameSpans* spans) {
  spans->count = 0;
  int expand_percent = first_is_expanded(text, length, '%');
  int expand_hash = first_is_expanded(text, length, '#');
  if (expand_percent && !current_file_name) {
    show_error("No filename");
    return 0;
  }
  if (expand_hash && !alternate_file_name) {
    show_error("No alternate file");
    return 0;
  }
  int base = *used;
  for (int i = 0; i < length; i++) {
    int escaped = i > 0 && text[i - 1] == '\\';
    int* expanding = text[i] == '%' ? &expand_percent : text[i] == '#' ? &expand_hash : nullptr;
    if (expanding && *expanding && escaped) *expanding = 0;
    int fits;
    if (expanding && *expanding) {
      const char* name = text[i] == '%' ? current_file_name : alternate_file_name;
      spans->start[spans->count] = *used - base;
      fits = append_expansion(area, used, name, (int)strlen(name));
      spans->length[spans->count] = *used - base - spans->start[spans->count];
      spans->count++;
    } else {
      fits = append_expansion(area, used, text + i, 1);
    }
    if (!fits) {
      show_error("Error: expanded command line too long");
      return 0;
    }
  }
  return 1;
}

// ---- quoting names for the shell
//
// The reader below follows the shell only where it can do so exactly: at
// the top level of the command, outside quotes, inside '...' and inside
// "...". There a name is quoted as one word. From the first construct it
// does not follow (a backquote, "$(", "${", "$'", arithmetic, a "(" or ")",
// a "#", a here-document) to the end of the command, a name goes in only
// when it is plain and no reserved word, as it is; any other is refused.
// Right after an unescaped "$", or once arithmetic has begun, every name is
// refused: its characters would be read as a parameter or an expression,
// not as text.

// Appends the name as one word of the POSIX shell, for a place outside any
// quotes: in single quotes, each "'" as '\'' (close, a quoted quote, open).
// With `bare`, the outer quotes are left out (the user's own stand around).
// Gives the new length, or -1 when it does not fit the room.
static int append_single_quoted(char* out, int n, int room, const char* name, int length,
                                int bare = 0) {
  if (n + 2 > room - 1) return -1;
  if (!bare) out[n++] = '\'';
  for (int i = 0; i < length; i++) {
    const char* piece = name[i] == '\'' ? "'\\''" : nullptr;
    int size = piece ? 4 : 1;
    if (n + size + 1 > room - 1) return -1;
    if (piece) memcpy(out + n, piece, 4);
    else out[n] = name[i];
    n += size;
  }
  if (!bare) out[n++] = '\'';
  out[n] = 0;
  return n;
}

int shell_quote_name(const char* name, char* out, int room) {
  int n = append_single_quoted(out, 0, room, name, (int)strlen(name));
  if (n < 0 && room > 0) out[0] = 0;
  return n;
}

int shell_plain_name(const char* name, int length) {
  if (length <= 0) return 0;
  for (int i = 0; i < length; i++) {
    unsigned char c = (unsigned char)name[i];
    int letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !is_digit(c) && !strchr("._-+,/=:@", c)) return 0;
  }
  return 1;
}

// Whether the name is one of the shell's reserved words, which put in as
// they are would be syntax, not text.
static int reserved_word(const char* name, int length) {
  static const char* const words[] = {"if",   "then",  "else", "elif",   "fi",       "do",
                                      "done", "case",  "esac", "while",  "until",    "for",
                                      "in",   "time",  "select", "function", "coproc"};
  for (const char* w : words)
    if ((int)strlen(w) == length && memcmp(w, name, (size_t)length) == 0) return 1;
  return 0;
}

// Where the reading of the typed text stands.
enum ShellQuote {
  SH_PLAIN,      // top level, outside quotes
  SH_SINGLE,     // top level, inside '...'
  SH_DOUBLE,     // top level, inside "..."
  SH_UNKNOWN,    // within or after a construct the reader does not follow
  SH_NO_NAMES,   // arithmetic has begun: no name is text any more
};

// Follows the shell through the typed character(s) at text[0..]; gives how
// many it took (2 for a backslash and the character it escapes, or for
// "$$").
static int shell_read(int* state, const char* text) {
  int c = text[0];
  if (*state == SH_NO_NAMES) return 1;
  if (*state == SH_SINGLE) {
    if (c == '\'') *state = SH_PLAIN;
    return 1;
  }
  if ((c == '$' && text[1] == '(' && text[2] == '(') || (c == '(' && text[1] == '(')) {
    *state = SH_NO_NAMES;
    return 1;
  }
  if (*state == SH_UNKNOWN) return 1;
  if (c == '\\' && text[1]) return 2;
  if (c == '`') {
    *state = SH_UNKNOWN;
    return 1;
  }
  if (c == '$') {
    // "$$" is one parameter: the second "$" starts nothing.
    if (text[1] == '$') return 2;
    if (text[1] == '(' || text[1] == '{' || text[1] == '\'' || text[1] == '"') *state = SH_UNKNOWN;
    return 1;
  }
  if (*state == SH_DOUBLE) {
    if (c == '"') *state = SH_PLAIN;
    return 1;
  }
  if (c == '\'') *state = SH_SINGLE;
  else if (c == '"') *state = SH_DOUBLE;
  else if (c == '(' || c == ')' || c == '#' || (c == '<' && text[1] == '<')) *state = SH_UNKNOWN;
  return 1;
}

// Whether out[0..n) ends in a "$" (or "${") that no backslash escapes, or,
// for a name put in as it is (`bare`), in any "$" or a "$" and a parameter's
// name: the name would be, or go on with, a parameter's name.
static int after_dollar(const char* out, int n, int bare) {
  int at = n - 1;
  if (at >= 1 && out[at] == '{' && out[at - 1] == '$') at--;
  while (bare && at >= 0 && (isalnum((unsigned char)out[at]) || out[at] == '_')) at--;
  int dollars = 0;
  while (at - dollars >= 0 && out[at - dollars] == '$') dollars++;
  int backslashes = 0;
  while (at - dollars - backslashes >= 0 && out[at - dollars - backslashes] == '\\') backslashes++;
  // Where the quoting is not followed, backslashes may be taken off before
  // the "$" is read (inside backquotes): any "$" counts.
  if (bare) return dollars > 0;
  // An escaped "$" is text; of the rest, each "$$" is one parameter.
  if (backslashes % 2) dollars--;
  return dollars % 2;
}

// Appends the name as the reader's state asks: outside quotes as a
// single-quoted word; inside single quotes with its own quotes closed and
// reopened around; inside double quotes with those closed around a
// single-quoted part; elsewhere as it is, when plain. Gives the new length,
// -1 when it does not fit, -2 when it cannot go there.
static int append_name(char* out, int n, int room, const char* name, int length, int state) {
  if (state == SH_NO_NAMES || (state != SH_SINGLE && after_dollar(out, n, state == SH_UNKNOWN)))
    return -2;
  if (state == SH_UNKNOWN) {
    if (!shell_plain_name(name, length) || reserved_word(name, length)) return -2;
    if (n + length > room - 1) return -1;
    memcpy(out + n, name, (size_t)length);
    n += length;
    out[n] = 0;
    return n;
  }
  if (state == SH_DOUBLE) {
    if (n + 1 > room - 1) return -1;
    out[n++] = '"';
  }
  n = append_single_quoted(out, n, room, name, length, state == SH_SINGLE);
  if (n < 0) return -1;
  if (state == SH_DOUBLE) {
    if (n + 1 > room - 1) return -1;
    out[n++] = '"';
    out[n] = 0;
  }
  return n;
}

// The shell command `text` with every name the expansion put in (spans are
// offsets in text) quoted where it stands; the typed text is copied as
// typed. Gives 1, 0 when it does not fit, -1 when a name stands where it
// cannot be made text.
static int quote_shell_names(const char* text, const NameSpans* spans, char* out, int room) {
  int state = SH_PLAIN;
  int n = 0;
  int span = 0;
  out[0] = 0;
  for (int i = 0; text[i];) {
    if (span < spans->count && spans->start[span] == i) {
      n = append_name(out, n, room, text + i, spans->length[span], state);
      if (n == -2) return -1;
      if (n < 0) return 0;
      i += spans->length[span++];
      continue;
    }
    int take = shell_read(&state, text + i);
    // A name right after a backslash is not escaped by it.
    if (take == 2 && span < spans->count && spans->start[span] == i + 1) take = 1;
    if (n + take > room - 1) return 0;
    memcpy(out + n, text + i, (size_t)take);
    n += take;
    i += take;
  }
  out[n] = 0;
  return 1;
}

// ---- the command table

struct ColonCommand {
  const char* word;      // up to the first blank
  const char* argument;  // after the word's blanks; null when none
  const char* rest;      // everything after the range
  Position first, last;  // the range; null lines when none was given
  int has_range;
  const NameSpans* names;  // the names the expansion put into the shell text
};

enum { EQUALS, FIRST_CHAR, BEGINS, ANYTHING };
enum { ALWAYS, NO_ARGUMENT, RANGE_GIVEN };
// Where "%" and "#" stand for file names: only in a file name or in shell
// text, never in the range or the command word. Elsewhere they are text.
enum {
  NAMES_NONE,
  NAMES_ARGUMENT,  // the argument is a file name
  NAMES_JOINED,    // the word's end is a file name (efoo, e!foo)
  NAMES_SHELL,     // the rest after the "!" is shell text
};

struct ColonRow {
  int test;
  const char* text;
  int condition;
  int names;
  void (*run)(const ColonCommand* c);
};

static void quit_now(const ColonCommand*) { leave_editor(); }
static void quit(const ColonCommand*) { quit_command(); }
// The word ends in "!" for the forced forms.
static int forced(const ColonCommand* c) { return c->word[strlen(c->word) - 1] == '!'; }
static void write_range(const ColonCommand* c) { write_command(c->argument, &c->first, &c->last, forced(c)); }
static void write_quit(const ColonCommand* c) { write_quit_command(forced(c)); }
static void exit_editor(const ColonCommand* c) { exit_command(forced(c)); }
static void file_info(const ColonCommand*) { show_file_info(); }
static void next_file(const ColonCommand* c) { next_file_command(c->word); }
static void previous_file(const ColonCommand* c) { previous_file_command(c->word); }
static void rewind_files(const ColonCommand* c) { rewind_command(c->word); }
static void edit(const ColonCommand* c) { edit_file(c->argument, c->word[1] == '!'); }
static void file_name(const ColonCommand* c) { file_command(c->argument); }
static void unrecognized(const ColonCommand*) { show_error("Unrecognized command"); }

// The word efoo edits foo; e!foo does so by force.
static void edit_joined(const ColonCommand* c) {
  int force = c->word[1] == '!';
  edit_file(c->word + 1 + force, force);
}

static void read_in(const ColonCommand* c) {
  if (c->argument)
    read_command(c->argument);
  else
    unrecognized(c);
}

// Without an address the buffer's line count is shown, the one number a
// user asks of the whole file.
static void line_number_of(const ColonCommand* c) {
  Position p = c->has_range ? c->first : last_text_line();
  show_formatted("%ld", line_number(&p));
}

static void tag(const ColonCommand* c) { tag_jump(c->argument, c->word[2] == '!'); }

static void tag_return(const ColonCommand* c) {
  if (param(P_TAGSTACK))
    untag((unsigned char)c->word[5]);
  else
    show_error("Tag stacking not enabled");
}

static void set(const ColonCommand* c) { set_parameters(c->argument); }

static void help(const ColonCommand*) {
  if (show_help()) {
    clear_display();
    update_screen();
  }
}

static void version(const ColonCommand*) { show_message("PELTIX - Version 3.69b"); }
static void shell(const ColonCommand*) { shell_command(nullptr); }
// Quoting can make the line several times longer than it was typed.
constexpr int SHELL_LINE_SIZE = 2 * SHELL_NAME_ROOM;

static void shell_line(const ColonCommand* c) {
  char command[SHELL_LINE_SIZE];
  int quoted = quote_shell_names(c->rest + 1, c->names, command, sizeof command);
  if (quoted < 0) {
    show_error("Can't quote a file name there");
    return;
  }
  if (quoted == 0) {
    show_error("Error: expanded command line too long");
    return;
  }
  shell_command(command);
}
static void substitute(const ColonCommand* c) { substitute_command(&c->first, &c->last, c->rest + 1); }
static void global(const ColonCommand* c) { global_command(&c->first, &c->last, c->rest + 1); }

static void go_to_range(const ColonCommand* c) {
  cursor = c->first;
  want_column_pending = 1;
}

// Tried in order; the first row whose test holds runs. ORDER COLON
// clang-format off
static const ColonRow colon_table[] = {
    {EQUALS,     "q!",    ALWAYS,      NAMES_NONE,     quit_now},
    {EQUALS,     "q",     ALWAYS,      NAMES_NONE,     quit},
    {EQUALS,     "w",     ALWAYS,      NAMES_ARGUMENT, write_range},
    {EQUALS,     "w!",    ALWAYS,      NAMES_ARGUMENT, write_range},
    {EQUALS,     "wq",    ALWAYS,      NAMES_NONE,     write_quit},
    {EQUALS,     "wq!",   ALWAYS,      NAMES_NONE,     write_quit},
    {EQUALS,     "x",     ALWAYS,      NAMES_NONE,     exit_editor},
    {EQUALS,     "x!",    ALWAYS,      NAMES_NONE,     exit_editor},
    {EQUALS,     "f",     NO_ARGUMENT, NAMES_NONE,     file_info},
    {FIRST_CHAR, "n",     ALWAYS,      NAMES_NONE,     next_file},
    {FIRST_CHAR, "N",     ALWAYS,      NAMES_NONE,     previous_file},
    {BEGINS,     "rew",   ALWAYS,      NAMES_NONE,     rewind_files},
    {EQUALS,     "e",     ALWAYS,      NAMES_ARGUMENT, edit},
    {EQUALS,     "e!",    ALWAYS,      NAMES_ARGUMENT, edit},
    {FIRST_CHAR, "e",     NO_ARGUMENT, NAMES_JOINED,   edit_joined},
    {EQUALS,     "f",     ALWAYS,      NAMES_ARGUMENT, file_name},
    {EQUALS,     "r",     ALWAYS,      NAMES_ARGUMENT, read_in},
    {EQUALS,     "=",     ALWAYS,      NAMES_NONE,     line_number_of},
    {BEGINS,     "ta",    ALWAYS,      NAMES_NONE,     tag},
    {BEGINS,     "untag", ALWAYS,      NAMES_NONE,     tag_return},
    {BEGINS,     "se",    ALWAYS,      NAMES_NONE,     set},
    {EQUALS,     "help",  ALWAYS,      NAMES_NONE,     help},
    {BEGINS,     "ve",    ALWAYS,      NAMES_NONE,     version},
    {EQUALS,     "sh",    ALWAYS,      NAMES_NONE,     shell},
    {FIRST_CHAR, "!",     ALWAYS,      NAMES_SHELL,    shell_line},
    {BEGINS,     "s/",    ALWAYS,      NAMES_NONE,     substitute},
    {BEGINS,     "g/",    ALWAYS,      NAMES_NONE,     global},
    {EQUALS,     "",      RANGE_GIVEN, NAMES_NONE,     go_to_range},
    {ANYTHING,   "",      ALWAYS,      NAMES_NONE,     unrecognized},
};
// clang-format on

static int word_matches(const ColonRow* row, const char* word) {
  switch (row->test) {
    case EQUALS: return strcmp(word, row->text) == 0;
    case FIRST_CHAR: return word[0] == row->text[0];
    case BEGINS: return strncmp(word, row->text, strlen(row->text)) == 0;
    default: return 1;
  }
}

static int condition_holds(const ColonRow* row, const ColonCommand* c) {
  if (row->condition == NO_ARGUMENT) return c->argument == nullptr;
  if (row->condition == RANGE_GIVEN) return c->has_range;
  return 1;
}

static const ColonRow* find_row(const ColonCommand* c) {
  const ColonRow* row = colon_table;
  while (!(word_matches(row, c->word) && condition_holds(row, c))) row++;
  return row;
}

// The private copies of one command line. They live on the stack, since a
// command can run another one (":" in the "Press RETURN to continue" wait).
struct ColonText {
  char line[EXPANDED_SIZE];      // as typed, a leading "%" read as "1,$"
  char expanded[EXPANDED_SIZE];  // the same with its file names put in
  char word[EXPANDED_SIZE];      // up to the first blank after the range
  char argument[EXPANDED_SIZE];  // the text after the word's blanks
  NameSpans names;               // where the expansion put names
};

// Where in t->line the file names of the row's kind are put in: [*from,
// *to). Gives 0 when nowhere.
static int name_segment(const ColonText* t, const ColonRow* row, int rest, int argument,
                        int* from, int* to) {
  int length = (int)strlen(t->line);
  int word_length = (int)strlen(t->word);
  switch (row->names) {
    case NAMES_ARGUMENT:
      *from = argument, *to = length;
      return argument < length;
    case NAMES_JOINED:
      *from = rest + 1 + (t->word[1] == '!'), *to = rest + word_length;
      return *from < *to;
    case NAMES_SHELL:
      *from = rest + 1, *to = length;
      return 1;
    default:
      return 0;
  }
}

// Puts the names into the row's segment of the line, shows the line as it
// now reads, and sets the word, the rest and the argument from it. Gives 0
// after showing an error.
static int put_names_in(ColonText* t, const ColonRow* row, int rest, int argument,
                        ColonCommand* c) {
  int from, to;
  t->names.count = 0;
  if (!name_segment(t, row, rest, argument, &from, &to)) {
    snprintf(t->expanded, sizeof t->expanded, "%s", t->line);
  } else {
    int used = 0;
    append_expansion(t->expanded, &used, t->line, from);
    if (!expand_names(t->line + from, to - from, t->expanded, &used, &t->names)) return 0;
    int segment_end = used;
    if (!append_expansion(t->expanded, &used, t->line + to, (int)strlen(t->line + to))) {
      show_error("Error: expanded command line too long");
      return 0;
    }
    t->expanded[used] = 0;
    if (t->names.count) show_message(t->expanded);
    if (row->names == NAMES_JOINED)
      snprintf(t->word, sizeof t->word, "%.*s", segment_end - rest, t->expanded + rest);
    if (row->names == NAMES_ARGUMENT) argument = from;
  }
  c->rest = t->expanded + rest;
  c->argument = nullptr;
  // The word's end and the shell text leave no argument the row reads.
  int has_argument = row->names == NAMES_NONE || row->names == NAMES_ARGUMENT;
  if (has_argument && t->expanded[argument]) {
    snprintf(t->argument, sizeof t->argument, "%s", t->expanded + argument);
    c->argument = t->argument;
  }
  c->word = t->word;
  c->names = &t->names;
  return 1;
}

void run_colon_command(const char* line) {
  if (!line) return;
  if (strlen(line) > COMMAND_LINE_SIZE - 2) {
    show_message("Error: command line too long");
    return;
  }
  ColonText t;
  const char* start = skip_blanks(line);
  if (*start == '%')
    snprintf(t.line, sizeof t.line, "1,$%s", start + 1);
  else
    snprintf(t.line, sizeof t.line, "%s", start);
  ColonCommand c;
  const char* reading = t.line;
  parse_range(&reading, &c.first, &c.last);
  c.has_range = c.first.line != nullptr;
  // Keys follow the line order: no need to count lines from the first.
  if (c.has_range && c.first.line->line_key > c.last.line->line_key) {
    show_error("Invalid range");
    return;
  }
  // The word and the argument as typed choose the row; names go in after.
  int rest = (int)(reading - t.line);
  int word_end = rest;
  while (t.line[word_end] && !is_blank(t.line[word_end])) word_end++;
  int argument = (int)(skip_blanks(t.line + word_end) - t.line);
  snprintf(t.word, sizeof t.word, "%.*s", word_end - rest, t.line + rest);
  c.word = t.word;
  c.argument = t.line[argument] ? t.line + argument : nullptr;
  c.rest = t.line + rest;
  const ColonRow* row = find_row(&c);
  if (modeline_running && row->run != set) {
    show_error("Only set is allowed in modelines");
    return;
  }
  if (!put_names_in(&t, row, rest, argument, &c)) return;
  row->run(&c);
}

// A ":" typed at the "Press RETURN" wait runs a command line (display.h).
static void command_at_wait() {
  if (const char* line = read_command_line(':')) run_colon_command(line);
}
[[maybe_unused]] static const bool wait_hook_filled = (colon_command_at_wait = command_at_wait, true);
