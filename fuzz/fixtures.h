// Small files the targets put in the scratch folder before a run.
#pragma once
#include <cstring>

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

// f.txt, g.txt and tags, unless the target gives its own tags.
inline void write_fixtures(bool with_tags = true) {
  fuzz_clean_folder();
  fuzz_write_file("f.txt", FIXTURE_TEXT, strlen(FIXTURE_TEXT));
  fuzz_write_file("g.txt", OTHER_TEXT, strlen(OTHER_TEXT));
  if (with_tags) fuzz_write_file("tags", FIXTURE_TAGS, strlen(FIXTURE_TAGS));
}
