// The emergency save: the whole buffer written to a new file when the
// editor must end at once. The platform decides when (see dos.h); this file
// decides what is written and where.
//
// Invariants:
//   1. emergency_write uses only async-signal-safe calls (open, write,
//      fsync, close, unlink) and static areas: it may run inside a signal
//      handler, with the heap in any state.
//   2. A file is only ever created (O_CREAT | O_EXCL | O_NOFOLLOW, mode
//      0600): no existing file, the edited one included, is opened,
//      followed through a link or replaced.
//   3. The walk over the lines stops at the first link that does not hold
//      together (after a crash), and the line on the error stream then says
//      the copy may be incomplete.
//   4. The bytes are those a write of the buffer gives: each line's text and
//      the line end that `return` asks for.
//   5. An end in the middle of a write says where the file's bytes are: an
//      unfinished new file is removed (the file under its name is whole and
//      as it was), a file rewritten in place is named with its old copy.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"

namespace {

constexpr size_t PATH_ROOM = 4096 + 300;

char home_folder[PATH_ROOM];  // with its trailing "/"; empty when unknown
char folder[PATH_ROOM];       // the edited file's folder, "" for the current one
char base[PATH_ROOM];         // the edited file's last component
char save_path[PATH_ROOM];
char line_out[3 * PATH_ROOM + 256];

// The write under way (emergency_note_...): which kind, the file, and its
// new file or old copy. `stage` is set last and cleared first.
enum Stage { NO_WRITE, NEW_FILE, REPLACEMENT, REWRITE };
volatile sig_atomic_t stage = NO_WRITE;
char write_file_name[PATH_ROOM];
char write_side_name[PATH_ROOM];
const char* write_old_bytes;  // REWRITE without a copy: the old bytes in memory
size_t write_old_length;

// ---- text in static areas

struct Area {
  char* text;
  size_t room;
  size_t used;
  bool full;
};

void add(Area& a, const char* text) {
  for (; *text; text++) {
    if (a.used + 1 >= a.room) {
      a.full = true;
      break;
    }
    a.text[a.used++] = *text;
  }
  a.text[a.used] = 0;
}

// folder and base from the edited file's name, split at its last "/" (a
// backslash is part of a name on this host, as when the file was opened).
void split_name(const char* name) {
  folder[0] = base[0] = 0;
  if (!name || !*name) name = UNNAMED_BASE;
  size_t length = strlen(name);
  if (length >= PATH_ROOM) return;
  size_t start = 0;
  for (size_t i = 0; i < length; i++) {
    folder[i] = name[i];
    if (folder[i] == '/') start = i + 1;
  }
  memcpy(base, folder + start, length - start);
  base[length - start] = 0;
  folder[start] = 0;
  if (!base[0]) strcpy(base, UNNAMED_BASE);  // a name that ends in a "/"
}

// The save name numbered n (0: none) in the folder; false when too long.
bool make_path(const char* in_folder, int n, const char* suffix = EMERGENCY_SUFFIX) {
  return side_file_name(save_path, sizeof save_path, in_folder, base, suffix, n);
}

// ---- writing

char out[1 << 16];
size_t out_used;
bool out_failed;

void flush_out(int fd) {
  const char* at = out;
  while (out_used > 0 && !out_failed) {
    ssize_t n = write(fd, at, out_used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out_failed = true;
      break;
    }
    at += n;
    out_used -= (size_t)n;
  }
  out_used = 0;
}

void put(int fd, const char* text, size_t length) {
  while (length > 0) {
    if (out_used == sizeof out) flush_out(fd);
    size_t n = sizeof out - out_used < length ? sizeof out - out_used : length;
    memcpy(out + out_used, text, n);
    out_used += n;
    text += n;
    length -= n;
  }
}

// Every line and its line end. Gives 1 when all were written, 2 when the
// walk stopped at a broken link, 0 on a write error.
int write_lines(int fd) {
  const char* line_end = param(P_RETURN) ? "\r\n" : "\n";
  size_t end_length = strlen(line_end);
  out_used = 0;
  out_failed = false;
  int whole = 1;
  // `slow` follows at half speed, so a ring of lines that never reaches the
  // end sentinel is noticed when the two meet.
  TextLine* slow = buf_first.line;
  long steps = 0;
  for (TextLine* line = buf_first.line; line != buf_end.line;) {
    if (!line || !line->text) {
      whole = 2;
      break;
    }
    put(fd, line->text, strlen(line->text));
    put(fd, line_end, end_length);
    TextLine* next = line->next;
    if (!next || next->prev != line) {
      whole = 2;
      break;
    }
    line = next;
    if (++steps % 2 == 0) slow = slow->next;
    if (slow == line && line != buf_end.line) {
      whole = 2;
      break;
    }
  }
  flush_out(fd);
  if (fsync(fd) != 0) out_failed = true;
  if (close(fd) != 0) out_failed = true;
  return out_failed ? 0 : whole;
}

// A new save file in the folder (its name in save_path); -1 when the
// folder takes none.
int create_in(const char* in_folder, const char* suffix = EMERGENCY_SUFFIX) {
  for (int n = 0; n <= SIDE_FILE_LAST_NUMBER; n++) {
    if (!make_path(in_folder, n, suffix)) return -1;
    int fd = open(save_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void copy_name(char* to, const char* from) {
  Area a{to, PATH_ROOM, 0, false};
  add(a, from ? from : "");
}

// Adds a line to line_out (started by the caller).
void say(Area& a, const char* before, const char* path, const char* after) {
  add(a, before);
  add(a, path);
  add(a, after);
}

// The old bytes of a file rewritten in place that had no copy on the disk:
// into NAME.peltix-old beside it, else in the home folder. Gives the
// name (in save_path), or null.
const char* save_old_bytes() {
  split_name(write_file_name);
  const char* folders[] = {folder, home_folder};
  for (const char* in_folder : folders) {
    if (!base[0] || (in_folder == home_folder && !home_folder[0])) continue;
    int fd = create_in(in_folder, OLD_TEXT_SUFFIX);
    if (fd < 0) continue;
    bool ok = true;
    for (size_t done = 0; ok && done < write_old_length;) {
      ssize_t n = write(fd, write_old_bytes + done, write_old_length - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += (size_t)n;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) return save_path;
    unlink(save_path);
  }
  return nullptr;
}

// The line about a write that the end cut short.
void say_write(Area& a) {
  int kind = stage;
  // The new file is gone only once it has taken the name: the end came
  // between the rename and the record's clearing.
  if (kind == REPLACEMENT) {
    if (unlink(write_side_name) == 0 || errno != ENOENT)
      say(a, "peltix: ", write_file_name, " is as it was: the write had not finished\n");
    else
      say(a, "peltix: ", write_file_name, " holds the new text, whole\n");
  } else if (kind == NEW_FILE) {
    if (unlink(write_side_name) == 0 || errno != ENOENT)
      say(a, "peltix: ", write_file_name, " was not made: the write had not finished\n");
    else
      say(a, "peltix: ", write_file_name, " holds the new text, whole\n");
  } else if (kind == REWRITE) {
    if (!write_side_name[0] && write_old_bytes)
      if (const char* saved = save_old_bytes()) copy_name(write_side_name, saved);
    if (write_side_name[0])
      say(a, "peltix: the write of ", write_file_name, " had not finished: its old contents are in ");
    else
      say(a, "peltix: the write of ", write_file_name, " had not finished: it may be incomplete");
    add(a, write_side_name);
    add(a, "\n");
  }
}

// The buffer's copy; its line in line_out.
void save_buffer(Area& a) {
  if (!buffer_changed || !buf_first.line || !buf_end.line) return;
  split_name(current_file_name);
  if (!base[0]) {
    add(a, "peltix: unsaved changes lost: the file name is too long\n");
    return;
  }
  const char* folders[] = {folder, home_folder};
  for (const char* in_folder : folders) {
    if (in_folder == home_folder && !home_folder[0]) continue;
    int fd = create_in(in_folder);
    if (fd < 0) continue;
    int written = write_lines(fd);
    if (written == 1) return say(a, "peltix: unsaved changes written to ", save_path, "\n");
    if (written == 2)
      return say(a, "peltix: unsaved changes written to ", save_path,
                 " (perhaps not all: the buffer was damaged)\n");
    unlink(save_path);
  }
  add(a, "peltix: unsaved changes lost: no new file could be written beside the file or in the home folder\n");
}


void remember_home() {
  const char* home = getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !*home || strlen(home) + 2 > sizeof home_folder) return;
  strcpy(home_folder, home);
  if (home_folder[strlen(home_folder) - 1] != '/') strcat(home_folder, "/");
}

}  // namespace

void emergency_save_init() {
  remember_home();
  dos_set_emergency_writer(emergency_write);
}

const char* emergency_write() {
  Area a{line_out, sizeof line_out, 0, false};
  line_out[0] = 0;
  say_write(a);
  save_buffer(a);
  return line_out[0] ? line_out : nullptr;
}

void emergency_note_new_file(const char* file, const char* fresh, int replaces) {
  stage = NO_WRITE;
  copy_name(write_file_name, file);
  copy_name(write_side_name, fresh);
  stage = replaces ? REPLACEMENT : NEW_FILE;
}

void emergency_note_rewrite(const char* file, const char* old_copy, const char* old_bytes, size_t length) {
  stage = NO_WRITE;
  copy_name(write_file_name, file);
  copy_name(write_side_name, old_copy);
  write_old_bytes = old_bytes;
  write_old_length = length;
  stage = REWRITE;
}

void emergency_note_done() { stage = NO_WRITE; }
