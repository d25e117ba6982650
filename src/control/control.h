// Main control: program entry and start-up, the input queue that serves
// queued command text before the keyboard, and the main loop with insert and
// replace mode.
#pragma once

// ---- start-up
[[noreturn]] void print_usage();
void scan_modelines();
// Set while a modeline's command runs: the colon command line then runs only
// the set command.
extern int modeline_running;

// ---- input queue
constexpr int QUEUE_SIZE = 1024;
void queue_input(const char* text);  // null discards everything queued
void queue_number(long n);
int next_key();
// Whether the key next_key gave last came from queued text, not the keyboard.
extern int key_was_queued;
int input_pending();
const char* char_string(int key);

// ---- main loop and insert mode
enum { MODE_COMMAND = 0, MODE_INSERT = 1, MODE_REPLACE = 2 };
constexpr int REDO_SIZE = 1024;
constexpr int INSERT_RECORD_SIZE = 1024;
constexpr long COUNT_MAX = 2147483647L / 10 - 10;  // a typed count stops growing here

extern int edit_mode;
extern long count_prefix;           // 0: no count typed
extern char redo_buffer[REDO_SIZE];  // NUL-terminated text that "." queues
extern unsigned char insert_record[INSERT_RECORD_SIZE];
extern int insert_record_length;
extern int did_autoindent;

[[noreturn]] void edit_loop();
void start_insert(const char* redo_prefix, int from_line_start);
void insert_key(int key);
[[noreturn]] void leave_editor();
