// Regular expressions: a compiler to a small node program, a backtracking
// matcher over one line, and substitution templates.
#pragma once
#include <cstddef>

constexpr int NSUBEXP = 10;
constexpr unsigned char PROGRAM_MAGIC = 0x9C;

struct regexp {
  const char* group_start[NSUBEXP];  // [0] the whole match; [1..9] the groups; null unset
  const char* group_end[NSUBEXP];    // one past the end
  char first_char;                   // every match begins with it, when not 0
  char anchored;                     // every match begins at the line start
  char utf8;                         // compiled for UTF-8 text: see regexp_utf8
  const char* must_text;             // a literal every match contains, or null
  int must_length;
  unsigned char program[1];          // PROGRAM_MAGIC, then the nodes (allocated to size)
};

// Not 0: letters compare without regard to case (classes always count case).
extern int regexp_ignore_case;
// Not 0 when compile_regexp is called: the pattern and the lines it will be
// matched against are UTF-8, and a character is one UTF-8 sequence or one
// stray byte (text/utf8.h); 0: every byte is a character of its own (code
// page 437). The record keeps the setting it was compiled with.
extern int regexp_utf8;

regexp* compile_regexp(const char* pattern);  // null after an error message
void free_regexp(regexp* r);
int match_regexp(regexp* r, const char* text, int at_line_start);
// The text of a pattern that is one literal and nothing else, compared as
// it stands (ignore-case off); null for any other pattern.
const char* regexp_plain_literal(const regexp* r);
// Writes the expansion of the template after the last match to dest.
void regsub(const regexp* r, const char* source, char* dest);
// Length of what regsub would write, without its terminating NUL.
size_t regsub_length(const regexp* r, const char* source);
void regexp_error(const char* message);
