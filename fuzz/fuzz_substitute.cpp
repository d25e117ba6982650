// Substitute and global on a buffer: the first line of the input is typed
// after ":%s", the second after ":g", the rest is the file. Each command is
// undone and redone. With PELTIX_FUZZ_UNDO_CHECK=1 in the environment, the
// undo must give back the file as it was before the substitute, and the
// redo the file as the substitute left it.
#include <cstdlib>
#include <string>

#include "harness.h"

namespace {

bool undo_check;

bool typeable(const std::string& line) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  const char* check = getenv("PELTIX_FUZZ_UNDO_CHECK");
  undo_check = check && *check == '1';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input((const char*)data, size);
  size_t first_end = input.find('\n');
  if (first_end == std::string::npos) return 0;
  size_t second_end = input.find('\n', first_end + 1);
  if (second_end == std::string::npos) return 0;
  std::string substitute = input.substr(0, first_end);
  std::string global = input.substr(first_end + 1, second_end - first_end - 1);
  if (!typeable(substitute) || !typeable(global)) return 0;
  fuzz_clean_folder();
  fuzz_write_file("f.txt", input.data() + second_end + 1, size - second_end - 1);
  fuzz_host.keys.clear();
  fuzz_add_text(fuzz_host.keys, ":w! before.txt\r:%s" + substitute + "\r:w! after.txt\r" +
                                    "u:w! undone.txt\ru:w! redone.txt\r:g" + global + "\ru");
  fuzz_run([](void*) { fuzz_start_editor({"f.txt"}, false); }, nullptr);
  if (!undo_check) return 0;
  std::string before, after, undone, redone;
  if (!fuzz_read_file("before.txt", before) || !fuzz_read_file("after.txt", after) ||
      !fuzz_read_file("undone.txt", undone) || !fuzz_read_file("redone.txt", redone))
    return 0;
  if (undone != before) fuzz_fail("undo after a substitute did not give back the text");
  if (redone != after) fuzz_fail("redo after a substitute did not give back its change");
  return 0;
}
