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
#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/pc.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char folder[] = "/tmp/peltix-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  const long lines = 100000;
  FILE* out = fopen("big.txt", "wb");
  if (!out) return 1;
  for (long i = 1; i <= lines; i++) fprintf(out, "line %ld of the file, with some text after it\r\n", i);
  fclose(out);

  pc_reset(PC_IBM);
  console_init();
  if (alloc_screen_images() != 0) return 1;
  init_buffer();
  clear_display();
  auto start = std::chrono::steady_clock::now();
  read_file("big.txt", &buf_first, 0);
  printf("read %ld lines: %.3f s\n", lines, seconds_since(start));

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
  printf("%d one-line scrolls: %.3f ms each\n", steps, 1000 * seconds_since(start) / steps);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; i++) {
    cursor = goto_line(1 + (i * 7919L) % lines);
    track_cursor();
    console_flush();
  }
  printf("%d jumps: %.3f ms each\n", steps, 1000 * seconds_since(start) / steps);
  std::string remove = std::string("rm -rf '") + folder + "'";
  return system(remove.c_str()) == 0 ? 0 : 1;
}
