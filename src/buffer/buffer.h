// Text buffer: the doubly linked list of lines between two sentinels,
// positions in it, marks, the primitive edits at the cursor, and the one
// level of undo.
//
// Invariants: there is always at least one text line; keys strictly increase
// from the first text line to the end sentinel (0xFFFFFFFF); every text is
// NUL-terminated and holds no NUL; capacity >= length + 1.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/common.h"

// The longest line the store holds, far beyond any real text: memory is
// the limit in practice. It leaves room for the sum of two lengths (a
// join, a put) and a cell count in an int, which index and capacity are.
constexpr int MAX_LINE_LENGTH = (1 << 30) - 1;
// The limit every check uses: MAX_LINE_LENGTH, lowered only by tests, so
// that the refusals are reached with lines of a few characters.
extern int line_length_limit;
constexpr uint32_t KEY_STEP = 10;

struct TextLine {
  TextLine* prev;     // line before; null only on the head sentinel
  TextLine* next;     // line after; null only on the end sentinel
  char* text;         // the characters and a terminating NUL: a block of its
                      // own, or a share of the reader's bulk block (replace it
                      // with set_line_text, never free it directly)
  int capacity;       // size of the text block, NUL included
  uint32_t line_key;  // ordering key
};

// A line and an index into its text; the index of the NUL (the line end) is
// a valid position. A null line means "none".
struct Position {
  TextLine* line;
  int index;
};

// The shared positions, in the order start-up creates them.
extern Position buf_first;     // the first text line, index 0
extern Position buf_head;      // the head sentinel, index 0
extern Position buf_end;       // the end sentinel, index 0
extern Position win_top;       // first line shown at the top of the window
extern Position win_bottom;    // first line not completely shown, or buf_end
extern Position cursor;        // the cursor
extern Position insert_start;  // where the insertion in progress began
// Every shared position that can stand on a text line, and the previous
// context mark: code that drops a line or puts another in its place moves
// each of these that is on it.
extern Position* const line_positions[6];

// ---- what the buffer asks of the display above it
// The primitives keep the screen in step with the lines they change, and the
// line store reports a failed allocation, through these; the display fills
// them as the program starts (its own functions of the same names).
struct BufferDisplay {
  void (*track_cursor)();
  void (*update_screen)();
  void (*screen_insert_lines)(int row, int n);
  void (*screen_delete_lines)(int row, int n);
  int (*line_rows)(const Position* p);
  void (*scroll_forward)(long n);
  void (*show_error)(const char* text);
};
extern BufferDisplay buffer_display;

// ---- line store
// Bumped whenever a line joins or leaves the buffer's list, so that line
// numbers kept elsewhere (the window's) know when to count again.
extern uint32_t line_list_version;
void* alloc_checked(size_t size);
char* save_string(const char* text);
TextLine* alloc_line(int n);         // record and an own text block of n + 1
void release_line(TextLine* line);  // frees text and record
// Gives the line the text block (from alloc_checked, now the line's own) in
// place of its old text, which is released.
void set_line_text(TextLine* line, char* text, int capacity);
// Bulk text for the reader: a block of `size` bytes that lines read from a
// file keep their text in (none, with the allocator's message, when there
// is no memory). The caller holds it until release_bulk_text; it is freed
// when the caller and every line have let go of it.
char* alloc_bulk_text(size_t size);
void release_bulk_text(char* block);
// A line whose text is the NUL-terminated `length` characters at `text`,
// inside a bulk block; none when no record can be had.
TextLine* alloc_bulk_line(char* text, int length);
size_t bulk_blocks_held();  // bulk blocks not yet freed (for tests)
void init_buffer();
void free_buffer();
int grow_cursor_line(int n);
void renumber_lines();
int single_line_buffer();
int buffer_empty();
int cursor_line_empty();
int line_length(const TextLine* line);

// ---- positions and line navigation
// In a UTF-8 buffer (the utf8 parameter) a character is one UTF-8 sequence,
// or a stray byte that is none; otherwise every byte is a character (code
// page 437). Indexes are byte offsets and always at a character's start;
// the steps below go a character at a time.
int text_is_utf8();
// The length in bytes of the character at `at` (1 at the NUL), and where
// the character before index `at` (> 0) of the text starts.
int char_length(const char* at);
int char_start_before(const char* text, int at);
// The character at index `at` of the text: a code point or UTF8_STRAY | byte
// in a UTF-8 buffer, else the byte; 0 at the line end.
uint32_t char_code(const char* text, int at);
// The start of the character that holds byte `at` (a position left inside
// a sequence by a change of its line comes back to the character's start).
int char_boundary(const char* text, int at);
// The number of characters from index `from` up to and including the one
// starting at `last` (>= from) of the same text.
long chars_through(const char* text, int from, int last);
int inc_pos(Position* p);
int dec_pos(Position* p);
int char_at(const Position* p);
uint32_t code_at(const Position* p);  // char_code at p; 0 for none
void put_char_at(Position* p, int c);
int at_last_char(const Position* p);
void swap_pos(Position* a, Position* b);
int pos_before(const Position* a, const Position* b);
int pos_equal(const Position* a, const Position* b);
int pos_before_or_equal(const Position* a, const Position* b);
Position next_line(const Position* p);
Position prev_line(const Position* p);
Position next_char_or_line(Position* p);
Position prev_char_or_line(Position* p);
Position advance_to_column(const Position* p, int n);
long count_lines(const Position* a, const Position* b);
Position goto_line(long n);
// Whether the line is linked into the buffer (a text line, not a sentinel).
int line_in_buffer(const TextLine* line);
// The bracket that the one at the cursor matches ("([{" with ")]}"),
// nesting counted; none (null line) when there is none.
Position match_bracket();

// ---- marks
constexpr int MARK_SLOTS = 10;
struct MarkSlot {
  int name;      // the letter; 0 marks a free slot
  Position pos;
};
extern MarkSlot mark_slots[MARK_SLOTS];
extern Position pc_mark;
extern int pc_mark_valid;
int set_mark(int c);
void set_pc_mark();
Position get_mark(int c);  // none (null line) when unset; index limited to the line end
void clear_all_marks();
void clear_line_marks(const TextLine* line);

// ---- editing primitives
enum { OPEN_BELOW = 0, OPEN_ABOVE = 1 };
// Set while the cursor line holds only the indent autoindent gave it.
extern int did_autoindent;
void insert_char(int c);
// Stores one character given as its n bytes (1-4) as insert_char stores a
// byte: in replace mode in place of the character under the cursor.
void insert_bytes(const char* bytes, int n);
// Replaces the character under the cursor by the n bytes of another
// (growing or shrinking the line); the cursor stays on it. Gives 0, with
// the line store's message, when the line cannot grow.
int replace_char_at_cursor(const char* bytes, int n);
int delete_char(int keep_on_char);
void delete_lines(long n, int redraw);
// Takes the line out of the list without releasing it; every shared
// position but the cursor leaves it as a delete moves them.
void detach_line(TextLine* line);
void open_line(int direction, int allow_indent);
void open_line_below(int allow_indent);
void open_line_above(int allow_indent);

// ---- undo
extern int undo_valid;   // a record exists
extern int undo_column;  // the cursor's display column when it was made
extern TextLine* line_copy;
extern TextLine* line_copy_of;
void save_undo(TextLine* above, TextLine* below);
void save_undo_line();
void undo();
void restore_line();
void check_line_copy();
void forget_line_copy();
void clear_undo();
TextLine* copy_line(const TextLine* line);
// Called for every line that leaves the buffer without an undo record of it
// (deleted lines): drops an undo record bounded by it and a line copy of it.
void undo_forget_line(const TextLine* line);
// A substitute or a global delete records each line as it changes it,
// walking down the buffer; the first call replaces the previous record, and
// undo_close_series ends the series. Both give 0 (changing nothing) when
// the record cannot grow.
// Puts the replacement in the line's place (marks and shared positions
// follow it) and keeps the line in the record.
int undo_replace_line(TextLine* line, TextLine* replacement);
// Takes the line out of the buffer into the record, the cursor moving as a
// delete moves it; the only line left is emptied instead.
int undo_remove_line(TextLine* line);
void undo_close_series();
