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
//   5. A file name put in for "%" or "#" reaches the shell as one word,
//      whatever it holds; the text the user typed around it runs as typed.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "search/search.h"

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

// Cells of command_line[from..length) laid out from column 1, or -1 when
// they do not fit before the row's last cell.
static int tail_end_column(int from, int length) {
  int column = 1;
  for (int i = from; i < length; i++) {
    column += echo_cells((unsigned char)command_line[i], column);
    if (column > screen_columns - 1) return -1;
  }
  return column;
}

// Redraws the row: the prompt and as much of the line's end as fits.
// Gives the column the cursor is left on.
static int draw_line(int prompt, int length) {
  goto_message_row(1, prompt);
  int from = 0;
  while (from < length && tail_end_column(from, length) < 0) from++;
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
    int key = next_text_key();
    if (key == KEY_PASTE_END) continue;
    // Pasted text goes into the line as characters: its line ends, Escapes
    // and backspaces neither run, abandon nor shorten the line.
    if (key_was_pasted && (key == '\r' || key == '\n' || key == 27 || key == 8 || key == 0)) continue;
    if (key == 8 && length > 0) {
      column = draw_line(prompt, --length);
    } else if (key == 8 || key == 27) {
      goto_message_row(1, 0);
      return nullptr;
    } else if (key == '@' && !key_was_pasted) {
      length = 0;
      column = draw_line(prompt, 0);
    } else if (key == '\r' || key == '\n') {
      break;
    } else if (length == COMMAND_LINE_SIZE - 1) {
      console_beep();
    } else {
      command_line[length++] = (char)key;
      int cells = echo_cells(key, column);
      if (column + cells <= screen_columns - 1) {
        console_putc(key);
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
// Room for one name quoted for the shell: each character may take 4, and
// escaping within backquotes doubles that.
constexpr int SHELL_NAME_ROOM = 8 * EXPANDED_SIZE + 8;

// Whether the first c in text stands unescaped, so references of that kind
// are expanded at all.
static int first_is_expanded(const char* text, int c) {
  const char* found = strchr(text, c);
  return found && !(found > text && found[-1] == '\\');
}

// Appends the text to area; gives 0 when it does not fit.
static int append_expansion(char* area, int* used, const char* text) {
  int length = (int)strlen(text);
  if (*used + length > EXPANDED_SIZE - 1) return 0;
  memcpy(area + *used, text, (size_t)length);
  *used += length;
  return 1;
}

// Where the expansion put names into the line, so that a shell command can
// quote them.
struct NameSpans {
  int count;
  int start[EXPANDED_SIZE];   // offset in the expanded line
  int length[EXPANDED_SIZE];
};

// Replaces each "%" by the current file name and each "#" by the alternate
// one, left to right, up to the first of each kind that a backslash escapes
// (it and every later one of its kind stay). Names are put in as they are:
// a "%" or "#" inside a name is never expanded again. Gives 0 after
// showing an error; the text is then unchanged.
static int expand_names(char* text, NameSpans* spans) {
  spans->count = 0;
  int expand_percent = first_is_expanded(text, '%');
  int expand_hash = first_is_expanded(text, '#');
  if (expand_percent && !current_file_name) {
    show_error("No filename");
    return 0;
  }
  if (expand_hash && !alternate_file_name) {
    show_error("No alternate file");
    return 0;
  }
  if (!expand_percent && !expand_hash) return 1;
  char area[EXPANDED_SIZE];
  int used = 0;
  for (const char* at = text; *at; at++) {
    int escaped = at > text && at[-1] == '\\';
    int* expanding = *at == '%' ? &expand_percent : *at == '#' ? &expand_hash : nullptr;
    if (expanding && *expanding && escaped) *expanding = 0;
    int fits;
    if (expanding && *expanding) {
      int start = used;
      fits = append_expansion(area, &used, *at == '%' ? current_file_name : alternate_file_name);
      spans->start[spans->count] = start;
      spans->length[spans->count++] = used - start;
    } else
      fits = append_expansion(area, &used, char_string((unsigned char)*at));
    if (!fits) {
      show_error("Error: expanded command line too long");
      return 0;
    }
  }
  area[used] = 0;
  memcpy(text, area, (size_t)used + 1);
  show_message(text);
  return 1;
}

// ---- quoting names for the shell

// Appends the name as one word of the POSIX shell, for a place outside any
// quotes: in single quotes, each "'" as '\'' (close, a quoted quote, open).
// Gives the new length, or -1 when it does not fit the room.
static int append_single_quoted(char* out, int n, int room, const char* name, int length) {
  if (n + 2 > room - 1) return -1;
  out[n++] = '\'';
  for (int i = 0; i < length; i++) {
    const char* piece = name[i] == '\'' ? "'\\''" : nullptr;
    int size = piece ? 4 : 1;
    if (n + size + 1 > room - 1) return -1;
    if (piece) memcpy(out + n, piece, 4);
    else out[n] = name[i];
    n += size;
  }
  out[n++] = '\'';
  out[n] = 0;
  return n;
}

int shell_quote_name(const char* name, char* out, int room) {
  int n = append_single_quoted(out, 0, room, name, (int)strlen(name));
  if (n < 0 && room > 0) out[0] = 0;
  return n;
}

// Where the shell's reading of a command stands.
enum ShellContext {
  SH_PLAIN,   // outside quotes (also inside "$(" ... ")")
  SH_SINGLE,  // inside '...'
  SH_DOUBLE,  // inside "..."
  SH_PAREN,   // inside "$(" or "(", up to its ")"
  SH_BACK,    // inside `...`
};

constexpr int SHELL_NESTING = 32;

struct ShellReader {
  int stack[SHELL_NESTING];
  int depth;
  int in_back;  // a `...` is open
  int unsure;   // the reading can no longer be trusted to place a name
};

static int shell_top(const ShellReader* r) { return r->depth ? r->stack[r->depth - 1] : SH_PLAIN; }

static void shell_push(ShellReader* r, int context) {
  if (r->depth == SHELL_NESTING) {
    r->unsure = 1;
    return;
  }
  r->stack[r->depth++] = context;
  if (context == SH_BACK) r->in_back = 1;
}

static void shell_pop(ShellReader* r) {
  if (r->depth && r->stack[--r->depth] == SH_BACK) r->in_back = 0;
}

// An unescaped backquote ends the open `...` whatever lies inside it: the
// shell finds that end before it reads the quotes within.
static void shell_close_back(ShellReader* r) {
  while (r->depth && r->in_back) shell_pop(r);
}

// Follows the shell through the typed character(s) at text; gives how many
// it took (2 for a backslash and the character it escapes, or for "$(").
static int shell_read(ShellReader* r, const char* text) {
  int c = text[0];
  int top = shell_top(r);
  if (top == SH_SINGLE) {
    if (c == '\'') shell_pop(r);
    else if (c == '`' && r->in_back) shell_close_back(r);
    return 1;
  }
  if (c == '\\' && text[1]) {
    // Command substitution nested inside backquotes by escaped backquotes
    // is read in levels this reader does not follow.
    if (text[1] == '`' && r->in_back) r->unsure = 1;
    return 2;
  }
  if (c == '`') {
    if (r->in_back) shell_close_back(r);
    else shell_push(r, SH_BACK);
    return 1;
  }
  // Parameter expansion, $'...' and arithmetic each read quotes by rules
  // of their own: a name after them is refused, not guessed at.
  if (c == '$' && (text[1] == '{' || text[1] == '\'' || (text[1] == '(' && text[2] == '('))) {
    r->unsure = 1;
    return 2;
  }
  if (c == '$' && text[1] == '(') {
    shell_push(r, SH_PAREN);
    return 2;
  }
  if (top == SH_DOUBLE) {
    if (c == '"') shell_pop(r);
    return 1;
  }
  if (c == '\'') shell_push(r, SH_SINGLE);
  else if (c == '"') shell_push(r, SH_DOUBLE);
  else if (c == '(' && text[1] == '(') r->unsure = 1;
  else if (c == '(') shell_push(r, SH_PAREN);
  else if (c == ')' && top == SH_PAREN) {
    // A ")" may end a case pattern rather than the substitution: after it
    // the reader no longer knows where it stands.
    shell_pop(r);
    r->unsure = 1;
  }
  return 1;
}

// Appends the name quoted for the place the reader stands at: outside
// quotes as a single-quoted word; inside single quotes with its own quotes
// closed and reopened around; inside double quotes with those closed around
// a single-quoted part. Within backquotes the result is escaped once more
// for the shell's first reading of them. Gives the new length, or -1.
static int append_name(char* out, int n, int room, const char* name, int length,
                       const ShellReader* r) {
  char quoted[SHELL_NAME_ROOM];
  int top = shell_top(r);
  int q = 0;
  if (top == SH_DOUBLE) quoted[q++] = '"';
  q = append_single_quoted(quoted, q, (int)sizeof quoted - 1, name, length);
  if (q < 0) return -1;
  if (top == SH_SINGLE) {
    // Drop the outer quotes: the user's own stand around the name.
    memmove(quoted, quoted + 1, (size_t)q - 2);
    q -= 2;
  }
  if (top == SH_DOUBLE) quoted[q++] = '"';
  for (int i = 0; i < q; i++) {
    int escape = r->in_back && strchr("\\`$", quoted[i]) != nullptr;
    if (n + 1 + escape > room - 1) return -1;
    if (escape) out[n++] = '\\';
    out[n++] = quoted[i];
  }
  out[n] = 0;
  return n;
}

// The shell command `text`, which begins at `offset` in the expanded line,
// with every name the expansion put in quoted as one word where it stands.
// The typed text is copied as typed. Gives 0 when it does not fit, -1 when
// a name stands where its quoting cannot be known.
static int quote_shell_names(const char* text, int offset, const NameSpans* spans, char* out,
                             int room) {
  ShellReader reader = {{0}, 0, 0, 0};
  int n = 0;
  int span = 0;
  while (span < spans->count && spans->start[span] < offset) span++;
  for (int i = 0; text[i];) {
    if (span < spans->count && spans->start[span] == offset + i) {
      // After an unescaped "$" a quoted name would become $'...'.
      if (reader.unsure || (n > 0 && out[n - 1] == '$' && (n < 2 || out[n - 2] != '\\'))) return -1;
      n = append_name(out, n, room, text + i, spans->length[span], &reader);
      if (n < 0) return 0;
      i += spans->length[span++];
      continue;
    }
    int take = shell_read(&reader, text + i);
    // A name right after a backslash is not escaped by it.
    if (take == 2 && span < spans->count && spans->start[span] == offset + i + 1) take = 1;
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
  int rest_offset;          // where the rest begins in the expanded line
  const NameSpans* names;   // the names the expansion put in
};

enum { EQUALS, FIRST_CHAR, BEGINS, ANYTHING };
enum { ALWAYS, NO_ARGUMENT, RANGE_GIVEN };

struct ColonRow {
  int test;
  const char* text;
  int condition;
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
  int quoted = quote_shell_names(c->rest + 1, c->rest_offset + 1, c->names, command, sizeof command);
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
    {EQUALS,     "q!",    ALWAYS,      quit_now},
    {EQUALS,     "q",     ALWAYS,      quit},
    {EQUALS,     "w",     ALWAYS,      write_range},
    {EQUALS,     "w!",    ALWAYS,      write_range},
    {EQUALS,     "wq",    ALWAYS,      write_quit},
    {EQUALS,     "wq!",   ALWAYS,      write_quit},
    {EQUALS,     "x",     ALWAYS,      exit_editor},
    {EQUALS,     "x!",    ALWAYS,      exit_editor},
    {EQUALS,     "f",     NO_ARGUMENT, file_info},
    {FIRST_CHAR, "n",     ALWAYS,      next_file},
    {FIRST_CHAR, "N",     ALWAYS,      previous_file},
    {BEGINS,     "rew",   ALWAYS,      rewind_files},
    {EQUALS,     "e",     ALWAYS,      edit},
    {EQUALS,     "e!",    ALWAYS,      edit},
    {FIRST_CHAR, "e",     NO_ARGUMENT, edit_joined},
    {EQUALS,     "f",     ALWAYS,      file_name},
    {EQUALS,     "r",     ALWAYS,      read_in},
    {EQUALS,     "=",     ALWAYS,      line_number_of},
    {BEGINS,     "ta",    ALWAYS,      tag},
    {BEGINS,     "untag", ALWAYS,      tag_return},
    {BEGINS,     "se",    ALWAYS,      set},
    {EQUALS,     "help",  ALWAYS,      help},
    {BEGINS,     "ve",    ALWAYS,      version},
    {EQUALS,     "sh",    ALWAYS,      shell},
    {FIRST_CHAR, "!",     ALWAYS,      shell_line},
    {BEGINS,     "s/",    ALWAYS,      substitute},
    {BEGINS,     "g/",    ALWAYS,      global},
    {EQUALS,     "",      RANGE_GIVEN, go_to_range},
    {ANYTHING,   "",      ALWAYS,      unrecognized},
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
  char line[EXPANDED_SIZE];      // the line as run, its word cut at the first blank
  char rest[EXPANDED_SIZE];      // all that follows the range
  char argument[EXPANDED_SIZE];  // the text after the word's blanks
  NameSpans names;               // where the expansion put names
};

// Splits what follows the range into the word, the rest and the argument.
static void split_command(ColonText* t, char* after_range, ColonCommand* c) {
  strcpy(t->rest, after_range);
  c->rest = t->rest;
  char* end = after_range;
  while (*end && !is_blank(*end)) end++;
  const char* argument = skip_blanks(end);
  *end = 0;
  c->word = after_range;
  c->argument = nullptr;
  if (*argument) {
    strcpy(t->argument, argument);
    c->argument = t->argument;
  }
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
  if (!expand_names(t.line, &t.names)) return;
  ColonCommand c;
  const char* reading = t.line;
  parse_range(&reading, &c.first, &c.last);
  c.has_range = c.first.line != nullptr;
  // Keys follow the line order: no need to count lines from the first.
  if (c.has_range && c.first.line->line_key > c.last.line->line_key) {
    show_error("Invalid range");
    return;
  }
  c.rest_offset = (int)(reading - t.line);
  c.names = &t.names;
  split_command(&t, t.line + c.rest_offset, &c);
  const ColonRow* row = find_row(&c);
  if (modeline_running && row->run != set) {
    show_error("Only set is allowed in modelines");
    return;
  }
  row->run(&c);
}

// A ":" typed at the "Press RETURN" wait runs a command line (display.h).
static void command_at_wait() {
  if (const char* line = read_command_line(':')) run_colon_command(line);
}
[[maybe_unused]] static const bool wait_hook_filled = (colon_command_at_wait = command_at_wait, true);
