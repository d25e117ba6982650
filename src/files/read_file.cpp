// Reading a text file into the buffer, and the file-name services: "$"
// references to environment variables, the eight-plus-three form, and the
// file message.
//
// Invariants:
//   1. The host has no text mode, so the reader itself drops every carriage
//      return and ends the file at Ctrl-Z before any other byte rule.
//   2. A line is read whole up to MAX_LINE_LENGTH characters; a read that
//      stops before the end of its file (a longer line, an interrupt, no
//      memory, a read error) leaves read_stopped_early set with the file's
//      name, so the buffer is never written back over that file unawares.
//      A read for editing that completes clears the record.
//   3. Names are held in heap copies of any length; only the last component
//      is reduced to eight plus three.
//   4. Counters are long: large files never wrap them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"

int read_stopped_early;
char* read_stopped_name;

// Self-referring values would expand for ever; no real name needs more.
static constexpr int MAX_SUBSTITUTIONS = 100;
static constexpr int CTRL_Z = 26;

static char line_area[MAX_LINE_LENGTH + 1];  // the line being read

// ---- bytes of the file

struct ByteReader {
  FILE* file;
  unsigned char chunk[16384];
  size_t length, at;
  int ended;
};

static ByteReader reader;  // one read at a time; too big for a stack frame

// The next byte after the text-mode rules, or EOF.
static int next_byte(ByteReader* r) {
  for (;;) {
    if (r->ended) return EOF;
    if (r->at == r->length) {
      r->length = fread(r->chunk, 1, sizeof r->chunk, r->file);
      r->at = 0;
      if (r->length == 0) {
        r->ended = 1;
        return EOF;
      }
    }
    int b = r->chunk[r->at++];
    if (b == '\r') continue;
    if (b == CTRL_Z) {
      r->ended = 1;
      return EOF;
    }
    return b;
  }
}

// ---- lines

struct ReadState {
  TextLine* last;  // the next line goes after this one
  int length;      // characters in line_area
  long lines, characters, non_ascii, nulls;
  int incomplete, too_long, interrupted, out_of_memory;
  int may_exit;    // nothing unsaved: a line that cannot be had ends the program
};

// Gives 0 when the line could not be allocated and the read must stop.
static int store_line(ReadState* s) {
  TextLine* line = alloc_line(s->length);
  if (!line) {
    // The allocator has shown its message.
    if (s->may_exit) console_restore(1);
    s->out_of_memory = 1;
    return 0;
  }
  memcpy(line->text, line_area, (size_t)s->length);
  line->text[s->length] = 0;
  line->prev = s->last;
  line->next = s->last->next;
  s->last->next->prev = line;
  s->last->next = line;
  s->last = line;
  s->lines++;
  s->length = 0;
  return 1;
}

static void read_lines(ByteReader* r, ReadState* s) {
  for (;;) {
    int b = next_byte(r);
    if (b == EOF) {
      if (s->length == 0) return;
      s->incomplete = 1;
      b = '\n';
    } else if (s->length == 0 && interrupt_requested()) {
      s->interrupted = 1;
      return;
    }
    if (b >= 128) {
      s->non_ascii++;
      b -= 128;
    }
    if (b == '\n' || s->length == MAX_LINE_LENGTH) {
      if (b != '\n') s->too_long = 1;  // that byte is lost
      if (!store_line(s)) return;
    } else if (b == 0) {
      s->nulls++;
    } else {
      line_area[s->length++] = (char)b;
    }
    s->characters++;
    if (s->incomplete || s->too_long) return;
  }
}

static void move_off_line(Position* p, const TextLine* gone) {
  if (p->line == gone) *p = buf_first;
}

// The empty line of a buffer that was empty gives way to the lines read.
static void drop_empty_line(TextLine* empty) {
  empty->prev->next = empty->next;
  empty->next->prev = empty->prev;
  buf_first = {buf_head.line->next, 0};
  for (Position* p : {&cursor, &win_top, &win_bottom, &insert_start, &pc_mark}) move_off_line(p, empty);
  clear_line_marks(empty);
  undo_forget_line(empty);
  release_line(empty);
}

// ---- the record of a read that stopped early

static void set_stopped_record(const char* name) {
  free(read_stopped_name);
  read_stopped_name = nullptr;
  read_stopped_early = 0;
  if (!name) return;
  read_stopped_early = 1;
  // Without a copy of the name the record still refuses, by flag alone.
  read_stopped_name = save_string(name);
}

// ---- the report

static const char* plural(long n) { return n == 1 ? "" : "s"; }

static void show_counts(const char* name, const ReadState* s) {
  char counts[200];
  int used = snprintf(counts, sizeof counts, " %s%ld line%s, %ld character%s",
                      s->incomplete ? "[Incomplete last line] " : "", s->lines, plural(s->lines),
                      s->characters, plural(s->characters));
  size_t at = (size_t)used;
  if (s->nulls && s->non_ascii)
    snprintf(counts + at, sizeof counts - at, " (%ld null, %ld non-ASCII)", s->nulls, s->non_ascii);
  else if (s->non_ascii)
    snprintf(counts + at, sizeof counts - at, " (%ld non-ASCII)", s->non_ascii);
  else if (s->nulls)
    snprintf(counts + at, sizeof counts - at, " (%ld null)", s->nulls);
  show_formatted("\"%s\"%s", fit_name(name, 2 + (int)strlen(counts)), counts);
}

static void report(const char* name, const ReadState* s, int read_error) {
  if (got_interrupt) {
    got_interrupt = 0;
    show_formatted("\"%s\" Interrupt", fit_name(name, 12));
  } else if (s->out_of_memory) {
    // The allocator's message stays.
  } else if (read_error) {
    show_formatted("\"%s\" Read error", fit_name(name, 13));
  } else if (s->too_long) {
    show_formatted("\"%s\" Line too long", fit_name(name, 16));
  } else {
    show_counts(name, s);
  }
}

// ---- reading

static void make_current(const char* name) {
  char* copy = save_string(name);
  if (!copy) return;
  // The alternate name may be the very same text handed over; it stays.
  if (current_file_name != alternate_file_name) free(current_file_name);
  current_file_name = copy;
}

static void read_open_file(FILE* file, const char* name, const Position* after, int insert_only) {
  int was_empty = buffer_empty();
  TextLine* empty = was_empty ? buf_first.line : nullptr;
  ReadState s = {};
  s.last = after->line;
  s.may_exit = !insert_only && was_empty && !buffer_changed;
  reader.file = file;
  reader.length = reader.at = 0;
  reader.ended = 0;
  read_lines(&reader, &s);
  int read_error = ferror(file) != 0;
  fclose(file);
  if (empty && s.lines > 0) drop_empty_line(empty);
  // Lines read in before the first line make a new first line.
  buf_first = {buf_head.line->next, 0};
  renumber_lines();
  int stopped = s.interrupted || s.too_long || s.out_of_memory || read_error;
  if (stopped && (!insert_only || !read_stopped_early)) set_stopped_record(name);
  report(name, &s, read_error);
}

int read_file(const char* name, const Position* after, int insert_only) {
  char* expanded = expand_env_copy(name);
  if (!expanded) return 1;
  if (!insert_only) {
    set_stopped_record(nullptr);
    make_current(expanded);
  }
  FILE* file = dos_fopen(dos_file_name(expanded), "r");
  if (!file) {
    // A file that exists but cannot be read is no new file: the empty
    // buffer must never be written back over it.
    if (!insert_only && dos_get_attributes(dos_file_name(expanded)) >= 0) set_stopped_record(expanded);
    free(expanded);
    return 1;
  }
  show_file_message("");
  read_open_file(file, expanded, after, insert_only);
  free(expanded);
  return 0;
}

// ---- "$" references

// The shortest run after `start` that names a set variable: gives its value
// and the run's length, or null when no run does.
static const char* find_variable(const std::string& text, size_t start, size_t* length) {
  std::string name;
  for (size_t at = start; at < text.size() && text[at] != '='; at++) {
    name += text[at];
    if (const char* value = getenv(name.c_str())) {
      *length = name.size();
      return value;
    }
  }
  return nullptr;
}

// Expands in place, one reference at a time; room 0 means no limit. On
// failure the text stays as far as it was expanded.
static int expand_text(std::string& text, size_t room) {
  size_t from = 0;
  for (int substitutions = 0;; substitutions++) {
    size_t dollar = text.find('$', from);
    if (dollar == std::string::npos) return 0;
    if (substitutions == MAX_SUBSTITUTIONS) return -1;
    size_t length = 0;
    const char* value = find_variable(text, dollar + 1, &length);
    if (!value) return -1;
    size_t rest = text.size() - (dollar + 1 + length);
    if (room && strlen(value) + rest + 1 + dollar > room) return -1;
    text.replace(dollar, 1 + length, value);
    from = dollar;
  }
}

int expand_env_names(char* text, int room) {
  if (room <= 0) return -1;
  std::string expanded = text;
  int result = expand_text(expanded, (size_t)room);
  if (expanded.size() + 1 > (size_t)room) return -1;
  memcpy(text, expanded.c_str(), expanded.size() + 1);
  return result;
}

char* expand_env_copy(const char* text) {
  std::string expanded = text;
  expand_text(expanded, 0);
  return save_string(expanded.c_str());
}

// ---- names for the system

const char* dos_file_name(const char* name) {
  static std::string result;
  std::string path = name;
  for (char& c : path)
    if (c == '/') c = '\\';
  size_t slash = path.rfind('\\');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string component = path.substr(start);
  size_t dot = component.find('.');
  std::string base = component.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : component.substr(dot + 1);
  result = path.substr(0, start) + base.substr(0, 8) + "." + extension.substr(0, 3);
  return result.c_str();
}

void show_file_message(const char* note) {
  const char* name = current_file_name ? current_file_name : "";
  show_formatted("\"%s\" %s", fit_name(name, 3 + (int)strlen(note)), note);
  console_flush();
}
