// Files: reading a text file into the buffer and writing lines back, with
// the file-name services.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include "buffer/buffer.h"

// ---- the record of a lossy read
//
// A read for editing that did not keep every byte of its file leaves what
// it lost here, with the file's name; the buffer is then never written
// back over that file without the user being told. (For the writer: refuse
// a whole-buffer write over read_stopped_name while read_stopped_early is
// set, name what is lost with read_loss_words(read_lossy), and let the
// forced forms write all the same.)
enum : unsigned {
  READ_LOST_NULLS = 1u << 0,         // NUL bytes were dropped
  READ_LOST_AFTER_CTRL_Z = 1u << 2,  // the file went on after a Ctrl-Z
  READ_LOST_LONG_LINE = 1u << 3,     // a line over line_length_limit: it and all after it are cut
  READ_LOST_CUT_SHORT = 1u << 4,     // an interrupt, no memory or a read error stopped the read
  READ_LOST_UNREAD = 1u << 5,        // the file is there but could not be read at all
};
extern unsigned read_lossy;      // READ_LOST_ bits of the edited file; 0: read whole
extern int read_stopped_early;   // read_lossy != 0
// The expanded name of that file; null while read_stopped_early is set
// means no copy could be had, and the record then holds for every name.
extern char* read_stopped_name;
// The losses in words for a message, joined with ", " ("NUL bytes, the
// text after a Ctrl-Z"); a static text the next call overwrites.
const char* read_loss_words(unsigned loss, int brief = 0);  // brief: shorter words

// Of the last read of any kind: its READ_LOST_ bits, and why it stopped or
// failed ("Interrupt", "Line too long", "no memory", the system's cause), a
// static text, or null when it did not.
extern unsigned last_read_loss;
extern const char* read_problem;

// What read_file and can_read_file give. Only READ_NO_FILE means "no such
// file" (a new file); READ_FAILED has shown its cause already (permission,
// a folder, no memory) and a read for editing has recorded the file as
// unread, so it is never replaced by the empty buffer.
enum { READ_OPENED = 0, READ_NO_FILE = 1, READ_FAILED = 2 };
// insert_only: 0 reads for editing, 1 inserts into the text (lines read
// before a stop stay), READ_INSERT_WHOLE inserts only a complete read
// (READ_FAILED, nothing inserted, when it stopped early): its lines are kept
// out of the buffer until the read is complete, and before_link (if given)
// is called just before they are linked in.
constexpr int READ_INSERT_WHOLE = 2;
int read_file(const char* name, const Position* after, int insert_only,
              void (*before_link)() = nullptr);
// Whether read_file could open the file, without waiting and without
// reading it; READ_FAILED shows the cause.
int can_read_file(const char* name);
int expand_env_names(char* text, int room);
// Expands into a new heap copy; null on allocation failure.
char* expand_env_copy(const char* text);
const char* dos_file_name(const char* name);
void show_file_message(const char* note);

// ---- the text's encoding
// Whether the locale of the character type (LC_ALL, LC_CTYPE, LANG) is
// UTF-8: the utf8 parameter's value at start-up.
int locale_names_utf8();
// Start-up, after EXINIT: the utf8 parameter's value now is the one for
// files that do not tell (ASCII, new).
void remember_plain_text_encoding();
// Sets the utf8 parameter for a file just read for editing from the text
// in the buffer. high_bytes 0: the file held no byte above 127 (or it is a
// new file, or none could be read), and the text is not looked at.
void choose_text_encoding(int high_bytes);

// With force set ("w!") it writes over every refusal: a file read in part,
// a file changed on disk, a range over the edited file, another file.
int write_file(const char* name, const Position* first, const Position* last, int force = 0);
// The reader calls this for every read for editing, with the expanded name
// and the open file just before it is closed (-1 when it could not be
// opened; a null name when there is none): a later write then knows
// whether the file on disk is still the one read or last written.
void remember_edited_file(const char* name, int fd);
FILE* open_binary_for_writing(const char* name, const char* mode);
// Writes the lines into a file the caller has just made for itself (the
// filter's input): line feeds alone, no backup, no message, buffer_changed
// untouched. Gives 1 only when the file is complete on disk.
struct DosFileInfo;
int write_temp_file(const char* name, const DosFileInfo* made, const Position* first,
                    const Position* last);

// ---- the files kept beside an edited file (side_files.cpp)
// NAME its last component; a name too long for the file system is cut and
// marked so that it still starts with NAME and stays unique.
extern const char* const EMERGENCY_SUFFIX;  // ".peltix-save": the emergency copy
extern const char* const NEW_TEXT_SUFFIX;   // ".peltix-new": a write's new text before it takes the name
extern const char* const OLD_TEXT_SUFFIX;   // ".peltix-old": the old bytes of a file rewritten in place
extern const char* const UNNAMED_BASE;      // "peltix-unnamed": NAME of an unnamed buffer
constexpr int SIDE_FILE_LAST_NUMBER = 999;  // NAME.suffix, NAME.suffix.1, ... .999
// folder (with its "/", or "") + the fitted NAME + suffix (+ "." n when n >
// 0) into out; false when it does not fit the room. Async-signal-safe.
bool side_file_name(char* out, size_t room, const char* folder, const char* base, const char* suffix, int n);
// The same beside the file named by path; empty when it cannot be made.
std::string side_file_path(const std::string& path, const char* suffix, int n);
// $HOME (else the user's home folder) with its trailing "/"; empty: none.
std::string home_folder_path();
// At start-up, after the read message: names every copy an earlier
// session left for this file (or for an unnamed buffer), beside it or in
// the home folder, and what each holds.
void side_files_notice();

// ---- emergency save
// When the editor must end at once (a termination signal, the terminal
// gone, a crash), a changed buffer is written whole to a new file
// NAME.peltix-save beside the edited file, or NAME.peltix-save.1, .2, ...
// when taken; in the home folder when that folder takes no new file;
// peltix-unnamed.peltix-save for an unnamed buffer.
// Hands the writer to the platform; once, at start-up.
void emergency_save_init();
// The writer (async-signal-safe): gives the lines for the standard error
// stream, or null when there is nothing to say.
const char* emergency_write();
// What a write under way tells the writer, so that an end in the middle
// says where the file's bytes are (the texts are copied; each call replaces
// the last):
//   a new file `fresh` that is to take the name `file` (`replaces`: a file
//   of that name is there): it goes again, and the file is as it was;
//   `file` rewritten in place, its old bytes in `old_copy`, or (null) only
//   in memory at old_bytes: the writer then saves them in NAME.peltix-old
//   beside the file or in the home folder.
void emergency_note_new_file(const char* file, const char* fresh, int replaces);
void emergency_note_rewrite(const char* file, const char* old_copy, const char* old_bytes, size_t length);
// The new file took the name, or the write is over.
void emergency_note_done();
