// The bottom row: messages and errors, the file information line, and the
// "Press RETURN to continue" wait that keeps full-screen output visible.
//
// Invariants:
//   1. A message never reaches the last cell of the bottom row: the IBM
//      teletype scrolls the whole screen after writing that cell, which
//      would leave real_image untrue. Longer messages are cut.
//   2. No control character of a message reaches the firmware (a line feed
//      there would scroll the screen too); each is shown as "^" and a letter,
//      as in the text.
//   3. The file information line keeps its counts visible: a long name is
//      shortened from its start, behind "...".
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffer/buffer.h"
#include "console/console.h"
#include "display/display.h"

static constexpr const char* ELLIPSIS = "...";

int message_row_blank_owed;

void goto_message_row(int clear, int prompt) {
  console_goto(screen_rows - 1, 0);
  if (clear) {
    console_clear_eol();
    message_row_blank_owed = 0;
  }
  if (prompt) console_putc(prompt);
}

// Cells of the bottom row a message may use.
static int message_room() { return screen_columns - 1; }

// Cells a character of a message takes: a control character shows as "^X".
static int message_cells(int c) { return (unsigned char)c < 0x20 ? 2 : 1; }

// Cells the text takes on the message row.
static long text_cells(const char* text) {
  long cells = 0;
  for (const char* at = text; *at; at++) cells += message_cells(*at);
  return cells;
}

// The text of the last message, as far as it was shown.
static std::string last_message;

const char* message_shown() { return last_message.c_str(); }

void show_message(const char* text) {
  goto_message_row(1, 0);
  int room = message_room();
  last_message.clear();
  for (const unsigned char* at = (const unsigned char*)text; *at; at++) {
    int c = *at;
    int cells = message_cells(c);
    if (cells > room) break;
    room -= cells;
    last_message += (char)c;
    if (c < 0x20) {
      console_putc('^');
      c += 0x40;
    }
    console_putc(c);
  }
  console_flush();
}

void show_error(const char* text) {
  if (param(P_ERRORBELLS)) console_beep();
  show_message(text);
}

void show_formatted(const char* format, ...) {
  // The row is at most as wide as the screen; a longer text is formatted
  // whole (so nothing overflows) and then cut by show_message.
  char small[128];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < (int)sizeof small) {
    va_end(again);
    show_message(length < 0 ? "" : small);
    return;
  }
  std::string text((size_t)length + 1, '\0');
  vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  show_message(text.c_str());
}

const char* fit_name(const char* name, int other_cells) {
  static std::string fitted;
  long room = (long)message_room() - other_cells;
  long cells = text_cells(name);
  long ellipsis = (long)strlen(ELLIPSIS);
  if (cells <= room || room < ellipsis) return name;
  // The end of the name that fits beside the "...".
  const char* start = name + strlen(name);
  for (long used = 0; start > name && used + message_cells(start[-1]) <= room - ellipsis;)
    used += message_cells(*--start);
  fitted = ELLIPSIS;
  fitted += start;
  return fitted.c_str();
}

void show_named_error(const char* before, const char* name, const char* after,
                      const char* brief_after) {
  long room = message_room();
  long name_cells = text_cells(name);
  long shortest_name = std::min(name_cells, (long)strlen(ELLIPSIS));
  // The forms tried, in order: the whole message, then without `before`;
  // with a cause too long for either, the cause alone; then the same with
  // the brief cause.
  for (const char* cause : {after, brief_after}) {
    if (!cause) continue;
    long cause_cells = text_cells(cause);
    for (const char* lead : {before, ""}) {
      long fixed = text_cells(lead) + 2 + cause_cells;
      if (fixed + shortest_name > room) continue;
      std::string message = lead;
      message += '"';
      message += fit_name(name, (int)fixed);
      message += '"';
      message += cause;
      show_error(message.c_str());
      return;
    }
    const char* alone = cause + strspn(cause, " :");
    if (text_cells(alone) <= room) {
      show_error(alone);
      return;
    }
  }
  // Nothing fits: the end is cut, the cause's start seen.
  std::string message = std::string(before) + '"' + fit_name(name, 0) + '"' + after;
  show_error(message.c_str());
}

// ---- file information line

void show_file_info() {
  long line = 0, total = 1;
  if (!buffer_empty()) {
    line = count_lines(&buf_first, &cursor);
    Position last = {buf_end.line->prev, 0};
    total = count_lines(&buf_first, &last);
  }
  long percent = line * 100 / total;
  const char* name = current_file_name ? current_file_name : "No File";
  const char* note = buffer_changed ? " [Modified]" : "";
  char counts[160];
  if (file_count > 1)
    snprintf(counts, sizeof counts, "%s line %ld of %ld -- %ld %% -- (file %d of %d)", note, line, total,
             percent, file_index + 1, file_count);
  else
    snprintf(counts, sizeof counts, "%s line %ld of %ld -- %ld %% --", note, line, total, percent);
  show_formatted("\"%s\"%s", fit_name(name, 2 + (int)strlen(counts)), counts);
}

// ---- the wait

static int ends_wait(int key) { return key == '\r' || key == '\n' || key == ' ' || key == ':'; }

void wait_for_return() {
  if (got_interrupt) console_puts("Interrupt: ");
  console_puts("Press RETURN to continue");
  int key;
  do key = next_key();
  while (!ends_wait(key));
  if (key != ':') {
    clear_display();
    update_screen();
    return;
  }
  // The output above stays on the screen while the command runs.
  console_putc('\n');
  if (colon_command_at_wait) colon_command_at_wait();
  update_screen();
}

void (*colon_command_at_wait)();

// The line store reports a failed allocation, and the console waits after a
// shell command, through these (buffer.h, console.h).
[[maybe_unused]] static const bool hooks_filled = [] {
  buffer_display.show_error = show_error;
  console_hooks.wait_for_return = wait_for_return;
  return true;
}();
