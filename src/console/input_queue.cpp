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

#include "common/common.h"
#include "console/console.h"
#include "platform/dos.h"
#include "text/utf8.h"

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

// Keys next_char took to find a character whole and gave back, served
// before anything else (in the order taken), as they came.
static int given_back[4];
static int given_back_count, given_back_next;
static int given_back_queued, given_back_pasted;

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
  if (given_back_next < given_back_count) {
    key_was_queued = given_back_queued;
    key_was_pasted = given_back_pasted;
    return given_back[given_back_next++];
  }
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

int input_pending() { return read_point != nullptr || given_back_next < given_back_count; }

// The byte the next key would be without waiting for the keyboard, or -1.
static int byte_at_hand() {
  if (given_back_next < given_back_count) return given_back[given_back_next];
  if (read_point) return (unsigned char)*read_point;
  return typed_byte_held();
}

static int sequence_length(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// A whole character from the keys `take` gives: its lead byte came first.
static int whole_character(int key, int (*take)()) {
  if (!param(P_UTF8) || key < 0xC2 || key > 0xF4) return key;
  int queued = key_was_queued, pasted = key_was_pasted;
  char bytes[4] = {(char)key};
  int n = 1, need = sequence_length(key);
  for (; n < need; n++) {
    int b = byte_at_hand();
    if (b < 0x80 || b > 0xBF) break;
    bytes[n] = (char)take();
  }
  Utf8Char c = utf8_decode(bytes, (size_t)n);
  key_was_queued = queued;
  key_was_pasted = pasted;
  if (c.length == n && n > 1) return KEY_CHAR | (int)c.code;
  // Not a character: the lead byte is a key of its own, and what followed
  // it is read again after it.
  for (int i = 1; i < n; i++) given_back[i - 1] = (unsigned char)bytes[i];
  if (n > 1) {
    given_back_count = n - 1;
    given_back_next = 0;
    given_back_queued = queued;
    given_back_pasted = pasted;
  }
  return key;
}

int next_char() { return whole_character(next_key(), next_key); }

int next_text_char() { return whole_character(next_text_key(), next_text_key); }

const char* char_string(int key) {
  one_key[0] = (char)key;
  one_key[1] = 0;
  return one_key;
}
