// The filter operator: whole lines through an outside command, by way of
// two temporary files, and the previous filter command that "!" reuses.
//
// Invariants:
//   1. The temporary files are made with exclusive creation, so no other
//      process can have prepared either name, and the input is written only
//      into the very file that was made. Both are removed on every path,
//      the failures included (the text is unchanged then, so they hold
//      nothing the buffer lacks).
//   2. The text is changed only once the command has succeeded and its
//      whole output has been read: the reader collects the output out of
//      the buffer and links it in when complete. Any earlier failure, and an
//      output that could not be read whole (an interrupt, no memory, a line
//      too long), leaves the text and buffer_changed as they were.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colon/colon.h"
#include "commands/commands.h"
#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"
#include "platform/owned.h"
#include "platform/pc.h"

char* previous_filter_command;

// "%s <%s >%s" of a command line and two temporary names always fits.
constexpr int FILTER_LINE_SIZE = 200;


// The DOS switch character, which the command tail begins with.
static int switch_char() {
  Registers r;
  r.set_ah(0x37);
  r.set_al(0);
  pc_interrupt(0x21, r);
  return r.dl();
}

// The command runs as typed; the names of the temporary files go to the
// shell quoted, as every file name does.
static int run_filter_line(const char* command, const char* input_name, const char* output_name) {
  char input[2 * sizeof "viXXXXXX" + 2], output[2 * sizeof "voXXXXXX" + 2];
  shell_quote_name(input_name, input, sizeof input);
  shell_quote_name(output_name, output, sizeof output);
  char tail[FILTER_LINE_SIZE + 4];
  snprintf(tail, sizeof tail, "%cc %s <%s >%s", switch_char(), command, input, output);
  return dos_exec_interpreter(tail, false);
}

// The command to run, from the line typed: "!" stands for the previous
// one. Gives 0 when there is none; the command is copied into `command`.
static int take_command(const char* typed, char* command) {
  if (typed[0] == '!') {
    if (!previous_filter_command) {
      show_error("No previous command");
      return 0;
    }
    snprintf(command, COMMAND_LINE_SIZE, "%s", previous_filter_command);
    return 1;
  }
  snprintf(command, COMMAND_LINE_SIZE, "%s", typed);
  free(previous_filter_command);
  previous_filter_command = save_string(command);
  return 1;
}

static void write_filter_redo(long count, int motion_key, int motion_ch) {
  char* out = redo_buffer;
  *out++ = '!';
  if (count) out += snprintf(out, 24, "%ld", count);
  *out++ = (char)motion_key;
  if (motion_ch) *out++ = (char)motion_ch;
  *out = 0;
}

// The region being filtered, for record_region.
static Position region_top, region_bottom;

// The region's lines are recorded for undo only once the whole output is
// there: a filter that fails leaves the undo record as it was too, so that
// u still undoes the change before it.
static void record_region() { save_undo(region_top.line->prev, region_bottom.line->next); }

// Puts the output in place of the region's n lines starting at the cursor.
// An empty buffer's one line is taken away by the reader itself. The
// output goes in whole or not at all.
static int replace_region(const char* output, const Position* bottom, long n) {
  int was_empty = buffer_empty();
  if (read_file(output, bottom, READ_INSERT_WHOLE, record_region) != READ_OPENED) return 0;
  if (!was_empty) delete_lines(n, 1);
  buffer_changed = 1;
  return 1;
}

// The output could not be opened, or was read only in part: then the
// message says why.
static void show_unreadable_output() {
  if (!read_problem || (last_read_loss & READ_LOST_UNREAD)) {
    show_error("Can't read filter output");
    return;
  }
  char message[120];
  snprintf(message, sizeof message, "Can't read filter output: %s", read_problem);
  show_error(message);
}

void op_filter(int motion_key, int motion_ch, long count) {
  Position start = op_start;
  Position end = cursor;
  const char* typed = read_command_line('!');
  // An empty command would replace the lines by nothing at all: it is taken
  // as an abandoned line.
  if (!typed) return;
  if (!typed[strspn(typed, " \t")]) {
    show_message("");
    return;
  }
  char command[COMMAND_LINE_SIZE];
  if (!take_command(typed, command)) return;

  Position top = start, bottom = end;
  if (pos_before(&bottom, &top)) swap_pos(&top, &bottom);
  long n = count_lines(&top, &bottom);
  cursor = top;
  track_cursor();

  // Each file made is removed by its owner, however the filter ends.
  char input_name[] = "viXXXXXX", output_name[] = "voXXXXXX";
  DosFileInfo input_made;
  if (dos_make_temp(input_name, &input_made) != 0) {
    show_error("Can't get temp file names");
    return;
  }
  TempFile input(input_name);
  if (dos_make_temp(output_name) != 0) {
    show_error("Can't get temp file names");
    return;
  }
  TempFile output(output_name);
  if (!write_temp_file(input.name(), &input_made, &top, &bottom)) {
    show_error("Can't create input temp file");
    return;
  }
  if (run_filter_line(command, input.name(), output.name()) != 0) {
    show_error("Filter command failed");
    return;
  }
  region_top = top;
  region_bottom = bottom;
  if (!replace_region(output.name(), &bottom, n)) {
    show_unreadable_output();
    return;
  }
  write_filter_redo(count, motion_key, motion_ch);
  update_screen();
  if (n > param(P_REPORT)) show_formatted("%ld lines filtered", n);
}
