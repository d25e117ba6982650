// Regular expressions: compile a pattern, match it along a text as a global
// substitute would, and expand a template after each match. The first byte
// holds ignore-case (bit 0) and UTF-8 (bit 1); the rest is the pattern, the
// text and the template, split at NUL bytes. Every match and group must lie
// inside the text, in UTF-8 on the start of a character, and regsub must
// write what regsub_length counted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "display/display.h"
#include "harness.h"
#include "platform/pc.h"
#include "search/regexp.h"
#include "text/utf8.h"

namespace {

std::vector<std::string> parts;
int ignore_case, utf8;
std::vector<bool> char_starts;  // by offset of the text: a character starts there (the end too)

void find_char_starts(const std::string& text) {
  char_starts.assign(text.size() + 1, !utf8);
  for (size_t i = 0; i < text.size(); i += (size_t)utf8_decode(text.data() + i, text.size() - i).length)
    char_starts[i] = true;
  char_starts[text.size()] = true;
}

bool on_char_start(const char* text, const char* p) { return char_starts[(size_t)(p - text)]; }

void check_groups(const regexp* r, const char* text, size_t length) {
  const char* end = text + length;
  if (!r->group_start[0] || !r->group_end[0]) fuzz_fail("a match without its span");
  for (int g = 0; g < NSUBEXP; g++) {
    const char* s = r->group_start[g];
    const char* e = r->group_end[g];
    if (!s && !e) continue;
    if (!s || !e) fuzz_fail("a group with only one end");
    if (s < text || e > end || e < s) fuzz_fail("a group outside the text");
    if (!on_char_start(text, s) || !on_char_start(text, e)) fuzz_fail("a group inside a character");
  }
}

void check_regsub(const regexp* r, const char* source) {
  size_t n = regsub_length(r, source);
  char* out = (char*)malloc(n + 2);
  out[n + 1] = 'Z';
  regsub(r, source, out);
  if (strlen(out) != n || out[n + 1] != 'Z') fuzz_fail("regsub wrote other than regsub_length said");
  free(out);
}

void run(void*) {
  pc_reset(PC_IBM);
  console_init();
  if (alloc_screen_images() != 0) return;
  regexp_ignore_case = ignore_case;
  regexp_utf8 = utf8;
  regexp* r = compile_regexp(parts[0].c_str());
  regexp_utf8 = 0;
  if (!r) return;
  const std::string& text = parts[1];
  const char* at = text.c_str();
  const char* end = at + text.size();
  for (int n = 0; n < 64 && at <= end; n++) {
    if (!match_regexp(r, at, at == text.c_str())) break;
    check_groups(r, text.c_str(), text.size());
    if (r->group_start[0] < at) fuzz_fail("a match before where matching began");
    check_regsub(r, parts[2].c_str());
    // Past an empty match by one character, as the search commands step.
    const char* s = r->group_start[0];
    at = r->group_end[0] > s ? r->group_end[0] : s + (utf8 && *s ? utf8_length(s, (size_t)(end - s)) : 1);
  }
  free_regexp(r);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ignore_case = data[0] & 1;
  utf8 = (data[0] >> 1) & 1;
  parts.assign(1, std::string());
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back() += (char)data[i];
  }
  parts.resize(3);
  find_char_starts(parts[1]);  // outside the run, whose allocations the harness frees
  fuzz_host.keys.clear();
  fuzz_run(run, nullptr);
  return 0;
}
