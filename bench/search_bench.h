// Shared pieces of the search benchmarks: a generated text of many lines,
// a clock, and timing an outside tool (GNU grep, sed) on the same file so
// the editor's figure can be read beside it.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Program-like lines: every other line holds an x (for :g/x/d), most hold
// an a (for :s/a/b/g), and a few hold numbers and keywords.
inline std::vector<std::string> generate_lines(int count) {
  static const char* const words[] = {"static", "int",   "char",  "return", "value", "buffer",
                                      "line",   "count", "print", "while",  "for",   "cursor",
                                      "screen", "match", "hello", "ending", "do",    "node"};
  std::vector<std::string> lines;
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int i = 0; i < count; i++) {
    std::string line = i % 2 ? "  x" : "   ";
    int n = 3 + (int)(next() % 8);
    for (int w = 0; w < n; w++) {
      line += ' ';
      line += words[next() % (sizeof words / sizeof *words)];
      if (next() % 5 == 0) line += "(" + std::to_string(next() % 1000) + "." + std::to_string(next() % 100) + ")";
    }
    line += ';';
    lines.push_back(line);
  }
  return lines;
}

inline void write_file(const std::string& path, const std::vector<std::string>& lines) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  for (const auto& line : lines) fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

inline double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Best of `runs` timings of fn, in milliseconds.
template <typename Fn>
double best_of(int runs, Fn fn) {
  double best = 1e300;
  for (int i = 0; i < runs; i++) {
    double start = now_ms();
    fn();
    double took = now_ms() - start;
    if (took < best) best = took;
  }
  return best;
}

// Median of `runs` timings of fn, in milliseconds.
template <typename Fn>
double median_of(int runs, Fn fn) {
  std::vector<double> took;
  for (int i = 0; i < runs; i++) {
    double start = now_ms();
    fn();
    took.push_back(now_ms() - start);
  }
  std::sort(took.begin(), took.end());
  return took[took.size() / 2];
}

// Runs a shell command line `runs` times; gives the best time and the first
// line of its output of the last run in *output.
inline double time_tool(const std::string& command, int runs, std::string* output) {
  return best_of(runs, [&] {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return;
    char buffer[256] = "";
    if (!fgets(buffer, sizeof buffer, p)) buffer[0] = 0;
    while (fgetc(p) != EOF) {
    }
    pclose(p);
    std::string text = buffer;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (output) *output = text;
  });
}

}  // namespace bench
