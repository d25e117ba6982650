// Substitute and global on a buffer: the first line of the input is typed
// after ":%s", the second after ":g", the rest is the file. Undo must give
// back the file as it was before the substitute, redo the file as the
// substitute left it, and undo after a global that changed the file (with
// d, p or s as its command) the file as it was before the global.
#include <string>

#include "harness.h"

namespace {

// A line typed as it stands: no control character and no line-kill "@",
// which would start another command.
bool typeable(const std::string& line) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7F || c == '@') return false;
  return true;
}

// The command a global runs: what follows the pattern's closing "/".
std::string global_command_of(const std::string& text) {
  if (text.empty() || text[0] != '/') return "?";
  for (size_t i = 1; i < text.size(); i++) {
    if (text[i] == '\\') {
      i++;
    } else if (text[i] == '/') {
      return text.substr(i + 1);
    }
  }
  return "";
}

bool undoable_global(const std::string& text) {
  std::string command = global_command_of(text);
  return command.empty() || command == "d" || command == "p" || command.compare(0, 2, "s/") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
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
                                    "u:w! undone.txt\ru:w! redone.txt\r:g" + global +
                                    "\r:w! global.txt\ru:w! global_undone.txt\r");
  fuzz_run([](void*) { fuzz_start_editor({"f.txt"}, false); }, nullptr);
  std::string before, after, undone, redone, global_done, global_undone;
  if (!fuzz_read_file("before.txt", before) || !fuzz_read_file("after.txt", after) ||
      !fuzz_read_file("undone.txt", undone) || !fuzz_read_file("redone.txt", redone))
    return 0;
  if (undone != before) fuzz_fail("undo after a substitute did not give back the text");
  if (redone != after) fuzz_fail("redo after a substitute did not give back its change");
  if (!undoable_global(global) || !fuzz_read_file("global.txt", global_done) ||
      !fuzz_read_file("global_undone.txt", global_undone) || global_done == redone)
    return 0;
  if (global_undone != redone) fuzz_fail("undo after a global did not give back the text");
  return 0;
}
