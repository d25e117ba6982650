// The input queue: command text placed here is served before the keyboard,
// byte by byte, so queued commands run exactly as if typed.
//
// Invariant: when read_point is null the area is empty; otherwise read_point
// lies inside the area on a character that has not been served yet. Served
// characters stay before read_point until the queue runs empty, and new text
// is always appended behind everything in the area.
#include <cstdio>
#include <cstring>

#include "console/console.h"

static char queue_area[QUEUE_SIZE];
static char* read_point;  // next character to serve, or null when empty
static char one_key[2];   // the text char_string gives

void queue_input(const char* text) {
  if (!text) {
    read_point = nullptr;
    queue_area[0] = 0;
    return;
  }
  if (!*text) return;
  // Text that does not fit behind what is queued is dropped whole, so a
  // command never runs cut short; an empty queue then stays empty.
  size_t used = read_point ? strlen(queue_area) : 0;
  size_t length = strlen(text);
  if (used + length >= sizeof queue_area) return;
  if (!read_point) read_point = queue_area;
  memcpy(queue_area + used, text, length + 1);
}

void queue_number(long n) {
  char digits[24];
  snprintf(digits, sizeof digits, "%ld", n);
  queue_input(digits);
}

int key_was_queued;

int next_key() {
  for (;;) {
    if (read_point) {
      int key = (unsigned char)*read_point++;
      if (!*read_point) {
        queue_area[0] = 0;
        read_point = nullptr;
      }
      key_was_queued = 1;
      return key;
    }
    int key = read_key();
    if (key != -1) {
      key_was_queued = 0;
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
