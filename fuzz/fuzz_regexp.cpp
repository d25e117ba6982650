// Regular expressions: compile a pattern, match it along a text as a global
// substitute would, and expand a template after each match. The first byte
// holds ignore-case (bit 0); the rest is the pattern, the text and the
// template, split at NUL bytes. Every match and group must lie inside the
// text, and regsub must write what regsub_length counted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "display/display.h"
#include "harness.h"
#include "platform/pc.h"
#include "search/regexp.h"

namespace {

std::vector<std::string> parts;
int ignore_case;

void check_groups(const regexp* r, const char* text, size_t length) {
  const char* end = text + length;
  if (!r->group_start[0] || !r->group_end[0]) fuzz_fail("a match without its span");
  for (int g = 0; g < NSUBEXP; g++) {
    const char* s = r->group_start[g];
    const char* e = r->group_end[g];
    if (!s && !e) continue;
    if (!s || !e) fuzz_fail("a group with only one end");
    if (s < text || e > end || e < s) fuzz_fail("a group outside the text");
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
  regexp* r = compile_regexp(parts[0].c_str());
  if (!r) return;
  const std::string& text = parts[1];
  const char* at = text.c_str();
  const char* end = at + text.size();
  for (int n = 0; n < 64 && at <= end; n++) {
    if (!match_regexp(r, at, at == text.c_str())) break;
    check_groups(r, text.c_str(), text.size());
    if (r->group_start[0] < at) fuzz_fail("a match before where matching began");
    check_regsub(r, parts[2].c_str());
    at = r->group_end[0] > r->group_start[0] ? r->group_end[0] : r->group_start[0] + 1;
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
  parts.assign(1, std::string());
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back() += (char)data[i];
  }
  parts.resize(3);
  fuzz_host.keys.clear();
  fuzz_run(run, nullptr);
  return 0;
}
