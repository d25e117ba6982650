// The files the editor keeps beside an edited file: the emergency copy
// (NAME.peltix-save), the new text of a write under way (NAME.peltix-new)
// and the old bytes of a file rewritten in place (NAME.peltix-old); their
// names, and the notice at start-up of those an earlier session left.
//
// Invariants:
//   1. side_file_name is async-signal-safe (no allocation, no locale): the
//      emergency save makes its names with it inside a signal handler.
//   2. A name always fits the file system's limit on one component: a
//      file name too long for NAME + suffix + ".999" is cut (never inside
//      a UTF-8 character) and marked with "~" and a hash of the whole name,
//      so that it still starts with the file's name and two long names that
//      share their start get names of their own.
//   3. Every number of one kind shares one stem: NAME.peltix-save,
//      NAME.peltix-save.1, ... are found again by the same walk that made
//      them.
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "text/utf8.h"

const char* const EMERGENCY_SUFFIX = ".peltix-save";
const char* const NEW_TEXT_SUFFIX = ".peltix-new";
const char* const OLD_TEXT_SUFFIX = ".peltix-old";
const char* const UNNAMED_BASE = "peltix-unnamed";

namespace {

#ifdef NAME_MAX
constexpr size_t COMPONENT_MAX = NAME_MAX;
#else
constexpr size_t COMPONENT_MAX = 255;
#endif
constexpr size_t NUMBER_ROOM = 4;  // ".999"
constexpr size_t MARK_ROOM = 9;    // "~" and eight hex digits

struct Area {
  char* text;
  size_t room;
  size_t used;
  bool full;
};

void add_bytes(Area& a, const char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (a.used + 1 >= a.room) {
      a.full = true;
      break;
    }
    a.text[a.used++] = text[i];
  }
  if (a.room > 0) a.text[a.used] = 0;
}

void add(Area& a, const char* text) { add_bytes(a, text, strlen(text)); }

void add_number(Area& a, unsigned n, int base, int width) {
  static const char digits[] = "0123456789abcdef";
  char out[16];
  int at = sizeof out;
  out[--at] = 0;
  do {
    out[--at] = digits[n % (unsigned)base];
    n /= (unsigned)base;
    width--;
  } while (n > 0 || width > 0);
  add(a, out + at);
}

// FNV-1a: the same name always gives the same mark.
unsigned name_hash(const char* text) {
  unsigned hash = 2166136261u;
  for (const unsigned char* at = (const unsigned char*)text; *at; at++) hash = (hash ^ *at) * 16777619u;
  return hash;
}

// The most bytes of the name, at most `limit`, that end at a character's end.
size_t cut_at_character(const char* name, size_t length, size_t limit) {
  size_t at = 0;
  while (at < length) {
    size_t next = at + (size_t)utf8_decode(name + at, length - at).length;
    if (next > limit) break;
    at = next;
  }
  return at;
}

}  // namespace

bool side_file_name(char* out, size_t room, const char* folder, const char* base, const char* suffix, int n) {
  Area a{out, room, 0, false};
  add(a, folder);
  size_t length = strlen(base);
  size_t suffix_length = strlen(suffix);
  if (length + suffix_length + NUMBER_ROOM <= COMPONENT_MAX) {
    add_bytes(a, base, length);
  } else {
    size_t keep = COMPONENT_MAX - suffix_length - NUMBER_ROOM - MARK_ROOM;
    add_bytes(a, base, cut_at_character(base, length, keep));
    add(a, "~");
    add_number(a, name_hash(base), 16, 8);
  }
  add(a, suffix);
  if (n > 0) {
    add(a, ".");
    add_number(a, (unsigned)n, 10, 1);
  }
  return !a.full;
}

std::string side_file_path(const std::string& path, const char* suffix, int n) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<char> out(folder.size() + COMPONENT_MAX + 2);
  if (!side_file_name(out.data(), out.size(), folder.c_str(), base.c_str(), suffix, n)) return "";
  return out.data();
}

std::string home_folder_path() {
  const char* home = getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !*home) return "";
  std::string folder = home;
  if (folder.back() != '/') folder += '/';
  return folder;
}

// ---- the notice at start-up

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// The last of NAME.suffix, NAME.suffix.1, ... that is there (numbers are
// taken in turn, so the last one is the latest); empty when there is no
// NAME.suffix.
std::string latest(const std::string& path, const char* suffix) {
  std::string found = side_file_path(path, suffix, 0);
  if (!exists(found)) return "";
  for (int n = 1; n <= SIDE_FILE_LAST_NUMBER; n++) {
    std::string next = side_file_path(path, suffix, n);
    if (!exists(next)) break;
    found = next;
  }
  return found;
}

struct Found {
  std::string name;  // beside the file as the file was named, else the full path
  const char* what;  // what it holds: "unsaved changes", ...
  size_t suffix_at;  // where the part after the file's name starts
  bool beside;       // in the file's own folder
  dev_t device;
  ino_t inode;
};

// Adds the latest copy of the kind, unless it is one already found (the
// file's folder may be the home folder).
void look(std::vector<Found>& found, const std::string& path, const char* suffix, const char* what,
          bool beside) {
  std::string name = latest(path, suffix);
  struct stat st;
  if (name.empty() || lstat(name.c_str(), &st) != 0) return;
  for (const Found& f : found)
    if (f.device == st.st_dev && f.inode == st.st_ino) return;
  size_t suffix_at = name.rfind(suffix);
  found.push_back({name, what, suffix_at == std::string::npos ? 0 : suffix_at, beside, st.st_dev, st.st_ino});
}

// The copies named in one text: "A holds WHAT; B, C hold WHAT2" (or, terse,
// "A: WHAT; B, C: WHAT2"), each by its suffix alone when `by_suffix` (the
// read message just named the file), one in the home folder as "~/NAME".
std::string name_copies(const std::vector<Found>& found, const std::string& home, bool by_suffix, bool terse) {
  std::string text;
  for (size_t i = 0; i < found.size(); i++) {
    const Found& f = found[i];
    bool first = i == 0 || found[i - 1].what != f.what;
    bool last = i + 1 == found.size() || found[i + 1].what != f.what;
    std::string shown = !f.beside ? "~/" + f.name.substr(home.size()) : by_suffix ? f.name.substr(f.suffix_at) : f.name;
    text += (text.empty() ? "" : first ? "; " : ", ") + shown;
    if (last) text += std::string(terse ? ": " : first ? " holds " : " hold ") + f.what;
  }
  return text;
}

}  // namespace

// Behind the read message, so that both are seen: each copy with its
// whole name when the row has room, else by its suffix alone (the read
// message just named the file), the read message then shortened at its
// start as a long name is; with still less room the copies alone, tersely.
void side_files_notice() {
  std::string path = current_file_name ? current_file_name : "";
  bool unnamed = path.empty();
  if (unnamed) path = UNNAMED_BASE;
  std::vector<Found> found;
  const char* const UNSAVED = "unsaved changes";
  const char* const OLD_TEXT = "the text before an unfinished write";
  const char* const NEW_TEXT = "the text of an unfinished write";
  std::string home = home_folder_path();
  size_t slash = path.rfind('/');
  std::string in_home = home.empty() ? "" : home + (slash == std::string::npos ? path : path.substr(slash + 1));
  look(found, path, EMERGENCY_SUFFIX, UNSAVED, true);
  if (!in_home.empty()) look(found, in_home, EMERGENCY_SUFFIX, UNSAVED, false);
  if (!unnamed) {
    look(found, path, OLD_TEXT_SUFFIX, OLD_TEXT, true);
    if (!in_home.empty()) look(found, in_home, OLD_TEXT_SUFFIX, OLD_TEXT, false);
    look(found, path, NEW_TEXT_SUFFIX, NEW_TEXT, true);
  }
  if (found.empty()) return;
  std::string read = message_shown();
  size_t room = (size_t)screen_columns - 1;
  std::string whole = name_copies(found, home, false, false);
  std::string brief = name_copies(found, home, true, false);
  if (!read.empty() && read.size() + 2 + whole.size() <= room) {
    show_message((read + "; " + whole).c_str());
    return;
  }
  if (!read.empty() && brief.size() + 5 <= room) {
    size_t read_room = room - 2 - brief.size();
    if (read.size() > read_room && read_room > 3) read = "..." + read.substr(read.size() - (read_room - 3));
    show_message((read + "; " + brief).c_str());
    return;
  }
  // The copies alone: the read message had its moment.
  if (whole.size() <= room) {
    show_message(whole.c_str());
    return;
  }
  std::string terse = name_copies(found, home, true, true);
  show_message((brief.size() <= room ? brief : terse).c_str());
}
