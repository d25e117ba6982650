/*
 * Runs the editor in a child process and turns what it leaves behind into the Session's output
 * fields. run() builds a temporary folder from files, writes keys to a file, forks and execs the
 * runner there, waits, then parses the screen dump. The folder outlives run() so that file() and
 * file_exists() can look into it; the destructor removes it. rows, attr_rows and delays are
 * appended to and not cleared, so a Session serves one run.
 */
#include "session/session.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty one; run()
// relies on this to notice an absent screen dump.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

}  // namespace

Session::~Session() {
  if (!dir.empty()) {
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
}

bool Session::run() {
  // mkdtemp fills in the X's in place, so the template must be a writable array.
  char tmpl[] = "/tmp/peltix-session-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) {
    ADD_FAILURE() << "mkdtemp failed";
    return false;
  }
  dir = made;
  for (const auto& [name, data] : files) {
    std::string p = dir + "/" + name;
    // The slash after dir guarantees a match: "sub/f" gives the parent dir/sub, plain "f" gives
    // dir itself.
    auto slash = p.rfind('/');
    std::string parent = p.substr(0, slash);
    std::string mk = "mkdir -p '" + parent + "'";
    if (std::system(mk.c_str()) != 0) ADD_FAILURE() << "mkdir failed";
    write_all(p, data);
  }
  std::string keys_file = dir + "/.keys";
  std::string screen_file = dir + "/.screen";
  std::string out_file = dir + "/.out";
  std::string err_file = dir + "/.err";
  write_all(keys_file, keys);

  std::vector<std::string> argv_s = {PELTIX_SESSION_PATH, "--keys-file", keys_file,
                                     "--machine", machine, "--screen", screen_file};
  if (attrs) argv_s.push_back("--attrs");
  if (typeahead) argv_s.push_back("--typeahead");
  argv_s.push_back("--");
  for (const auto& a : args) argv_s.push_back(a);

  pid_t pid = fork();
  if (pid == 0) {
    // Relative names in args, such as "f", resolve inside the folder. _exit leaves without running
    // the parent's exit handlers or flushing its copied stdio buffers.
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Tests that end the editor by a crash signal leave no core behind.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (file_size_limit > 0) {
      rlimit size{(rlim_t)file_size_limit, (rlim_t)file_size_limit};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    setenv("HOME", dir.c_str(), 1);
    unsetenv("EXINIT");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    unsetenv("COMSPEC");
    unsetenv("PELTIX_MACHINE");
    unsetenv("PELTIX_FAULTS");
    // The C locale, whatever the test run's own: ASCII text is then code
    // page 437 text, as the tests were written for (a test asks for a
    // UTF-8 locale through env["LC_ALL"]).
    setenv("LC_ALL", "C", 1);
    setenv("SHELL", "/bin/sh", 1);
    // Applied last, so a test can put back a variable cleared above, such as EXINIT or LINES, or
    // override HOME and LC_ALL.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The child is not reaped until waitpid below, so pid still names it here even if it has already
  // ended.
  if (pid > 0 && while_running) while_running(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) process_exit = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) killed_by = WTERMSIG(status);
  out = read_all(out_file);
  err = read_all(err_file);
  std::remove(keys_file.c_str());
  std::remove(out_file.c_str());
  std::remove(err_file.c_str());

  // Checked before the missing dump, so may_die does not excuse a sanitizer report.
  if (err.find("AddressSanitizer") != std::string::npos ||
      err.find("runtime error:") != std::string::npos ||
      err.find("LeakSanitizer") != std::string::npos) {
    ADD_FAILURE() << "sanitizer report:\n" << err;
    return false;
  }
  std::string dump = read_all(screen_file);
  std::remove(screen_file.c_str());
  if (dump == "<missing>") {
    if (may_die) return true;
    ADD_FAILURE() << "peltix-session wrote no screen (status " << status << ")\n" << err;
    return false;
  }
  std::istringstream in(dump);
  std::string line;
  int screen_height = 0;
  // The prefix is 10 characters long; for "-- screen 25 80" atoi starts at 25 and stops at the
  // blank.
  if (std::getline(in, line) && line.rfind("-- screen ", 0) == 0)
    screen_height = std::atoi(line.c_str() + 10);
  // Rows are taken by count, so one whose text starts with "-- " is not mistaken for a trailer
  // line.
  for (int r = 0; r < screen_height && std::getline(in, line); r++) rows.push_back(line);
  bool in_attrs = false;
  while (std::getline(in, line)) {
    if (!in_attrs && line.rfind("-- ", 0) == 0) {
      std::istringstream w(line.substr(3));
      std::string word;
      w >> word;
      if (word == "cursor") {
        w >> cursor_row >> cursor_col;
      } else if (word == "exit") {
        exited = true;
        w >> exit_status;
      } else if (word == "keys") {
        exited = false;
      } else if (word == "bells") {
        w >> bells;
      } else if (word == "delays") {
        std::string list;
        w >> list;
        std::istringstream l(list);
        std::string item;
        // "100,100" adds two delays; an empty list adds none.
        while (std::getline(l, item, ','))
          if (!item.empty()) delays.push_back(std::atoi(item.c_str()));
      } else if (word == "attrs") {
        in_attrs = true;
      }
      continue;
    }
    if (in_attrs) attr_rows.push_back(line);
  }
  return true;
}

std::string Session::screen() const {
  std::string s;
  for (size_t i = 0; i < rows.size(); i++) {
    if (i) s += "\n";
    s += rows[i];
  }
  return s;
}

std::string Session::file(const std::string& name) const { return read_all(path(name)); }

bool Session::file_exists(const std::string& name) const {
  struct stat st;
  return stat(path(name).c_str(), &st) == 0;
}
