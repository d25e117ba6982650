// The fuzz targets' harness: runs the whole editor in-process once per input,
// each time from the state it had before its first run.
//
// How a run is made repeatable:
//  1. The editor's globals live in linked ranges of their own (state.ld);
//     a copy taken before the first run is put back after each.
//  2. Every block the editor allocates during a run is recorded and freed
//     after it, and every stream it left open is closed, so nothing it held
//     outlives the run whichever way it ended.
//  3. The editor ends through dos_exit(), which calls the host's shutdown:
//     the fuzz host throws FuzzExit there (and when its keys run out), and
//     fuzz_run() catches it.
//  4. A run that ends waiting for a key must leave the buffer as it
//     promises (buffer/buffer.h): links, keys, texts, and the cursor on one
//     of its lines.
//  5. Runs happen in a scratch folder of their own, emptied before each run,
//     with an empty environment. While the editor runs, file services refuse
//     every name holding a "/" (and "." and ".."), so fuzzed input reaches no
//     file outside the scratch folder, and no command is ever run: the fuzz
//     host's run() only refuses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

// Thrown where the editor would end the process.
struct FuzzExit {
  int status;  // -1: the keys ran out
};

class FuzzHost : public Host {
 public:
  std::vector<int> keys;  // PC keys, BREAK_EVENT, or RESIZE_EVENT and its columns and rows
  size_t next = 0;
  int runs = 0;  // commands the editor asked to run (none is ever run)
  // Long operations poll for a break; after this many polls in a run the
  // host delivers one, as a user tired of waiting would, so that no input
  // holds the fuzzer for long (a backtracking pattern, a global over a huge
  // buffer).
  static constexpr long POLLS_BEFORE_BREAK = 500;
  long polls = 0;
  // When set, called at every key wait with the frame address of the wait
  // (the same for every wait of the main loop's own key read).
  void (*before_key)(const void* frame) = nullptr;
  // When set, called when a run has ended, with the editor's state as the
  // run left it (before anything is freed).
  void (*after_run)() = nullptr;
  // When set, sees every command the editor asks to run (argv as given).
  void (*check_run)(char* const argv[]) = nullptr;
  static constexpr int BREAK_EVENT = -1;
  static constexpr int RESIZE_EVENT = -2;  // the display takes a new size, as a window does

  uint32_t wait_key() override;
  void present() override {}
  void delay(int) override {}
  void poll_break() override;
  int run(char* const argv[], bool) override;
  void shutdown(int status) override { throw FuzzExit{status}; }
};

extern FuzzHost fuzz_host;

// Once per process, before the first run (LLVMFuzzerInitialize).
void fuzz_setup();

// Runs body as one editor run in the scratch folder, on fuzz_host.keys:
// restores the editor's state first and frees all the run held afterwards.
// Files a target wrote beforehand stay. Gives the exit status (-1 when the
// keys ran out or body returned). With PELTIX_FUZZ_REPEAT=1 in the
// environment every input runs twice, from the same folder, and must end
// with the same screen, files and status (a check of the harness itself).
int fuzz_run(void (*body)(void*), void* arg);

// The environment the editor sees during the next runs: up to three
// "NAME=value" entries (kept by the caller), or none.
void fuzz_set_environment(const char* const* entries);
// Empties the scratch folder.
void fuzz_clean_folder();
// Writes a file in the scratch folder.
void fuzz_write_file(const char* name, const void* data, size_t size);
// Every file of the scratch folder, names and contents, as one text.
std::string fuzz_folder_contents();
// Reads a file of the scratch folder; false when there is none.
bool fuzz_read_file(const char* name, std::string& out);

// Turns fuzz bytes into PC keys: a byte is its character, except that 0
// starts a pair whose second byte picks an extended key (F1-F10, Shift-F1 to
// Shift-F10, the arrows and the editing keys), a Ctrl-Break, or a new size
// of the display (two more bytes: the columns, 80 and up, and the rows, 12
// and up).
void fuzz_keys_from_bytes(const uint8_t* data, size_t size, std::vector<int>& keys);
// Appends the characters of text as keys.
void fuzz_add_text(std::vector<int>& keys, const std::string& text);

// Runs the editor's entry with the arguments (argv[0] is added) on the
// keys already in fuzz_host.keys. The machine is the IBM, or the TI.
void fuzz_start_editor(const std::vector<std::string>& arguments, bool ti);

// For FuzzHost::after_run: when the buffer was changed, the emergency writer
// (which a hangup at a key wait would run) must save it whole, as a file
// holding every line and its line end.
void fuzz_check_emergency_save();

// Whether PELTIX_FUZZ_ALLOW_COMMANDS=1 was in the environment: targets then
// do not count it a finding when outside input asks for a command.
bool fuzz_commands_allowed();

// Stops the run with a report when a property the target checks fails.
[[noreturn]] void fuzz_fail(const char* what);
