// Reading files: any bytes as the file edited, then read again into the
// buffer with :r. The buffer is written out, read back and written again:
// the two written files must be the same (a file the editor wrote reads
// back as the buffer it came from), and nothing in a file may run a command.
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_clean_folder();
  fuzz_write_file("data.txt", data, size);
  fuzz_host.keys.clear();
  fuzz_add_text(fuzz_host.keys, "G:r data.txt\r:w! out.txt\r:e! out.txt\r:w! again.txt\r");
  fuzz_run([](void*) { fuzz_start_editor({"data.txt"}, false); }, nullptr);
  if (fuzz_host.runs && !fuzz_commands_allowed()) fuzz_fail("a file's contents ran a command");
  std::string first, second;
  if (fuzz_read_file("out.txt", first) && fuzz_read_file("again.txt", second) && first != second)
    fuzz_fail("a file the editor wrote read back differently");
  return 0;
}
