// Tags: :ta looks a name up in the file "tags", switches to the file it
// names and queues a search for the tag's line; the tag stack remembers where
// each jump came from, and :untag goes back along it.
//
// Invariants:
//  1. tag_stack[0 .. tag_depth-1] each own their file name; the rest are
//     null. The top entry is tag_stack[tag_depth - 1].
//  2. A jump whose file switch is refused leaves the stack as it was, the
//     oldest entry included.
//  3. The queued search command fits its 256 bytes, its pattern fits what a
//     search takes, and it ends in a line feed, so it never swallows the
//     keys that follow it.
//  4. The tags file is opened by every :ta and closed before it returns.
//  5. What is queued is only ever a search or a line number ended by a line
//     feed: a pattern field holding anything else (a command, a control
//     character, text after the closing delimiter) is a format error and
//     queues nothing. The extension fields that universal-ctags writes after
//     ';"' are never queued.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "platform/dos.h"

TagEntry tag_stack[TAG_STACK_SIZE];
int tag_depth;

namespace {

constexpr int TAG_LINE_SIZE = 256;       // 255 characters and the NUL
constexpr int SEARCH_COMMAND_SIZE = 256;
constexpr int SEARCH_PATTERN_MAX = 79;   // the longest pattern a search takes
constexpr int CTRL_G = 7;                // shows the file information line
constexpr int CTRL_Z = 0x1A;             // a DOS text file ends here

struct TagsFile {
  FILE* file;
  int ended;  // the end of the file or a Ctrl-Z was met
  int cut;    // the last line read was cut at TAG_LINE_SIZE - 1 characters
};

// One line of the tags file as a text-mode read gives it: carriage returns
// dropped, the file ending at a Ctrl-Z, at most TAG_LINE_SIZE - 1 characters
// with the line feed. The rest of a longer line is read as a line of its
// own. Gives 0 at the end of the file.
int read_tags_line(TagsFile* tags, char* line) {
  int n = 0;
  tags->cut = 0;
  for (;;) {
    if (n == TAG_LINE_SIZE - 1) {
      tags->cut = 1;
      break;
    }
    if (tags->ended) break;
    int c = getc(tags->file);
    if (c == EOF || c == CTRL_Z) {
      tags->ended = 1;
    } else if (c != '\r') {
      line[n++] = (char)c;
      if (c == '\n') break;
    }
  }
  line[n] = 0;
  return n > 0;
}

// A tags line split at its first two tabs. Gives 0 when it has not two.
int split_tags_line(char* line, char** file, char** pattern) {
  char* tab = strchr(line, '\t');
  if (!tab) return 0;
  *tab = 0;
  *file = tab + 1;
  tab = strchr(*file, '\t');
  if (!tab) return 0;
  *tab = 0;
  *pattern = tab + 1;
  return 1;
}

int is_delimiter(int c) { return c == '/' || c == '?'; }

// Whether the character at p needs a backslash to stand for itself. The
// delimiter that closes the pattern, and a "$" right before it or at the
// very end, keep their meaning.
int needs_backslash(const char* p, const char* end) {
  if (is_delimiter(*p)) return p + 1 != end;
  if (*p == '$') return !(p + 1 == end || (p + 2 == end && is_delimiter(p[1])));
  return strchr("^()*.[+|", *p) != nullptr;
}

// The return position of a jump, taken before the file switch changes it
// and pushed only once the switch has happened.
struct PendingTag {
  char* file_name;  // null: nothing to push
  long line;
};

PendingTag take_return_position() {
  PendingTag pending = {nullptr, 0};
  if (!current_file_name || !*current_file_name) return pending;
  pending.file_name = save_string(current_file_name);
  pending.line = count_lines(&buf_first, &cursor);
  return pending;
}

void push_pending(PendingTag* pending) {
  if (!pending->file_name) return;
  if (tag_depth == TAG_STACK_SIZE) {
    free(tag_stack[0].file_name);
    memmove(tag_stack, tag_stack + 1, (TAG_STACK_SIZE - 1) * sizeof tag_stack[0]);
    tag_depth = TAG_STACK_SIZE - 1;
  }
  tag_stack[tag_depth].file_name = pending->file_name;
  tag_stack[tag_depth].line = pending->line;
  tag_depth++;
  pending->file_name = nullptr;
}

// Tries one tags line that names the tag, its pattern field already
// checked. Gives 1 when the file switch happened.
int jump_to(const char* file, const char* pattern, int length, int force) {
  char search[TAG_LINE_SIZE + 1];
  memcpy(search, pattern, (size_t)length);
  search[length] = '\n';
  search[length + 1] = 0;
  char command[SEARCH_COMMAND_SIZE];
  tag_search_command(search, command, sizeof command);
  PendingTag pending = take_return_position();
  queue_input(command);
  queue_input(char_string(CTRL_G));
  if (edit_file(file, force)) {
    push_pending(&pending);
    return 1;
  }
  free(pending.file_name);
  queue_input(nullptr);
  return 0;
}

int is_digit(int c) { return c >= '0' && c <= '9'; }

// Whether what follows a line number or a closing delimiter may stand
// there: nothing, or universal-ctags' ';"' and its tab-separated fields.
int ends_the_field(const char* p, const char* end) {
  if (p == end) return 1;
  if (end - p < 2 || p[0] != ';' || p[1] != '"') return 0;
  return p + 2 == end || p[2] == '\t';
}

// A character that may stand in a pattern: no control character but the
// tab (the text of a line may hold tabs); anything else would act as a key.
int pattern_char(int c) { return (c >= 0x20 && c != 0x7F) || c == '\t'; }

}  // namespace

// pattern-field -> ( digits | delim { char } delim ) [ ';"' { tab field } ]
// where delim is "/" or "?", and a backslash takes the character after it
// into the pattern. A delimiter inside the text that the one after it does
// not show to be the closing one stays text (it is escaped when the search
// is built). A line cut at the line limit may end without its delimiter.
int tag_pattern_length(const char* field, int cut) {
  const char* end = field + strcspn(field, "\n");
  const char* p = field;
  if (is_digit(*p)) {
    while (is_digit(*p)) p++;
    return ends_the_field(p, end) ? (int)(p - field) : -1;
  }
  if (!is_delimiter(*p)) return -1;
  for (p = field + 1; p < end; p++) {
    if (!pattern_char((unsigned char)*p)) return -1;
    if (*p == '\\' && p + 1 < end) {
      if (!pattern_char((unsigned char)*++p)) return -1;
    } else if (*p == field[0] && ends_the_field(p + 1, end)) {
      return (int)(p + 1 - field);
    }
  }
  return cut ? (int)(end - field) : -1;
}

// Builds the command that finds a tag's line from the pattern field, with
// every character that has a meaning of its own in a search escaped except
// the leading delimiter and anchor. A pattern longer than a search takes, or
// than the room, is cut short at a whole character and closed again, so the
// search still finds the line by its start. Gives the length.
int tag_search_command(const char* pattern, char* command, int room) {
  const char* end = pattern + strcspn(pattern, "\n");
  const int reserve = 3;  // closing delimiter, line feed, NUL
  const int delimited = is_delimiter(pattern[0]);
  int n = 0;
  int cut = 0;
  for (const char* p = pattern; p < end;) {
    int escape = p - pattern >= 2 && *p != '\\' && needs_backslash(p, end);
    int pair = p - pattern >= 2 && *p == '\\' && p + 1 < end;
    int size = 1 + (escape || pair);
    int closing = delimited && p + 1 == end && *p == pattern[0];
    int too_long = delimited && !closing && n - 1 + size > SEARCH_PATTERN_MAX;
    if (n + size + reserve > room || too_long) {
      cut = 1;
      break;
    }
    if (escape) command[n++] = '\\';
    command[n++] = *p++;
    if (pair) command[n++] = *p++;
  }
  if (cut && delimited) command[n++] = pattern[0];
  command[n++] = '\n';
  command[n] = 0;
  return n;
}

// A jump from a buffer without a file name leaves nothing to return to.
void push_tag() {
  PendingTag pending = take_return_position();
  push_pending(&pending);
}

void pop_tag() {
  if (tag_depth == 0) {
    show_error("Tags stack empty");
    return;
  }
  tag_depth--;
  free(tag_stack[tag_depth].file_name);
  tag_stack[tag_depth].file_name = nullptr;
}

void tag_jump(const char* name, int force) {
  // Without a name there is nothing to look up.
  if (!name || !*name) {
    show_error("tag not found");
    return;
  }
  TagsFile tags = {dos_fopen("tags", "r"), 0, 0};
  if (!tags.file) {
    show_error("Can't open tags file");
    return;
  }
  char line[TAG_LINE_SIZE];
  for (;;) {
    if (!read_tags_line(&tags, line)) {
      show_error("tag not found");
      break;
    }
    char* file = nullptr;
    char* pattern = nullptr;
    if (!split_tags_line(line, &file, &pattern)) {
      show_error("Format error in tags file");
      break;
    }
    if (strcmp(line, name) != 0) continue;
    int length = tag_pattern_length(pattern, tags.cut);
    if (length < 0) {
      show_error("Format error in tags file");
      break;
    }
    if (jump_to(file, pattern, length, force)) break;
  }
  fclose(tags.file);
}

void untag(int c) {
  int force = 0;
  int fall_back = 0;
  if (c == '!')
    force = 1;
  else if (c == 'e')
    fall_back = 1;
  else if (c != 0 && !isspace(c)) {
    show_error("Unrecognized command");
    return;
  }
  if (tag_depth == 0) {
    if (fall_back)
      queue_input(":e #\n");
    else
      show_error("Tags stack empty");
    return;
  }
  TagEntry& top = tag_stack[tag_depth - 1];
  if (!edit_file(top.file_name, force)) {
    queue_input(nullptr);
    return;
  }
  char text[32];
  snprintf(text, sizeof text, "%ldG:f\n", top.line);
  queue_input(text);
  pop_tag();
}
