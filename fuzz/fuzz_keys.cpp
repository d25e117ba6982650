// Key scripts: any keys, on a small file with a second one in the argument
// list and a tags file beside them. The first byte picks the machine (bit 0
// the TI), whether a fault is injected (bit 1; then the next two bytes
// pick the failing site and the call that fails, bit 2 makes every later
// call fail as well), whether the first file is the harder one (bit 3,
// see odd_text) and whether the display starts at another size than 80x25
// (bit 5; two bytes more, the columns and rows as for a resize), and
// whether the text is UTF-8 (bit 6: a UTF-8 locale, and a first file of
// UTF-8 text with wide characters, combining marks and a stray byte); the
// rest are keys (see fuzz_keys_from_bytes).
//
// With bit 4 the keys end with Escape, Escape and Ctrl-L: when both the
// Ctrl-L and the key after it are awaited by the main loop itself (as deep
// in the stack as its first key wait), the screen above the message row and
// the cursor must be the same after the full redraw as before it: what the
// screen update left is what the buffer shows.
//
// When the keys run out (a hangup would most often come at a key wait),
// the emergency writer must save a changed buffer whole: the file it names
// holds every line and its line end.
//
// The second file's name holds a command substitution and a backquoted
// command: when the keys type no quoting of their own, a command the editor
// hands the shell may hold them only inside single quotes, where the shell
// takes them as plain text.
#include <cstdio>
#include <cstring>

#include "fixtures.h"
#include "harness.h"
#include "platform/pc.h"

namespace {

const char* const FAULT_SITES[] = {"alloc", "write",  "close", "rename", "open-write", "open-read",
                                   "flush", "commit", "read",  "remove", "attributes", "temp"};
constexpr int SITE_COUNT = sizeof FAULT_SITES / sizeof FAULT_SITES[0];

// Eight characters and an extension: the name survives the eight-plus-three
// reduction unchanged.
constexpr char RISKY_NAME[] = "$(x);`y`.t";

// Two-, three- and four-byte characters, wide ones, combining marks, one
// without a glyph, tabs and brackets; then a line with a stray byte (not
// UTF-8: read as code page 437 text unless the keys switch it).
constexpr char UTF8_TEXT[] =
    "caf\u00e9 \u2014 \u201cok\u201d (\u4e2d\u6587)\n"
    "\te\u0301\u0302 x\u0085y \U0001F600\U0001F600 [\u03a9]\n"
    "\u00e0\u00e8\u00ec\u00f2\u00f9 \u0436\u0437\u0438 { \u5b57 }\n";
constexpr char STRAY_TEXT[] = "\u4e2d\xe9\u6587\n";
const char* const RISKY_PARTS[] = {"$(x)", "`y`"};

bool ti;
char faults[64];
int columns, rows;

// ---- the redraw check

struct Screen {
  int rows, columns, cursor_row, cursor_col;
  PcCell cells[PC_MAX_ROWS * PC_MAX_COLUMNS];
  uint64_t texts[PC_MAX_ROWS * PC_MAX_COLUMNS];
};

Screen before_redraw;
const void* main_loop_frame;  // the frame of the run's first key wait
size_t redraw_key;            // index of the Ctrl-L in the keys
bool captured;

void take(Screen& s) {
  s.rows = pc_screen.rows;
  s.columns = pc_screen.columns;
  s.cursor_row = pc_screen.cursor_row;
  s.cursor_col = pc_screen.cursor_col;
  memcpy(s.cells, pc_screen.cells, sizeof s.cells);
  memcpy(s.texts, pc_screen.texts, sizeof s.texts);
}

bool same_above_message_row(const Screen& a, const Screen& b) {
  if (a.rows != b.rows || a.columns != b.columns || a.cursor_row != b.cursor_row ||
      a.cursor_col != b.cursor_col)
    return false;
  for (int r = 0; r < a.rows - 1; r++)
    for (int c = 0; c < a.columns; c++) {
      const PcCell& x = a.cells[r * a.columns + c];
      const PcCell& y = b.cells[r * b.columns + c];
      if (x.ch != y.ch || x.attr != y.attr) return false;
      if (a.texts[r * a.columns + c] != b.texts[r * b.columns + c]) return false;
    }
  return true;
}

void watch_redraw(const void* frame) {
  if (!main_loop_frame) main_loop_frame = frame;
  if (fuzz_host.next == redraw_key) {
    captured = frame == main_loop_frame;
    if (captured) take(before_redraw);
  } else if (fuzz_host.next == redraw_key + 1 && captured && frame == main_loop_frame) {
    static Screen after;
    take(after);
    if (!same_above_message_row(before_redraw, after)) fuzz_fail("the screen differs from a full redraw");
  }
}

// Whether the position in a shell command is inside single quotes.
bool single_quoted_at(const char* command, size_t at) {
  bool single = false, dbl = false;
  for (size_t i = 0; i < at && command[i]; i++) {
    char c = command[i];
    if (single) {
      single = c != '\'';
    } else if (c == '\\') {
      i++;
    } else if (c == '\'' && !dbl) {
      single = true;
    } else if (c == '"') {
      dbl = !dbl;
    }
  }
  return single;
}

void check_command(char* const argv[]) {
  for (int i = 1; argv[i]; i++)
    for (const char* part : RISKY_PARTS)
      for (const char* at = strstr(argv[i], part); at; at = strstr(at + 1, part))
        if (!single_quoted_at(argv[i], (size_t)(at - argv[i])))
          fuzz_fail("a file name reached the shell unquoted");
}

// Keys that quote, escape or substitute for themselves make the check moot.
bool types_quoting(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (data[i] && strchr("'\"\\`$", data[i])) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ti = data[0] & 1;
  size_t skip = 1;
  const char* environment[3] = {nullptr, nullptr, nullptr};
  int entries = 0;
  if ((data[0] & 2) && size >= 3) {
    snprintf(faults, sizeof faults, "PELTIX_FAULTS=%s:%d%s", FAULT_SITES[data[1] % SITE_COUNT],
             data[2] + 1, data[0] & 4 ? "+" : "");
    environment[entries++] = faults;
    skip = 3;
  }
  columns = PC_COLUMNS;
  rows = 25;
  if ((data[0] & 32) && size >= skip + 2) {
    columns = 80 + data[skip] % (PC_MAX_COLUMNS - 79);
    rows = 12 + data[skip + 1] % (PC_MAX_ROWS - 11);
    skip += 2;
  }
  bool utf8 = data[0] & 64;
  if (utf8) environment[entries++] = "LC_ALL=C.UTF-8";
  fuzz_set_environment(environment);
  write_fixtures();
  if (data[0] & 8) {
    static const std::string odd = odd_text();
    fuzz_write_file("f.txt", odd.data(), odd.size());
  } else if (utf8) {
    fuzz_write_file("f.txt", UTF8_TEXT, strlen(UTF8_TEXT));
    fuzz_write_file("g.txt", STRAY_TEXT, strlen(STRAY_TEXT));
  }
  fuzz_write_file(RISKY_NAME, OTHER_TEXT, strlen(OTHER_TEXT));
  fuzz_host.keys.clear();
  fuzz_keys_from_bytes(data + skip, size - skip, fuzz_host.keys);
  main_loop_frame = nullptr;
  captured = false;
  fuzz_host.before_key = nullptr;
  fuzz_host.after_run = data[0] & 2 ? nullptr : fuzz_check_emergency_save;
  if ((data[0] & 16) && !(data[0] & 2)) {
    fuzz_add_text(fuzz_host.keys, "\x1b\x1b\x0c");
    redraw_key = fuzz_host.keys.size() - 1;
    fuzz_host.before_key = watch_redraw;
  }
  fuzz_host.check_run = types_quoting(data + skip, size - skip) ? nullptr : check_command;
  fuzz_run([](void*) {
    pc_set_display(columns, rows);
    fuzz_start_editor({"f.txt", RISKY_NAME}, ti);
  }, nullptr);
  fuzz_host.check_run = nullptr;
  fuzz_host.before_key = nullptr;
  fuzz_host.after_run = nullptr;
  fuzz_set_environment(nullptr);
  return 0;
}
