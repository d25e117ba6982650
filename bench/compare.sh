#!/usr/bin/env bash
# Whole-process benchmark: peltix beside wc -l, grep -c, sed, and nano and
# mg when they are installed, on generated files (fixed seeds): 100,000 and
# 1,000,000 lines of eight random words, 1,000 lines of 20,000 characters,
# and a 1,000-line file for key bursts. Prints a table of medians of
# alternating runs with the ratios. It measures; it never decides a pass.
# Beside open + quit stand two floors (bench/keep_lines.c): the file read
# whole into fresh memory, and the same with a 32-byte record a line, what
# any loader that keeps the bytes in its own memory pays; and the file only
# mapped, shared with the system and not kept, for comparison.
#
#   bench/compare.sh [--peltix BIN] [--before BIN] [--runs N]
#                    [--sizes 100k,1m,long,keys] [--work DIR] [--no-pty]
#
# --peltix names the terminal program to measure (peltix-session must be
# beside it), so that an older build can be measured the same way; without
# it the release build of this tree is made and used. --before names an
# earlier build (peltix-session beside it too) that runs on every peltix
# row, alternating with it within each round.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
peltix=""
before=""
work="${TMPDIR:-/tmp}/peltix-bench"
rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --peltix) peltix=$2; shift 2 ;;
    --before) before=$(realpath "$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done
if [ -z "$peltix" ]; then
  dir="$top/build/bench-compare"
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELTIX_TESTS=OFF >/dev/null
  jobs=$(nproc)
  [ "$jobs" -gt 4 ] && jobs=4  # a benchmark shares its machine politely
  cmake --build "$dir" -j"$jobs" --target peltix peltix-session >/dev/null
  peltix="$dir/peltix"
fi
peltix=$(realpath "$peltix")
session="$(dirname "$peltix")/peltix-session"
[ -x "$session" ] || { echo "no peltix-session beside $peltix" >&2; exit 1; }
for tool in nano mg; do
  command -v $tool >/dev/null || echo "($tool is not installed: its rows are left out; apt-get install $tool)"
done
mkdir -p "$work"
measure="$work/measure"
cc -O2 -o "$measure" "$top/bench/measure.c"
cc -O2 -o "$work/keep_lines" "$top/bench/keep_lines.c"
# The key-burst figures in a pty: whole processes in compare.py's table,
# then each key's cost and the bytes written by bench/keys_pty.sh.
python3 "$top/bench/compare.py" --peltix "$peltix" --session "$session" --work "$work" \
  --measure "$measure" --keep-lines "$work/keep_lines" ${before:+--before "$before"} "${rest[@]}"
runs=5
for ((i = 0; i < ${#rest[@]}; i++)); do
  case "${rest[i]}" in
    --no-pty) exit 0 ;;
    --runs) runs=${rest[i + 1]} ;;
  esac
done
echo
RUNS=$runs KEYS_WORK="$work/keys" PELTIX_BEFORE="$before" "$top/bench/keys_pty.sh" "$peltix"
