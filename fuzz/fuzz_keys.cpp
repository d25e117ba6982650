// Key scripts: any keys, on a small file with a second one in the argument
// list and a tags file beside them. The first byte picks the machine (bit 0
// the TI), whether a fault is injected (bit 1; then the next two bytes
// pick the failing site and the call that fails, bit 2 makes every later
// call fail as well) and whether the first file is the harder one (bit 3,
// see odd_text); the rest are keys (see fuzz_keys_from_bytes).
//
// The second file's name holds a command substitution and a backquoted
// command: when the keys type no quoting of their own, a command the editor
// hands the shell may hold them only inside single quotes, where the shell
// takes them as plain text.
#include <cstdio>
#include <cstring>

#include "fixtures.h"
#include "harness.h"

namespace {

const char* const FAULT_SITES[] = {"alloc", "write",  "close", "rename", "open-write", "open-read",
                                   "flush", "commit", "read",  "remove", "attributes", "temp"};
constexpr int SITE_COUNT = sizeof FAULT_SITES / sizeof FAULT_SITES[0];

// Eight characters and an extension: the name survives the eight-plus-three
// reduction unchanged.
constexpr char RISKY_NAME[] = "$(x);`y`.t";
const char* const RISKY_PARTS[] = {"$(x)", "`y`"};

bool ti;
char faults[64];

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
  const char* environment[2] = {nullptr, nullptr};
  if ((data[0] & 2) && size >= 3) {
    snprintf(faults, sizeof faults, "PELTIX_FAULTS=%s:%d%s", FAULT_SITES[data[1] % SITE_COUNT],
             data[2] + 1, data[0] & 4 ? "+" : "");
    environment[0] = faults;
    skip = 3;
  }
  fuzz_set_environment(environment);
  write_fixtures();
  if (data[0] & 8) {
    static const std::string odd = odd_text();
    fuzz_write_file("f.txt", odd.data(), odd.size());
  }
  fuzz_write_file(RISKY_NAME, OTHER_TEXT, strlen(OTHER_TEXT));
  fuzz_host.keys.clear();
  fuzz_keys_from_bytes(data + skip, size - skip, fuzz_host.keys);
  fuzz_host.check_run = types_quoting(data + skip, size - skip) ? nullptr : check_command;
  fuzz_run([](void*) { fuzz_start_editor({"f.txt", RISKY_NAME}, ti); }, nullptr);
  fuzz_host.check_run = nullptr;
  fuzz_set_environment(nullptr);
  return 0;
}
