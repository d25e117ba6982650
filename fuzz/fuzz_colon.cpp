// Colon command lines, typed: each line of the input is typed after ":" and
// ended with a carriage return, on a small file with a second one in the
// argument list and a tags file beside them. Every byte is a key.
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
  fuzz_run([](void*) { fuzz_start_editor({"f.txt", "g.txt"}, false); }, nullptr);
  return 0;
}
