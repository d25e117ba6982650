// Files: reading a text file into the buffer and writing lines back, with
// the file-name services.
#pragma once
#include <cstdio>
#include "buffer/buffer.h"

// Set when the last read for editing stopped before the end of its file (an
// over-long line, an interrupt, no memory). The buffer is then never written
// back over that file without the user being told.
extern int read_stopped_early;
extern char* read_stopped_name;  // the expanded name of that file

int read_file(const char* name, const Position* after, int insert_only);
int expand_env_names(char* text, int room);
// Expands into a new heap copy; null on allocation failure.
char* expand_env_copy(const char* text);
const char* dos_file_name(const char* name);
void show_file_message(const char* note);

int write_file(const char* name, const Position* first, const Position* last);
FILE* open_binary_for_writing(const char* name, const char* mode);
// Writes the lines into a file the caller has just made for itself (the
// filter's input): line feeds alone, no backup, no message, buffer_changed
// untouched. Gives 1 only when the file is complete on disk.
int write_temp_file(const char* name, const Position* first, const Position* last);

// ---- emergency save
// When the editor must end at once (a hangup, SIGTERM, SIGQUIT, the
// terminal gone, a crash), a changed buffer is written whole to a new file
// NAME.peltix-save beside the edited file (NAME its last component), or
// NAME.peltix-save.1, .2, ... when taken; in the home folder when that
// folder takes no new file; peltix-unnamed.peltix-save for an unnamed buffer.
extern const char* const EMERGENCY_SUFFIX;  // ".peltix-save"
// Hands the writer to the platform; once, at start-up.
void emergency_save_init();
// The writer (async-signal-safe): gives the line for the standard error
// stream, or null when the buffer holds no unsaved change.
const char* emergency_write();
// At start-up, after the read message: says so when the file has a saved
// copy from an earlier session.
void emergency_notice();
