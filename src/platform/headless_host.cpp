// The headless host: scripted keys and breaks, recorded delays, and the
// screen dump that the session tests read.
//
// Invariants:
//  1. A scripted break or signal is delivered once: at the first poll after
//     the key before it was taken, or else at the next key read.
//  2. The dump is written once, when the process is about to end.
#include "platform/headless.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "text/utf8.h"

// Turns key notation into a list of integer events, plays that list back as a keyboard, and writes
// the emulated screen out as text. parse_key_notation yields events in the form HeadlessHost keeps
// in script. wait_key and poll_break share the index next: keys are returned to the caller, while
// breaks and signals are raised in the process and skipped. When the script is used up, wait_key
// either ends the process through finish, shutdown and dump, or keeps giving carriage returns. The
// dump reads the global pc_screen as it stands at that moment.
extern char** environ;

namespace {

struct NamedKey {
  const char* name;
  int key;
};

// The low byte stays 0, which is how read_key_call knows an extended key: ext(0x48) is 0x4800,
// read as 0 and then 0x48.
constexpr int ext(int scan) { return scan << 8; }
// Must differ from each event code, and those are negative too for breaks, end of input and
// signals.
constexpr int NO_SUCH_NAME = INT_MIN;

const NamedKey NAMED_KEYS[] = {
    {"Esc", 27},           {"CR", 13},           {"NL", 10},          {"BS", 8},
    {"Tab", 9},            {"C-^", 0x1E},        {"lt", '<'},         {"Break", KEY_EVENT_BREAK},
    {"Home", ext(0x47)},   {"Up", ext(0x48)},    {"PgUp", ext(0x49)}, {"Left", ext(0x4B)},
    {"Right", ext(0x4D)},  {"End", ext(0x4F)},   {"Down", ext(0x50)}, {"PgDn", ext(0x51)},
    {"Ins", ext(0x52)},    {"Del", ext(0x53)},   {"EOF", KEY_EVENT_EOF},
    {"PasteStart", ext(PC_SCAN_PASTE_START)},    {"PasteEnd", ext(PC_SCAN_PASTE_END)},
    {"SIGHUP", key_event_signal(SIGHUP)},   {"SIGTERM", key_event_signal(SIGTERM)},
    {"SIGQUIT", key_event_signal(SIGQUIT)}, {"SIGSEGV", key_event_signal(SIGSEGV)},
    {"SIGBUS", key_event_signal(SIGBUS)},   {"SIGABRT", key_event_signal(SIGABRT)},
    {"SIGFPE", key_event_signal(SIGFPE)},   {"SIGILL", key_event_signal(SIGILL)},
    {"SIGUSR1", key_event_signal(SIGUSR1)}, {"SIGUSR2", key_event_signal(SIGUSR2)},
    {"SIGXCPU", key_event_signal(SIGXCPU)}, {"SIGALRM", key_event_signal(SIGALRM)},
    {"SIGVTALRM", key_event_signal(SIGVTALRM)}, {"SIGPROF", key_event_signal(SIGPROF)},
    {"SIGPWR", key_event_signal(SIGPWR)},   {"SIGIO", key_event_signal(SIGIO)},
    {"SIGPIPE", key_event_signal(SIGPIPE)}, {"SIGXFSZ", key_event_signal(SIGXFSZ)},
    {"SIGSYS", key_event_signal(SIGSYS)},   {"SIGRTMIN", key_event_signal(SIGRTMIN)},
};

// KEY_EVENT_EOF (-2) lies between the two tests and is left out on purpose: it takes effect only
// at a key read.
bool arrives_unasked(int event) { return event == KEY_EVENT_BREAK || event <= KEY_EVENT_SIGNAL_BASE; }

// Takes only events that arrives_unasked accepts. The subtraction undoes key_event_signal: signal
// 15 is stored as -115, and -100 - -115 is 15 again.
void deliver(int event) {
  if (event == KEY_EVENT_BREAK)
    dos_raise_break();
  else
    raise(KEY_EVENT_SIGNAL_BASE - event);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The key a bracketed name stands for, or NO_SUCH_NAME.
int named_key(const std::string& name) {
  // Names match exactly, case included. C-^ has to be in the table because the pattern below takes
  // letters only.
  for (const NamedKey& k : NAMED_KEYS)
    if (name == k.name) return k.key;
  // The letter's case does not matter: C-a and C-A both give 1, C-z gives 26.
  if (name.size() == 3 && name.compare(0, 2, "C-") == 0 && isalpha((unsigned char)name[2]))
    return tolower((unsigned char)name[2]) - 'a' + 1;
  if (name.size() == 3 && name[0] == 'x' && hex_digit(name[1]) >= 0 && hex_digit(name[2]) >= 0)
    return hex_digit(name[1]) * 16 + hex_digit(name[2]);
  // compare stops at the end of the name, so an empty or one-letter name is just not shifted.
  bool shifted = name.compare(0, 2, "S-") == 0;
  std::string f = shifted ? name.substr(2) : name;
  if (f.size() >= 2 && f[0] == 'F' && f.find_first_not_of("0123456789", 1) == std::string::npos) {
    int n = atoi(f.c_str() + 1);
    // F1 to F10 are scan codes 0x3B to 0x44, shifted 0x54 to 0x5D; S-F3 gives 0x56 in the high
    // byte. F11 falls through as unknown.
    if (n >= 1 && n <= 10) return ext((shifted ? 0x54 : 0x3B) + n - 1);
  }
  return NO_SUCH_NAME;
}

// A cell of our extension as its characters (the right half of a wide one
// as nothing: the left half's character takes both columns); any other as
// its code page 437 glyph.
void append_cell(std::string& line, const PcCell& cell, uint64_t text) {
  char bytes[4];
  if (!(text & PC_TEXT_UNICODE)) {
    line.append(bytes, (size_t)cp437_utf8(cell.ch, bytes));
    return;
  }
  if (text == PC_TEXT_RIGHT_HALF) return;
  for (int i = 0; i < 3; i++) {
    uint32_t code = pc_text_code(text, i);
    // The first code is written even if it is 0; after it, a 0 ends the text early.
    if (i > 0 && !code) break;
    line.append(bytes, (size_t)utf8_encode(code, bytes));
  }
}

void append_utf8_row(std::string& out, int row) {
  std::string line;
  for (int c = 0; c < pc_screen.columns; c++) {
    uint64_t text = pc_text(row, c);
    // A right half whose left half was lost shows as a blank.
    bool orphan = text == PC_TEXT_RIGHT_HALF && (c == 0 || !(pc_text(row, c - 1) & PC_TEXT_UNICODE));
    if (orphan)
      line += ' ';
    else
      append_cell(line, pc_cell(row, c), text);
  }
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
  // erased and the row becomes an empty line.
  line.erase(line.find_last_not_of(' ') + 1);
  out += line;
  out += '\n';
}

// Two hex digits a cell and no trimming, so column c is found at offset 2 * c; attribute 0x07
// prints as 07.
void append_attr_row(std::string& out, int row) {
  static const char digits[] = "0123456789abcdef";
  for (int c = 0; c < pc_screen.columns; c++) {
    uint8_t a = pc_cell(row, c).attr;
    out += digits[a >> 4];
    out += digits[a & 15];
  }
  out += '\n';
}

}  // namespace

// Appends to events without clearing it. On failure the events before the bad name stay in it.
bool parse_key_notation(const std::string& text, std::vector<int>& events, std::string& error) {
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 0x80) {
      // A character in UTF-8 is typed as that character; any other byte
      // above 127 is typed as that byte (a code page 437 character).
      Utf8Char u = utf8_decode(text.data() + i, text.size() - i);
      if (u.code & UTF8_STRAY) {
        events.push_back(c);
      } else {
        events.push_back((int)(HOST_CHAR_KEY | u.code));
        // The loop's own i++ steps over the last byte: a three-byte character adds 2 here.
        i += (size_t)u.length - 1;
      }
      continue;
    }
    if (c != '<') {
      events.push_back(c);
      continue;
    }
    // The name runs to the next ">", whatever lies between: in "<b <CR>" it is "b <CR", which is
    // unknown, as is the empty name in "<>".
    size_t close = text.find('>', i + 1);
    int key = close == std::string::npos ? NO_SUCH_NAME : named_key(text.substr(i + 1, close - i - 1));
    if (key == NO_SUCH_NAME) {
      error = "unknown key name at \"" + text.substr(i, 12) + "\" (write <lt> for a \"<\")";
      return false;
    }
    events.push_back(key);
    i = close;
  }
  return true;
}

// Delivers the whole run of breaks and signals ahead of the next key, then checks for termination
// before testing for the end of the script, so a signal that is the last event is seen before the
// keys count as run out.
uint32_t HeadlessHost::wait_key() {
  while (next < script.size() && arrives_unasked(script[next])) deliver(script[next++]);
  dos_check_termination();
  if (next >= script.size()) {
    if (exit_when_keys_run_out) finish(-1);
    return 0x0D;
  }
  if (script[next] == KEY_EVENT_EOF) dos_input_lost();
  return (uint32_t)script[next++];
}

bool HeadlessHost::key_waiting() {
  if (!typeahead) return false;
  // Breaks are passed over because no key read returns them: with only breaks left, nothing is
  // waiting.
  for (size_t i = next; i < script.size(); i++)
    if (script[i] != KEY_EVENT_BREAK) return true;
  return false;
}

void HeadlessHost::poll_break() {
  // At most one event a call, and none while an untaken key stands before it. next moves on before
  // deliver runs, so a poll made from inside the delivery cannot raise the same event again.
  if (next < script.size() && arrives_unasked(script[next])) deliver(script[next++]);
}

int HeadlessHost::run(char* const argv[], bool) {
  // Text still in our buffers would otherwise come out after the command's own output.
  fflush(stdout);
  fflush(stderr);
  // The command gets the signals the editor ignores back at their defaults.
  pid_t pid;
  if (dos_spawn(&pid, argv, 0) != 0) return -1;
  int status;
  // A signal may interrupt the wait; trying again keeps the child from being left unreaped and
  // status from being read unset.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A command killed by a signal gives -1, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void HeadlessHost::shutdown(int status) {
  std::string text = dump(status);
  FILE* out = screen_path.empty() ? stdout : fopen(screen_path.c_str(), "wb");
  if (!out) {
    fprintf(stderr, "peltix-session: cannot write %s\n", screen_path.c_str());
    return;
  }
  fwrite(text.data(), 1, text.size(), out);
  // Standard output is not opened here, so it is flushed and left open.
  if (out == stdout)
    fflush(out);
  else
    fclose(out);
}

void HeadlessHost::finish(int status) {
  shutdown(status);
  // Running out of keys is a normal end: -1 becomes exit status 0, while the dump has already
  // recorded it as "keys ran out".
  exit(status < 0 ? 0 : status);
}

std::string HeadlessHost::dump(int status) const {
  std::string out = "-- screen " + std::to_string(pc_screen.rows) + " " +
                    std::to_string(pc_screen.columns) + "\n";
  for (int r = 0; r < pc_screen.rows; r++) append_utf8_row(out, r);
  out += "-- cursor " + std::to_string(pc_screen.cursor_row) + " " +
         std::to_string(pc_screen.cursor_col) + "\n";
  if (status < 0) {
    out += "-- keys ran out\n";
  } else {
    out += "-- exit ";
    out += std::to_string(status);
    out += "\n";
  }
  out += "-- bells ";
  out += std::to_string(pc_bell_count());
  out += "\n-- delays";
  for (size_t i = 0; i < delays.size(); i++) {
    // Delays of 100 and 50 print as "-- delays 100,50"; with none the line is "-- delays" with no
    // trailing space.
    out += i ? "," : " ";
    out += std::to_string(delays[i]);
  }
  out += "\n";
  if (attrs) {
    out += "-- attrs\n";
    for (int r = 0; r < pc_screen.rows; r++) append_attr_row(out, r);
  }
  return out;
}
