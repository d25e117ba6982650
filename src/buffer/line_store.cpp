// The line store: the list of text lines between the head and end
// sentinels, the allocation routines every subsystem uses, growing the
// cursor line, and the line keys.
//
// Invariants:
//   1. head <-> first text line <-> ... <-> last text line <-> end; at
//      least one text line at all times.
//   2. Keys strictly increase from the first text line to the end
//      sentinel, whose key is 0xFFFFFFFF.
//   3. capacity >= length + 1 and length <= line_length_limit.
//   4. Every shared position refers to a live line of the current buffer
//      (none only between free_buffer and init_buffer).
//   5. A text is either a block of its own (from alloc_checked) or lies in
//      a bulk block of the reader; only release_text tells them apart, so
//      nothing else frees a line's text (set_line_text replaces one).
#include <sys/mman.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/display_hooks.h"
#include "platform/dos.h"

// Start-up creates these in this order; nothing else defines a Position
// that lives for the whole run.
Position buf_first;
Position buf_head;
Position buf_end;
Position win_top;
Position win_bottom;
Position cursor;
Position insert_start;
Position* const line_positions[6] = {&cursor, &win_top, &win_bottom, &buf_first, &insert_start, &pc_mark};

BufferDisplay buffer_display;

static constexpr uint32_t END_KEY = 0xFFFFFFFF;
// A grown line gets this much room beyond what was asked for, so typing
// does not reallocate at every key.
static constexpr int GROW_SLACK = 10;

// ---- allocation

static void* no_memory() {
  show_error("alloc() is unable to find memory!");
  return nullptr;
}

void* alloc_checked(size_t size) {
  void* block = pc_fault("alloc") ? nullptr : malloc(size ? size : 1);
  return block ? block : no_memory();
}

char* save_string(const char* text) {
  size_t size = strlen(text) + 1;
  char* copy = (char*)alloc_checked(size);
  if (copy) memcpy(copy, text, size);
  return copy;
}

// A large block is about to be filled from its start: have the system
// map all its pages in one call rather than one fault per page, which for
// a large file costs more than the reading itself.
static void populate(void* block, size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t PAGE = 4096;
  if (size < ((size_t)1 << 20)) return;
  uintptr_t start = ((uintptr_t)block + PAGE - 1) & ~(uintptr_t)(PAGE - 1);
  uintptr_t end = ((uintptr_t)block + size) & ~(uintptr_t)(PAGE - 1);
  if (end > start) madvise((void*)start, end - start, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

// ---- line records
//
// A record is two links, a text pointer and two counts: one allocation of
// its own would cost about half as much again in the allocator's overhead,
// which for a file of short lines is most of the file's size once more. So
// records come from blocks of many, and a released record goes on a free
// list for the next line. Under AddressSanitizer every record is an
// allocation of its own, so that a record used after its release is still
// caught.

#if defined(__SANITIZE_ADDRESS__)
static TextLine* new_record() { return (TextLine*)malloc(sizeof(TextLine)); }
static void drop_record(TextLine* record) { free(record); }
#else
// The first block of records is small; a buffer that needs more gets them
// a large block at a time.
static constexpr size_t FIRST_RECORDS = 4096;
static constexpr size_t LARGE_RECORDS = ((size_t)4 << 20) / sizeof(TextLine);
static TextLine* free_records;   // released ones, chained through next
static TextLine* fresh_records;  // the unused rest of the newest block
static TextLine* fresh_end;
static size_t record_blocks;     // blocks made so far

static TextLine* new_record() {
  if (free_records) {
    TextLine* record = free_records;
    free_records = record->next;
    return record;
  }
  if (fresh_records == fresh_end) {
    size_t count = record_blocks ? LARGE_RECORDS : FIRST_RECORDS;
    TextLine* block = (TextLine*)malloc(count * sizeof(TextLine));
    if (!block) return nullptr;
    populate(block, count * sizeof(TextLine));
    record_blocks++;
    fresh_records = block;
    fresh_end = block + count;
  }
  return fresh_records++;
}

static void drop_record(TextLine* record) {
  record->next = free_records;
  free_records = record;
}
#endif

// A record with no text yet; none (with the allocator's message) when
// there is no memory.
static TextLine* take_record() {
  TextLine* line = pc_fault("alloc") ? nullptr : new_record();
  if (!line) return (TextLine*)no_memory();
  line->prev = nullptr;
  line->next = nullptr;
  return line;
}

// ---- bulk text
//
// The reader puts a file's bytes straight into large blocks and ends each
// line in place, so a line read costs no allocation and no copy of its
// own. Such a block stays as long as one line's text lies in it: a line
// that gets a new text, or is released, lets go of its share.

namespace {
struct BulkBlock {
  char* begin;
  char* end;
  long users;  // lines whose text lies here, and the reader while it fills it
};
}  // namespace

static std::vector<BulkBlock> bulk_blocks;  // sorted by address
static size_t last_bulk;                    // where the last look-up ended

// The block holding the text, or null when the text is a block of its own.
static BulkBlock* bulk_block_of(const char* text) {
  if (bulk_blocks.empty()) return nullptr;
  if (last_bulk < bulk_blocks.size()) {
    BulkBlock& guess = bulk_blocks[last_bulk];
    if (text >= guess.begin && text < guess.end) return &guess;
  }
  auto after = std::upper_bound(bulk_blocks.begin(), bulk_blocks.end(), text,
                                [](const char* t, const BulkBlock& b) { return t < b.begin; });
  if (after == bulk_blocks.begin()) return nullptr;
  BulkBlock& block = *(after - 1);
  if (text >= block.end) return nullptr;
  last_bulk = (size_t)(&block - bulk_blocks.data());
  return &block;
}

static void drop_bulk_user(BulkBlock* block) {
  if (--block->users > 0) return;
  free(block->begin);
  bulk_blocks.erase(bulk_blocks.begin() + (block - bulk_blocks.data()));
}

char* alloc_bulk_text(size_t size) {
  if (size == 0) size = 1;
  char* begin = nullptr;
  if (!pc_fault("alloc")) begin = (char*)malloc(size);
  if (!begin) return (char*)no_memory();
  constexpr size_t BULK_POPULATE_SIZE = (size_t)8 << 20;
  // Only a block as large as a big file's text is surely filled at once;
  // smaller ones (the texts :s makes) may stay mostly unused.
  if (size >= BULK_POPULATE_SIZE) populate(begin, size);
  BulkBlock block = {begin, begin + size, 1};
  auto at = std::upper_bound(bulk_blocks.begin(), bulk_blocks.end(), begin,
                             [](const char* t, const BulkBlock& b) { return t < b.begin; });
  bulk_blocks.insert(at, block);
  return begin;
}

void release_bulk_text(char* begin) {
  if (BulkBlock* block = bulk_block_of(begin)) drop_bulk_user(block);
}

TextLine* alloc_bulk_line(char* text, int length) {
  BulkBlock* block = bulk_block_of(text);
  TextLine* line = block ? take_record() : nullptr;
  if (!line) return nullptr;
  block->users++;
  line->text = text;
  line->capacity = length + 1;
  return line;
}

size_t bulk_blocks_held() { return bulk_blocks.size(); }

// Lets go of the line's text, whichever kind it is.
static void release_text(TextLine* line) {
  if (BulkBlock* block = bulk_block_of(line->text))
    drop_bulk_user(block);
  else
    free(line->text);
  line->text = nullptr;
}

void set_line_text(TextLine* line, char* text, int capacity) {
  release_text(line);
  line->text = text;
  line->capacity = capacity;
}

// ---- lines

TextLine* alloc_line(int n) {
  if (n < 0) n = 0;
  TextLine* line = take_record();
  if (!line) return nullptr;
  line->text = (char*)alloc_checked((size_t)n + 1);
  if (!line->text) {
    drop_record(line);
    return nullptr;
  }
  line->text[0] = 0;
  line->capacity = n + 1;
  return line;
}

void release_line(TextLine* line) {
  if (!line) return;
  release_text(line);
  drop_record(line);
}

// ---- the buffer

// Without memory for an empty buffer the program ends at once: the console
// is left as it is (no colour, video mode or switch character put back).
static TextLine* alloc_buffer_line() {
  TextLine* line = alloc_line(0);
  if (!line) {
    fputs("Unable to allocate file memory!\n", stderr);
    dos_exit(1);
  }
  return line;
}

uint32_t line_list_version;
int line_length_limit = MAX_LINE_LENGTH;

void init_buffer() {
  line_list_version++;
  TextLine* first = alloc_buffer_line();
  TextLine* head = alloc_buffer_line();
  TextLine* end = alloc_buffer_line();
  head->next = first;
  first->prev = head;
  first->next = end;
  end->prev = first;
  first->line_key = 0;
  head->line_key = 0;
  end->line_key = END_KEY;
  buf_first = {first, 0};
  buf_head = {head, 0};
  buf_end = {end, 0};
  cursor = buf_first;
  win_top = buf_first;
  // The window shows the whole (one-line) buffer; no position may keep
  // pointing into a buffer that was released.
  win_bottom = buf_end;
  insert_start = buf_first;
  clear_all_marks();
  clear_undo();
}

void free_buffer() {
  line_list_version++;
  TextLine* line = buf_head.line;
  while (line) {
    TextLine* next = line->next;
    release_line(line);
    line = next;
  }
  cursor.line = nullptr;
  buf_head.line = nullptr;
  buf_first.line = nullptr;
  buf_end.line = nullptr;
  clear_undo();
  // A line allocated later at the released line's address must not
  // inherit its U copy.
  forget_line_copy();
}

// The error ends an insertion in progress: the keys after it are commands.
static int refuse_growth() {
  show_error("Can't add anything, file is too big!");
  edit_mode = MODE_COMMAND;
  return 0;
}

int grow_cursor_line(int n) {
  TextLine* line = cursor.line;
  int length = line_length(line);
  // (The fault stands for memory that runs out just as the line grows.)
  if (n > line_length_limit - length || pc_fault("grow-line")) return refuse_growth();
  int need = length + n + 1;
  if (line->capacity >= need) return 1;
  char* block = (char*)alloc_checked((size_t)need + GROW_SLACK);
  if (!block) return refuse_growth();
  memcpy(block, line->text, (size_t)length + 1);
  set_line_text(line, block, need + GROW_SLACK);
  return 1;
}

void renumber_lines() {
  uint32_t key = 0;
  TextLine* line = buf_first.line;
  for (; line != buf_end.line; line = line->next, key += KEY_STEP) line->line_key = key;
  buf_end.line->line_key = END_KEY;
}

// ---- predicates

int single_line_buffer() { return buf_first.line->next == buf_end.line; }

int buffer_empty() { return single_line_buffer() && buf_first.line->text[0] == 0; }

int cursor_line_empty() { return cursor.line->text[0] == 0; }

int line_length(const TextLine* line) { return (int)strlen(line->text); }
