// DOS services on a POSIX host: the Ctrl-C / Ctrl-Break hook, delays, exit,
// the command interpreter, file services on DOS names, and fault injection.
//
// Invariants:
//  1. A DOS name reaches the host only through dos_host_name().
//  2. dos_rename never replaces an existing file, whatever the file system.
//  3. pc_fault is false for every site unless PELTIX_FAULTS names it; the
//     variable is read at the first call (and again after pc_fault("")).
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/pc.h"

namespace {

void (*installed_break)(int);

void on_break(int signal_number) {
  if (installed_break) installed_break(signal_number);
}

int current_switch_char() {
  Registers r;
  r.set_ah(0x37);
  r.set_al(0);
  pc_interrupt(0x21, r);
  return r.dl();
}

const char* interpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = getenv(name);
    if (value && *value) return value;
  }
  return "/bin/sh";
}

// The option "c " after a switch character: "/c cmd" (or "-c cmd").
const char* command_after_option(const char* tail) {
  int sw = current_switch_char();
  if ((tail[0] == sw || tail[0] == '/' || tail[0] == '-') && (tail[1] == 'c' || tail[1] == 'C') &&
      (tail[2] == ' ' || tail[2] == 0))
    return tail[2] ? tail + 3 : tail + 2;
  return nullptr;
}

}  // namespace

void dos_set_break_handler(void (*handler)(int)) {
  installed_break = handler;
  struct sigaction action {};
  action.sa_handler = on_break;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void dos_raise_break() {
  if (installed_break) raise(SIGINT);
}

void dos_poll_break() {
  if (host) host->poll_break();
  dos_check_termination();
}

void dos_delay(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (host)
    host->delay(milliseconds);
  else
    usleep((useconds_t)milliseconds * 1000);
}

void dos_exit(int status) {
  if (host) host->shutdown(status);
  exit(status);
}

int dos_exec_interpreter(const char* tail, bool interactive) {
  if (!host) return -1;
  while (*tail == ' ' || *tail == '\t') tail++;
  std::string shell = interpreter();
  std::string command;
  std::vector<char*> argv = {shell.data()};
  std::string option = "-c";
  if (*tail) {
    const char* after = command_after_option(tail);
    command = after ? after : tail;
    argv.push_back(option.data());
    argv.push_back(command.data());
  }
  argv.push_back(nullptr);
  return host->run(argv.data(), interactive);
}

void dos_end_passthrough() {
  if (host) host->end_passthrough();
}

// ---- file services

const char* dos_host_name(const char* dos_name) {
  // The name as the user gave it: any change here (a cut to eight plus
  // three, a backslash taken for a slash) would name another file.
  static std::string name;
  name = dos_name;
  return name.c_str();
}

FILE* dos_fopen(const char* dos_name, const char* mode) {
  bool writing = strpbrk(mode, "wa+") != nullptr;
  if (pc_fault(writing ? "open-write" : "open-read")) {
    errno = EACCES;
    return nullptr;
  }
  std::string binary = mode;
  if (binary.find('b') == std::string::npos) binary += 'b';
  return fopen(dos_host_name(dos_name), binary.c_str());
}

int dos_rename(const char* from, const char* to) {
  if (pc_fault("rename")) {
    errno = EPERM;
    return -1;
  }
  std::string source = dos_host_name(from);
  std::string target = dos_host_name(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a hard link fails just the
  // same when the target exists.
  if (link(source.c_str(), target.c_str()) != 0) return -1;
  if (unlink(source.c_str()) != 0) {
    unlink(target.c_str());
    return -1;
  }
  return 0;
}

int dos_remove(const char* name) {
  if (pc_fault("remove")) return -1;
  return unlink(dos_host_name(name)) == 0 ? 0 : -1;
}

int dos_get_attributes(const char* name) {
  struct stat st;
  if (stat(dos_host_name(name), &st) != 0) return -1;
  return (st.st_mode & S_IWUSR) ? 0 : 1;
}

int dos_set_attributes(const char* name, int read_only) {
  if (pc_fault("attributes")) return -1;
  const char* path = dos_host_name(name);
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  return chmod(path, mode) == 0 ? 0 : -1;
}

int dos_make_temp(char* name_template, DosFileInfo* made) {
  size_t length = strlen(name_template);
  if (length < 6 || strcmp(name_template + length - 6, "XXXXXX") != 0) return -1;
  if (pc_fault("temp")) return -1;
  int fd = mkstemp(name_template);
  if (fd < 0) return -1;
  if (made && dos_open_file_info(fd, made) != 0) {
    close(fd);
    unlink(name_template);
    return -1;
  }
  close(fd);
  return 0;
}

// ---- fault injection

namespace {

struct FaultRule {
  std::string site;
  long nth;       // 0: every call
  bool onwards;   // "site:N+": the Nth call and every later one
  long calls;
};

std::vector<FaultRule> fault_rules;
std::string fault_text;   // PELTIX_FAULTS as read
bool faults_read;         // fault_rules hold PELTIX_FAULTS

void parse_faults(const char* text) {
  fault_text = text;
  fault_rules.clear();
  size_t at = 0;
  while (at <= fault_text.size()) {
    size_t comma = fault_text.find(',', at);
    if (comma == std::string::npos) comma = fault_text.size();
    std::string item = fault_text.substr(at, comma - at);
    at = comma + 1;
    if (item.empty()) continue;
    FaultRule rule{item, 0, false, 0};
    size_t colon = item.find(':');
    if (colon != std::string::npos) {
      rule.site = item.substr(0, colon);
      rule.nth = atol(item.c_str() + colon + 1);
      rule.onwards = item.back() == '+';
    }
    fault_rules.push_back(rule);
  }
}

}  // namespace

bool pc_no_faults;

// Every allocation asks, so the list is read once, not at every call.
bool pc_fault_named(const char* site) {
  if (!*site) {
    faults_read = false;
    pc_no_faults = false;
    return false;
  }
  if (!faults_read) {
    const char* text = getenv("PELTIX_FAULTS");
    parse_faults(text ? text : "");
    faults_read = true;
    pc_no_faults = fault_rules.empty();
  }
  if (fault_rules.empty()) return false;
  bool fail = false;
  for (FaultRule& rule : fault_rules) {
    if (rule.site != site) continue;
    long call = ++rule.calls;
    if (rule.nth <= 0 || call == rule.nth || (rule.onwards && call > rule.nth)) fail = true;
  }
  return fail;
}
