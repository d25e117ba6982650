// Builds buffers directly for unit tests, without reading a file.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "search/search.h"

using Lines = std::vector<std::string>;

// A fresh buffer holding the lines, the cursor at the start of line 1.
inline void load_lines(const Lines& lines) {
  if (buf_head.line) free_buffer();
  init_buffer();
  for (size_t i = 0; i < lines.size(); i++) {
    TextLine* line = buf_first.line;
    if (i > 0) {
      line = alloc_line((int)lines[i].size());
      line->prev = buf_end.line->prev;
      line->next = buf_end.line;
      buf_end.line->prev->next = line;
      buf_end.line->prev = line;
    } else {
      free(line->text);
      line->text = (char*)malloc(lines[i].size() + 1);
      line->capacity = (int)lines[i].size() + 1;
    }
    memcpy(line->text, lines[i].c_str(), lines[i].size() + 1);
  }
  renumber_lines();
  cursor = win_top = buf_first;
  win_bottom = buf_end;
}

// The texts of the buffer's lines, in order.
inline Lines buffer_texts() {
  Lines out;
  for (TextLine* line = buf_first.line; line != buf_end.line; line = line->next) out.push_back(line->text);
  return out;
}

// Makes the buffer's text UTF-8 (on) or code page 437 (off): the utf8
// parameter, which the buffer's steps and the search commands read.
inline void set_buffer_utf8(int on) { param_table[P_UTF8].value = on ? 1 : 0; }
