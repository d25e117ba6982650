// The line store: the list of text lines between the head and end
// sentinels, the allocation routines every subsystem uses, growing the
// cursor line, and the line keys.
//
// Invariants:
//   1. head <-> first text line <-> ... <-> last text line <-> end; at
//      least one text line at all times.
//   2. Keys strictly increase from the first text line to the end
//      sentinel, whose key is 0xFFFFFFFF.
//   3. capacity >= length + 1 and length <= MAX_LINE_LENGTH.
//   4. Every shared position refers to a live line of the current buffer
//      (none only between free_buffer and init_buffer).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "control/control.h"
#include "display/display.h"
#include "platform/dos.h"

// Start-up creates these in this order; nothing else defines a Position
// that lives for the whole run.
Position buf_first;
Position buf_head;
Position buf_end;
Position win_top;
Position win_bottom;
Position cursor;
Position insert_start;

static constexpr uint32_t END_KEY = 0xFFFFFFFF;
// A grown line gets this much room beyond what was asked for, so typing
// does not reallocate at every key.
static constexpr int GROW_SLACK = 10;

// ---- allocation

void* alloc_checked(size_t size) {
  void* block = pc_fault("alloc") ? nullptr : malloc(size ? size : 1);
  if (!block) show_error("alloc() is unable to find memory!");
  return block;
}

char* save_string(const char* text) {
  size_t size = strlen(text) + 1;
  char* copy = (char*)alloc_checked(size);
  if (copy) memcpy(copy, text, size);
  return copy;
}

TextLine* alloc_line(int n) {
  if (n < 0) n = 0;
  TextLine* line = (TextLine*)alloc_checked(sizeof(TextLine));
  if (!line) return nullptr;
  line->text = (char*)alloc_checked((size_t)n + 1);
  if (!line->text) {
    free(line);
    return nullptr;
  }
  line->text[0] = 0;
  line->capacity = n + 1;
  line->prev = nullptr;
  line->next = nullptr;
  return line;
}

void release_line(TextLine* line) {
  if (!line) return;
  free(line->text);
  free(line);
}

// ---- the buffer

// Without memory for an empty buffer the program ends at once: the console
// is left as it is (no colour, video mode or switch character put back).
static TextLine* alloc_buffer_line() {
  TextLine* line = alloc_line(0);
  if (!line) {
    fputs("Unable to allocate file memory!\n", stderr);
    dos_exit(1);
  }
  return line;
}

void init_buffer() {
  TextLine* first = alloc_buffer_line();
  TextLine* head = alloc_buffer_line();
  TextLine* end = alloc_buffer_line();
  head->next = first;
  first->prev = head;
  first->next = end;
  end->prev = first;
  first->line_key = 0;
  head->line_key = 0;
  end->line_key = END_KEY;
  buf_first = {first, 0};
  buf_head = {head, 0};
  buf_end = {end, 0};
  cursor = buf_first;
  win_top = buf_first;
  // The window shows the whole (one-line) buffer; no position may keep
  // pointing into a buffer that was released.
  win_bottom = buf_end;
  insert_start = buf_first;
  clear_all_marks();
  clear_undo();
}

void free_buffer() {
  TextLine* line = buf_head.line;
  while (line) {
    TextLine* next = line->next;
    release_line(line);
    line = next;
  }
  cursor.line = nullptr;
  buf_head.line = nullptr;
  buf_first.line = nullptr;
  buf_end.line = nullptr;
  clear_undo();
  // A line allocated later at the released line's address must not
  // inherit its U copy.
  forget_line_copy();
}

// The error ends an insertion in progress: the keys after it are commands.
static int refuse_growth() {
  show_error("Can't add anything, file is too big!");
  edit_mode = MODE_COMMAND;
  return 0;
}

int grow_cursor_line(int n) {
  TextLine* line = cursor.line;
  int length = line_length(line);
  if (n > MAX_LINE_LENGTH - length) return refuse_growth();
  int need = length + n + 1;
  if (line->capacity >= need) return 1;
  char* block = (char*)alloc_checked((size_t)need + GROW_SLACK);
  if (!block) return refuse_growth();
  memcpy(block, line->text, (size_t)length + 1);
  free(line->text);
  line->text = block;
  line->capacity = need + GROW_SLACK;
  return 1;
}

void renumber_lines() {
  uint32_t key = 0;
  TextLine* line = buf_first.line;
  for (; line != buf_end.line; line = line->next, key += KEY_STEP) line->line_key = key;
  buf_end.line->line_key = END_KEY;
}

// ---- predicates

int single_line_buffer() { return buf_first.line->next == buf_end.line; }

int buffer_empty() { return single_line_buffer() && buf_first.line->text[0] == 0; }

int cursor_line_empty() { return cursor.line->text[0] == 0; }

int line_length(const TextLine* line) { return (int)strlen(line->text); }
