// The display's calls as the buffer's own files make them: through the
// hooks of buffer_display (buffer.h), which the display above fills as the
// program starts. Only the files of buffer/ include this.
#pragma once
#include "buffer/buffer.h"

static inline void track_cursor() { buffer_display.track_cursor(); }
static inline void update_screen() { buffer_display.update_screen(); }
static inline void screen_insert_lines(int row, int n) { buffer_display.screen_insert_lines(row, n); }
static inline void screen_delete_lines(int row, int n) { buffer_display.screen_delete_lines(row, n); }
static inline int line_rows(const Position* p) { return buffer_display.line_rows(p); }
static inline void scroll_forward(long n) { buffer_display.scroll_forward(n); }
static inline void show_error(const char* text) { buffer_display.show_error(text); }
