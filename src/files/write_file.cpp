// Writing the buffer, or a range of its lines, to a file, with the backup
// copy of the file it replaces; the record of the edited file as it was
// read or last written; and the temporary input file of the filter.
//
// Invariants:
//   1. At every instant the file's name holds the old file or the new one,
//      whole. A file is replaced by a new file beside it (NAME.peltix-new,
//      made exclusively and given the old one's owner, group and mode
//      before any byte) that is written, committed to disk and closed, and
//      then renamed over the name; the folder is committed after. The
//      backup, when `backup` asks for one, is a second link to the old file
//      (or a copy of it) made before that rename.
//   2. A file that only keeps what it is when rewritten in place (several
//      hard links, an owner the writer cannot give, a name that cannot be
//      renamed over, a folder that takes no new file) has its old bytes
//      kept first in memory and in NAME.peltix-old (beside it, else in the
//      home folder); on any failure they are written back. The emergency
//      save is told which file holds them while the rewrite runs.
//   3. A failed write says that the file was not written, and why, and
//      leaves buffer_changed as it was.
//   4. No existing name is replaced except the file's own by its complete
//      new text; a new file is only ever created exclusively, never through
//      a link.
//   5. A file keeps what it is: its permission bits always, its owner and
//      group (or else it is rewritten in place), its hard links (rewritten
//      in place), and a symbolic link stays a link to the file written.
//   6. Without "!" nothing is written that would lose text on the disk: a
//      file read only in part, a file changed on disk since it was read or
//      written, a range over the edited file, or any other existing file.
//   7. Only a whole-buffer write to the current file, or of an unnamed
//      buffer, clears buffer_changed.
//   8. The host has no text mode: with `return` set each line end is
//      written here as CR-LF.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"
#include "platform/owned.h"

static constexpr size_t OUTPUT_CHUNK = 65536;

// ---- the edited file as it was read or last written

// The name is kept where no failed allocation can lose it: a file read
// whole must never look like another file to its own write.
struct EditedRecord {
  std::string name;  // empty: nothing recorded
  DosFileInfo info;
};

static EditedRecord edited;

void remember_edited_file(const char* name, int fd) {
  edited.name = name ? name : "";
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

// before "name" after, made to fit the message row with `after` whole.
static void show_named(const char* before, const char* name, const std::string& after) {
  show_named_error(before, name, after.c_str());
}

static void show_refused(const char* name, const std::string& why,
                         const std::string& brief_why = std::string()) {
  std::string after = " " + why + " (use ! to override)";
  std::string brief = " " + brief_why + " (use ! to override)";
  show_named_error("Not written: ", name, after.c_str(), brief_why.empty() ? nullptr : brief.c_str());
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
//
// `mode` (or null): the set-user-ID and set-group-ID bits given again once
// every byte is written, since the system drops them when someone other
// than root writes to a file.
static int write_lines(int fd, const Position* first, const Position* last, const char* line_end,
                       LineCounts* counts, const DosFileInfo* mode = nullptr) {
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
  // (Only the owner may: for a file of another owner they stay dropped.)
  if (ok && mode && (mode->mode & 06000)) dos_keep_mode(fd, mode);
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

// A file the write made for itself (its new text, a copy of the old
// bytes, a backup): removed when the write gives up, unless kept.
using MadeFile = std::optional<TempFile>;

// The emergency save's record of the write under way, cleared when it goes.
class WriteNote {
 public:
  WriteNote() = default;
  ~WriteNote() { emergency_note_done(); }
  WriteNote(const WriteNote&) = delete;
  WriteNote& operator=(const WriteNote&) = delete;
};

struct Replaced {
  std::string path;       // the file written: the name, or the file its links lead to
  DosFileInfo old;        // what was there before; old.exists 0: nothing
  std::string old_bytes;  // a file rewritten in place: its bytes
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

// What the emergency save is told of a new text file the moment it exists.
struct NewTextNote {
  const char* file;
  int replaces;
};

static void note_new_text(const char* fresh, void* context) {
  const NewTextNote* note = (const NewTextNote*)context;
  emergency_note_new_file(note->file, fresh, note->replaces);
}

// A new file beside `path` (NAME.suffix, else the next number free), made
// exclusively; its name in *made. With a note, the emergency save knows of
// the file from the instant it is made (it is removed after a crash). Gives
// the descriptor, or -1.
static int create_side(const std::string& path, const char* suffix, unsigned mode, MadeFile* made,
                       NewTextNote* note = nullptr) {
  for (int n = 0; n <= SIDE_FILE_LAST_NUMBER; n++) {
    std::string name = side_file_path(path, suffix, n);
    if (name.empty()) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd = note ? dos_create_new_noted(name.c_str(), mode, note_new_text, note)
                  : dos_create_new(name.c_str(), mode);
    if (fd >= 0) {
      made->emplace(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// A copy of the old bytes, readable as the old file was but never run as
// its owner: beside the file, else in the home folder.
static void copy_old_bytes(const Replaced* r, int beside, MadeFile* copy) {
  DosFileInfo readable = r->old;
  readable.mode &= 0777;
  std::string home = home_folder_path();
  size_t slash = r->path.rfind('/');
  std::string places[] = {beside ? r->path : std::string(),
                          home.empty() ? std::string() : home + r->path.substr(slash == std::string::npos ? 0 : slash + 1)};
  for (const std::string& place : places) {
    if (place.empty()) continue;
    OwnedFd fd(create_side(place, OLD_TEXT_SUFFIX, 0600, copy));
    if (!fd.valid()) continue;
    if (dos_keep_mode(fd.get(), &readable) == 0 && write_bytes_to(fd.release(), r->old_bytes)) return;
    copy->reset();
  }
}

// The backup of the old file, beside it, when there is none yet: a second
// link to it (its new text gets a file of its own), else a copy. A file
// that runs as its owner is copied, so that the backup never does.
static void make_backup(const Replaced* r, MadeFile* backup) {
  std::string name = beside_with(r->path, ".bak");
  if ((r->old.mode & 06000) == 0) {
    if (dos_link(r->path.c_str(), name.c_str()) == 0) {
      backup->emplace(name);
      return;
    }
    if (errno == EEXIST) return;  // a backup is there already: it stays
  }
  std::string bytes;
  if (!read_whole(r->path.c_str(), &bytes)) return;
  OwnedFd fd(dos_create_new(name.c_str(), 0600));
  if (!fd.valid()) return;
  backup->emplace(name);
  DosFileInfo readable = r->old;
  readable.mode &= 0777;
  if (dos_keep_mode(fd.get(), &readable) != 0 || !write_bytes_to(fd.release(), bytes)) backup->reset();
}

static void show_not_opened(const char* name, int cause, const std::string& note = "") {
  if (cause == EINTR) {
    got_interrupt = 0;
    show_named("Interrupt: ", name, " not written" + note);
    return;
  }
  show_named("Can't open file for writing! ", name, std::string(": ") + strerror(cause) + note);
}

static void show_write_error(const char* name, int cause, const std::string& note = "") {
  if (cause == EINTR) {
    got_interrupt = 0;
    show_named("Interrupt: ", name, " not written" + note);
    return;
  }
  show_named("Write error: ", name, std::string(" not written (") + strerror(cause) + ")" + note);
}

static void show_no_copy(const char* name) {
  show_named("Not written: ", name, std::string(": no copy of it could be kept (") + strerror(errno) + ")");
}

// Where the old bytes are when they could not be put back.
static std::string old_file_note(const MadeFile& copy) {
  return copy ? std::string("; old file is ") + copy->name() : "; its old contents are lost";
}

// Rewrites the file in place: its bytes kept in memory and in a copy
// (beside it when `beside` is set and the folder takes one, else at home),
// written back on any failure.
static int write_in_place(const char* name, Replaced* r, int beside, const Position* first,
                          const Position* last, LineCounts* counts) {
  if (!read_whole(r->path.c_str(), &r->old_bytes)) {
    show_no_copy(name);
    return 0;
  }
  MadeFile copy;
  copy_old_bytes(r, beside, &copy);
  WriteNote note;
  emergency_note_rewrite(r->path.c_str(), copy ? copy->name() : nullptr, r->old_bytes.data(),
                         r->old_bytes.size());
  int fd = dos_open_in_place(r->path.c_str(), &r->old);
  if (fd < 0) {
    show_not_opened(name, errno);  // nothing of the file was touched
    return 0;
  }
  if (!write_lines(fd, first, last, param(P_RETURN) ? "\r\n" : "\n", counts, &r->old)) {
    int cause = errno;
    int back_fd = dos_open_in_place(r->path.c_str(), &r->old);
    int back = back_fd >= 0 && write_bytes_to(back_fd, r->old_bytes);
    std::string where = back ? "" : old_file_note(copy);
    if (!back && copy) copy->keep();
    show_write_error(name, cause, where);
    return 0;
  }
  // The copy becomes the backup where one is asked for and none is there.
  if (param(P_BACKUP) && copy && std::string(copy->name()).compare(0, r->path.size(), r->path) == 0 &&
      dos_rename(copy->name(), beside_with(r->path, ".bak").c_str()) == 0)
    copy->keep();
  return 1;
}

// Writes a new file beside the old one and renames it over the name. Falls
// back to the rewrite in place where a new file cannot be made there or
// cannot take the name.
static int write_by_rename(const char* name, Replaced* r, const Position* first, const Position* last,
                           LineCounts* counts) {
  MadeFile fresh;
  NewTextNote noted{r->path.c_str(), 1};
  int fd = create_side(r->path, NEW_TEXT_SUFFIX, 0600, &fresh, &noted);
  if (fd < 0) return write_in_place(name, r, 0, first, last, counts);
  OwnedFd open_fresh(fd);
  if (dos_keep_owner(fd, &r->old) != 0 || dos_keep_mode(fd, &r->old) != 0) {
    // The owner could not be kept after all: only the file itself can.
    emergency_note_done();
    open_fresh.reset();
    fresh.reset();
    return write_in_place(name, r, 1, first, last, counts);
  }
  WriteNote note;
  if (!write_lines(open_fresh.release(), first, last, param(P_RETURN) ? "\r\n" : "\n", counts, &r->old)) {
    show_write_error(name, errno);
    return 0;
  }
  MadeFile backup;
  if (param(P_BACKUP)) make_backup(r, &backup);
  if (dos_replace(fresh->name(), r->path.c_str()) != 0) {
    backup.reset();
    fresh.reset();
    return write_in_place(name, r, 1, first, last, counts);
  }
  fresh->keep();
  if (backup) backup->keep();
  emergency_note_done();
  dos_sync_folder(r->path.c_str());
  return 1;
}

// A name that holds nothing yet: the new file is written beside it and
// takes the name only if it is still free. Where no file can be made
// beside it or renamed, the name itself is made and written.
static int write_new(const char* name, Replaced* r, const Position* first, const Position* last,
                     LineCounts* counts) {
  const char* line_end = param(P_RETURN) ? "\r\n" : "\n";
  {
    MadeFile fresh;
    NewTextNote noted{r->path.c_str(), 0};
    int fd = create_side(r->path, NEW_TEXT_SUFFIX, 0666, &fresh, &noted);
    if (fd >= 0) {
      WriteNote note;
      if (!write_lines(fd, first, last, line_end, counts)) {
        show_write_error(name, errno);
        return 0;
      }
      if (dos_rename(fresh->name(), r->path.c_str()) == 0) {
        fresh->keep();
        dos_sync_folder(r->path.c_str());
        return 1;
      }
      if (errno == EEXIST) {
        show_named("Not written: ", name, " was made meanwhile by another program");
        return 0;
      }
    }
  }
  MadeFile made;
  int fd = dos_create_new(r->path.c_str(), 0666);
  if (fd < 0) {
    show_not_opened(name, errno);
    return 0;
  }
  made.emplace(r->path);
  if (!write_lines(fd, first, last, line_end, counts)) {
    show_write_error(name, errno);
    return 0;
  }
  made->keep();
  dos_sync_folder(r->path.c_str());
  return 1;
}

// A device, a pipe or a folder: never moved, never truncated.
static int write_device(const char* name, Replaced* r, const Position* first, const Position* last,
                        LineCounts* counts) {
  int fd = dos_open_device(r->path.c_str(), interrupt_requested);
  if (fd < 0) {
    show_not_opened(name, errno);
    return 0;
  }
  if (!write_lines(fd, first, last, param(P_RETURN) ? "\r\n" : "\n", counts)) {
    show_write_error(name, errno);
    return 0;
  }
  return 1;
}

// ---- the refusals

// What a write over the partly read file would lose, for its refusal.
static std::string lost_text(int brief) {
  if (!read_lossy) return brief ? "unread part" : "the part not read";
  return read_loss_words(read_lossy, brief);
}

// Gives 1 (and says why) when a plain write to the file would lose text on
// the disk.
static int refused(const char* name, const Replaced* r, const Position* first, const Position* last) {
  if (!r->old.exists) return 0;  // nothing there (or deleted meanwhile)
  if (read_stopped_early && (!read_stopped_name || same_file_name(name, read_stopped_name))) {
    show_refused(name, "would lose " + lost_text(0), "would lose " + lost_text(1));
    return 1;
  }
  if (!r->old.regular) return 0;
  if (!same_file_name(name, edited.name.c_str())) {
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
  else if (same_file_name(name, edited.name.c_str()))
    dos_file_info(edited.name.c_str(), &edited.info);
  // An unnamed buffer keeps no name, but its text is now on the disk.
  if ((current || !current_file_name) && whole_buffer(first, last)) buffer_changed = 0;
}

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
  // While a file is being made or replaced a termination signal waits; a
  // device or a pipe may wait for ever and is written without the hold.
  std::optional<TerminationHold> hold;
  if (!r.old.exists || r.old.regular) hold.emplace();
  LineCounts counts;
  int written;
  if (!r.old.exists)
    written = write_new(name, &r, first, last, &counts);
  else if (!r.old.regular)
    written = write_device(name, &r, first, last, &counts);
  else if (r.old.links != 1 || !dos_may_keep_owner(&r.old))
    written = write_in_place(name, &r, 1, first, last, &counts);
  else
    written = write_by_rename(name, &r, first, last, &counts);
  if (!written) return 0;
  show_formatted("\"%s\" %ld line%s, %ld character%s", fit_name(name, 40), counts.lines,
                 plural(counts.lines), counts.characters, plural(counts.characters));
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
// The file was just made by the caller, which gives its identity as the
// making told it: the name is opened only if it is still that very file,
// never another one or a link put in its place.
int write_temp_file(const char* name, const DosFileInfo* made, const Position* first,
                    const Position* last) {
  int fd = dos_open_made(name, made);
  LineCounts counts;
  return fd >= 0 && write_lines(fd, first, last, "\n", &counts);
}
