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
//   1. insert_record_length never exceeds RECORD_LIMIT, so the record plus
//      the Escape and the NUL always fit redo_buffer.
//   2. While an insertion runs, insert_record holds its redo prefix and then
//      one byte per key handled: the key itself, 8 for a backspace, 10 for a
//      line end.
//   3. Backspace never takes the cursor to or before insert_start on its
//      line, nor joins lines.
#include <cstdio>
#include <cstring>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "commands/commands.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "platform/dos.h"

unsigned char insert_record[INSERT_RECORD_SIZE];
int insert_record_length;

// Fewer than 10 free bytes left in the record ends the insertion.
static constexpr int RECORD_FULL = INSERT_RECORD_SIZE - 10;
// The most the record may hold: room stays for the Escape and the NUL that
// close redo_buffer.
static constexpr int RECORD_LIMIT = REDO_SIZE - 2;
static constexpr int FULL_RECORD_PAUSE_MS = 2000;

// Set from the moment a full record has queued its Escape until that Escape
// is taken. Keys that arrive in between (only possible behind other queued
// text) are left out of both the text and the record, so that what "."
// replays is what the text shows.
static int record_full;

// ---- insertion record

static void check_record_full() {
  if (record_full || insert_record_length < RECORD_FULL) return;
  record_full = 1;
  queue_input(char_string(27));
  show_error("No buffer space - returning to command mode");
  console_flush();
  dos_delay(FULL_RECORD_PAUSE_MS);
}

static void record_key(int key) {
  if (insert_record_length >= RECORD_LIMIT) return;
  insert_record[insert_record_length++] = (unsigned char)key;
  check_record_full();
}

// ---- insert and replace mode keys

static void enter_insert_mode(const char* redo_prefix, int from_line_start);
// The commands that start an insertion call it through this hook.
[[maybe_unused]] static const bool insert_hook_filled = (start_insert = enter_insert_mode, true);

static void enter_insert_mode(const char* redo_prefix, int from_line_start) {
  record_full = 0;
  insert_start = cursor;
  if (from_line_start) insert_start.index = 0;
  size_t length = strlen(redo_prefix);
  if (length > (size_t)RECORD_LIMIT) length = RECORD_LIMIT;
  memcpy(insert_record, redo_prefix, length);
  insert_record_length = (int)length;
  edit_mode = redo_prefix[0] == 'R' ? MODE_REPLACE : MODE_INSERT;
  if (param(P_SHOWMODE)) show_message(edit_mode == MODE_REPLACE ? "Replace Mode" : "Insert Mode");
}

void insert_key(int key) {
  insert_char(key);
  // A line that could not grow has already ended insert mode: the key is
  // still recorded, but no Escape may be queued behind a command key.
  int dropped = edit_mode == MODE_COMMAND;
  if (dropped) {
    if (insert_record_length < RECORD_LIMIT) insert_record[insert_record_length++] = (unsigned char)key;
    return;
  }
  record_key(key);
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
  open_line(OPEN_BELOW, 1);
}

static void end_insertion() {
  if (did_autoindent) {
    cursor.line->text[0] = 0;
    cursor.index = 0;
    did_autoindent = 0;
  }
  want_column_pending = 1;
  if (char_at(&cursor) == 0 && cursor.index != 0) cursor.index--;
  if (cursor.index != 0 && !at_last_char(&cursor)) cursor.index--;
  edit_mode = MODE_COMMAND;
  show_message("");
  memcpy(redo_buffer, insert_record, insert_record_length);
  redo_buffer[insert_record_length] = 27;
  redo_buffer[insert_record_length + 1] = 0;
  update_screen();
}

// Whether the key just taken is the Escape that a full record queued; taking
// it ends the full state. In insert mode it is the last queued byte (it was
// queued behind everything else); an Escape with more queued behind it was
// replayed from an earlier record and ends the insertion ahead of it. In
// command mode the first Escape after such an end is the queued one.
static int take_full_record_escape(int key) {
  if (!record_full || key != 27) return 0;
  if (edit_mode != MODE_COMMAND && input_pending()) return 0;
  record_full = 0;
  return 1;
}

static void insert_mode_key(int key) {
  if (key == 27) {
    take_full_record_escape(key);
    end_insertion();
    return;
  }
  // A NUL would cut the line's text short.
  if (record_full || key == 0) return;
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
  for (;;) {
    track_cursor();
    update_put_off_screen();
    if (!input_pending()) console_goto(cursor_row, cursor_col);
    int key = next_key();
    if (edit_mode != MODE_COMMAND) {
      insert_mode_key(key);
    } else if (!take_full_record_escape(key)) {
      // (A full record's Escape that arrives after the insertion already
      // ended, at an Escape replayed ahead of it, has nothing left to end.)
      command_mode_key(key);
    }
  }
}
