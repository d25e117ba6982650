// Search, substitute and global: the "/" and "?" commands with n and N, and
// the colon commands s/// and g//.
#pragma once
#include "buffer/buffer.h"

enum { SEARCH_FORWARD = 4, SEARCH_BACKWARD = 5 };

extern char* last_pattern;   // as typed; null before the first search
extern int last_direction;   // SEARCH_FORWARD or SEARCH_BACKWARD
extern int word_start_used;  // the last translation met \<

int search_command(int direction, const char* pattern);
int repeat_search(int reverse);
Position find_pattern(int direction, const char* pattern);
const char* translate_word_bounds(const char* pattern);  // null when it would not fit
Position search_forward(const char* translated);
Position search_backward(const char* translated);
void substitute_command(const Position* first, const Position* last, const char* text);
void global_command(const Position* first, const Position* last, const char* text);
