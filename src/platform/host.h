// How the emulated PC meets the real world. The terminal host (ncursesw)
// draws pc_screen into a terminal and turns its keys into PC keys; the
// headless host takes keys from a script and dumps the screen for tests.
// Nothing in the editor asks which host it runs on.
#pragma once
#include <cstdint>

constexpr uint32_t HOST_CHAR_KEY = 0x1000000;

class Host {
 public:
  virtual ~Host() = default;
  // Blocks until a key is typed. The result is what the PC keyboard delivers:
  // the low byte the character, or 0 with the scan code in the high byte for
  // an extended key (the DOS layer hands them out as two reads); or, for a
  // character beyond ASCII, HOST_CHAR_KEY | its Unicode code point (our
  // PC's keyboard knows the character typed, see pc.h).
  virtual uint32_t wait_key() = 0;
  // Whether a key has been typed that wait_key has not given yet (keys
  // arriving faster than the editor takes them).
  virtual bool key_waiting() { return false; }
  // Makes the emulated screen visible (called whenever the editor waits).
  virtual void present() = 0;
  virtual void delay(int milliseconds) = 0;
  // A chance to deliver a pending break (see dos_poll_break()).
  virtual void poll_break() {}
  // Runs argv (argv[0] the program) and gives its exit status (-1: could not
  // run). Interactive runs get the real terminal, which stays handed over
  // until end_passthrough().
  virtual int run(char* const argv[], bool interactive) = 0;
  virtual void end_passthrough() {}
  // Restores the terminal (or writes the final dump) before the process ends.
  virtual void shutdown(int status) = 0;
  // Restores the terminal from inside a signal handler: async-signal-safe
  // calls only.
  virtual void restore_at_once() {}
};

// The host in use; set by the program's main before the editor starts.
extern Host* host;
