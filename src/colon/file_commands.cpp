// The file and argument-list commands: the names of the current and the
// alternate file, the argument list, and the colon commands that write,
// quit, switch files and read a file in.
//
// Invariants:
//   1. 0 <= file_index < file_count.
//   2. current_file_name and alternate_file_name are separate heap blocks
//      (or null); replacing one releases its old block.
//   3. Unsaved changes are never dropped without the "No write since last
//      change" refusal: only :q! and the forced forms (:e!, :n! ...) lose
//      them.
//   4. A switch command moves file_index only when the edit of the file it
//      switches to happens: a refused edit leaves the index where it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"


static const char NO_WRITE[] = "No write since last change (use ! to override)";

static int same_name(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

static void set_alternate(char* name, long line) {
  char* old = alternate_file_name;
  alternate_file_name = name;
  alternate_line = line;
  if (old != name && old != current_file_name) free(old);
}

// A refused edit's name becomes the alternate file, so that ":e! #" can
// take it up. A new alternate has no remembered line yet: it starts at 1.
static void remember_refused(const char* name) {
  if (!name || same_name(name, alternate_file_name)) return;
  if (char* copy = save_string(name)) set_alternate(copy, 1);
}

static long cursor_line_number() { return count_lines(&buf_first, &cursor); }

// Reads current_file_name afresh into an empty buffer.
static void read_current_file() {
  free_buffer();
  init_buffer();
  buffer_changed = 0;
  // The reader replaces current_file_name while it reads; it gets its own copy.
  char* name = save_string(current_file_name);
  if (read_file(name ? name : current_file_name, &buf_first, 0) == READ_NO_FILE)
    show_file_message("[New File]");
  free(name);
  win_top = cursor;
}

int edit_file(const char* name, int force) {
  if (!force && buffer_changed) {
    show_error(NO_WRITE);
    remember_refused(name);
    return 0;
  }
  long go_to = 1;
  if (name) {
    if (same_name(current_file_name, name) && !buffer_changed) return 1;
    char* copy = save_string(name);
    if (!copy) return 0;
    if (same_name(alternate_file_name, name)) go_to = alternate_line;
    char* leaving = current_file_name;
    current_file_name = copy;
    set_alternate(leaving, cursor_line_number());
  }
  if (!current_file_name) {
    show_error("No filename");
    return 0;
  }
  read_current_file();
  if (go_to != 1) {
    queue_number(go_to);
    queue_input("G");
  }
  scan_modelines();
  set_pc_mark();
  update_screen();
  return 1;
}

// ---- quitting and writing

// The way out of the editor: the cursor below the text, the console as it
// was found.
void leave_editor() {
  console_goto(screen_rows - 1, 0);
  fputs("\r\n", stdout);
  fflush(stdout);
  console_restore(0);
}

void quit_command() {
  if (buffer_changed)
    show_error(NO_WRITE);
  else if (file_index + 1 < file_count)
    show_error("more files to edit");
  else
    leave_editor();
}

void write_command(const char* argument, const Position* first, const Position* last, int force) {
  const char* name = argument ? argument : current_file_name;
  if (!name) {
    show_error("No output file");
    return;
  }
  write_file(name, first, last, force);
}

void write_quit_command(int force) {
  if (!current_file_name) {
    show_error("No output file");
    return;
  }
  if (write_file(current_file_name, nullptr, nullptr, force)) leave_editor();
}

void exit_command(int force) {
  if (buffer_changed) {
    if (!current_file_name) {
      show_error("No output file");
      return;
    }
    if (!write_file(current_file_name, nullptr, nullptr, force)) return;
  }
  if (file_index + 1 < file_count)
    show_error("more files to edit");
  else
    leave_editor();
}

// ---- the argument list

// Edits the list's entry at index (as ":e name" or ":e! name" would), and
// makes it the current entry if the edit happened. The name is edited as it
// stands: it is never read as a command line, whatever it holds.
static void edit_list_entry(int index, int force) {
  if (edit_file(file_list[index], force)) file_index = index;
}

void next_file_command(const char* word) {
  if (file_index + 1 >= file_count) {
    show_error("No more files!");
    return;
  }
  edit_list_entry(file_index + 1, word[1] == '!');
}

void previous_file_command(const char* word) {
  if (file_index <= 0) {
    show_error("No more files!");
    return;
  }
  edit_list_entry(file_index - 1, word[1] == '!');
}

void rewind_command(const char* word) {
  if (file_count <= 1) return;
  edit_list_entry(0, word[3] == '!');
}

// ---- naming and reading in

void file_command(const char* argument) {
  char* name = expand_env_copy(argument);
  if (!name) return;
  if (current_file_name != alternate_file_name) free(current_file_name);
  current_file_name = name;
  show_file_message("");
}

// Whether the reader will be able to open the file, so that the undo record
// is made only for a read that happens. A file that is there but cannot be
// read has had its cause shown.
static int can_open(const char* name) {
  int status = can_read_file(name);
  if (status == READ_NO_FILE) show_error("Can't open file");
  return status == READ_OPENED;
}

void read_command(const char* argument) {
  if (!can_open(argument)) return;
  // The lines go after the cursor line; an empty buffer's one line is
  // replaced by them, so the record then holds that line.
  if (buffer_empty())
    save_undo(buf_head.line, buf_end.line);
  else
    save_undo(cursor.line, cursor.line->next);
  if (int status = read_file(argument, &cursor, 1); status != READ_OPENED) {
    if (status == READ_NO_FILE) show_error("Can't open file");
    return;
  }
  update_screen();
  buffer_changed = 1;
}
