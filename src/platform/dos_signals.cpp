// Ending at once: every signal whose default would end the editor (the
// termination signals: SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGIO, SIGSTKFLT and the real-time
// signals), the terminal gone, and the crash signals. SIGPIPE and SIGXFSZ
// are ignored: a reader gone and a file-size limit are write errors. See
// dos.h for what the editor sees.
//
// States:
//   IDLE --termination signal--> PENDING (backstop timer armed)
//   PENDING --safe point (key wait, break poll)--> SAVING: the writer in
//     normal context, the host restored, the line, exit(128 + signal)
//   PENDING --second signal, backstop timer--> URGENT: terminal restored,
//     the writer inside the handler, the line, _exit(128 + signal)
//   IDLE or PENDING --crash signal--> URGENT, then the signal goes on to
//     what handled it before (a sanitizer's report, else the default death)
//   SAVING or URGENT --crash signal--> terminal restored, the signal goes on
//     (the writer is not run twice)
//   SAVING or URGENT --termination signal--> ignored: the end is under way
//   While a file is being replaced (dos_hold_termination) PENDING stays
//   PENDING: safe points, a second signal and the backstop all wait.
//
// Invariants:
//   1. The handlers use only async-signal-safe calls; the writer is
//      async-signal-safe too.
//   2. The writer runs at most once.
//   3. SIGALRM is also the backstop's timer: one that comes while IDLE is a
//      termination signal, one that comes while PENDING is the backstop.
//   4. A program the editor runs gets every signal's default back
//      (dos_spawn).
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/host.h"

namespace {

enum State { IDLE, PENDING, SAVING, URGENT };

const char* (*emergency_writer)();
volatile sig_atomic_t state = IDLE;
volatile sig_atomic_t pending_signal;
volatile sig_atomic_t holds;  // dos_hold_termination: a file is being replaced

// How long the editor has to reach a safe point after a termination
// signal: a key wait or a break poll comes within moments unless it is
// stuck or waits for a program it runs.
constexpr unsigned BACKSTOP_SECONDS = 3;

const int TERMINATION_SIGNALS[] = {
    SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
const int IGNORED_SIGNALS[] = {SIGPIPE, SIGXFSZ};
constexpr int CRASH_COUNT = sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0];
struct sigaction earlier_crash_actions[CRASH_COUNT];  // as found when installing

void write_line(const char* line) {
  if (!line) return;
  size_t length = strlen(line);
  while (length > 0) {
    ssize_t n = write(2, line, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    line += n;
    length -= (size_t)n;
  }
}

const char* run_writer() { return emergency_writer ? emergency_writer() : nullptr; }

// The crash signal's handling as it was before ours.
void hand_back(int signal_number) {
  for (int i = 0; i < CRASH_COUNT; i++)
    if (CRASH_SIGNALS[i] == signal_number) {
      sigaction(signal_number, &earlier_crash_actions[i], nullptr);
      return;
    }
  signal(signal_number, SIG_DFL);
}

[[noreturn]] void raise_again(int signal_number) {
  raise(signal_number);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + signal_number);
}

// Inside a handler: the terminal first, so that it is back even should the
// writer meet a damaged buffer and crash.
void restore_and_write(bool write) {
  if (host) host->restore_at_once();
  if (write) write_line(run_writer());
}

[[noreturn]] void end_normally(int status) {
  alarm(0);
  const char* line = run_writer();
  if (host) host->shutdown(status);
  write_line(line);
  exit(status);
}

void on_termination(int signal_number) {
  int saved_errno = errno;
  if (state == IDLE) {
    pending_signal = signal_number;
    state = PENDING;
    alarm(BACKSTOP_SECONDS);
  } else if (state == PENDING && !holds) {
    state = URGENT;
    restore_and_write(true);
    _exit(128 + pending_signal);
  }
  errno = saved_errno;
}

void on_backstop(int signal_number) {
  if (state == IDLE) {
    on_termination(signal_number);  // sent from outside
    return;
  }
  if (state != PENDING) return;
  if (holds) {
    alarm(1);  // the replacement ends first; then a safe point or this
    return;
  }
  state = URGENT;
  restore_and_write(true);
  _exit(128 + pending_signal);
}

void on_crash(int signal_number, siginfo_t* info, void*) {
  bool first = state == IDLE || state == PENDING;
  state = URGENT;
  restore_and_write(first);
  hand_back(signal_number);
  // A fault of an instruction comes again when the handler returns, now to
  // the earlier handling, which so sees where it happened; a signal sent
  // (kill, raise, abort) is sent again.
  bool fault = info && info->si_code > 0 && signal_number != SIGABRT;
  if (!fault) raise_again(signal_number);
}

struct sigaction action_for(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No SA_RESTART: a termination signal must wake the key wait.
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // One termination handler at a time, so the states above hold.
  for (int s : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; s++) sigaddset(&action.sa_mask, s);
  sigaddset(&action.sa_mask, SIGALRM);
  return action;
}

}  // namespace

void dos_set_emergency_writer(const char* (*writer)()) { emergency_writer = writer; }

void dos_install_signal_handlers() {
  static bool installed;
  if (installed) return;
  installed = true;
  // A crash from a full stack still finds room to restore the terminal.
  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction termination = action_for(on_termination);
  for (int s : TERMINATION_SIGNALS) sigaction(s, &termination, nullptr);
  for (int s = SIGRTMIN; s <= SIGRTMAX; s++) sigaction(s, &termination, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s : IGNORED_SIGNALS) sigaction(s, &ignore, nullptr);
  struct sigaction backstop = action_for(on_backstop);
  sigaction(SIGALRM, &backstop, nullptr);
  struct sigaction crash = action_for(nullptr);
  crash.sa_sigaction = on_crash;
  crash.sa_flags |= SA_SIGINFO;
  for (int i = 0; i < CRASH_COUNT; i++) sigaction(CRASH_SIGNALS[i], &crash, &earlier_crash_actions[i]);
}

int dos_spawn(pid_t* pid, char* const argv[], int interrupts) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : IGNORED_SIGNALS) sigaddset(&defaults, s);
  if (interrupts) {
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  int failed = posix_spawnp(pid, argv[0], nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return failed;
}

void dos_hold_termination(int hold) { holds = holds + (hold ? 1 : -1); }

void dos_check_termination() {
  if (state != PENDING || holds) return;
  state = SAVING;
  end_normally(128 + pending_signal);
}

void dos_input_lost() {
  dos_check_termination();
  state = SAVING;
  end_normally(1);
}
