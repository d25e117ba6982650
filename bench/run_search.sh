#!/usr/bin/env bash
# Builds the benchmarks and runs the search ones: the regular-expression
# engine and the search commands, each beside GNU grep or sed on the same
# generated 100,000-line file, and matching over UTF-8 text beside ASCII
# text of the same size. They measure; they never decide a pass.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build/bench-search"
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELTIX_BENCH=ON -DPELTIX_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_regexp_bench bench_search_bench bench_search_utf8_bench >/dev/null
echo "== regular expressions: compile and match over 100,000 lines"
"$dir/bench_regexp_bench"
echo
echo "== search commands on a 100,000-line buffer"
"$dir/bench_search_bench"
echo
echo "== matching UTF-8 text beside ASCII text of the same size"
"$dir/bench_search_utf8_bench"
