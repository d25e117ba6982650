// Search, substitute and global: the "/" and "?" commands with n and N, and
// the colon commands s/// and g//.
#pragma once
#include "buffer/buffer.h"

enum { SEARCH_FORWARD = 4, SEARCH_BACKWARD = 5 };

extern char* last_pattern;   // as typed; null before the first search
extern int last_direction;   // SEARCH_FORWARD or SEARCH_BACKWARD
extern int word_start_used;  // the last translation met \<
// Not 0: the buffer's text is UTF-8, so patterns, matches, the cursor after
// a search and the steps past empty matches go by whole characters (a stray
// byte being one); 0: every byte is a character (code page 437). Set by
// whoever knows the buffer's kind; the commands read it when they start.
extern int search_utf8;

int search_command(int direction, const char* pattern);
int repeat_search(int reverse);
Position find_pattern(int direction, const char* pattern);
const char* translate_word_bounds(const char* pattern);  // null when it would not fit
Position search_forward(const char* translated);
Position search_backward(const char* translated);
void substitute_command(const Position* first, const Position* last, const char* text);
void global_command(const Position* first, const Position* last, const char* text);
