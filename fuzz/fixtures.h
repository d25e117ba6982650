// Small files the targets put in the scratch folder before a run.
#pragma once
#include <cstring>
#include <string>

#include "harness.h"

inline const char FIXTURE_TEXT[] =
    "first line of text\n"
    "\tindented second (with) [brackets]\n"
    "third line: words and   spaces\n"
    "\n"
    "fifth line main here\n"
    "last line\n";
inline const char OTHER_TEXT[] = "other file\nline two\n";
inline const char FIXTURE_TAGS[] =
    "first\tf.txt\t1\n"
    "main\tf.txt\t/^fifth line main/\n"
    "other\tg.txt\t?two?\n";

// A harder f.txt: a line as long as the store holds, one just short of the
// screen's width, tabs, control characters and bytes above 127, an empty
// line, carriage returns, and no line end at the end.
inline std::string odd_text() {
  std::string text = std::string(32766, 'x') + "\n";
  text += std::string(79, 'w') + "\n";
  text += "\t\ttab\tbed\x01\x7f\x1b[0m\xb0\xdb\xff end\r\n";
  text += "\n";
  text += "vi:set ai:\n";
  text += "( [ { } ] ) last";
  return text;
}

// f.txt, g.txt and tags, unless the target gives its own tags.
inline void write_fixtures(bool with_tags = true) {
  fuzz_clean_folder();
  fuzz_write_file("f.txt", FIXTURE_TEXT, strlen(FIXTURE_TEXT));
  fuzz_write_file("g.txt", OTHER_TEXT, strlen(OTHER_TEXT));
  if (with_tags) fuzz_write_file("tags", FIXTURE_TAGS, strlen(FIXTURE_TAGS));
}
