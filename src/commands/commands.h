// Command mode: the single-key command interpreter with counts, pending
// operators and the repeat buffer; the command table; the cursor motions; the
// operators with the yank buffer.
#pragma once
#include <cstdint>

#include "buffer/buffer.h"

// ---- command interpreter
enum {
  OP_NONE = 0,
  OP_DELETE,       // d
  OP_YANK,         // y
  OP_CHANGE,       // c
  OP_SHIFT_LEFT,   // <
  OP_SHIFT_RIGHT,  // >
  OP_FILTER,       // !
  OP_CASE,         // ~ while tildeop is set
};
extern int op_pending;
extern long op_count;        // count typed before the operator key; 0 none
extern Position op_start;    // the cursor when the operator key was typed
extern int motion_linewise;
extern int motion_inclusive;
extern int motion_char;      // character argument of the current motion; 0 none
constexpr int REDO_SIZE = 1024;
extern long count_prefix;            // 0: no count typed (the main loop builds it)
// NUL-terminated text that "." queues; room for REDO_SIZE bytes at least
// (more after a long insertion: the main loop grows it).
extern char* redo_buffer;
extern char first_redo_block[REDO_SIZE];  // where redo_buffer starts
// Starts insert or replace mode; the redo prefix begins the insertion
// record. The main loop, which runs insert mode, fills it as the program
// starts.
extern void (*start_insert)(const char* redo_prefix, int from_line_start);
void do_command(int key);
// For the command table: an operator key (made pending, or doubled), and ".".
void operator_key(int op);
void dot_command();

// ---- command table: runs the command for one key (low 8 bits); called by
// do_command. Gives nothing; failures ring the bell and cancel as listed.
void run_command_key(int key);
// Whether the key, in command mode with no operator pending, changes no
// text: a motion or a digit of a count.
int steady_command_key(int key);

// ---- motions
// Routines that succeed or fail give 1 or 0; a failed one leaves the cursor.
enum { FORWARD = 0, BACKWARD = 1 };
int word_class(int c);
int sentence_class(int c);
int move_right();
int move_left();
void line_start(int skip_blanks);
int lines_up(long n);
int lines_down(long n);
int find_char(int c, int direction, int till);
int repeat_find(int reverse);
Position word_forward(const Position* start, int big_word);
Position word_back(const Position* start, int big_word);
Position word_end(const Position* start, int big_word, int change);
int sentence_motion(int direction);
int paragraph_motion(int direction);
int function_motion(int direction);

// ---- operators
constexpr int YANK_SIZE = 4096;
enum { YANK_NONE = 0, YANK_CHARS = 1, YANK_LINES = 2 };
extern char yank_buffer[YANK_SIZE];
extern int yank_type;
extern char* previous_filter_command;
void op_delete(int motion_key, int motion_ch, long count);
int op_yank();
void op_change(int motion_key, int motion_ch, long count);
void op_shift(int left, int motion_key, int motion_ch, long count);
void op_filter(int motion_key, int motion_ch, long count);
void op_case(int motion_key, int motion_ch, long count);
void put_text(int after);
int join_lines(int with_space);
void shift_lines(int left, long n);
// The other case of a letter (as code_at gives characters), else c: ASCII
// letters, and in a UTF-8 buffer those of Latin-1, Latin Extended-A, Greek
// and Cyrillic, whose two cases have UTF-8 forms of one length.
uint32_t other_case(uint32_t c);
