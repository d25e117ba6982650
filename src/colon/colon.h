// Colon commands: the bottom-line command language, the file and
// argument-list commands, the parameter table and the set command, tags and
// the help screens.
#pragma once
#include "buffer/buffer.h"

// ---- command line
// Set while a modeline's command runs: the colon command line then runs only
// the set command.
extern int modeline_running;
void scan_modelines();
constexpr int COMMAND_LINE_SIZE = 100;
const char* read_command_line(int prompt);  // null when abandoned
void run_colon_command(const char* line);
// The name as one word of the POSIX shell (in single quotes) into out;
// gives its length, or -1 when it does not fit the room.
int shell_quote_name(const char* name, char* out, int room);
// Whether the name's characters are all letters, digits or ._-+,/=:@, which
// are text wherever they stand in a shell command (except after a "$").
int shell_plain_name(const char* name, int length);
// Addresses and ranges; the reading position advances past what was used.
int parse_address(const char** reading, Position* address);  // 1 when one was given
void parse_range(const char** reading, Position* first, Position* last);

// ---- file and argument-list commands
// (The names of the edited and the alternate file, the list and
// buffer_changed are in common/common.h.)
int edit_file(const char* name, int force);
[[noreturn]] void leave_editor();
void quit_command();
// force: the "!" forms (:w!, :wq!, :x!), which write over every refusal.
void write_command(const char* argument, const Position* first, const Position* last, int force = 0);
void write_quit_command(int force = 0);
void exit_command(int force = 0);  // :x and ZZ
void next_file_command(const char* word);
void previous_file_command(const char* word);
void rewind_command(const char* word);
void file_command(const char* argument);
void read_command(const char* argument);

// ---- set command
int set_parameters(const char* text);  // -1 when the screen images could not be had
// Sets the screen up again for the rows lines holds (-1 as above).
int resize_screen();
void show_parameters(int show_all);

// ---- tags
constexpr int TAG_STACK_SIZE = 12;
struct TagEntry {
  char* file_name;
  long line;
};
extern TagEntry tag_stack[TAG_STACK_SIZE];
extern int tag_depth;
void tag_jump(const char* name, int force);
void push_tag();
void pop_tag();
void untag(int c);
// The search command for a tags line's pattern field, in room bytes (at
// least 4); always ends in a line feed. Gives its length.
int tag_search_command(const char* pattern, char* command, int room);
// The length of the search at the start of a pattern field (a line number,
// or a pattern with both delimiters; the end of a line cut at the line limit
// when cut is set), or -1 when the field holds anything else.
int tag_pattern_length(const char* field, int cut);

// ---- help screens
extern int help_page;
extern int help_last_key;
extern int help_row;
int show_help();
void help_puts(const char* text);
void help_param_entry(int row);
int help_footer(int page);
