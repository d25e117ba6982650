// Tags files: the first line of the input is a tag name, the rest the tags
// file. The editor starts with -t on that name, then tries the tag under
// the cursor, goes back, and looks the name up again with :ta and :ta!.
// Each line's pattern field also goes through tag_search_command directly,
// which must give a search command that fits its room and ends the line.
// Nothing in a tags file may run a command or write a file.
#include <cstring>
#include <string>
#include <vector>

#include "colon/colon.h"
#include "fixtures.h"
#include "harness.h"

namespace {

std::string name;
std::vector<std::string> patterns;

void check_search_commands() {
  char command[300];
  for (size_t i = 0; i < patterns.size(); i++) {
    int room = 4 + (int)(i * 37 % 260);
    memset(command, 'Z', sizeof command);
    int n = tag_search_command(patterns[i].c_str(), command, room);
    if (n <= 0 || n >= room) fuzz_fail("a tag's search command does not fit its room");
    if ((int)strnlen(command, sizeof command) != n) fuzz_fail("a tag's search command has a wrong length");
    if (command[n - 1] != '\n') fuzz_fail("a tag's search command does not end the line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input((const char*)data, size);
  size_t end = input.find('\n');
  name = input.substr(0, end);
  std::string tags = end == std::string::npos ? "" : input.substr(end + 1);
  // The name is typed (and given as an argument): a control character, a
  // key code above 127 or the line-kill "@" in it would type commands of
  // its own.
  if (name.empty()) return 0;
  for (unsigned char c : name)
    if (c < 0x20 || c >= 0x7F || c == '@') return 0;
  patterns.clear();
  size_t at = 0;
  while (at < tags.size()) {
    size_t line_end = tags.find('\n', at);
    if (line_end == std::string::npos) line_end = tags.size();
    std::string line = tags.substr(at, line_end - at);
    size_t tab1 = line.find('\t');
    size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 != std::string::npos && line.find('\0') == std::string::npos) patterns.push_back(line.substr(tab2 + 1));
    at = line_end + 1;
  }
  write_fixtures(false);
  fuzz_write_file("tags", tags.data(), tags.size());
  fuzz_host.keys.clear();
  fuzz_add_text(fuzz_host.keys, "\x1d:untag\r:ta " + name + "\r:ta! " + name + "\r");
  fuzz_run([](void*) {
    check_search_commands();
    fuzz_start_editor({"-t", name}, false);
  }, nullptr);
  if (fuzz_host.runs && !fuzz_commands_allowed()) fuzz_fail("a tags file ran a command");
  std::string text;
  if (!fuzz_read_file("f.txt", text) || text != FIXTURE_TEXT || !fuzz_read_file("g.txt", text) ||
      text != OTHER_TEXT)
    fuzz_fail("a tags file changed a file");
  return 0;
}
