// peltix-keytest: the terminal host without the editor. Shows a line of text
// in several attributes, then the PC code of every key it gets, until "q".
// "K" raises SIGTERM; "B" works for two seconds, polling for a break as the
// editor's long operations do, and tells whether one came. The exit status
// is the first argument (default 0), so the tests can check that the
// terminal is restored on every way out.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/terminal_keys.h"
#include "platform/terminal.h"

namespace {

void video(int function, Registers r) {
  r.set_ah((uint8_t)function);
  pc_interrupt(0x10, r);
}

void goto_cell(int row, int column) {
  Registers r;
  r.set_dh((uint8_t)row);
  r.set_dl((uint8_t)column);
  video(0x02, r);
}

// Writes text at the cursor in one attribute, as the console does: the
// attribute stamped with 0x09, then the characters by teletype.
void write_text(const char* text, uint8_t attribute) {
  for (; *text; text++) {
    Registers r;
    r.set_al((uint8_t)*text);
    r.set_bl(attribute);
    r.cx = 1;
    video(0x09, r);
    video(0x0E, r);
  }
}

void show_key(int n, uint16_t key) {
  char text[40];
  snprintf(text, sizeof text, "key %d: %04x   ", n, key);
  goto_cell(3, 0);
  write_text(text, 0x07);
  goto_cell(4 + n % 16, 0);
  write_text(text, 0x07);
}

volatile sig_atomic_t broke;
void on_break(int) { broke = 1; }

// Two seconds of work that a Ctrl-C cuts short.
void busy() {
  broke = 0;
  goto_cell(2, 0);
  write_text("busy          ", 0x07);
  host->present();
  for (int i = 0; i < 200 && !broke; i++) {
    dos_poll_break();
    usleep(10000);
  }
  goto_cell(2, 0);
  write_text(broke ? "interrupted   " : "not interrupted", 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  int status = argc > 1 ? atoi(argv[1]) : 0;
  host = terminal_host();  // first: the display takes the window's size
  pc_reset(pc_machine());
  dos_set_break_handler(on_break);
  goto_cell(0, 0);
  write_text("keytest ", 0x07);
  write_text("yellow-on-blue", 0x1E);
  write_text(" ", 0x07);
  write_text("inverse", 0x70);
  goto_cell(1, 0);
  write_text("\x01\xB0\xC9\xCD\xBB \x82t\x82", 0x07);
  goto_cell(3, 0);
  write_text("ready", 0x07);
  for (int n = 0;; n++) {
    uint32_t typed = host->wait_key();
    // A character comes with its code point; DOS gives its code page 437 key.
    uint16_t key = (uint16_t)(typed & HOST_CHAR_KEY ? unicode_key(typed & 0x1FFFFF) : typed);
    if (key == 'q') dos_exit(status);
    if (key == 'K') raise(SIGTERM);
    if (key == 'B') busy();
    show_key(n, key);
  }
}
