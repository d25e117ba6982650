// The fuzz harness: the editor's state put back before each run, the run's
// allocations and streams released after it, a scratch folder and an empty
// environment, and file services that refuse names outside that folder.
// See harness.h for how the parts fit.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "control/control.h"
#include "files/files.h"
#include "platform/dos.h"
#include "text/utf8.h"
#include "platform/pc.h"

extern char** environ;
// Bounds of the editor's state (state.ld).
extern "C" char peltix_data_start[], peltix_data_end[], peltix_bss_start[], peltix_bss_end[];
// Bounds of the editor's code (state.ld).
extern "C" char peltix_code_start[], peltix_code_end[];

FuzzHost fuzz_host;

extern "C" const char* __asan_default_options() {
  // The harness frees whatever a run left allocated with free(), whichever
  // allocator made it.
  return "alloc_dealloc_mismatch=0";
}

namespace {

// ---- the editor's state

// Each range of the editor's state and its copy from before the first run.
struct StateRange {
  uint64_t* start;
  size_t words;
  uint64_t* saved;
};
StateRange state_ranges[2];

// Copies word by word, past the sanitizer: the range holds the redzones
// AddressSanitizer puts around each global.
__attribute__((no_sanitize("address", "undefined"))) void copy_words(volatile uint64_t* to,
                                                                    const volatile uint64_t* from,
                                                                    size_t n) {
  for (size_t i = 0; i < n; i++) to[i] = from[i];
}

// ---- allocations of a run

constexpr int SLOT_BITS = 21;
constexpr size_t SLOTS = size_t(1) << SLOT_BITS;
constexpr size_t MAX_LIVE = SLOTS / 2;

struct Slot {
  const void* ptr;  // null: free
  size_t index;     // into live[]
};

Slot table[SLOTS];
const void* live[MAX_LIVE];
size_t live_count;
bool tracking;
thread_local bool on_main_thread;

size_t slot_of(const void* p) {
  uint64_t x = (uint64_t)(uintptr_t)p;
  return (size_t)((x * 0x9E3779B97F4A7C15ull) >> (64 - SLOT_BITS));
}

size_t find_slot(const void* p) {
  size_t i = slot_of(p);
  while (table[i].ptr && table[i].ptr != p) i = (i + 1) & (SLOTS - 1);
  return i;
}

void on_malloc(const volatile void* block, size_t) {
  const void* p = (const void*)block;
  if (!tracking || !on_main_thread || !p || live_count == MAX_LIVE) return;
  size_t i = find_slot(p);
  if (table[i].ptr) return;
  table[i] = {p, live_count};
  live[live_count++] = p;
}

// Linear probing with backward-shift deletion: no tombstones to sweep.
void erase_slot(size_t i) {
  size_t j = i;
  for (;;) {
    j = (j + 1) & (SLOTS - 1);
    if (!table[j].ptr) break;
    size_t home = slot_of(table[j].ptr);
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    table[i] = table[j];
    i = j;
  }
  table[i].ptr = nullptr;
}

void on_free(const volatile void* block) {
  const void* p = (const void*)block;
  if (!tracking || !on_main_thread || !p) return;
  size_t i = find_slot(p);
  if (!table[i].ptr) return;
  size_t index = table[i].index;
  const void* last = live[--live_count];
  if (last != p) {
    live[index] = last;
    table[find_slot(last)].index = index;
  }
  erase_slot(i);
}

// Every slot is found before any is emptied: an emptied slot would cut the
// probe sequence of the entries after it.
size_t live_slot[MAX_LIVE];

void free_run_allocations() {
  tracking = false;
  for (size_t k = 0; k < live_count; k++) live_slot[k] = find_slot(live[k]);
  for (size_t k = 0; k < live_count; k++) table[live_slot[k]].ptr = nullptr;
  for (size_t k = 0; k < live_count; k++) free((void*)live[k]);
  live_count = 0;
}

// ---- streams and descriptors of a run, and the name guard

constexpr int MAX_OPEN = 256;
FILE* open_files[MAX_OPEN];
int open_count;
int open_fds[MAX_OPEN];
int open_fd_count;
int temp_count;  // names made by mkstemp in this run

void forget_fd(int fd) {
  for (int i = 0; i < open_fd_count; i++)
    if (open_fds[i] == fd) {
      open_fds[i] = open_fds[--open_fd_count];
      return;
    }
}

bool called_by_editor(const void* return_address) {
  return tracking && return_address >= peltix_code_start && return_address < peltix_code_end;
}

// Outside the scratch folder only for calls that are not the editor's
// during a run (libFuzzer writing a crash, the harness, set-up).
bool name_allowed(const char* name, const void* caller) {
  if (!called_by_editor(caller)) return true;
  return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// ---- folders and environment

char scratch[64];
char home_folder[4096];
char* run_environment[4] = {nullptr};
char** saved_environment;
struct sigaction saved_break_action;
bool repeat_check;  // PELTIX_FUZZ_REPEAT=1: every input runs twice, with the same result

void enter_scratch() {
  if (chdir(scratch) != 0) fuzz_fail("cannot enter the scratch folder");
}

void leave_scratch() {
  if (chdir(home_folder) != 0) fuzz_fail("cannot leave the scratch folder");
}

void remove_scratch() {
  fuzz_clean_folder();
  rmdir(scratch);
}

std::string scratch_path(const char* name) { return std::string(scratch) + "/" + name; }

}  // namespace

// ---- the guarded file services (the link wraps these names, see CMakeLists.txt)

extern "C" {
FILE* __real_fopen(const char* name, const char* mode);
int __real_fclose(FILE* file);
int __real_unlink(const char* name);
int __real_rename(const char* from, const char* to);
int __real_remove(const char* name);
int __real_chmod(const char* name, mode_t mode);
int __real_mkstemp(char* name_template);
int __real_link(const char* from, const char* to);
int __real___cxa_atexit(void (*destructor)(void*), void* object, void* dso);
int __real_open(const char* name, int flags, ...);
int __real_close(int fd);
[[noreturn]] void __real_exit(int status);
[[noreturn]] void __real__exit(int status);
int __real_sigaction(int number, const struct sigaction* action, struct sigaction* old);
sighandler_t __real_signal(int number, sighandler_t handler);
int __real_sigaltstack(const stack_t* stack, stack_t* old);
unsigned __real_alarm(unsigned seconds);
int __real_fsync(int fd);
int __real_posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
int __real_renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags);

FILE* __wrap_fopen(const char* name, const char* mode) {
  const void* caller = __builtin_return_address(0);
  if (!name_allowed(name, caller) || (called_by_editor(caller) && open_count == MAX_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  FILE* file = __real_fopen(name, mode);
  if (file && called_by_editor(caller)) open_files[open_count++] = file;
  return file;
}

int __wrap_fclose(FILE* file) {
  for (int i = 0; i < open_count; i++)
    if (open_files[i] == file) {
      open_files[i] = open_files[--open_count];
      break;
    }
  return __real_fclose(file);
}

int __wrap_unlink(const char* name) {
  if (!name_allowed(name, __builtin_return_address(0))) return errno = EACCES, -1;
  return __real_unlink(name);
}

int __wrap_rename(const char* from, const char* to) {
  const void* caller = __builtin_return_address(0);
  if (!name_allowed(from, caller) || !name_allowed(to, caller)) return errno = EACCES, -1;
  return __real_rename(from, to);
}

int __wrap_remove(const char* name) {
  if (!name_allowed(name, __builtin_return_address(0))) return errno = EACCES, -1;
  return __real_remove(name);
}

int __wrap_chmod(const char* name, mode_t mode) {
  if (!name_allowed(name, __builtin_return_address(0))) return errno = EACCES, -1;
  return __real_chmod(name, mode);
}

int __wrap_link(const char* from, const char* to) {
  const void* caller = __builtin_return_address(0);
  if (!name_allowed(from, caller) || !name_allowed(to, caller)) return errno = EACCES, -1;
  return __real_link(from, to);
}

int __wrap_renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  const void* caller = __builtin_return_address(0);
  if (!name_allowed(from, caller) || !name_allowed(to, caller)) return errno = EACCES, -1;
  return __real_renameat2(from_folder, from, to_folder, to, flags);
}

int __wrap_open(const char* name, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  const void* caller = __builtin_return_address(0);
  if (!name_allowed(name, caller) || (called_by_editor(caller) && open_fd_count == MAX_OPEN))
    return errno = EACCES, -1;
  int fd = __real_open(name, flags, mode);
  if (fd >= 0 && called_by_editor(caller)) open_fds[open_fd_count++] = fd;
  return fd;
}

int __wrap_close(int fd) {
  forget_fd(fd);
  return __real_close(fd);
}

// The editor's own ways out of the process end the run instead.
[[noreturn]] void __wrap_exit(int status) {
  if (called_by_editor(__builtin_return_address(0))) throw FuzzExit{status};
  __real_exit(status);
}

[[noreturn]] void __wrap__exit(int status) {
  if (called_by_editor(__builtin_return_address(0))) throw FuzzExit{status};
  __real__exit(status);
}

// The sanitizers and libFuzzer keep the signals they handle (crashes,
// SIGALRM for time-outs) and the alternate stack: the editor gets only the
// break (SIGINT), which its scripted breaks need.
int __wrap_sigaction(int number, const struct sigaction* action, struct sigaction* old) {
  if (number == SIGINT || !called_by_editor(__builtin_return_address(0)))
    return __real_sigaction(number, action, old);
  if (old) memset(old, 0, sizeof *old);
  return 0;
}

sighandler_t __wrap_signal(int number, sighandler_t handler) {
  if (number == SIGINT || !called_by_editor(__builtin_return_address(0)))
    return __real_signal(number, handler);
  return SIG_DFL;
}

int __wrap_sigaltstack(const stack_t* stack, stack_t* old) {
  if (!called_by_editor(__builtin_return_address(0))) return __real_sigaltstack(stack, old);
  if (old) memset(old, 0, sizeof *old);
  return 0;
}

unsigned __wrap_alarm(unsigned seconds) {
  if (!called_by_editor(__builtin_return_address(0))) return __real_alarm(seconds);
  return 0;
}

// The editor never starts a program during a run (the fuzz host runs
// nothing; this is the headless host's way, should anything reach it).
int __wrap_posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  if (called_by_editor(__builtin_return_address(0))) return ENOSYS;
  return __real_posix_spawnp(pid, file, actions, attributes, argv, envp);
}

// The scratch folder's files need not reach the disk: a run that waits for
// the disk is a run that is not fuzzing.
int __wrap_fsync(int fd) {
  if (!called_by_editor(__builtin_return_address(0))) return __real_fsync(fd);
  return fcntl(fd, F_GETFD) < 0 ? -1 : 0;
}

// A static of the editor first used during a run registers its destructor
// there; the run's end frees what it holds and puts it back unconstructed,
// so the registration is dropped (it would run on nothing at exit).
int __wrap___cxa_atexit(void (*destructor)(void*), void* object, void* dso) {
  if (called_by_editor(__builtin_return_address(0))) return 0;
  return __real___cxa_atexit(destructor, object, dso);
}

// Temporary names follow a count that starts again with every run, so that
// a run leaves the same names every time (the system's are random).
int __wrap_mkstemp(char* name_template) {
  const void* caller = __builtin_return_address(0);
  if (!name_allowed(name_template, caller)) return errno = EACCES, -1;
  if (!called_by_editor(caller)) return __real_mkstemp(name_template);
  size_t length = strlen(name_template);
  if (length < 6 || strcmp(name_template + length - 6, "XXXXXX") != 0) return errno = EINVAL, -1;
  for (int tries = 0; tries < 1000; tries++) {
    snprintf(name_template + length - 6, 7, "%06d", ++temp_count % 1000000);
    int fd = __real_open(name_template, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) {
      if (fd >= 0) open_fds[open_fd_count < MAX_OPEN ? open_fd_count++ : open_fd_count - 1] = fd;
      return fd;
    }
  }
  return errno = EEXIST, -1;
}
}

// ---- the fuzz host

uint32_t FuzzHost::wait_key() {
  if (before_key) before_key(__builtin_frame_address(0));
  while (next < keys.size() && keys[next] < 0) {
    if (keys[next] == RESIZE_EVENT && next + 2 < keys.size()) {
      pc_set_display(keys[next + 1], keys[next + 2]);
      next += 3;
      continue;
    }
    next++;
    dos_raise_break();
  }
  if (next >= keys.size()) throw FuzzExit{-1};
  return (uint32_t)keys[next++];
}

int FuzzHost::run(char* const argv[], bool) {
  runs++;
  if (check_run) check_run(argv);
  return -1;
}

void FuzzHost::poll_break() {
  if (next < keys.size() && keys[next] == BREAK_EVENT) {
    next++;
    dos_raise_break();
  } else if (++polls % POLLS_BEFORE_BREAK == 0) {
    dos_raise_break();
  }
}

// ---- runs

void fuzz_setup() {
  static bool done;
  if (done) return;
  done = true;
  on_main_thread = true;
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (!getcwd(home_folder, sizeof home_folder)) fuzz_fail("no current folder");
  // libFuzzer ends its processes without running atexit handlers at times:
  // scripts/fuzz points TMPDIR into its own output, which it removes.
  const char* tmp = getenv("TMPDIR");
  snprintf(scratch, sizeof scratch, "%s/peltix-fuzz-XXXXXX", tmp && *tmp && strlen(tmp) < 40 ? tmp : "/tmp");
  if (!mkdtemp(scratch)) fuzz_fail("cannot make a scratch folder");
  atexit(remove_scratch);
  char* bounds[2][2] = {{peltix_data_start, peltix_data_end}, {peltix_bss_start, peltix_bss_end}};
  for (int i = 0; i < 2; i++) {
    StateRange& r = state_ranges[i];
    r.start = (uint64_t*)bounds[i][0];
    r.words = (size_t)(bounds[i][1] - bounds[i][0]) / sizeof(uint64_t);
    r.saved = (uint64_t*)malloc(r.words * sizeof(uint64_t) + 1);
    copy_words(r.saved, r.start, r.words);
  }
  sigaction(SIGINT, nullptr, &saved_break_action);
  // The user database keeps what it allocates on first use: have that
  // happen outside every run.
  getpwuid(getuid());
  const char* repeat = getenv("PELTIX_FUZZ_REPEAT");
  repeat_check = repeat && *repeat == '1';
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}

namespace {

struct RunResult {
  int status;
  std::string screen;  // characters, attributes and the cursor at the end
  std::string files;   // every file of the scratch folder, by name
};

std::string folder_contents();

// What the buffer promises (buffer/buffer.h) whenever the editor waits for
// a key (on its way out it may leave a read half done): a list linked both ways between its sentinels, at least one
// text line, keys strictly increasing up to the end sentinel's, each text
// within its block, and the cursor and the window's top on text lines.
void check_buffer() {
  const TextLine* head = buf_head.line;
  if (!head) return;  // the run ended before the buffer was made
  if (head->prev || buf_first.line != head->next || !buf_end.line || buf_end.line->next)
    fuzz_fail("the buffer's sentinels are not linked as they should be");
  if (buf_first.line == buf_end.line) fuzz_fail("the buffer has no text line");
  bool cursor_seen = false, top_seen = false;
  uint32_t last_key = 0;
  long n = 0;
  for (const TextLine* l = buf_first.line; l != buf_end.line; l = l->next, n++) {
    if (!l || !l->next || l->next->prev != l) fuzz_fail("the buffer's links do not hold together");
    if (n > 0 && l->line_key <= last_key) fuzz_fail("the buffer's line keys do not increase");
    last_key = l->line_key;
    if (!l->text || (long)strnlen(l->text, (size_t)l->capacity) >= l->capacity)
      fuzz_fail("a line's text does not fit its block");
    if (l == cursor.line) {
      cursor_seen = true;
      if (cursor.index < 0 || cursor.index > (int)strlen(l->text)) fuzz_fail("the cursor is past its line's end");
    }
    if (l == win_top.line) top_seen = true;
  }
  if (buf_end.line->line_key != 0xFFFFFFFFu || last_key >= buf_end.line->line_key)
    fuzz_fail("the end sentinel's key is wrong");
  if (!cursor_seen) fuzz_fail("the cursor is on no line of the buffer");
  if (!top_seen) fuzz_fail("the window's top is on no line of the buffer");
}

RunResult run_once(void (*body)(void*), void* arg) {
  enter_scratch();
  saved_environment = environ;
  environ = run_environment;
  fuzz_host.next = 0;
  fuzz_host.runs = 0;
  fuzz_host.polls = 0;
  temp_count = 0;
  host = &fuzz_host;
  tracking = true;
  RunResult result = {-1, {}, {}};
  try {
    body(arg);
  } catch (const FuzzExit& e) {
    result.status = e.status;
  }
  if (result.status == -1) check_buffer();
  if (fuzz_host.after_run) {
    try {
      fuzz_host.after_run();
    } catch (const FuzzExit&) {
    }
  }
  while (open_count > 0) __wrap_fclose(open_files[open_count - 1]);
  while (open_fd_count > 0) __wrap_close(open_fds[open_fd_count - 1]);
  free_run_allocations();
  if (repeat_check) {
    result.screen.assign((const char*)pc_screen.cells, sizeof pc_screen.cells);
    result.screen += std::to_string(pc_screen.cursor_row) + "," + std::to_string(pc_screen.cursor_col);
  }
  for (const StateRange& r : state_ranges) copy_words(r.start, r.saved, r.words);
  sigaction(SIGINT, &saved_break_action, nullptr);
  environ = saved_environment;
  leave_scratch();
  if (repeat_check) result.files = folder_contents();
  return result;
}

// The folder's files as one text; and putting such a text back.
std::string folder_contents() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(scratch)) {
    while (dirent* entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::string out, text;
  for (const std::string& name : names) {
    fuzz_read_file(name.c_str(), text);
    out += name + '\0' + std::to_string(text.size()) + '\0' + text;
  }
  return out;
}

void restore_folder(const std::string& contents) {
  fuzz_clean_folder();
  size_t at = 0;
  while (at < contents.size()) {
    size_t name_end = contents.find('\0', at);
    size_t size_end = contents.find('\0', name_end + 1);
    size_t size = std::stoul(contents.substr(name_end + 1, size_end - name_end - 1));
    fuzz_write_file(contents.substr(at, name_end - at).c_str(), contents.data() + size_end + 1, size);
    at = size_end + 1 + size;
  }
}

}  // namespace

std::string fuzz_folder_contents() { return folder_contents(); }

int fuzz_run(void (*body)(void*), void* arg) {
  if (!repeat_check) return run_once(body, arg).status;
  std::string before = folder_contents();
  std::vector<int> keys = fuzz_host.keys;
  RunResult first = run_once(body, arg);
  restore_folder(before);
  fuzz_host.keys = keys;
  RunResult second = run_once(body, arg);
  if (first.status != second.status || first.screen != second.screen || first.files != second.files)
    fuzz_fail("the same input ran differently the second time");
  return second.status;
}

void fuzz_set_environment(const char* const* entries) {
  int n = 0;
  for (; entries && entries[n] && n < 3; n++) run_environment[n] = (char*)entries[n];
  run_environment[n] = nullptr;
}

void fuzz_clean_folder() {
  DIR* dir = opendir(scratch);
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    unlink(scratch_path(entry->d_name).c_str());
  }
  closedir(dir);
}

void fuzz_write_file(const char* name, const void* data, size_t size) {
  FILE* file = fopen(scratch_path(name).c_str(), "wb");
  if (!file) fuzz_fail("cannot write a fixture");
  if (size && fwrite(data, 1, size, file) != size) fuzz_fail("cannot write a fixture");
  fclose(file);
}

bool fuzz_read_file(const char* name, std::string& out) {
  FILE* file = fopen(scratch_path(name).c_str(), "rb");
  if (!file) return false;
  out.clear();
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, file)) > 0) out.append(block, n);
  fclose(file);
  return true;
}

namespace {

constexpr int ext(int scan) { return scan << 8; }

const int EXTENDED_KEYS[] = {
    ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E), ext(0x3F),  // F1-F5
    ext(0x40), ext(0x41), ext(0x42), ext(0x43), ext(0x44),  // F6-F10
    ext(0x54), ext(0x55), ext(0x56), ext(0x57), ext(0x58),  // Shift-F1-F5
    ext(0x59), ext(0x5A), ext(0x5B), ext(0x5C), ext(0x5D),  // Shift-F6-F10
    ext(0x47), ext(0x48), ext(0x49), ext(0x4B), ext(0x4D),  // Home Up PgUp Left Right
    ext(0x4F), ext(0x50), ext(0x51), ext(0x52), ext(0x53),  // End Down PgDn Ins Del
};
constexpr int EXTENDED_COUNT = sizeof EXTENDED_KEYS / sizeof EXTENDED_KEYS[0];

}  // namespace

void fuzz_keys_from_bytes(const uint8_t* data, size_t size, std::vector<int>& keys) {
  for (size_t i = 0; i < size; i++) {
    if (data[i] >= 0x80) {
      // A UTF-8 character is typed as that character, as a terminal in a
      // UTF-8 locale gives it; any other byte above 127 as that byte.
      Utf8Char c = utf8_decode((const char*)data + i, size - i);
      if (c.code & UTF8_STRAY) {
        keys.push_back(data[i]);
      } else {
        keys.push_back((int)(HOST_CHAR_KEY | c.code));
        i += (size_t)c.length - 1;
      }
    } else if (data[i] != 0) {
      keys.push_back(data[i]);
    } else if (i + 1 < size) {
      int pick = data[++i] % (EXTENDED_COUNT + 2);
      if (pick < EXTENDED_COUNT) {
        keys.push_back(EXTENDED_KEYS[pick]);
      } else if (pick == EXTENDED_COUNT) {
        keys.push_back(FuzzHost::BREAK_EVENT);
      } else if (i + 2 < size) {
        keys.push_back(FuzzHost::RESIZE_EVENT);
        keys.push_back(80 + data[i + 1] % (PC_MAX_COLUMNS - 79));
        keys.push_back(12 + data[i + 2] % (PC_MAX_ROWS - 11));
        i += 2;
      }
    }
  }
}

void fuzz_add_text(std::vector<int>& keys, const std::string& text) {
  for (unsigned char c : text) keys.push_back(c);
}

void fuzz_start_editor(const std::vector<std::string>& arguments, bool ti) {
  // Kept outside the run's allocations: the editor holds on to argv.
  static char texts[16][1024];
  static char* argv[18];
  static char program[] = "peltix";
  int argc = 0;
  argv[argc++] = program;
  for (size_t i = 0; i < arguments.size() && i < 16; i++) {
    snprintf(texts[i], sizeof texts[i], "%s", arguments[i].c_str());
    argv[argc++] = texts[i];
  }
  argv[argc] = nullptr;
  pc_reset(ti ? PC_TI : PC_IBM);
  host = &fuzz_host;
  int status = peltix_main(argc, argv);
  dos_exit(status);
}

// ---- checks for the targets

void fuzz_check_emergency_save() {
  if (!buffer_changed) return;
  const char* line = emergency_write();
  if (!line) fuzz_fail("a changed buffer had no emergency save");
  const char* prefix = "peltix: unsaved changes written to ";
  if (strstr(line, "the file name is too long")) return;
  // The harness refuses every folder but its own (a backslash is a folder
  // separator too).
  if (current_file_name && strpbrk(current_file_name, "/\\") && strstr(line, "no new file could be written"))
    return;
  if (strncmp(line, prefix, strlen(prefix)) != 0 || strstr(line, "perhaps not all"))
    fuzz_fail("the emergency save failed at a key wait");
  std::string path(line + strlen(prefix));
  path.erase(path.find('\n'));
  std::string saved, expected;
  if (!fuzz_read_file(path.c_str(), saved)) fuzz_fail("the emergency save names no file");
  const char* line_end = param(P_RETURN) ? "\r\n" : "\n";
  for (TextLine* l = buf_first.line; l != buf_end.line; l = l->next) expected += std::string(l->text) + line_end;
  if (saved != expected) fuzz_fail("the emergency save differs from the buffer");
}

bool fuzz_commands_allowed() {
  static const char* allow = getenv("PELTIX_FUZZ_ALLOW_COMMANDS");
  return allow && *allow == '1';
}

void fuzz_fail(const char* what) {
  // The sanitizers' report goes where libFuzzer shows it, even when the
  // target's own output is closed (-close_fd_mask).
  std::string summary = std::string("peltix fuzz: ") + what;
  __sanitizer_report_error_summary(summary.c_str());
  abort();
}
