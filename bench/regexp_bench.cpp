// Compile and match speed of the regular-expression engine on typical
// patterns over a 100,000-line text, beside GNU grep -c -E on the same text
// and pattern. The counts of matching lines are printed too: they must agree.
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/pc.h"
#include "search/regexp.h"
#include "search_bench.h"

namespace {

struct Case {
  const char* pattern;  // the editor's syntax
  const char* ere;      // the same for grep -E
};

const Case cases[] = {
    {"hello", "hello"},
    {"^  x static", "^  x static"},
    {"[0-9]+\\.[0-9]+", "[0-9]+\\.[0-9]+"},
    {"x*zqzq", "x*zqzq"},
    {"(int|char) (value|count)", "(int|char) (value|count)"},
    {"cursor.*screen", "cursor.*screen"},
    {"(a|e)(n|d)+ing", "(a|e)(n|d)+ing"},
    {"\\(9", "\\(9"},
    {"d;$", "d;$"},
};

}  // namespace

int main() {
  pc_reset(PC_IBM);
  console_init();
  const int line_count = 100000;
  std::vector<std::string> lines = bench::generate_lines(line_count);
  const std::string path = "/tmp/peltix_regexp_bench.txt";
  bench::write_file(path, lines);
  printf("%d lines, %zu bytes\n\n", line_count, [&] {
    size_t n = 0;
    for (const auto& l : lines) n += l.size() + 1;
    return n;
  }());
  printf("%-28s %10s %12s %8s %12s %8s\n", "pattern", "compile us", "peltix ms", "lines", "grep -E ms",
         "lines");
  for (const Case& c : cases) {
    const int compiles = 20000;
    double compile_ms = bench::best_of(3, [&] {
      for (int i = 0; i < compiles; i++) free_regexp(compile_regexp(c.pattern));
    });
    regexp* r = compile_regexp(c.pattern);
    long count = 0;
    double match_ms = bench::best_of(5, [&] {
      count = 0;
      for (const auto& line : lines) count += match_regexp(r, line.c_str(), 1);
    });
    free_regexp(r);
    std::string grep_count;
    double grep_ms = bench::time_tool("grep -c -E '" + std::string(c.ere) + "' " + path, 5, &grep_count);
    printf("%-28s %10.3f %12.2f %8ld %12.2f %8s\n", c.pattern, compile_ms * 1000 / compiles,
           match_ms, count, grep_ms, grep_count.c_str());
  }
  remove(path.c_str());
  return 0;
}
