// The text buffer on its own: the line store, positions, marks, the editing
// primitives and undo, driven directly with the screen disabled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "unit/buffer_fixture.h"
#include "unit/line_limit.h"
#include "colon/colon.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/pc.h"

namespace {

void load(const Lines& lines) { load_lines(lines); }

Lines texts() { return buffer_texts(); }

TextLine* line_at(long n) { return goto_line(n).line; }

// Counts both ends of the range, so a position on the first line gives 1. The index in the
// position plays no part in the tests' results.
long line_number(const Position& p) { return count_lines(&buf_first, &p); }

// Sets the shared cursor and nothing else: the index is not checked against the line's length, and
// the display column is not worked out. A test that depends on the column must call track_cursor()
// afterwards.
void put_cursor(long line, int index) { cursor = {line_at(line), index}; }

// Every line's links agree, keys strictly increase, and the shared
// positions stand on lines of the buffer.
void expect_well_formed() {
  // The ASSERT checks leave this helper but not the test that called it. They come first because
  // the walk below relies on the links being right.
  ASSERT_EQ(buf_head.line->next, buf_first.line);
  ASSERT_EQ(buf_first.line->prev, buf_head.line);
  uint32_t key = 0;
  // The first line's key may be 0, which is not greater than the starting value of key, so the
  // comparison begins with the second line.
  bool first = true;
  for (TextLine* line = buf_first.line; line != buf_end.line; line = line->next) {
    ASSERT_EQ(line->next->prev, line);
    if (!first) {
      EXPECT_GT(line->line_key, key);
    }
    key = line->line_key;
    first = false;
    // The capacity counts the terminating zero: a line holding "abc" needs at least 4.
    EXPECT_GE(line->capacity, (int)strlen(line->text) + 1);
  }
  // The end line is not part of the text. Its key is the largest 32-bit value, so it orders after
  // every real line.
  EXPECT_EQ(buf_end.line->line_key, 0xFFFFFFFFu);
  EXPECT_TRUE(line_in_buffer(cursor.line));
  EXPECT_TRUE(line_in_buffer(win_top.line));
  // An index equal to the length is allowed. It is the place of the terminating zero, where the
  // cursor stands when text is appended.
  EXPECT_LE(cursor.index, line_length(cursor.line));
}

// PELTIX_FAULTS for what follows, with the call counts started afresh.
void faults(const char* sites) {
  // "alloc" fails every allocation, while "alloc:2" fails the second one alone. The counts must
  // therefore restart here, right before the code under test, or earlier allocations would shift
  // which call fails. A null argument switches the failures off.
  unsetenv("PELTIX_FAULTS");
  pc_fault("");
  if (sites) setenv("PELTIX_FAULTS", sites, 1);
}

// The bell as a BEL character, counted once the console has flushed.
long bells() {
  console_flush();
  // The count runs on through the whole program, so tests take it before and after a step and
  // compare the difference.
  return pc_bell_count();
}

class Buffer : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The buffer, parameters and mode are globals shared by the
  // tests, so SetUp() puts back the ones the tests change.
  static void SetUpTestSuite() {
    pc_reset(PC_IBM);
    console_init();
    alloc_screen_images();
  }
  void SetUp() override {
    // Must come before load() below, which allocates: a failure left switched on would hit the new
    // buffer.
    faults(nullptr);
    param_table[P_VBELL].value = 0;
    queue_input(nullptr);
    edit_mode = MODE_COMMAND;
    did_autoindent = 0;
    param_table[P_TABSTOP].value = 8;
    param_table[P_LIST].value = 0;
    param_table[P_AUTOINDENT].value = 0;
    param_table[P_SHOWMATCH].value = 0;
    load({""});
  }
  // Also runs when an ASSERT ends a test early, so injected failures, queued keys and the mode do
  // not reach the next test.
  void TearDown() override {
    faults(nullptr);
    queue_input(nullptr);
    edit_mode = MODE_COMMAND;
  }
};

// ---- line store

TEST_F(Buffer, FreshBufferIsOneEmptyLine) {
  EXPECT_EQ(texts(), Lines{""});
  EXPECT_EQ(buf_first.line->line_key, 0u);
  EXPECT_TRUE(buffer_empty());
  EXPECT_TRUE(single_line_buffer());
  EXPECT_TRUE(pos_equal(&cursor, &buf_first));
  EXPECT_TRUE(pos_equal(&win_top, &buf_first));
  expect_well_formed();
}

// free_buffer() itself drops the undo record and the line copy. The marks are looked up after
// init_buffer(), once there is a buffer again.
TEST_F(Buffer, FreeThenInitLeavesNoMarksNoUndoNoCopy) {
  load({"one", "two"});
  ASSERT_TRUE(set_mark('a'));
  set_pc_mark();
  save_undo_line();
  ASSERT_TRUE(undo_valid);
  ASSERT_NE(line_copy, nullptr);
  free_buffer();
  EXPECT_FALSE(undo_valid);
  EXPECT_EQ(line_copy, nullptr);
  EXPECT_EQ(line_copy_of, nullptr);
  init_buffer();
  EXPECT_EQ(get_mark('a').line, nullptr);
  EXPECT_EQ(get_mark('\'').line, nullptr);
  EXPECT_EQ(texts(), Lines{""});
  undo();  // nothing recorded: the bell, no change
  EXPECT_EQ(texts(), Lines{""});
}

TEST_F(Buffer, RenumberGivesStepsOfTenBelowTheEndKey) {
  load(Lines(7000, "x"));
  renumber_lines();
  EXPECT_EQ(line_at(0)->line_key, 69990u);
  expect_well_formed();
}

TEST_F(Buffer, GrowCursorLine) {
  LineLengthLimit limit(1000);
  // A line needs length + grow_by + 1 bytes. If the block is too small, the new one has ten bytes
  // to spare: 20 + 1 + 1 = 22 exceeds 21, so the capacity becomes 32. The limit of 1000 applies to
  // the text without its terminating zero: 998 + 2 is accepted and gets 1001 + 10 = 1011, while
  // 998 + 3 is refused.
  struct Case {
    const char* name;
    int length, capacity, grow_by;
    int result, capacity_after;
    bool same_block;
  } cases[] = {
      {"needs one more byte", 20, 21, 1, 1, 32, false},
      {"fills the slack exactly", 21, 32, 10, 1, 32, true},
      {"slack too small by one", 21, 32, 11, 1, 43, false},
      {"full line takes nothing more", 5, 6, 1, 1, 17, false},
      {"grow by zero", 5, 6, 0, 1, 6, true},
      {"past the longest line", 998, 999, 3, 0, 999, true},
      {"up to the longest line", 998, 999, 2, 1, 1011, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text(c.length, 'a');
    load({text});
    TextLine* line = buf_first.line;
    // The loaded block is replaced by one of exactly the case's capacity, since the slack decides
    // whether the line has to move. The capacity must be at least length + 1 for the copy to fit.
    free(line->text);
    line->text = (char*)malloc(c.capacity);
    memcpy(line->text, text.c_str(), text.size() + 1);
    line->capacity = c.capacity;
    char* before = line->text;
    edit_mode = MODE_INSERT;
    EXPECT_EQ(grow_cursor_line(c.grow_by), c.result);
    EXPECT_EQ(line->capacity, c.capacity_after);
    EXPECT_EQ(line->text == before, c.same_block);
    EXPECT_EQ(line->text, text);
    // A refusal also ends the insertion, so a caller that gets 0 finds itself in command mode.
    EXPECT_EQ(edit_mode, c.result ? MODE_INSERT : MODE_COMMAND);
  }
}

TEST_F(Buffer, AllocLineAndSaveString) {
  // The argument is the text length without the terminating zero, hence a capacity of 8. The line
  // comes unlinked, so it can be released without touching the buffer.
  TextLine* line = alloc_line(7);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->capacity, 8);
  EXPECT_STREQ(line->text, "");
  EXPECT_EQ(line->prev, nullptr);
  EXPECT_EQ(line->next, nullptr);
  release_line(line);
  char* copy = save_string("some text");
  EXPECT_STREQ(copy, "some text");
  free(copy);
}

// ---- positions

TEST_F(Buffer, CharacterSteps) {
  struct Case {
    const char* name;
    bool forward;
    Lines lines;
    long line;
    int index;
    int result;
    long to_line;
    int to_index;
  } cases[] = {
      {"inc within", true, {"abc", "x"}, 1, 1, 0, 1, 2},
      {"inc onto line end", true, {"abc", "x"}, 1, 2, 1, 1, 3},
      {"inc to next line", true, {"abc", "x"}, 1, 3, 1, 2, 0},
      {"inc at text end", true, {"x", "abc"}, 2, 3, -1, 2, 3},
      {"inc over empty line", true, {"", "x"}, 1, 0, 1, 2, 0},
      {"dec within", false, {"abc", "de"}, 1, 2, 0, 1, 1},
      {"dec to previous line end", false, {"abc", "de"}, 2, 0, 1, 1, 3},
      {"dec at text start", false, {"abc", "de"}, 1, 0, -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.lines);
    Position p = {line_at(c.line), c.index};
    EXPECT_EQ(c.forward ? inc_pos(&p) : dec_pos(&p), c.result);
    EXPECT_EQ(line_number(p), c.to_line);
    EXPECT_EQ(p.index, c.to_index);
  }
}

TEST_F(Buffer, CharOrLineSteps) {
  struct Case {
    const char* name;
    bool forward;
    long line;
    int index;
    long to_line;  // 0: none
    int to_index;
  } cases[] = {
      {"next within", true, 1, 0, 1, 1},
      {"next at line end", true, 1, 2, 2, 0},
      {"next on last line end", true, 2, 3, 0, 0},
      {"prev within", false, 2, 2, 2, 1},
      {"prev to line end of line 1", false, 2, 0, 1, 2},
      {"prev at text start", false, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({"ab", "cde"});
    Position p = {line_at(c.line), c.index};
    Position r = c.forward ? next_char_or_line(&p) : prev_char_or_line(&p);
    if (!c.to_line) {
      EXPECT_EQ(r.line, nullptr);
      continue;
    }
    ASSERT_NE(r.line, nullptr);
    EXPECT_EQ(line_number(r), c.to_line);
    EXPECT_EQ(r.index, c.to_index);
  }
}

TEST_F(Buffer, LineNumbers) {
  struct Case {
    long lines, asked, got;
  } cases[] = {
      {10, 0, 10}, {10, 9999, 10}, {10, -3, 1}, {10, 1, 1}, {10, 7, 7},
      {40000, 0, 40000}, {40000, 33000, 33000}, {70000, 65537, 65537},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, line " << c.asked);
    load(Lines(c.lines, "x"));
    Position p = goto_line(c.asked);
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(line_number(p), c.got);
  }
}

TEST_F(Buffer, OrderAcrossTheSixteenBitRange) {
  load(Lines(3300, "abc"));
  Position early = {line_at(5), 2}, late = {line_at(3300), 0};
  EXPECT_EQ(late.line->line_key, 32990u);
  EXPECT_TRUE(pos_before(&early, &late));
  EXPECT_FALSE(pos_before(&late, &early));
  Position same = {line_at(5), 1};
  EXPECT_TRUE(pos_before(&same, &early));
  EXPECT_TRUE(pos_before_or_equal(&early, &early));
  EXPECT_FALSE(pos_before(&early, &early));
  swap_pos(&early, &late);
  EXPECT_EQ(line_number(early), 3300);
}

TEST_F(Buffer, AdvanceToColumn) {
  // Columns count from 0, and the result is the first character that starts at or after the
  // column, or the last character if there is none. With tab stops of 8, the "a" after the tab
  // starts at column 8, so columns 1 to 8 give index 1 and 9 gives index 2. With list on, the tab
  // counts as one column, so column 2 already gives "b".
  struct Case {
    const char* text;
    bool list;
    int tabstop, column;
    int index;
  } cases[] = {
      {"\tabc", false, 8, 0, 0},  {"\tabc", false, 8, 1, 1},  {"\tabc", false, 8, 8, 1},
      {"\tabc", false, 8, 9, 2},  {"\tabc", false, 8, 100, 3}, {"\tabc", true, 8, 1, 1},
      {"\tabc", true, 8, 2, 2},   {"", false, 8, 5, 0},       {"ab\tc", false, 4, 3, 3},
      {"ab\tc", false, 4, 2, 2},  {"abc", false, 8, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " list " << c.list);
    load({c.text, "next"});
    param_table[P_LIST].value = c.list;
    param_table[P_TABSTOP].value = c.tabstop;
    Position p = advance_to_column(&buf_first, c.column);
    EXPECT_EQ(p.line, buf_first.line);
    EXPECT_EQ(p.index, c.index);
  }
}

// ---- marks

TEST_F(Buffer, MarksSetMoveAndRefuse) {
  load({"one", "two", "three"});
  put_cursor(1, 1);
  ASSERT_TRUE(set_mark('a'));
  put_cursor(3, 2);
  ASSERT_TRUE(set_mark('a'));
  EXPECT_EQ(line_number(get_mark('a')), 3);
  EXPECT_EQ(get_mark('a').index, 2);
  int used = 0;
  // A slot with name 0 is free. Setting "a" a second time must reuse its slot, so one is in use
  // and not two.
  for (const MarkSlot& slot : mark_slots) used += slot.name != 0;
  EXPECT_EQ(used, 1);
  // Marks can be set for letters of either case. "[" is the character right after "Z" and so tests
  // the upper edge of the range.
  const int refused[] = {'1', '.', '\'', 0, '[', 200};
  for (int c : refused) EXPECT_FALSE(set_mark(c)) << c;
  EXPECT_TRUE(set_mark('A'));
  EXPECT_EQ(get_mark('b').line, nullptr);
}

TEST_F(Buffer, ElevenLettersAndAFreedSlot) {
  load({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
  const char* letters = "abcdefghij";
  for (int i = 0; i < 10; i++) {
    put_cursor(i + 1, 0);
    ASSERT_TRUE(set_mark(letters[i]));
  }
  put_cursor(11, 0);
  EXPECT_FALSE(set_mark('k'));
  put_cursor(4, 0);
  delete_lines(1, 0);
  EXPECT_EQ(get_mark('d').line, nullptr);
  put_cursor(10, 0);
  EXPECT_TRUE(set_mark('k'));
  EXPECT_EQ(line_number(get_mark('k')), 10);
  EXPECT_EQ(line_number(get_mark('e')), 4);  // line 5 moved up with its mark
}

TEST_F(Buffer, MarkIndexLimitedToTheLineEnd) {
  load({"abcdef"});
  put_cursor(1, 5);
  set_mark('a');
  set_pc_mark();
  // Cutting the text short behind the mark's back leaves the stored index 5 past the end. The
  // index is brought down to the new length, 2, when the mark is looked up.
  buf_first.line->text[2] = 0;
  EXPECT_EQ(get_mark('a').index, 2);
  EXPECT_EQ(get_mark('`').index, 2);
  EXPECT_EQ(get_mark('\'').index, 2);
}

TEST_F(Buffer, PreviousContextMarkDroppedWithItsLine) {
  load({"one", "two"});
  put_cursor(2, 0);
  set_pc_mark();
  EXPECT_EQ(line_number(get_mark('\'')), 2);
  delete_lines(1, 0);
  EXPECT_EQ(get_mark('\'').line, nullptr);
  clear_all_marks();
  EXPECT_EQ(get_mark('`').line, nullptr);
}

// ---- editing primitives

TEST_F(Buffer, InsertChar) {
  // In replace mode a character typed at the line end has nothing to replace and is appended. The
  // last case stores a byte above 127; its literal is split because "\xE9abc" would be read as one
  // long hex escape.
  struct Case {
    int mode;
    const char* text;
    int index, c;
    const char* want;
    int want_index;
  } cases[] = {
      {MODE_INSERT, "abc", 1, 'X', "aXbc", 2},  {MODE_INSERT, "abc", 3, 'X', "abcX", 4},
      {MODE_INSERT, "", 0, 'X', "X", 1},        {MODE_REPLACE, "abc", 3, 'X', "abcX", 4},
      {MODE_REPLACE, "abc", 0, 'X', "Xbc", 1},  {MODE_REPLACE, "", 0, 'X', "X", 1},
      {MODE_INSERT, "abc", 0, 0xE9, "\xE9" "abc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " mode " << c.mode << " at " << c.index);
    load({c.text, "next"});
    put_cursor(1, c.index);
    edit_mode = c.mode;
    buffer_changed = 0;
    insert_char(c.c);
    EXPECT_EQ(texts(), (Lines{c.want, "next"}));
    EXPECT_EQ(cursor.index, c.want_index);
    EXPECT_TRUE(buffer_changed);
    expect_well_formed();
  }
}

TEST_F(Buffer, InsertCharIntoTheLongestLineIsRefused) {
  LineLengthLimit limit(1000);
  std::string longest(line_length_limit, 'a');
  // The line is exactly at the limit, so one more character cannot go in, however much memory
  // there is.
  load({longest});
  put_cursor(1, 3);
  edit_mode = MODE_INSERT;
  insert_char('X');
  EXPECT_EQ(buf_first.line->text, longest);
  EXPECT_EQ(cursor.index, 3);
  EXPECT_EQ(edit_mode, MODE_COMMAND);
  // Replacing a character adds none, so it is allowed; extending is not.
  edit_mode = MODE_REPLACE;
  insert_char('X');
  EXPECT_EQ(buf_first.line->text[3], 'X');
  EXPECT_EQ(edit_mode, MODE_REPLACE);
  // At the line end replacing turns into appending, so the limit applies again and ends replace
  // mode.
  put_cursor(1, line_length_limit);
  insert_char('Y');
  EXPECT_EQ((int)strlen(buf_first.line->text), line_length_limit);
  EXPECT_EQ(edit_mode, MODE_COMMAND);
}

TEST_F(Buffer, DeleteChar) {
  // With keep set, command mode moves the cursor back when the last character goes: index 2 of
  // "abc" becomes 1 in "ab". Insert mode ignores keep and leaves it at the line end, index 2. The
  // result is 1 if a character was deleted and 0 if none was under the cursor.
  struct Case {
    const char* name;
    int mode, keep;
    const char* text;
    int index;
    int result;
    const char* want;
    int want_index;
  } cases[] = {
      {"last char kept on char", MODE_COMMAND, 1, "abc", 2, 1, "ab", 1},
      {"last char in insert", MODE_INSERT, 1, "abc", 2, 1, "ab", 2},
      {"last char not kept", MODE_COMMAND, 0, "abc", 2, 1, "ab", 2},
      {"first char", MODE_COMMAND, 1, "abc", 0, 1, "bc", 0},
      {"only char", MODE_COMMAND, 1, "a", 0, 1, "", 0},
      {"empty line", MODE_COMMAND, 1, "", 0, 0, "", 0},
      {"line end has nothing under it", MODE_INSERT, 0, "abc", 3, 0, "abc", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({c.text, "next"});
    put_cursor(1, c.index);
    edit_mode = c.mode;
    buffer_changed = 0;
    EXPECT_EQ(delete_char(c.keep), c.result);
    EXPECT_EQ(texts(), (Lines{c.want, "next"}));
    EXPECT_EQ(cursor.index, c.want_index);
    // The result is compared directly with buffer_changed, so a deletion that finds nothing must
    // leave the flag at 0.
    EXPECT_EQ(buffer_changed, c.result);
  }
}

TEST_F(Buffer, DeleteLines) {
  struct Case {
    const char* name;
    Lines lines;
    long line, n;
    Lines want;
    long cursor_line;
  } cases[] = {
      {"past the end from the second-last line", {"a", "b", "c", "d"}, 3, 5, {"a", "b"}, 2},
      {"the only line is emptied", {"abc"}, 1, 1, {""}, 1},
      {"all lines", {"a", "b", "c"}, 1, 10, {""}, 1},
      {"middle lines", {"a", "b", "c", "d"}, 2, 2, {"a", "d"}, 2},
      {"the last line", {"a", "b"}, 2, 1, {"a"}, 1},
      {"none", {"a", "b"}, 1, 0, {"a", "b"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.lines);
    put_cursor(c.line, 0);
    delete_lines(c.n, 0);
    EXPECT_EQ(texts(), c.want);
    EXPECT_EQ(line_number(cursor), c.cursor_line);
    EXPECT_EQ(cursor.index, 0);
    expect_well_formed();
  }
}

TEST_F(Buffer, DeletingTheFirstLineMovesFirstAndWindowTop) {
  load({"a", "b", "c"});
  set_mark('m');
  delete_lines(1, 0);
  EXPECT_STREQ(buf_first.line->text, "b");
  EXPECT_EQ(win_top.line, buf_first.line);
  EXPECT_EQ(cursor.line, buf_first.line);
  EXPECT_EQ(get_mark('m').line, nullptr);
}

TEST_F(Buffer, DeletingTheWindowTopAsLastLineKeepsItInTheText) {
  load({"a", "b"});
  put_cursor(2, 0);
  // No line follows the deleted one, so the window top has to fall back to the line before it and
  // not onto the end line.
  win_top = {cursor.line, 0};
  delete_lines(1, 0);
  expect_well_formed();
  EXPECT_EQ(win_top.line, buf_first.line);
}

TEST_F(Buffer, OpenLineBelowSplitsAndIndents) {
  // In insert and replace mode the text from the cursor on moves to the new line; command mode
  // leaves the line whole. Autoindent copies the leading blanks and sets did_autoindent, but not
  // when text moves down or input is queued. When the old line holds nothing but an indent that
  // was itself supplied, the indent moves on: "\t " becomes "" and "\t ".
  struct Case {
    const char* name;
    int mode, autoindent, queued, did_before;
    const char* text;
    int index;
    Lines want;
    int want_index, did_after;
  } cases[] = {
      {"line end after text", MODE_INSERT, 1, 0, 0, "    foo", 7, {"    foo", "    "}, 4, 1},
      {"line end before text", MODE_INSERT, 1, 0, 0, "    foo", 4, {"    ", "foo"}, 0, 0},
      {"no autoindent", MODE_INSERT, 0, 0, 0, "    foo", 7, {"    foo", ""}, 0, 0},
      {"queued input", MODE_INSERT, 1, 1, 0, "    foo", 7, {"    foo", ""}, 0, 0},
      {"supplied indent left behind", MODE_INSERT, 1, 0, 1, "\t ", 2, {"", "\t "}, 2, 1},
      {"command mode never splits", MODE_COMMAND, 1, 0, 0, "  ab", 1, {"  ab", "  "}, 2, 1},
      {"replace mode splits", MODE_REPLACE, 0, 0, 0, "abc", 1, {"a", "bc"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({c.text});
    put_cursor(1, c.index);
    edit_mode = c.mode;
    param_table[P_AUTOINDENT].value = c.autoindent;
    did_autoindent = c.did_before;
    queue_input(c.queued ? "x" : nullptr);
    open_line(OPEN_BELOW, 1);
    queue_input(nullptr);
    EXPECT_EQ(texts(), c.want);
    EXPECT_EQ(line_number(cursor), 2);
    EXPECT_EQ(cursor.index, c.want_index);
    EXPECT_EQ(did_autoindent, c.did_after);
    expect_well_formed();
  }
}

TEST_F(Buffer, OpenLineBelowKeys) {
  // A new line takes the key midway between its neighbours: 20 and 30 give 25, 20 and 23 give 21.
  // Between 20 and 21 there is no room, so the buffer is renumbered and the new third line gets
  // 20.
  struct Case {
    uint32_t next_key;
    uint32_t want_key;  // 0: renumbered
  } cases[] = {{30, 25}, {21, 0}, {23, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next_key);
    load({"a", "b", "c"});
    line_at(2)->line_key = 20;
    line_at(3)->line_key = c.next_key;
    put_cursor(2, 0);
    open_line_below(0);
    EXPECT_EQ(cursor.line->line_key, c.want_key ? c.want_key : 20u);
    if (!c.want_key) {
      EXPECT_EQ(line_at(4)->line_key, 30u);
    }
    expect_well_formed();
  }
}

TEST_F(Buffer, OpenLineBelowTheLastLine) {
  load({"a", "b"});
  put_cursor(2, 0);
  open_line_below(0);
  EXPECT_EQ(texts(), (Lines{"a", "b", ""}));
  EXPECT_EQ(cursor.line->line_key, 20u);
  expect_well_formed();
}

TEST_F(Buffer, OpenLineAbove) {
  // The new line takes over the number of the line it is opened above, so the cursor's line number
  // stays the same. The indent comes from that line: "\tx" gives a tab, "y" gives nothing.
  struct Case {
    const char* name;
    int mode, autoindent;
    long line;
    Lines want;
    int want_index;
  } cases[] = {
      {"above the first line", MODE_COMMAND, 0, 1, {"", "\tx", "y"}, 0},
      {"with autoindent", MODE_COMMAND, 1, 1, {"\t", "\tx", "y"}, 1},
      {"insert mode splits nothing", MODE_INSERT, 1, 2, {"\tx", "", "y"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({"\tx", "y"});
    put_cursor(c.line, 1);
    edit_mode = c.mode;
    param_table[P_AUTOINDENT].value = c.autoindent;
    open_line(OPEN_ABOVE, 1);
    EXPECT_EQ(texts(), c.want);
    EXPECT_EQ(line_number(cursor), c.line);
    EXPECT_EQ(cursor.index, c.want_index);
    expect_well_formed();
  }
}

// Records where the hardware cursor stood at each pause.
struct PauseHost : HeadlessHost {
  struct Pause {
    int ms, row, col;
  };
  std::vector<Pause> pauses;
  // Returns at once, so the test does not wait, and notes the cursor at that moment, since it is
  // back at the typed text when insert_char() returns.
  void delay(int ms) override { pauses.push_back({ms, pc_screen.cursor_row, pc_screen.cursor_col}); }
};

TEST_F(Buffer, ShowmatchPausesOnTheMatch) {
  // A closing bracket typed in insert mode with showmatch on looks back for its partner. One
  // inside the window gets a pause on it, one above the window gets neither pause nor bell, and a
  // missing one rings. Rows and columns count from 0 at the window's top left: "[" in "  [ab" on
  // the second row is at row 1, column 2.
  struct Case {
    const char* name;
    Lines lines;
    long line;
    int index, mode, showmatch, c;
    long top;          // the window's first line
    int pauses, bells;
    int row, col;      // the hardware cursor during the pause
  } cases[] = {
      {"on the same line", {"(ab"}, 1, 3, MODE_INSERT, 1, ')', 1, 1, 0, 0, 0},
      {"on the line above", {"x", "  [ab"}, 2, 5, MODE_INSERT, 1, ']', 1, 1, 0, 1, 2},
      {"nested", {"{a{b}"}, 1, 5, MODE_INSERT, 1, '}', 1, 1, 0, 0, 0},
      {"no match", {"ab)"}, 1, 3, MODE_INSERT, 1, ')', 1, 0, 1, 0, 0},
      {"above the window", {"(", "a", "b"}, 3, 1, MODE_INSERT, 1, ')', 2, 0, 0, 0, 0},
      {"replace mode", {"(ab"}, 1, 3, MODE_REPLACE, 1, ')', 1, 0, 0, 0, 0},
      {"showmatch off", {"(ab"}, 1, 3, MODE_INSERT, 0, ')', 1, 0, 0, 0, 0},
      {"opening bracket", {"ab"}, 1, 2, MODE_INSERT, 1, '(', 1, 0, 0, 0, 0},
  };
  Host* saved = host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PauseHost pausing;
    host = &pausing;
    load(c.lines);
    win_top = {line_at(c.top), 0};
    put_cursor(c.line, c.index);
    edit_mode = c.mode;
    param_table[P_SHOWMATCH].value = c.showmatch;
    long before = bells();
    insert_char(c.c);
    // Put back before any check that can leave the test, because the pausing host is a local of
    // this loop and the global would otherwise point to a dead object.
    host = saved;
    EXPECT_EQ(bells(), before + c.bells);
    ASSERT_EQ((int)pausing.pauses.size(), c.pauses);
    if (c.pauses) {
      EXPECT_EQ(pausing.pauses[0].ms, 600);
      EXPECT_EQ(pausing.pauses[0].row, c.row);
      EXPECT_EQ(pausing.pauses[0].col, c.col);
    }
    EXPECT_EQ(line_number(cursor), c.line);
    EXPECT_EQ(cursor.index, c.index + 1);
  }
}

// ---- undo

TEST_F(Buffer, UndoOfADeletedLineToggles) {
  load({"1", "2", "3", "4", "5", "6"});
  put_cursor(5, 0);
  // The arguments are the lines just outside the range, which are not themselves recorded. The
  // record must be made before the change, since it holds copies of the old lines.
  save_undo(cursor.line->prev, cursor.line->next);
  delete_lines(1, 0);
  EXPECT_EQ(texts(), (Lines{"1", "2", "3", "4", "6"}));
  undo();
  EXPECT_EQ(texts(), (Lines{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(line_number(cursor), 5);
  undo();
  EXPECT_EQ(texts(), (Lines{"1", "2", "3", "4", "6"}));
  EXPECT_EQ(line_number(cursor), 5);
  expect_well_formed();
}

TEST_F(Buffer, UndoOfAnOpenedLineToggles) {
  load({"a", "b"});
  // The two lines are neighbours, so the recorded range is empty and undoing takes out whatever
  // was opened between them.
  save_undo(cursor.line, cursor.line->next);
  open_line_below(0);
  insert_char('x');
  EXPECT_EQ(texts(), (Lines{"a", "x", "b"}));
  undo();
  EXPECT_EQ(texts(), (Lines{"a", "b"}));
  undo();
  EXPECT_EQ(texts(), (Lines{"a", "x", "b"}));
  expect_well_formed();
}

TEST_F(Buffer, UndoGoesBackToTheRecordedColumn) {
  load({"\tabcdef", "x"});
  put_cursor(1, 4);  // display column 11
  // put_cursor() sets just the index, so the column must be worked out before it is recorded. The
  // tab fills columns 0 to 7, which puts index 4, the "d", at column 11.
  track_cursor();
  save_undo_line();
  delete_char(1);
  undo();
  EXPECT_STREQ(cursor.line->text, "\tabcdef");
  EXPECT_EQ(cursor.index, 4);
}

TEST_F(Buffer, UndoRestoringTheFirstLineMovesFirstAndWindowTop) {
  load({"a", "b", "c"});
  // The head line serves as the upper boundary when the range begins with the first line, which
  // has no text line above it.
  save_undo(buf_head.line, cursor.line->next);
  delete_lines(1, 0);
  ASSERT_STREQ(buf_first.line->text, "b");
  undo();
  EXPECT_STREQ(buf_first.line->text, "a");
  EXPECT_EQ(win_top.line, buf_first.line);
  EXPECT_EQ(cursor.line, buf_first.line);
  // The record now holds the empty range before b: undoing opens nothing.
  save_undo(buf_head.line, buf_first.line);
  open_line_above(0);
  EXPECT_EQ(texts(), (Lines{"", "a", "b", "c"}));
  undo();
  EXPECT_EQ(texts(), (Lines{"a", "b", "c"}));
  EXPECT_EQ(win_top.line, buf_first.line);
  expect_well_formed();
}

TEST_F(Buffer, UndoLeavesTheWindowTopInTheText) {
  load({"a", "b", "c", "d", "e"});
  put_cursor(2, 0);
  save_undo(line_at(1), line_at(5));
  // The window top stands on a line inside the range. Undo replaces that line with a copy, so the
  // text looks unchanged while the old pointer would no longer be in the buffer.
  win_top = {line_at(3), 0};
  undo();  // takes out b c d, puts back copies
  expect_well_formed();
  EXPECT_EQ(texts(), (Lines{"a", "b", "c", "d", "e"}));
}

TEST_F(Buffer, UndoDropsMarksOnTheLinesItTakesOut) {
  load({"a", "b", "c"});
  put_cursor(2, 0);
  save_undo_line();
  set_mark('q');
  set_pc_mark();
  put_cursor(3, 0);
  set_mark('r');
  undo();
  EXPECT_EQ(get_mark('q').line, nullptr);
  EXPECT_EQ(get_mark('\'').line, nullptr);
  EXPECT_EQ(line_number(get_mark('r')), 3);
}

TEST_F(Buffer, NothingRecordedRingsAndChangesNothing) {
  load({"a", "b"});
  long before = bells();
  undo();
  EXPECT_EQ(bells(), before + 1);
  restore_line();
  EXPECT_EQ(bells(), before + 2);
  EXPECT_EQ(texts(), (Lines{"a", "b"}));
}

TEST_F(Buffer, LosingABoundaryLineDropsTheRecord) {
  // The record is tied to the lines above and below its range, here 2 and 4. Once either is gone
  // there is no place to put the range back, so the record becomes invalid and undo changes
  // nothing.
  struct Case {
    const char* name;
    long record_line;  // the range is this line alone
    long delete_line;
  } cases[] = {
      {"line above the range", 3, 2},
      {"line below the range", 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({"1", "2", "3", "4", "5"});
    put_cursor(c.record_line, 0);
    save_undo_line();
    put_cursor(c.delete_line, 0);
    delete_lines(1, 0);
    EXPECT_FALSE(undo_valid);
    Lines before = texts();
    undo();
    EXPECT_EQ(texts(), before);
    expect_well_formed();
  }
}

TEST_F(Buffer, DeletingAnInsideLineKeepsTheRecord) {
  load({"1", "2", "3", "4"});
  put_cursor(2, 0);
  save_undo(line_at(1), line_at(4));
  delete_lines(2, 0);
  EXPECT_TRUE(undo_valid);
  undo();
  EXPECT_EQ(texts(), (Lines{"1", "2", "3", "4"}));
}

TEST_F(Buffer, LineCopyRestoresEveryChangeSinceTheFirst) {
  load({"abc", "next"});
  for (int c : {'X', 'Y', 'Z'}) {
    // The cursor stays on the line, so the check keeps the copy, and save_undo_line() does not
    // replace it with newer text. The copy thus still holds "abc" after three insertions, although
    // the undo record is made anew for each.
    check_line_copy();
    save_undo_line();
    edit_mode = MODE_INSERT;
    insert_char(c);
    edit_mode = MODE_COMMAND;
  }
  EXPECT_STREQ(buf_first.line->text, "XYZabc");
  check_line_copy();
  restore_line();
  EXPECT_STREQ(buf_first.line->text, "abc");
  EXPECT_EQ(cursor.index, 0);
  EXPECT_EQ(line_copy, nullptr);
  restore_line();  // a second U has nothing left
  EXPECT_STREQ(buf_first.line->text, "abc");
}

TEST_F(Buffer, LineCopyDroppedWhenTheCursorLeavesOrItsLineGoes) {
  load({"abc", "next", "more"});
  save_undo_line();
  insert_char('X');
  put_cursor(2, 0);
  // Moving the cursor does not drop the copy by itself; this check does, when it finds the cursor
  // on another line.
  check_line_copy();
  EXPECT_EQ(line_copy, nullptr);

  put_cursor(1, 0);
  save_undo_line();
  ASSERT_EQ(line_copy_of, buf_first.line);
  delete_lines(1, 0);
  EXPECT_EQ(line_copy_of, nullptr);
  EXPECT_EQ(line_copy, nullptr);
}

TEST_F(Buffer, RangeOfOtherThanOneLineDropsTheCopy) {
  load({"a", "b", "c"});
  save_undo_line();
  ASSERT_NE(line_copy, nullptr);
  save_undo(buf_head.line, line_at(3));
  EXPECT_EQ(line_copy, nullptr);
  save_undo_line();
  save_undo(line_at(1), line_at(2));  // empty range
  EXPECT_EQ(line_copy, nullptr);
}

TEST_F(Buffer, UndoTogglesAsOftenAsTyped) {
  load({"a", "b", "c"});
  put_cursor(2, 0);
  save_undo_line();
  delete_char(1);
  for (int i = 1; i <= 9; i++) {
    undo();
    // Odd undos bring back "b" and even ones delete it again.
    EXPECT_EQ(texts(), (Lines{"a", i % 2 ? "b" : "", "c"})) << i;
  }
  expect_well_formed();
}

// ---- running out of memory

TEST_F(Buffer, AllocationFailureGivesNone) {
  faults("alloc");
  EXPECT_EQ(alloc_checked(10), nullptr);
  EXPECT_EQ(save_string("x"), nullptr);
  EXPECT_EQ(alloc_line(5), nullptr);
  faults("alloc:2");  // the record is had, its text block is not
  EXPECT_EQ(alloc_line(5), nullptr);
}

// Tells, as the program ends, whether the console was put back first.
void report_console_on_exit() { fprintf(stderr, "console_exiting=%d\n", console_exiting); }

TEST_F(Buffer, NoMemoryForTheEmptyBufferEndsTheProgramAtOnce) {
  for (const char* site : {"alloc:1", "alloc:2", "alloc:3"}) {
    SCOPED_TRACE(site);
    // The statement runs in a child process, so freeing the buffer and ending the program leave
    // this test's state alone. The failure is set after free_buffer(), so the count starts with
    // the allocations of init_buffer(). If that returned, the exit status 0 would fail the test.
    // The exit handler must still see console_exiting at 0.
    EXPECT_EXIT(
        {
          atexit(report_console_on_exit);
          free_buffer();
          faults(site);
          init_buffer();
          fprintf(stderr, "went on\n");
          exit(0);
        },
        ::testing::ExitedWithCode(1), "Unable to allocate file memory!\nconsole_exiting=0\n");
  }
}

TEST_F(Buffer, EditsThatCannotAllocateChangeNothing) {
  struct Case {
    const char* name;
    void (*edit)();
  } cases[] = {
      {"open below", [] { open_line_below(1); }},
      {"open above", [] { open_line_above(1); }},
      {"insert into a full line", [] { insert_char('X'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loaded line has room for its text and terminating zero and no more, so inserting one
    // character must allocate.
    load({"abc", "def"});
    put_cursor(1, 1);
    edit_mode = MODE_INSERT;
    buffer_changed = 0;
    faults("alloc");
    c.edit();
    faults(nullptr);
    EXPECT_EQ(texts(), (Lines{"abc", "def"}));
    EXPECT_EQ(line_number(cursor), 1);
    EXPECT_EQ(cursor.index, 1);
    EXPECT_FALSE(buffer_changed);
    expect_well_formed();
  }
  EXPECT_EQ(edit_mode, MODE_COMMAND);  // the insertion ended
}

TEST_F(Buffer, RecordThatCannotBeCopiedIsNotUsed) {
  load({"a", "b", "c"});
  save_undo_line();
  ASSERT_TRUE(undo_valid);
  faults("alloc:3");  // the second line's copy
  // The first line's copy uses two allocations, one for the record and one for its text, so the
  // third begins the second line. The valid record from before must not survive the failure, or
  // undo would put back the wrong lines.
  save_undo(buf_head.line, line_at(3));
  faults(nullptr);
  EXPECT_FALSE(undo_valid);
  put_cursor(2, 0);
  delete_lines(1, 0);
  long before = bells();
  undo();
  EXPECT_EQ(bells(), before + 1);
  EXPECT_EQ(texts(), (Lines{"a", "c"}));
}

TEST_F(Buffer, LineCopyThatCannotBeMadeLeavesTheRecord) {
  load({"a", "b"});
  faults("alloc:1");  // the U copy's record
  save_undo_line();
  faults(nullptr);
  EXPECT_EQ(line_copy, nullptr);
  EXPECT_EQ(line_copy_of, nullptr);
  // The copy for restoring the line is made first, and its failure does not stop the undo record,
  // whose allocations come later and succeed.
  EXPECT_TRUE(undo_valid);
  insert_char('X');
  undo();
  EXPECT_EQ(texts(), (Lines{"a", "b"}));
}

}  // namespace
