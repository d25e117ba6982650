// Writing the buffer, or a range of its lines, to a file, with the backup
// copy of the file it replaces; and the temporary input file of the filter.
//
// Invariants:
//   1. No byte of an existing file is lost. Until the new file is known to
//      be complete on disk (every line written, the flush, the commit to
//      disk and the close all succeeded) the old bytes are kept: under the
//      backup name, under a safety name beside it, or, for a file that must
//      be rewritten in place, in memory. On any failure the new file goes
//      and the old bytes come back under the file's own name.
//   2. A failed write says that the file was not written and leaves
//      buffer_changed as it was.
//   3. A rename never replaces an existing file (dos_rename), so a file of
//      the backup name that is already there stays as it was.
//   4. The host has no text mode: every file is opened binary and, with
//      `return` set, each line end is written here as CR-LF.
//   5. A buffer whose read stopped early is never written whole over the
//      file it came from.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colon/colon.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"

// ---- names

// The name up to its first "." (the whole name without one) and then the
// suffix, in a new block; null without memory (the allocator has told).
static char* stem_with(const char* name, const char* suffix) {
  size_t stem = strcspn(name, ".");
  char* result = (char*)alloc_checked(stem + strlen(suffix) + 1);
  if (!result) return nullptr;
  memcpy(result, name, stem);
  strcpy(result + stem, suffix);
  return result;
}

// The DOS name of the name, in a new block.
static char* dos_copy(const char* name) { return save_string(dos_file_name(name)); }

// One file, by its reduced name or by what is on the disk (./f and f, a
// full path, a link).
static int same_dos_file(const char* a, const char* b) {
  char* first = dos_copy(a);
  int same = first && (strcmp(first, dos_file_name(b)) == 0 || dos_same_file(first, dos_file_name(b)));
  free(first);
  return same;
}

static const char* plural(long n) { return n > 1 ? "s" : ""; }

// The name as it fits the message row in a format that shows it once.
static const char* name_for(const char* format, const char* name) {
  return fit_name(name, (int)strlen(format) - 2);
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

struct LineCounts {
  long lines;
  long characters;  // each line's length + 1, whatever the line end
};

// Writes the lines, each followed by line_end, commits them to disk and
// closes the file. Gives 1 only when every step succeeded; the file is
// closed either way.
static int write_lines(FILE* file, const Position* first, const Position* last, const char* line_end,
                       LineCounts* counts) {
  TextLine* stop = last_line(last);
  int ok = 1;
  *counts = {0, 0};
  for (TextLine* line = first_line(first); ok && line != buf_end.line; line = line->next) {
    ok = !pc_fault("write") && fputs(line->text, file) != EOF && fputs(line_end, file) != EOF;
    counts->lines++;
    counts->characters += line_length(line) + 1;
    if (line == stop) break;
  }
  if (ok && dos_commit_file(file) != 0) ok = 0;
  if (pc_fault("close")) ok = 0;
  if (fclose(file) != 0) ok = 0;
  return ok;
}

// ---- keeping the old file

struct Replaced {
  char* target;        // DOS name of the file written
  int attributes;      // of the old file: 1 read-only, 0 writable, -1 there was none
  char* kept_as;       // the name the old file has while the new one is written; null none
  int kept_is_backup;  // kept_as is the backup name: it stays when `backup` is set
  char* old_bytes;     // the old file, for one rewritten in place
  long old_length;
  int in_place;
  int device;          // not a plain file (NUL, a folder): written in place, never moved
};

static void release(Replaced* r) {
  free(r->target);
  free(r->kept_as);
  free(r->old_bytes);
}

// The whole file in a new block; 0 when it cannot be read or had.
static int read_whole(const char* dos_name, Replaced* r) {
  FILE* file = dos_fopen(dos_name, "r");
  if (!file) return 0;
  long size = 0, room = 4096;
  char* bytes = (char*)malloc((size_t)room);
  size_t got;
  while (bytes && (got = fread(bytes + size, 1, (size_t)(room - size), file)) > 0) {
    size += (long)got;
    if (size == room) {
      char* bigger = (char*)realloc(bytes, (size_t)(room *= 2));
      if (!bigger) free(bytes);
      bytes = bigger;
    }
  }
  int ok = bytes && !ferror(file);
  fclose(file);
  if (!ok) {
    free(bytes);
    return 0;
  }
  r->old_bytes = bytes;
  r->old_length = size;
  return 1;
}

// Moves the old file out of the way: to the backup name, else (a file of
// that name is there already) to a safety name, else (the folder takes no
// new names) it stays and is rewritten in place with a copy in memory.
// Gives 0 when its bytes could not be kept at all.
static int keep_old_file(const char* name, Replaced* r) {
  const char* suffixes[] = {".bak", ".$$$"};
  for (const char* suffix : suffixes) {
    char* stem = stem_with(name, suffix);
    char* kept = stem ? dos_copy(stem) : nullptr;
    free(stem);
    if (kept && dos_rename(r->target, kept) == 0) {
      r->kept_as = kept;
      r->kept_is_backup = suffix == suffixes[0];
      return 1;
    }
    free(kept);
  }
  r->in_place = 1;
  return read_whole(r->target, r);
}

static int rewrite_old_bytes(Replaced* r) {
  FILE* file = open_binary_for_writing(r->target, "w");
  if (!file) return 0;
  size_t length = (size_t)r->old_length;
  int ok = !pc_fault("write") && fwrite(r->old_bytes, 1, length, file) == length;
  if (dos_commit_file(file) != 0) ok = 0;
  if (fclose(file) != 0) ok = 0;
  return ok;
}

// Removes what was written and puts the old bytes back under the file's
// own name; gives 0 when they could not be.
static int put_back(Replaced* r) {
  if (r->device) return 1;
  if (r->in_place) return rewrite_old_bytes(r);
  dos_remove(r->target);
  return !r->kept_as || dos_rename(r->kept_as, r->target) == 0;
}

static void show_not_written(const char* name, Replaced* r) {
  char message[200];
  static const char* const not_written = "Write error: \"%s\" not written";
  if (put_back(r))
    snprintf(message, sizeof message, not_written, name_for(not_written, name));
  else if (r->kept_as)
    snprintf(message, sizeof message, "Write error: \"%s\" not written; the old file is %s",
             name, r->kept_as);
  else
    snprintf(message, sizeof message, "Write error: \"%s\" not written; its old contents are lost",
             name);
  show_error(message);
}

// ---- writing

FILE* open_binary_for_writing(const char* name, const char* mode) {
  char binary[8];
  snprintf(binary, sizeof binary, "%sb", mode);
  return dos_fopen(name, binary);
}

// A buffer whose read stopped early holds only part of its file: written
// whole over that file it would destroy the rest. Gives 1 (and says so)
// when this write would do that.
static int refuse_partial_buffer(const char* name, const Position* first, const Position* last) {
  if (!read_stopped_early || !whole_buffer(first, last)) return 0;
  if (read_stopped_name && !same_dos_file(name, read_stopped_name)) return 0;
  static const char* const refused = "Not written: \"%s\" was not read whole; write to another name";
  char message[200];
  snprintf(message, sizeof message, refused, name_for(refused, name));
  show_error(message);
  return 1;
}

// Whether the eight-plus-three reduction changes the name's last component
// (foo.c.bak becomes foo.c).
static int reduction_changes(const char* name) {
  std::string plain = dos_host_name(name);
  return plain != dos_host_name(dos_file_name(name));
}

// A name that the reduction turns into the file being edited (w %.bak,
// w notes.txt.orig) would silently replace that file instead of making the
// copy asked for.
static int refuse_reduced_onto_current(const char* name) {
  if (!current_file_name || strcmp(name, current_file_name) == 0 || !reduction_changes(name)) return 0;
  char* current = dos_copy(current_file_name);
  char* target = dos_copy(name);
  int clash = current && target && (strcmp(current, target) == 0 || dos_same_file(current, target));
  free(current);
  free(target);
  if (!clash) return 0;
  static const char* const refused = "Not written: \"%s\" would replace the file being edited";
  char message[200];
  snprintf(message, sizeof message, refused, name_for(refused, name));
  show_error(message);
  return 1;
}

// The file could not be created: the old one only needs its name back.
static void show_not_opened(Replaced* r) {
  char message[200];
  if (r->kept_as && dos_rename(r->kept_as, r->target) != 0)
    snprintf(message, sizeof message, "Can't open file for writing! The old file is %s", r->kept_as);
  else
    snprintf(message, sizeof message, "Can't open file for writing!");
  show_error(message);
}

// The write proper, on the expanded name.
static int write_expanded(const char* name, const Position* first, const Position* last) {
  if (refuse_partial_buffer(name, first, last) || refuse_reduced_onto_current(name)) return 0;
  Replaced r = {};
  r.target = dos_copy(name);
  if (!r.target) {
    show_error("Can't open file for writing!");
    return 0;
  }
  r.attributes = dos_get_attributes(r.target);
  r.device = r.attributes != -1 && dos_is_device(r.target);
  if (r.attributes != -1 && !r.device && !keep_old_file(name, &r)) {
    static const char* const no_copy = "\"%s\" not written: no copy of the old file could be kept";
    char message[200];
    snprintf(message, sizeof message, no_copy, name_for(no_copy, name));
    show_error(message);
    release(&r);
    return 0;
  }
  FILE* file = open_binary_for_writing(r.target, "w");
  if (!file) {
    show_not_opened(&r);
    release(&r);
    return 0;
  }
  LineCounts counts;
  if (!write_lines(file, first, last, param(P_RETURN) ? "\r\n" : "\n", &counts)) {
    show_not_written(name, &r);
    release(&r);
    return 0;
  }
  show_formatted("\"%s\" %ld line%s, %ld character%s", fit_name(name, 40), counts.lines,
                 plural(counts.lines), counts.characters, plural(counts.characters));
  buffer_changed = 0;
  if (r.kept_as && !(r.kept_is_backup && param(P_BACKUP))) dos_remove(r.kept_as);
  if (r.attributes != -1 && !r.device) dos_set_attributes(r.target, r.attributes);
  release(&r);
  return 1;
}

int write_file(const char* name, const Position* first, const Position* last) {
  show_formatted("\"%s\"", fit_name(name, 2));
  char* expanded = expand_env_copy(name);
  if (!expanded) {
    show_error("Can't open file for writing!");
    return 0;
  }
  int written = write_expanded(expanded, first, last);
  free(expanded);
  return written;
}

// The filter's programs read their input as a DOS program reads a file in
// text mode: lines that end in a line feed alone, whatever `return` says.
int write_temp_file(const char* name, const Position* first, const Position* last) {
  FILE* file = open_binary_for_writing(name, "w");
  LineCounts counts;
  return file && write_lines(file, first, last, "\n", &counts);
}
