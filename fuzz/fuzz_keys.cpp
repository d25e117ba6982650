// Key scripts: any keys, on a small file with a second one in the argument
// list and a tags file beside them. The first byte picks the machine; the
// rest are keys (see fuzz_keys_from_bytes).
#include "fixtures.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool ti;
  ti = data[0] & 1;
  write_fixtures();
  fuzz_host.keys.clear();
  fuzz_keys_from_bytes(data + 1, size - 1, fuzz_host.keys);
  fuzz_run([](void*) { fuzz_start_editor({"f.txt", "g.txt"}, ti); }, nullptr);
  return 0;
}
