// The search commands on a generated 100,000-line buffer, each beside the
// outside tool doing the same work on the same file:
//   a forward search with no match, wrapping the whole buffer  vs  grep -c
//   :%s/a/b/g                                                   vs  sed s/a/b/g
//   :g/x/d on the half of the lines holding an x                vs  sed /x/d
// The screen is enabled, so the one update at the end of :g is counted too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "platform/pc.h"
#include "search/search.h"
#include "search_bench.h"
#include "../tests/unit/buffer_fixture.h"

namespace {

void load(const std::vector<std::string>& lines) {
  screen_enabled = 0;
  load_lines(lines);
  screen_enabled = 1;
  clear_display();
  track_cursor();
  update_screen();
  console_flush();
}

long line_count() {
  long n = 0;
  for (TextLine* line = buf_first.line; line != buf_end.line; line = line->next) n++;
  return n;
}

// Best of `runs`, each on a freshly loaded buffer.
template <typename Fn>
double time_command(const std::vector<std::string>& lines, int runs, Fn fn) {
  double best = 1e300;
  for (int i = 0; i < runs; i++) {
    load(lines);
    double took = bench::best_of(1, fn);
    if (took < best) best = took;
  }
  return best;
}

void row(const char* what, double ms, const std::string& result, const char* tool, double tool_ms,
         const std::string& tool_result) {
  printf("%-34s %9.2f ms  %-16s | %-18s %9.2f ms  %s\n", what, ms, result.c_str(), tool, tool_ms,
         tool_result.c_str());
}

}  // namespace

int main() {
  pc_reset(PC_IBM);
  console_init();
  if (alloc_screen_images() != 0) return 1;
  const std::vector<std::string> lines = bench::generate_lines(100000);
  const std::string path = "/tmp/peltix_search_bench.txt";
  bench::write_file(path, lines);
  const int runs = 5;

  Position found = {nullptr, 0};
  double search_ms = time_command(lines, runs, [&] { found = search_forward("zqzq"); });
  std::string grep_out;
  double grep_ms = bench::time_tool("grep -c zqzq " + path, runs, &grep_out);
  row("/zqzq (no match, wraps)", search_ms, found.line ? "found" : "not found", "grep -c zqzq",
      grep_ms, grep_out + " lines");

  Position all_first, all_last;
  double subst_ms = time_command(lines, runs, [&] {
    all_first = {buf_first.line, 0};
    all_last = {buf_end.line->prev, 0};
    substitute_command(&all_first, &all_last, "/a/b/g");
  });
  long with_a = 0;
  for (TextLine* line = buf_first.line; line != buf_end.line; line = line->next)
    with_a += strchr(line->text, 'a') != nullptr;
  // The tools are timed writing to /dev/null; their result is checked apart.
  std::string sed_out;
  double sed_ms = bench::time_tool("sed 's/a/b/g' " + path + " >/dev/null", runs, nullptr);
  bench::time_tool("sed 's/a/b/g' " + path + " | grep -c a", 1, &sed_out);
  row(":%s/a/b/g", subst_ms, std::to_string(with_a) + " a left", "sed s/a/b/g", sed_ms,
      sed_out + " a left");

  double global_ms =
      time_command(lines, runs, [&] { global_command(nullptr, nullptr, "/x/d"); });
  long left = line_count();
  double sed_d_ms = bench::time_tool("sed '/x/d' " + path + " >/dev/null", runs, nullptr);
  bench::time_tool("sed '/x/d' " + path + " | wc -l", 1, &sed_out);
  row(":g/x/d (half the lines)", global_ms, std::to_string(left) + " lines left", "sed /x/d",
      sed_d_ms, sed_out + " lines left");

  remove(path.c_str());
  return 0;
}
