// DOS services as the editor sees them, on a POSIX host. Key input and the
// switch character are interrupt 0x21 functions (see pc.h); the rest are
// plain calls standing for the C library of a DOS compiler.
#pragma once
#include <cstdio>
#include <csignal>
#include <sys/types.h>

// Installs the handler for Ctrl-C / Ctrl-Break (SIGINT on the host). Like
// signal(): the handler is called once per break and re-installs itself.
void dos_set_break_handler(void (*handler)(int));
// Gives a pending scripted break (headless host) a chance to arrive. Long
// operations call it, through the console, before they look at the flag.
void dos_poll_break();
// Raises a break as Ctrl-Break would, through the installed handler (hosts
// deliver scripted and typed breaks this way); nothing when none is installed.
void dos_raise_break();

// ---- ending at once: a termination signal, the terminal gone, a crash
//
// A termination signal (every signal whose default would end the program
// and that can be caught, but SIGINT, the break, and the crash signals:
// SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGPWR, SIGIO, SIGSTKFLT, the real-time signals) only notes the
// signal. The next key wait or
// break poll, where every line of the buffer is linked in, ends the
// program: the emergency writer runs, the host is restored, and the
// writer's line goes to the standard error stream. A crash signal, a second
// termination signal, or no safe point within a few seconds runs the
// writer inside the signal handler instead, once the terminal is restored.
// Exit status: 128 + the termination signal (also when the handler had to
// write), 1 when the terminal went away; a crash signal (SIGSEGV, SIGBUS,
// SIGABRT, SIGFPE, SIGILL, SIGSYS, SIGTRAP) ends the program by that
// signal. SIGPIPE and SIGXFSZ are ignored: a write to a reader gone or past
// a file-size limit fails with EPIPE or EFBIG.

// The writer must be async-signal-safe (open, write, close, no allocation).
// It gives the line for the standard error stream, or null for none.
void dos_set_emergency_writer(const char* (*writer)());
// Installs the handlers of the signals above (hosts call it once, before
// they change the terminal).
void dos_install_signal_handlers();
// Starts a program (posix_spawnp, by PATH) with the signals the editor
// ignores back at their defaults, and SIGINT and SIGQUIT too when
// `interrupts` is set; its id in *pid. Gives 0, or the error number.
int dos_spawn(pid_t* pid, char* const argv[], int interrupts);
// At a safe point: ends the program as above when a termination signal
// has arrived; returns at once otherwise.
void dos_check_termination();
// Holds (1) or lets go of (0) the end above while a file on the disk is
// being replaced: a termination signal that comes meanwhile waits for the
// next safe point after it, so the file is never left half written. Holds
// nest. Crash signals are not held.
void dos_hold_termination(int hold);
// The terminal went away (end of input, a read error, a hangup on it).
[[noreturn]] void dos_input_lost();

// Waits the given milliseconds (the terminal host first shows the screen;
// the headless host records the delay and does not sleep).
void dos_delay(int milliseconds);

// Ends the program with the status, restoring the host terminal first.
[[noreturn]] void dos_exit(int status);

// Runs the command interpreter with a command tail: the switch character,
// "c " and a command line, or an empty tail for an interactive interpreter.
// The interpreter is COMSPEC, else the host's SHELL, else /bin/sh, and the
// switch character "/" becomes "-". With `interactive` the real terminal is
// handed over (the screen is left until dos_end_passthrough()). Gives the
// command's exit status, or -1 when it could not be run.
int dos_exec_interpreter(const char* tail, bool interactive);
// After an interactive command: the terminal host goes back to its screen.
void dos_end_passthrough();

// File services. On this host a name reaches the system exactly as given:
// long names, case, slashes and backslashes are kept (no eight-plus-three
// form, no "." added or dropped).
const char* dos_host_name(const char* dos_name);  // static result, next call overwrites
FILE* dos_fopen(const char* dos_name, const char* mode);  // always binary on the host
// Renames without replacing an existing target (DOS meaning): -1 when the
// target exists or the rename fails.
int dos_rename(const char* from, const char* to);
int dos_remove(const char* name);
// Flushes the stream and has the system put the file's data on the disk
// (DOS function 0x68, commit file): 0, or -1 when either step failed; a
// device, which keeps nothing, commits at once. Fault sites "flush" and
// "commit".
int dos_commit_file(FILE* file);
// Whether the name is there and is not a plain file (a device such as NUL,
// or a folder), as DOS's device information tells (IOCTL 0x4400): such a
// name is never renamed or removed by a writer.
int dos_is_device(const char* name);
// Attribute mode: 1 read-only, 0 writable, -1 no such file.
int dos_get_attributes(const char* name);
int dos_set_attributes(const char* name, int read_only);

// ---- what a writer needs to keep a file what it is (see dos_files.cpp).
// Calls that fail give -1 with errno telling why.

// What the system knows of a file, links followed.
struct DosFileInfo {
  int exists;
  int regular;  // a plain file (not a device, a pipe or a folder)
  unsigned long long device, inode;
  long long size, mtime_ns;
  unsigned links, uid, gid, mode;  // mode: the permission bits
};
int dos_file_info(const char* name, DosFileInfo* info);  // 0, or -1 (info->exists 0)
int dos_open_file_info(int fd, DosFileInfo* info);
// Whether two records are the same file as it was: same identity, size and
// modification time.
int dos_same_version(const DosFileInfo* a, const DosFileInfo* b);
// The file that the name stands for once symbolic links are followed (the
// name itself when it is no link; where a dangling link points). Static
// result; null when the links go round or too deep.
const char* dos_link_target(const char* name);
// A spelling of the name that is the same for every way of naming one file
// (./f, f, a full path, a link): the folder's real path and the last
// component. Static result.
const char* dos_canonical_name(const char* name);
// Whether the writer could give a new file the owner and group of `info`.
int dos_may_keep_owner(const DosFileInfo* info);
// Makes a new file exclusively (never through a link, never over a file):
// a descriptor, or -1. Fault site "open-write".
int dos_create_new(const char* name, unsigned mode);
// The same, with no signal handled between the file's making and
// created(name, context), which runs only when it was made: a handler then
// never sees the file without the record that names it.
int dos_create_new_noted(const char* name, unsigned mode, void (*created)(const char* name, void* context),
                         void* context);
// Opens an existing plain file for rewriting in place, never through a
// link, and only if it is still the file described. Fault site "open-write".
int dos_open_in_place(const char* name, const DosFileInfo* expected);
// Opens for writing the file a maker just made (dos_make_temp), only if the
// name still stands for that very file: the same identity, size, time,
// owner, mode and one link. Fault site "open-write".
int dos_open_made(const char* name, const DosFileInfo* made);
// Opens a device or a pipe for writing without blocking; a pipe with no
// reader yet is waited for until interrupted() says stop (errno EINTR).
// Fault site "open-write".
int dos_open_device(const char* name, int (*interrupted)());
// Gives the open file the permission bits, then the owner and group, of
// `info`.
int dos_keep_mode(int fd, const DosFileInfo* info);
int dos_keep_owner(int fd, const DosFileInfo* info);
// Writes every byte; where the file cannot take more for now (a pipe, a
// device) waits, asking interrupted() between waits (errno EINTR). A
// reader that went away is an error (EPIPE), never a signal.
int dos_write_all(int fd, const char* data, unsigned long length, int (*interrupted)());
// One wait of a reader or writer of a pipe or a device, between which it
// asks for a break: whether fd is ready for `events` (POLLIN, POLLOUT; a
// negative fd only waits). The first wait of a series (*waits 0) does not
// wait but brings the screen into view, so that the name being read or
// written is seen while the editor waits; later ones wait up to 50 ms.
bool dos_wait_ready(int fd, int events, int* waits);
// Puts a complete new file in the place of the name, in one step: the name
// holds the old file or the new one at every instant (the one rename that
// replaces; it never follows a link at the name). Fault site "rename".
int dos_replace(const char* from, const char* to);
// A second name for a file (a hard link), never over an existing name and
// never through a link. Fault site "link".
int dos_link(const char* from, const char* to);
// Has the system put the folder holding the name on the disk, so that a
// rename or a new name in it survives a power loss.
int dos_sync_folder(const char* name);
// Puts the data on the disk, and closes (the descriptor is closed either
// way). The writer's own fault sites "commit" and "close" stand for these.
int dos_commit_fd(int fd);
int dos_close(int fd);

// Makes a unique temporary file from a template ending in six X characters,
// in the current folder, with exclusive creation. The template is changed in
// place. Gives 0, or -1 on failure. With `made`, it gets the identity of the
// file made, as its descriptor tells it (so never another file's).
int dos_make_temp(char* name_template, DosFileInfo* made = nullptr);

// Fault injection for tests: PELTIX_FAULTS holds a comma-separated list of
// sites ("write", "close", "rename", "open-write", "alloc:N", ...). Gives true
// when the named site is to fail now. Always false in normal use.
// "site" fails every call, "site:N" only the Nth call (counted from 1),
// "site:N+" the Nth and every later one. The platform's own sites:
// "open-read", "open-write" (dos_fopen and the writer's opens), "rename",
// "remove", "attributes"
// (dos_set_attributes) and "temp" (dos_make_temp). PELTIX_FAULTS is read at
// the first call; after pc_fault("") the next call reads it again and starts
// the counts afresh (for tests that change it while running).
bool pc_fault_named(const char* site);
// Set once the list is read and names no site: every allocation asks, and
// then costs no call.
extern bool pc_no_faults;
inline bool pc_fault(const char* site) { return (!pc_no_faults || !*site) && pc_fault_named(site); }
