// peltix-session: runs the editor on the headless host with a key script and
// writes what the screen showed (see tests/session/session.h).
//
//   peltix-session [--keys TEXT | --keys-file FILE] [--machine ibm|ti]
//                  [--screen FILE] [--attrs] [--typeahead] -- [peltix arguments]
//
// --typeahead: the keys count as typed ahead (the editor sees them waiting).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/control.h"
#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/pc.h"

namespace {

// Ends the process with status 2. Because it never returns, callers need no error path: the code
// after a failed check can rely on the check having passed.
[[noreturn]] void usage(const char* problem) {
  fprintf(stderr, "peltix-session: %s\n", problem);
  fputs("usage: peltix-session [--keys TEXT | --keys-file FILE] [--machine ibm|ti]\n"
        "                      [--screen FILE] [--attrs] [--typeahead] -- [peltix arguments]\n",
        stderr);
  exit(2);
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) usage((std::string("cannot read ") + path).c_str());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Moves the caller's index onto the value, so the option loop's own i++ then steps past it. The
// next argument is taken whatever it looks like, even "--".
const char* value_of(int argc, char** argv, int& i) {
  if (i + 1 >= argc) usage((std::string(argv[i]) + " needs a value").c_str());
  return argv[++i];
}

}  // namespace

int main(int argc, char** argv) {
  static HeadlessHost session;
  std::string keys;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
    const char* option = argv[i];
    if (strcmp(option, "--keys") == 0) {
      // Replaces earlier key text rather than adding to it: of several --keys and --keys-file
      // options the last one counts.
      keys = value_of(argc, argv, i);
    } else if (strcmp(option, "--keys-file") == 0) {
      keys = read_file(value_of(argc, argv, i));
    } else if (strcmp(option, "--machine") == 0) {
      std::string machine = value_of(argc, argv, i);
      if (machine != "ibm" && machine != "ti") usage("--machine takes ibm or ti");
      // The final 1 overwrites a value inherited from the environment. This happens while options
      // are read, before pc_machine() is called below.
      setenv("PELTIX_MACHINE", machine.c_str(), 1);
    } else if (strcmp(option, "--screen") == 0) {
      session.screen_path = value_of(argc, argv, i);
    } else if (strcmp(option, "--attrs") == 0) {
      session.attrs = true;
    } else if (strcmp(option, "--typeahead") == 0) {
      session.typeahead = true;
    } else {
      usage((std::string("unknown option ") + option).c_str());
    }
  }
  std::string error;
  if (!parse_key_notation(keys, session.script, error)) usage(error.c_str());

  std::vector<char*> editor_argv;
  static char program[] = "peltix";
  editor_argv.push_back(program);
  // The i++ skips the "--". With "--keys x -- a.txt", argc is 5 and i goes from 3 to 4, giving
  // {"peltix", "a.txt", null}. Without a "--", i starts beyond argc and nothing is copied.
  for (i++; i < argc; i++) editor_argv.push_back(argv[i]);
  editor_argv.push_back(nullptr);

  pc_reset(pc_machine());
  host = &session;
  dos_install_signal_handlers();
  // The closing null is part of the vector but not of the count, hence the - 1: 2 in the example
  // above.
  int status = peltix_main((int)editor_argv.size() - 1, editor_argv.data());
  dos_exit(status);
}
