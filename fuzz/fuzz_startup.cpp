// Start-up: the command-line arguments and the EXINIT and LINES variables.
// The first byte says which variables are set (bit 0 EXINIT, bit 1 LINES)
// and the machine (bit 2 the TI); the rest, split at NUL bytes, is EXINIT's
// value, LINES's value (each when set) and then up to eight arguments.
// f.txt, g.txt and a tags file are in the folder; no keys are typed.
// Without EXINIT, and without an argument that starts with "-" or "+" (a
// tag or a command to start with, which the user types), start-up runs no
// command and writes no file, whatever the file names.
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace {

char exinit[4200];
char lines[4200];
std::vector<std::string> arguments;
bool ti;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  int flags = data[0];
  std::vector<std::string> parts(1);
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back() += (char)data[i];
  }
  size_t next = 0;
  const char* environment[3] = {nullptr, nullptr, nullptr};
  int n = 0;
  if (flags & 1) {
    snprintf(exinit, sizeof exinit, "EXINIT=%s", next < parts.size() ? parts[next++].c_str() : "");
    environment[n++] = exinit;
  }
  if (flags & 2) {
    snprintf(lines, sizeof lines, "LINES=%s", next < parts.size() ? parts[next++].c_str() : "");
    environment[n++] = lines;
  }
  arguments.clear();
  for (; next < parts.size() && arguments.size() < 8; next++) arguments.push_back(parts[next]);
  if (arguments.size() == 1 && arguments[0].empty()) arguments.clear();
  ti = flags & 4;
  fuzz_set_environment(environment);
  write_fixtures();
  fuzz_host.keys.clear();
  bool quiet = !(flags & 1);
  for (const std::string& a : arguments)
    if (!a.empty() && (a[0] == '-' || a[0] == '+')) quiet = false;
  std::string before = quiet ? fuzz_folder_contents() : "";
  fuzz_run([](void*) { fuzz_start_editor(arguments, ti); }, nullptr);
  fuzz_set_environment(nullptr);
  if (quiet && fuzz_host.runs) fuzz_fail("a file name ran a command at start-up");
  if (quiet && fuzz_folder_contents() != before) fuzz_fail("start-up changed a file");
  return 0;
}
