// Lowers the line store's length limit while it lives, so that a test
// reaches the refusals at the limit with lines of a few characters instead
// of a gigabyte.
#pragma once
#include "buffer/buffer.h"

struct LineLengthLimit {
  explicit LineLengthLimit(int limit) { line_length_limit = limit; }
  ~LineLengthLimit() { line_length_limit = MAX_LINE_LENGTH; }
  LineLengthLimit(const LineLengthLimit&) = delete;
  LineLengthLimit& operator=(const LineLengthLimit&) = delete;
};
