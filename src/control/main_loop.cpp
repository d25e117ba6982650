// The main loop, the editor's only loop, with insert and replace mode.
//
// Modes:
//   MODE_COMMAND --start_insert--> MODE_INSERT or MODE_REPLACE
//   MODE_INSERT/REPLACE --Escape--> MODE_COMMAND (cursor stepped back, record
//     copied into redo_buffer)
//   MODE_INSERT/REPLACE --line cannot grow--> MODE_COMMAND (set by the line
//     store; nothing else happens)
//
// Invariants:
//   1. While an insertion runs, insert_record holds its redo prefix and then
//      one byte per key handled: the key itself, 8 for a backspace, 10 for a
//      line end. It grows with the insertion, as memory allows; when memory
//      runs out the insertion goes on and "." will not repeat it.
//   2. redo_buffer always has room for REDO_SIZE bytes, and for the last
//      insertion with its Escape and NUL.
//   3. Backspace never takes the cursor to or before insert_start on its
//      line, nor joins lines.
//   4. Pasted text is text in every mode: it never ends an insertion, never
//      runs as commands, and gets no autoindent.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "commands/commands.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "platform/dos.h"

static size_t redo_size = REDO_SIZE;  // redo_buffer's room (commands/interpreter.cpp)
unsigned char* insert_record;
int insert_record_length;
static size_t record_size;

// Set when memory ran out for the record: the insertion goes on, but what
// the record holds is no longer what was typed.
static int record_broken;

// ---- insertion record

// Grows a block (the record, redo_buffer) to hold at least `needed`
// bytes; false when memory ran out. `fixed` is a first block that is not
// the allocator's.
static int grow_block(char** block, size_t* size, size_t needed, const char* fixed) {
  if (needed <= *size) return 1;
  size_t grown = *size ? *size : REDO_SIZE;
  while (grown < needed) grown *= 2;
  char* bigger = pc_fault("alloc") ? nullptr : (char*)realloc(*block == fixed ? nullptr : *block, grown);
  if (!bigger) return 0;
  if (*block == fixed && *size) memcpy(bigger, fixed, *size);
  *block = bigger;
  *size = grown;
  return 1;
}

// A character of a UTF-8 buffer (KEY_CHAR) goes in as its bytes.
static void record_key(int key) {
  if (record_broken) return;
  char bytes[4];
  int n = key_bytes(key, bytes);
  char* block = (char*)insert_record;
  // Room for the key, and then for the Escape and the NUL of redo_buffer.
  if (!grow_block(&block, &record_size, (size_t)insert_record_length + n + 2, nullptr)) {
    record_broken = 1;
    show_error("No buffer space");
    return;
  }
  insert_record = (unsigned char*)block;
  memcpy(insert_record + insert_record_length, bytes, (size_t)n);
  insert_record_length += n;
}

// ---- insert and replace mode keys

static void enter_insert_mode(const char* redo_prefix, int from_line_start);
// The commands that start an insertion call it through this hook.
[[maybe_unused]] static const bool insert_hook_filled = (start_insert = enter_insert_mode, true);

static void enter_insert_mode(const char* redo_prefix, int from_line_start) {
  record_broken = 0;
  insert_start = cursor;
  if (from_line_start) insert_start.index = 0;
  insert_record_length = 0;
  for (const char* at = redo_prefix; *at; at++) record_key((unsigned char)*at);
  edit_mode = redo_prefix[0] == 'R' ? MODE_REPLACE : MODE_INSERT;
  if (param(P_SHOWMODE)) show_message(edit_mode == MODE_REPLACE ? "Replace Mode" : "Insert Mode");
}

void insert_key(int key) {
  char bytes[4];
  insert_bytes(bytes, key_bytes(key, bytes));
  // A line that could not grow has already ended insert mode: the key is
  // still recorded, but no Escape may be queued behind a command key.
  int dropped = edit_mode == MODE_COMMAND;
  record_key(key);
  if (dropped) return;
  refresh_cursor_line();
}

static void backspace() {
  int on_start_line = cursor.line == insert_start.line;
  if ((on_start_line && cursor.index <= insert_start.index) || (!on_start_line && cursor.index == 0)) {
    console_beep();
    return;
  }
  did_autoindent = 0;
  dec_pos(&cursor);
  if (edit_mode == MODE_INSERT) delete_char(0);
  record_key(8);
  track_cursor();
  refresh_cursor_line();
}

static void line_end() {
  if (edit_mode == MODE_REPLACE) delete_char(0);
  record_key(10);
  open_line(OPEN_BELOW, !key_was_pasted);  // pasted lines have their own indentation
}

static void end_insertion() {
  if (did_autoindent) {
    cursor.line->text[0] = 0;
    cursor.index = 0;
    did_autoindent = 0;
  }
  want_column_pending = 1;
  if (char_at(&cursor) == 0 && cursor.index != 0) cursor.index = char_start_before(cursor.line->text, cursor.index);
  if (cursor.index != 0 && !at_last_char(&cursor)) cursor.index = char_start_before(cursor.line->text, cursor.index);
  edit_mode = MODE_COMMAND;
  show_message("");
  if (record_broken ||
      !grow_block(&redo_buffer, &redo_size, (size_t)insert_record_length + 2, first_redo_block)) {
    // Memory ran out: "." has nothing whole to repeat.
    if (!record_broken) show_error("No buffer space");
    redo_buffer[0] = 0;
  } else {
    if (insert_record_length) memcpy(redo_buffer, insert_record, (size_t)insert_record_length);
    redo_buffer[insert_record_length] = 27;
    redo_buffer[insert_record_length + 1] = 0;
  }
  update_screen();
}

static void insert_mode_key(int key) {
  if (key == 27) {
    end_insertion();
    return;
  }
  // A NUL would cut the line's text short.
  if (key == 0) return;
  switch (key) {
    case 4:
    case 8:
      backspace();
      break;
    case 10:
    case 13:
      line_end();
      break;
    default:
      did_autoindent = 0;
      insert_key(key);
      break;
  }
}

// ---- pasted text

// Set while a paste that came in command mode has the insertion it began:
// the paste's end ends it again.
static int paste_began_insertion;
// The pasted key before was a carriage return: a line feed after it ends
// no second line.
static int paste_after_return;

// A pasted character: text in insert and replace mode whatever it is (a
// line end breaks the line; Escape, backspace and Ctrl-D, which would act,
// and NUL are left out). In command mode the paste goes in before the
// cursor as if typed after "i", one change that u takes back and "."
// repeats; the editor is in command mode again when the paste ends.
static void pasted_key(int key) {
  if (edit_mode == MODE_COMMAND) {
    count_prefix = 0;
    do_command('i');
    if (edit_mode == MODE_COMMAND) return;
    paste_began_insertion = 1;
    paste_after_return = 0;
  }
  int after_return = paste_after_return;
  paste_after_return = key == 13;
  switch (key) {
    case 10:
      if (after_return) return;
      line_end();
      return;
    case 13:
      line_end();
      return;
    case 27:
    case 8:
    case 4:
    case 0:
      return;
  }
  insert_mode_key(key);
}

static void paste_ended() {
  paste_after_return = 0;
  if (!paste_began_insertion) return;
  paste_began_insertion = 0;
  if (edit_mode != MODE_COMMAND) end_insertion();
}

// ---- command mode keys

static void command_mode_key(int key) {
  int digit = key - '0';
  if ((digit >= 1 && digit <= 9) || (digit == 0 && count_prefix > 0)) {
    long grown = count_prefix * 10 + digit;
    count_prefix = grown > COUNT_MAX ? COUNT_MAX : grown;
    return;
  }
  do_command(key);
  count_prefix = 0;
}

// ---- the loop

void edit_loop() {
  count_prefix = 0;
  win_top = buf_first;
  cursor = buf_first;
  cursor_row = 0;
  cursor_col = 0;
  scan_modelines();
  update_screen();
  key_steady(1);
  for (;;) {
    track_cursor();
    update_put_off_screen();
    if (!input_pending()) console_goto(cursor_row, cursor_col);
    int key = next_text_char();
    key_steady(key != KEY_PASTE_END && !key_was_pasted && edit_mode == MODE_COMMAND && op_pending == OP_NONE &&
               steady_command_key(key));
    if (key == KEY_PASTE_END) {
      paste_ended();
    } else if (key_was_pasted) {
      pasted_key(key);
    } else if (edit_mode != MODE_COMMAND) {
      paste_began_insertion = 0;
      insert_mode_key(key);
    } else {
      paste_began_insertion = 0;
      command_mode_key(key);
    }
    key_steady(1);
  }
}
