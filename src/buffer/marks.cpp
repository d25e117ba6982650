// Marks: ten letter slots and the previous-context mark.
//
// Invariants:
//   1. A used slot (name != 0) and a valid pc_mark refer to a line of the
//      buffer: whoever takes a line out of it drops the line's marks.
//   2. A mark keeps its index while its line's text changes; get_mark
//      limits it to the line end, so a mark never leads past a line.
#include "buffer/buffer.h"

MarkSlot mark_slots[MARK_SLOTS];
Position pc_mark;
int pc_mark_valid;

static int is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int set_mark(int c) {
  if (!is_letter(c)) return 0;
  MarkSlot* free_slot = nullptr;
  for (MarkSlot& slot : mark_slots) {
    if (slot.name == c) {
      slot.pos = cursor;
      return 1;
    }
    if (!slot.name && !free_slot) free_slot = &slot;
  }
  if (!free_slot) return 0;
  free_slot->name = c;
  free_slot->pos = cursor;
  return 1;
}

void set_pc_mark() {
  pc_mark = cursor;
  pc_mark_valid = 1;
}

// The buffer walk costs a pass over the lines, once per mark followed; it
// keeps a mark whose line left without clear_line_marks from leading there.
static Position checked(Position p) {
  if (!line_in_buffer(p.line)) return {nullptr, 0};
  int length = line_length(p.line);
  if (p.index > length) p.index = length;
  if (p.index < 0) p.index = 0;
  p.index = char_boundary(p.line->text, p.index);
  return p;
}

Position get_mark(int c) {
  if (c == '\'' || c == '`') {
    if (!pc_mark_valid) return {nullptr, 0};
    Position p = checked(pc_mark);
    if (!p.line) pc_mark_valid = 0;
    return p;
  }
  if (!c) return {nullptr, 0};
  for (MarkSlot& slot : mark_slots) {
    if (slot.name != c) continue;
    Position p = checked(slot.pos);
    if (!p.line) slot.name = 0;
    return p;
  }
  return {nullptr, 0};
}

void clear_all_marks() {
  for (MarkSlot& slot : mark_slots) slot = {0, {nullptr, 0}};
  pc_mark_valid = 0;
}

void clear_line_marks(const TextLine* line) {
  for (MarkSlot& slot : mark_slots)
    if (slot.name && slot.pos.line == line) slot = {0, {nullptr, 0}};
  if (pc_mark_valid && pc_mark.line == line) pc_mark_valid = 0;
}
