// The input queue: command text placed here is served before the keyboard,
// byte by byte, so queued commands run exactly as if typed. It holds text
// of any length (the repeat of a long insertion), as memory allows.
//
// Invariant: when read_point is null the area is empty; otherwise read_point
// lies inside the area on a character that has not been served yet. Served
// characters stay before read_point until the queue runs empty, and new text
// is always appended behind everything in the area.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "platform/dos.h"

static char* queue_area;    // grown as needed, never shrunk
static size_t area_size;
static size_t area_used;    // bytes of text in the area (without the NUL)
static char* read_point;    // next character to serve, or null when empty
static char one_key[2];     // the text char_string gives

// Room for `size` bytes; false when memory ran out.
static bool make_room(size_t size) {
  if (size <= area_size) return true;
  size_t grown = area_size ? area_size : QUEUE_SIZE;
  while (grown < size) grown *= 2;
  size_t read_offset = read_point ? (size_t)(read_point - queue_area) : 0;
  char* area = pc_fault("alloc") ? nullptr : (char*)realloc(queue_area, grown);
  if (!area) return false;
  if (read_point) read_point = area + read_offset;
  queue_area = area;
  area_size = grown;
  return true;
}

void queue_input(const char* text) {
  if (!text) {
    read_point = nullptr;
    area_used = 0;
    return;
  }
  if (!*text) return;
  // Text that cannot be stored behind what is queued is dropped whole, so
  // a command never runs cut short; an empty queue then stays empty.
  size_t used = read_point ? area_used : 0;
  size_t length = strlen(text);
  if (!make_room(used + length + 1)) return;
  if (!read_point) read_point = queue_area;
  memcpy(queue_area + used, text, length + 1);
  area_used = used + length;
}

void queue_number(long n) {
  char digits[24];
  snprintf(digits, sizeof digits, "%ld", n);
  queue_input(digits);
}

int key_was_queued;
int key_was_pasted;

int next_key() {
  int rang = 0;
  for (;;) {
    int key = next_text_key();
    if (!key_was_pasted && key != KEY_PASTE_END) return key;
    if (key_was_pasted && !rang) console_beep();
    rang = 1;
  }
}

int next_text_key() {
  key_was_pasted = 0;
  for (;;) {
    if (read_point) {
      int key = (unsigned char)*read_point++;
      if (!*read_point) {
        area_used = 0;
        read_point = nullptr;
      }
      key_was_queued = 1;
      return key;
    }
    int key = read_key();
    if (key != -1) {
      key_was_queued = 0;
      key_was_pasted = key_pasted;
      return key;
    }
  }
}

int input_pending() { return read_point != nullptr; }

const char* char_string(int key) {
  one_key[0] = (char)key;
  one_key[1] = 0;
  return one_key;
}
