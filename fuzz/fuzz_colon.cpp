// Colon command lines, typed: each line of the input is typed after ":" and
// ended with a carriage return, on a small file with a second one in the
// argument list and a tags file beside them. Every byte is a key. A changed
// buffer must then have a whole emergency save.
#include <string>

#include "fixtures.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_fixtures();
  fuzz_host.keys.clear();
  size_t start = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i < size && data[i] != '\n') continue;
    fuzz_host.keys.push_back(':');
    for (size_t k = start; k < i; k++) fuzz_host.keys.push_back(data[k]);
    fuzz_host.keys.push_back('\r');
    start = i + 1;
  }
  fuzz_host.after_run = fuzz_check_emergency_save;
  fuzz_run([](void*) { fuzz_start_editor({"f.txt", "g.txt"}, false); }, nullptr);
  fuzz_host.after_run = nullptr;
  return 0;
}
