// Writing the buffer, or a range of its lines, to a file, with the backup
// copy of the file it replaces; the record of the edited file as it was
// read or last written; and the temporary input file of the filter.
//
// Invariants:
//   1. No byte of an existing file is lost. Until the new file is known to
//      be complete on disk (every line written, the commit to disk and the
//      close all succeeded) the old bytes are kept: under the backup name,
//      under a safety name beside it, or, for a file that must be rewritten
//      in place, in memory (and in a copy beside it where the folder takes
//      one). On any failure the new file goes and the old bytes come back
//      under the file's own name.
//   2. A failed write says that the file was not written, and why, and
//      leaves buffer_changed as it was.
//   3. A rename never replaces an existing file (dos_rename), and a new
//      file is only ever created exclusively, never through a link.
//   4. A file keeps what it is: its permission bits always, its owner and
//      group (or else it is rewritten in place), its hard links (rewritten
//      in place), and a symbolic link stays a link to the file written.
//   5. Without "!" nothing is written that would lose text on the disk: a
//      file read only in part, a file changed on disk since it was read or
//      written, a range over the edited file, or any other existing file.
//   6. Only a whole-buffer write to the current file clears buffer_changed.
//   7. The host has no text mode: with `return` set each line end is
//      written here as CR-LF.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"

static constexpr size_t OUTPUT_CHUNK = 65536;

// ---- the edited file as it was read or last written

struct EditedRecord {
  char* name;  // null: nothing recorded
  DosFileInfo info;
};

static EditedRecord edited;

void remember_edited_file(const char* name, int fd) {
  free(edited.name);
  edited.name = name ? save_string(name) : nullptr;
  edited.info = {};
  if (fd >= 0)
    dos_open_file_info(fd, &edited.info);
  else if (name)
    dos_file_info(name, &edited.info);
}

// ---- names

static int same_file_name(const char* a, const char* b) {
  if (!a || !b) return 0;
  std::string first = dos_canonical_name(a);
  return first == dos_canonical_name(b);
}

// The backup (or safety) name of a file: beside it, its last component up
// to the first "." that follows the leading dots, then the suffix. A
// leading dot is part of the name (.profile backs up as .profile.bak).
static std::string beside_with(const std::string& path, const char* suffix) {
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t base = start;
  while (base < path.size() && path[base] == '.') base++;
  size_t dot = path.find('.', base);
  return path.substr(0, dot) + suffix;
}

static const char* plural(long n) { return n > 1 ? "s" : ""; }

// before "name" after, with the name cut to fit the message row.
static void show_named(const char* before, const char* name, const std::string& after) {
  std::string message = before;
  message += '"';
  message += fit_name(name, (int)(strlen(before) + after.size() + 2));
  message += '"';
  message += after;
  show_error(message.c_str());
}

static void show_refused(const char* name, const std::string& why) {
  show_named("Not written: ", name, " " + why + " (use ! to override)");
}

// ---- the lines

static TextLine* first_line(const Position* first) {
  return first && first->line ? first->line : buf_first.line;
}

static TextLine* last_line(const Position* last) {
  return last && last->line ? last->line : buf_end.line->prev;
}

static int whole_buffer(const Position* first, const Position* last) {
  return first_line(first) == buf_first.line && last_line(last) == buf_end.line->prev;
}

static long number_of(TextLine* line) {
  Position p = {line, 0};
  return count_lines(&buf_first, &p);
}

struct LineCounts {
  long lines;
  long characters;  // each line's length + 1, whatever the line end
};

// Gathers the output and hands it to the system a chunk at a time.
struct Output {
  int fd;
  std::string pending;
  int failed;
};

static int flush_output(Output* out) {
  if (out->failed) return 0;
  if (dos_write_all(out->fd, out->pending.data(), out->pending.size(), interrupt_requested) != 0) {
    out->failed = 1;
    return 0;
  }
  out->pending.clear();
  return 1;
}

static int put_bytes(Output* out, const char* bytes, size_t length) {
  out->pending.append(bytes, length);
  return out->pending.size() < OUTPUT_CHUNK || flush_output(out);
}

// Writes the lines, each followed by line_end, commits them to disk and
// closes the file. Gives 1 only when every step succeeded (errno tells why
// not); the file is closed either way.
static int write_lines(int fd, const Position* first, const Position* last, const char* line_end,
                       LineCounts* counts) {
  TextLine* stop = last_line(last);
  Output out = {fd, std::string(), 0};
  out.pending.reserve(OUTPUT_CHUNK + 512);
  size_t end_length = strlen(line_end);
  int ok = 1;
  *counts = {0, 0};
  for (TextLine* line = first_line(first); ok && line != buf_end.line; line = line->next) {
    int length = line_length(line);
    if (pc_fault("write")) {
      errno = EIO;
      ok = 0;
    } else {
      ok = put_bytes(&out, line->text, (size_t)length) && put_bytes(&out, line_end, end_length);
    }
    counts->lines++;
    counts->characters += length + 1;
    if (line == stop) break;
  }
  if (ok && pc_fault("flush")) {
    errno = EIO;
    ok = 0;
  }
  if (ok) ok = flush_output(&out);
  if (ok && pc_fault("commit")) {
    errno = EIO;
    ok = 0;
  }
  if (ok && dos_commit_fd(fd) != 0) ok = 0;
  int cause = errno;
  int closed = dos_close(fd) == 0;
  if (pc_fault("close")) {
    errno = EIO;
    closed = 0;
  }
  if (ok && !closed) {
    ok = 0;
    cause = errno;
  }
  errno = cause;
  return ok;
}

// ---- keeping the old file

struct Replaced {
  std::string path;      // the file written: the name, or the file its links lead to
  DosFileInfo old;       // what was there before; old.exists 0: nothing
  std::string kept_as;   // the old file's name while the new one is written; empty: none
  int kept_is_backup;    // kept_as is the backup name: it stays when `backup` is set
  std::string copy;      // a file rewritten in place: its copy beside it; empty: none
  int copy_is_backup;
  std::string old_bytes; // a file rewritten in place: its bytes
  int in_place;
  int made_new;          // a new file was made at path: it goes again if the write fails
};

// The whole file; 0 when it cannot be read.
static int read_whole(const char* path, std::string* bytes) {
  FILE* file = dos_fopen(path, "r");
  if (!file) return 0;
  char chunk[16384];
  size_t got;
  bytes->clear();
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
  int ok = !ferror(file);
  fclose(file);
  return ok;
}

static int write_bytes_to(int fd, const std::string& bytes) {
  int ok = dos_write_all(fd, bytes.data(), bytes.size(), interrupt_requested) == 0 && dos_commit_fd(fd) == 0;
  return dos_close(fd) == 0 && ok;
}

// Where the old bytes of a file may be kept beside it: the backup name,
// else the safety name. Tries keep(name) with each in turn; gives the name
// that took them (the backup name first in `is_backup`), or "" for none.
template <typename Keep>
static std::string keep_beside(const std::string& path, int* is_backup, Keep keep) {
  const char* suffixes[] = {".bak", ".$$$"};
  for (const char* suffix : suffixes) {
    std::string name = beside_with(path, suffix);
    if (keep(name)) {
      *is_backup = suffix == suffixes[0];
      return name;
    }
  }
  return "";
}

// A copy of the old bytes beside a file that is to be rewritten in place,
// so that they survive even if the editor does not: under the backup name,
// else the safety name. Nothing when the folder takes no new file.
static void copy_beside(Replaced* r) {
  // The copy is the writer's own file: it may be read as the old one was,
  // but never runs as its owner.
  DosFileInfo readable = r->old;
  readable.mode &= 0777;
  r->copy = keep_beside(r->path, &r->copy_is_backup, [&](const std::string& name) {
    int fd = dos_create_new(name.c_str(), 0600);
    if (fd < 0) return false;
    if (dos_keep_mode(fd, &readable) != 0) {
      dos_close(fd);
    } else if (write_bytes_to(fd, r->old_bytes)) {
      return true;
    }
    dos_remove(name.c_str());
    return false;
  });
}

// Moves the old file out of the way: to the backup name, else (a file of
// that name is there already) to a safety name. Gives 0 when the folder
// takes no new name.
static int move_old_file(Replaced* r) {
  r->kept_as = keep_beside(r->path, &r->kept_is_backup, [&](const std::string& name) {
    return dos_rename(r->path.c_str(), name.c_str()) == 0;
  });
  return !r->kept_as.empty();
}

// Removes what was written and puts the old bytes back under the file's
// own name; gives 0 when they could not be.
static int put_back(Replaced* r) {
  int cause = errno;
  int ok = 1;
  if (r->in_place) {
    int fd = dos_open_in_place(r->path.c_str(), &r->old);
    ok = fd >= 0 && write_bytes_to(fd, r->old_bytes);
    if (ok && !r->copy.empty()) dos_remove(r->copy.c_str());
  } else {
    if (r->made_new) dos_remove(r->path.c_str());
    if (!r->kept_as.empty()) ok = dos_rename(r->kept_as.c_str(), r->path.c_str()) == 0;
  }
  errno = cause;
  return ok;
}

// Where the old bytes are when they could not be put back.
static std::string old_file_note(const Replaced* r) {
  if (!r->kept_as.empty()) return "; old file is " + r->kept_as;
  if (!r->copy.empty()) return "; old file is " + r->copy;
  return "; its old contents are lost";
}

static void show_not_written(const char* name, Replaced* r) {
  int cause = errno;
  int back = put_back(r);
  if (cause == EINTR) {
    got_interrupt = 0;
    show_named("Interrupt: ", name, std::string(" not written") + (back ? "" : old_file_note(r)));
    return;
  }
  std::string after = std::string(" not written (") + strerror(cause) + ")";
  if (!back) after += old_file_note(r);
  show_named("Write error: ", name, after);
}

static void show_not_opened(const char* name, Replaced* r) {
  int cause = errno;
  int back = put_back(r);
  if (cause == EINTR) {
    got_interrupt = 0;
    show_named("Interrupt: ", name, " not written");
    return;
  }
  std::string after = std::string(": ") + strerror(cause);
  if (!back) after += old_file_note(r);
  show_named("Can't open file for writing! ", name, after);
}

static void show_no_copy(const char* name) {
  show_named("Not written: ", name, std::string(": no copy of it could be kept (") + strerror(errno) + ")");
}

// Rewrites the old file in place, its bytes kept in memory first and, when
// `beside` is set, in a copy beside it too. Gives the descriptor, or -1
// after showing why.
static int open_in_place(const char* name, Replaced* r, int beside) {
  if (!read_whole(r->path.c_str(), &r->old_bytes)) {
    show_no_copy(name);
    return -1;
  }
  if (beside) copy_beside(r);
  int fd = dos_open_in_place(r->path.c_str(), &r->old);
  if (fd < 0) {
    int cause = errno;
    if (!r->copy.empty()) dos_remove(r->copy.c_str());
    r->copy.clear();
    errno = cause;
    show_not_opened(name, r);  // nothing of the file was touched
    return -1;
  }
  r->in_place = 1;
  return fd;
}

// Opens the file to be written, keeping the old one as invariant 1 says.
// Gives the descriptor, or -1 after showing why.
static int open_target(const char* name, Replaced* r) {
  if (!r->old.exists) {
    int fd = dos_create_new(r->path.c_str(), 0666);
    r->made_new = fd >= 0;
    if (fd < 0) show_not_opened(name, r);
    return fd;
  }
  if (!r->old.regular) {
    // A device, a pipe or a folder: never moved, never truncated.
    int fd = dos_open_device(r->path.c_str(), interrupt_requested);
    if (fd < 0) show_not_opened(name, r);
    return fd;
  }
  // Several links, or an owner the writer cannot give a new file: only the
  // file itself can stay all it is.
  if (r->old.links != 1 || !dos_may_keep_owner(&r->old)) return open_in_place(name, r, 1);
  // The folder takes no new name: the memory copy is all there can be.
  if (!move_old_file(r)) return open_in_place(name, r, 0);
  int fd = dos_create_new(r->path.c_str(), 0600);
  if (fd < 0) {
    show_not_opened(name, r);
    return -1;
  }
  r->made_new = 1;
  if (dos_keep_owner(fd, &r->old) == 0 && dos_keep_mode(fd, &r->old) == 0) return fd;
  // The owner could not be kept after all: the old file comes back and is
  // rewritten in place.
  dos_close(fd);
  if (!put_back(r)) {
    show_named("Can't open file for writing! ", name, old_file_note(r));
    return -1;
  }
  r->kept_as.clear();
  r->made_new = 0;
  return open_in_place(name, r, 1);
}

// ---- the refusals

// What a write over the partly read file would lose, for its refusal.
static const char* lost_text() { return read_lossy ? read_loss_words(read_lossy) : "the part not read"; }

// Gives 1 (and says why) when a plain write to the file would lose text on
// the disk.
static int refused(const char* name, const Replaced* r, const Position* first, const Position* last) {
  if (!r->old.exists) return 0;  // nothing there (or deleted meanwhile)
  if (read_stopped_early && (!read_stopped_name || same_file_name(name, read_stopped_name))) {
    show_refused(name, std::string("would lose ") + lost_text());
    return 1;
  }
  if (!r->old.regular) return 0;
  if (!same_file_name(name, edited.name)) {
    show_refused(name, "already exists");
    return 1;
  }
  if (!dos_same_version(&r->old, &edited.info)) {
    show_refused(name, "has changed on disk");
    return 1;
  }
  if (!whole_buffer(first, last)) {
    long from = number_of(first_line(first)), to = number_of(last_line(last));
    std::string lines = from == to ? "line " + std::to_string(from)
                                   : "lines " + std::to_string(from) + "-" + std::to_string(to);
    show_refused(name, "would hold only " + lines);
    return 1;
  }
  return 0;
}

// ---- writing

FILE* open_binary_for_writing(const char* name, const char* mode) {
  char binary[8];
  snprintf(binary, sizeof binary, "%sb", mode);
  return dos_fopen(name, binary);
}

// What the buffer now is on the disk, after a write to the file.
static void note_written(const char* name, const Position* first, const Position* last) {
  if (read_stopped_early && (!read_stopped_name || same_file_name(name, read_stopped_name))) {
    // The file now holds what was written: nothing more of it can be lost.
    free(read_stopped_name);
    read_stopped_name = nullptr;
    read_stopped_early = 0;
    read_lossy = 0;
  }
  int current = same_file_name(name, current_file_name);
  if (current)
    remember_edited_file(current_file_name, -1);
  else if (same_file_name(name, edited.name))
    dos_file_info(edited.name, &edited.info);
  if (current && whole_buffer(first, last)) buffer_changed = 0;
}

// While an existing file is being replaced, a hangup or SIGTERM waits: the
// old bytes are out of place until the new ones are complete.
namespace {
struct TerminationHold {
  explicit TerminationHold(bool on) : on(on) {
    if (on) dos_hold_termination(1);
  }
  ~TerminationHold() {
    if (on) dos_hold_termination(0);
  }
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
  bool on;
};
}  // namespace

// The write proper, on the expanded name.
static int write_expanded(const char* name, const Position* first, const Position* last, int force) {
  const char* target = dos_link_target(name);
  if (!target) {
    show_named("Can't open file for writing! ", name, std::string(": ") + strerror(errno));
    return 0;
  }
  Replaced r = {};
  r.path = target;
  dos_file_info(r.path.c_str(), &r.old);
  if (!force && refused(name, &r, first, last)) return 0;
  TerminationHold hold(r.old.exists && r.old.regular);
  int fd = open_target(name, &r);
  if (fd < 0) return 0;
  LineCounts counts;
  if (!write_lines(fd, first, last, param(P_RETURN) ? "\r\n" : "\n", &counts)) {
    show_not_written(name, &r);
    return 0;
  }
  show_formatted("\"%s\" %ld line%s, %ld character%s", fit_name(name, 40), counts.lines,
                 plural(counts.lines), counts.characters, plural(counts.characters));
  if (!r.kept_as.empty() && !(r.kept_is_backup && param(P_BACKUP))) dos_remove(r.kept_as.c_str());
  if (!r.copy.empty() && !(r.copy_is_backup && param(P_BACKUP))) dos_remove(r.copy.c_str());
  note_written(name, first, last);
  return 1;
}

int write_file(const char* name, const Position* first, const Position* last, int force) {
  show_formatted("\"%s\"", fit_name(name, 2));
  console_flush();  // on view while a pipe or a slow device is waited for
  char* expanded = expand_env_copy(name);
  if (!expanded) {
    show_error("Can't open file for writing!");
    return 0;
  }
  int written = write_expanded(expanded, first, last, force);
  free(expanded);
  return written;
}

// The filter's programs read their input as a DOS program reads a file in
// text mode: lines that end in a line feed alone, whatever `return` says.
// The file was just made by the caller: it is opened only if it is still
// that plain file, never through a link put in its place.
int write_temp_file(const char* name, const Position* first, const Position* last) {
  DosFileInfo made;
  if (dos_file_info(name, &made) != 0) return 0;
  int fd = dos_open_in_place(name, &made);
  LineCounts counts;
  return fd >= 0 && write_lines(fd, first, last, "\n", &counts);
}
