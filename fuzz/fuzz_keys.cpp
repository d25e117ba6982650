// Key scripts: any keys, on a small file with a second one in the argument
// list and a tags file beside them. The first byte picks the machine (bit 0
// the TI) and whether a fault is injected (bit 1; then the next two bytes
// pick the failing site and the call that fails, bit 2 makes every later
// call fail as well); the rest are keys (see fuzz_keys_from_bytes).
#include <cstdio>

#include "fixtures.h"
#include "harness.h"

namespace {

const char* const FAULT_SITES[] = {"alloc", "write",  "close", "rename", "open-write", "open-read",
                                   "flush", "commit", "read",  "remove", "attributes", "temp"};
constexpr int SITE_COUNT = sizeof FAULT_SITES / sizeof FAULT_SITES[0];

bool ti;
char faults[64];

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
  fuzz_host.keys.clear();
  fuzz_keys_from_bytes(data + skip, size - skip, fuzz_host.keys);
  fuzz_run([](void*) { fuzz_start_editor({"f.txt", "g.txt"}, ti); }, nullptr);
  fuzz_set_environment(nullptr);
  return 0;
}
