// Measures reading a large file into the buffer and bringing the window to
// the cursor through it: a read of 100,000 lines, then single-line scrolls
// and jumps that lay the window out afresh. Prints the times; decides
// nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "buffer/buffer.h"
#include "commands/commands.h"
#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/pc.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file's lines: ASCII, or as many bytes of UTF-8 text (two-, three-
// and four-byte characters, wide ones among them).
const char* const LINE_FORMAT[] = {
    "line %6ld of the file, with some text after it\r\n",
    "l\u00efne %6ld d\u00fb fichier \u4e2d\u6587 \U0001F600 texts after\r\n",
};

int run(int utf8) {
  const long lines = 100000;
  FILE* out = fopen("big.txt", "wb");
  if (!out) return 1;
  for (long i = 1; i <= lines; i++) fprintf(out, LINE_FORMAT[utf8], i);
  fclose(out);

  pc_reset(PC_IBM);
  console_init();
  if (alloc_screen_images() != 0) return 1;
  free_buffer();
  init_buffer();
  clear_display();
  const char* kind = utf8 ? "UTF-8" : "ASCII";
  auto start = std::chrono::steady_clock::now();
  read_file("big.txt", &buf_first, 0);
  printf("%s: read %ld lines: %.2f ms (utf8 %s)\n", kind, lines, 1000 * seconds_since(start), text_is_utf8() ? "on" : "off");

  screen_enabled = 1;
  cursor = win_top = buf_first;
  track_cursor();
  update_screen();
  const int steps = 2000;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; i++) {
    cursor = next_line(&cursor);
    track_cursor();
    console_flush();
  }
  printf("%s: %d one-line scrolls: %.2f us each\n", kind, steps, 1e6 * seconds_since(start) / steps);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; i++) {
    cursor = goto_line(1 + (i * 7919L) % lines);
    track_cursor();
    console_flush();
  }
  printf("%s: %d jumps: %.2f us each\n", kind, steps, 1e6 * seconds_since(start) / steps);
  // Along a line: l to its end and back with h, as the keys would.
  cursor = goto_line(lines / 2);
  track_cursor();
  start = std::chrono::steady_clock::now();
  long moves = 0;
  for (int i = 0; i < steps / 20; i++) {
    while (move_right()) {
      track_cursor();
      moves++;
    }
    while (move_left()) {
      track_cursor();
      moves++;
    }
  }
  printf("%s: %ld l and h: %.3f us each\n", kind, moves, 1e6 * seconds_since(start) / (double)moves);
  return 0;
}

}  // namespace

int main() {
  char folder[] = "/tmp/peltix-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  // The C locale: the ASCII file is code page 437 text, as before.
  setenv("LC_ALL", "C", 1);
  int failed = run(0) || run(1);
  std::string remove = std::string("rm -rf '") + folder + "'";
  return system(remove.c_str()) == 0 && !failed ? 0 : 1;
}
