// Matching over UTF-8 text beside ASCII text of the same size: the
// generated 100,000 program-like lines, and the same lines with letter
// pairs and triples turned into characters of two, three and four bytes
// (so both files hold the same number of bytes). Each pattern is matched
// against every line, the median of several runs:
//   ascii 437   the ASCII text in a code page 437 buffer (as before UTF-8)
//   ascii utf8  the ASCII text in a UTF-8 buffer
//   utf8 utf8   the UTF-8 text in a UTF-8 buffer, with the pattern turned
//               into UTF-8 the same way (so it finds the same lines)
// and the ratio of the last to the first. The last cases are written for
// the UTF-8 text, beside an ASCII pattern of the same kind. Then the "/" search of a missing
// word over the whole buffer, wrapping, in both texts. It measures; it
// never decides a pass.
#include <cstdio>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "console/console.h"
#include "platform/pc.h"
#include "search/regexp.h"
#include "search/search.h"
#include "search_bench.h"
#include "../tests/unit/buffer_fixture.h"

namespace {

// Same byte length on both sides.
const char* const replacements[][2] = {
    {"node", "\xf0\x9d\x84\x9e"}, {"for", "\xe7\x82\xba"}, {"int", "\xe6\x95\xb4"},
    {"at", "\xc3\xa2"},            {"ur", "\xc3\xba"},     {"er", "\xc3\xa9"},
    {"ch", "\xc3\xa7"},            {"ll", "\xc5\x82"},     {"en", "\xc4\x99"},
    {"ue", "\xc3\xbc"},            {"wh", "\xc5\xb5"},
};

std::string to_utf8(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    bool replaced = false;
    for (const auto& r : replacements) {
      std::string from = r[0];
      if (line.compare(i, from.size(), from) == 0) {
        out += r[1];
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += line[i++];
  }
  return out;
}

struct Case {
  const char* pattern;
  int ignore_case;
  const char* utf8_pattern = nullptr;  // null: the pattern turned into UTF-8
};

const Case cases[] = {
    {"zqzq", 0},
    {"hello", 0},
    {"^  x static", 0},
    {"[0-9]+\\.[0-9]+", 0},
    {"x*zqzq", 0},
    {"(int|char) (value|count)", 0},
    {"cursor.*screen", 0},
    {"(a|e)(n|d)+ing", 0, "(a|\xc4\x99)(n|d)*ing"},
    {"\\(9", 0},
    {"d;$", 0},
    {".*;$", 0},
    {"[^ ]+;", 0},
    {"[a-z]+[^a-z ;]", 0},
    {"HELLO", 1, "HE\xc5\x81O"},
    {"SCREEN", 1, "SCRE\xc4\x98"},
    {"CH", 1, "\xc3\x87"},
    {"x.*;", 0, "\xc3\xa9.*;"},
    {"[n-z]+", 0, "[\xc3\xa0-\xc3\xbf]+"},
    {"[^a-z ]", 0, "[^a-z ]"},
    {"V", 1, "\xc3\x9c"},
};

double match_all(const std::vector<std::string>& lines, const Case& c, int utf8, long* count) {
  regexp_utf8 = utf8;
  regexp_ignore_case = c.ignore_case;
  regexp* r = compile_regexp(c.pattern);
  regexp_utf8 = 0;
  if (!r) return -1;
  double ms = bench::median_of(7, [&] {
    *count = 0;
    for (const auto& line : lines) *count += match_regexp(r, line.c_str(), 1);
  });
  free_regexp(r);
  regexp_ignore_case = 0;
  return ms;
}

double search_buffer(const std::vector<std::string>& lines, int utf8) {
  load_lines(lines);
  set_buffer_utf8(utf8);
  double ms = bench::median_of(7, [] { search_forward("zqzq"); });
  set_buffer_utf8(0);
  return ms;
}

}  // namespace

int main() {
  pc_reset(PC_IBM);
  console_init();
  const std::vector<std::string> ascii = bench::generate_lines(100000);
  std::vector<std::string> utf8;
  size_t ascii_bytes = 0, utf8_bytes = 0;
  for (const auto& line : ascii) {
    utf8.push_back(to_utf8(line));
    ascii_bytes += line.size() + 1;
    utf8_bytes += utf8.back().size() + 1;
  }
  printf("100000 lines: %zu bytes ASCII, %zu bytes UTF-8\n\n", ascii_bytes, utf8_bytes);
  printf("%-28s %11s %11s %11s %7s   %s\n", "pattern", "ascii 437", "ascii utf8", "utf8 utf8",
         "ratio", "lines matched");
  for (const Case& c : cases) {
    long n437 = 0, nascii = 0, nutf8 = 0;
    double a = match_all(ascii, c, 0, &n437);
    double b = match_all(ascii, c, 1, &nascii);
    std::string mapped = c.utf8_pattern ? c.utf8_pattern : to_utf8(c.pattern);
    Case u_case = {mapped.c_str(), c.ignore_case};
    double u = match_all(utf8, u_case, 1, &nutf8);
    std::string name = std::string(c.pattern) + (c.ignore_case ? " (ic)" : "");
    printf("%-28s %8.2f ms %8.2f ms %8.2f ms %6.2fx   %ld %ld %ld\n", name.c_str(), a, b, u, u / a, n437,
           nascii, nutf8);
  }
  printf("\n/zqzq over the buffer, wrapping: ascii 437 %.2f ms, ascii utf8 %.2f ms, utf8 utf8 %.2f ms\n",
         search_buffer(ascii, 0), search_buffer(ascii, 1), search_buffer(utf8, 1));
  return 0;
}
