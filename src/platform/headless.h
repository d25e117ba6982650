// The headless host: keys from a script in the key notation, delays
// recorded instead of slept, and the screen dumped as text when the script
// runs out or the editor exits. peltix-session runs the editor on it; unit
// tests use it as a scripted keyboard.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

// One scripted event: a PC key (low byte the character, or 0 with the scan
// code in the high byte; or HOST_CHAR_KEY | a code point), KEY_EVENT_BREAK, KEY_EVENT_EOF (the terminal's
// input ends: the next key read finds none), or a signal raised at the
// process (key_event_signal).
constexpr int KEY_EVENT_BREAK = -1;
constexpr int KEY_EVENT_EOF = -2;
constexpr int KEY_EVENT_SIGNAL_BASE = -100;
constexpr int key_event_signal(int signal_number) { return KEY_EVENT_SIGNAL_BASE - signal_number; }

// Parses the key notation: plain characters (a character written in UTF-8
// beyond ASCII is typed as that character, HOST_CHAR_KEY; any other byte
// above 127 as that byte), <Esc> <CR> <NL> <BS> <Tab>
// <C-a>..<C-z> <C-^> <F1>..<F10> <S-F1>..<S-F10> <Up> <Down> <Left> <Right>
// <Home> <End> <PgUp> <PgDn> <Ins> <Del> <xHH> <lt> <Break> <EOF>, and the
// signals <SIGHUP> <SIGTERM> <SIGQUIT> <SIGSEGV> <SIGBUS> <SIGABRT> <SIGFPE>
// <SIGILL>. Breaks and signals arrive like a typed Ctrl-Break: at the first
// break poll after the key before them was taken, or else at the next key
// read. Gives false and an explanation for a "<" that starts no known name.
bool parse_key_notation(const std::string& text, std::vector<int>& events, std::string& error);

class HeadlessHost : public Host {
 public:
  std::vector<int> script;
  size_t next = 0;
  std::vector<int> delays;
  std::string screen_path;  // empty: standard output
  bool attrs = false;
  bool exit_when_keys_run_out = true;  // else wait_key gives carriage returns
  // The script's keys count as typed ahead: the editor sees them waiting,
  // as when keys arrive faster than it takes them. Off: each key comes
  // when the editor asks for it.
  bool typeahead = false;

  uint32_t wait_key() override;
  bool key_waiting() override;
  void present() override {}
  void delay(int milliseconds) override { delays.push_back(milliseconds); }
  void poll_break() override;
  int run(char* const argv[], bool interactive) override;
  void shutdown(int status) override;

  // The dump: see tests/session/session.h for the format. A status below 0
  // means the keys ran out.
  std::string dump(int status) const;

 private:
  [[noreturn]] void finish(int status);
};
