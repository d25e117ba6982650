// The command interpreter: one key of command mode with its count, the
// pending operator and its region, and the repeat command ".".
//
// States of command mode:
//   idle (op_pending == OP_NONE)
//     --operator key--> pending (op_start, op_count set)
//   pending
//     --motion that succeeds, or the same operator key--> operator applied, idle
//     --failing motion, non-motion command, unlisted key, another operator--> idle
//     --single step that cannot move, ^O--> operator applied to what results, idle
//
// Invariants:
//   1. An operator is applied only when it was pending before the key and
//      still is after it; applying it always ends the pending state.
//   2. The count an operator sees is the one typed before the operator key
//      when there was one (2d3w acts on 2 words), else the one typed after.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "console/console.h"

int op_pending = OP_NONE;
long op_count;
Position op_start;
int motion_linewise;
int motion_inclusive;
int motion_char;
long count_prefix;
char first_redo_block[REDO_SIZE];
char* redo_buffer = first_redo_block;
void (*start_insert)(const char* redo_prefix, int from_line_start);

// ---- applying an operator

static void apply_yank(int, int, long) { op_yank(); }
static void apply_shift_left(int key, int ch, long count) { op_shift(1, key, ch, count); }
static void apply_shift_right(int key, int ch, long count) { op_shift(0, key, ch, count); }

// Indexed by the OP_ values. ORDER OPERATORS
static void (*const operator_action[])(int motion_key, int motion_ch, long count) = {
    nullptr,            // OP_NONE
    op_delete,          // OP_DELETE
    apply_yank,         // OP_YANK
    op_change,          // OP_CHANGE
    apply_shift_left,   // OP_SHIFT_LEFT
    apply_shift_right,  // OP_SHIFT_RIGHT
    op_filter,          // OP_FILTER
    op_case,            // OP_CASE
};

// The operators read op_pending while they run (yank acts differently for
// y than inside d or c), so it is cleared only afterwards.
static void apply_operator(int motion_key) {
  operator_action[op_pending](motion_key, motion_char, count_prefix);
  op_pending = OP_NONE;
}

// ---- keys the command table hands back to the interpreter

void operator_key(int op) {
  if (op_pending == op) {
    // Doubled: the count's lines from the cursor line on.
    motion_linewise = 1;
    long count = count_prefix ? count_prefix : 1;
    lines_down(count - 1);
    return;
  }
  if (op_pending != OP_NONE) {
    // d then c and the like: neither operator has a region to work on.
    op_pending = OP_NONE;
    console_beep();
    return;
  }
  if (count_prefix != 0) op_count = count_prefix;
  op_start = cursor;
  op_pending = op;
}

void dot_command() {
  if (op_pending == OP_DELETE || op_pending == OP_CHANGE) {
    // The dot motion: the count's characters from the cursor on.
    motion_linewise = 0;
    motion_inclusive = 1;
    for (long i = 1; i < count_prefix && move_right(); i++) {
    }
    return;
  }
  op_pending = OP_NONE;
  // A repeat reached through queued text can only come from a replayed
  // change whose command failed before it took its argument (r on an empty
  // line leaves the "." of "r." to run as a command): repeating then would
  // queue the same text again for ever.
  if (!redo_buffer[0] || key_was_queued) {
    console_beep();
    return;
  }
  queue_input(redo_buffer);
}

// ---- one command

void do_command(int key) {
  int was_pending = op_pending != OP_NONE;
  if (was_pending) {
    if (op_count != 0) count_prefix = op_count;
  } else {
    op_count = 0;
  }
  check_line_copy();
  motion_char = 0;
  // A whole character of a UTF-8 buffer is no command: it must not be
  // taken for the key its low byte names.
  int command = is_char_key(key) ? key : key & 0xFF;
  run_command_key(command);
  if (was_pending && op_pending != OP_NONE) apply_operator(command);
}
