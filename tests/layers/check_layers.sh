#!/usr/bin/env bash
# scripts/check_layers on small trees of its own: a tree whose layers point
# down passes; an include of a higher layer, an include without its folder,
# a folder outside the order and a library using a higher layer's symbol
# each fail, named by file and line (or library and symbol).
#   check_layers.sh TOP   (TOP: the project, for the script)
set -uo pipefail
check=$1/scripts/check_layers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

tree() {  # a fresh tree: layers low, mid, high
  rm -rf "$work/t" && mkdir -p "$work/t/src/low" "$work/t/src/mid" "$work/t/src/high"
  echo 'set(PELTIX_LAYERS low mid high)' >"$work/t/CMakeLists.txt"
  printf '// low\n#include <cstdio>\n' >"$work/t/src/low/low.h"
  printf '#include "low/low.h"\n' >"$work/t/src/mid/mid.h"
  printf '#include "mid/mid.h"\n#include "low/low.h"\n#include "high/high.h"\n' >"$work/t/src/high/high.cpp"
  printf '// high\n' >"$work/t/src/high/high.h"
}

expect() {  # expect STATUS TEXT: the last run's status and a line of its output
  if [ "$status" != "$1" ] || ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL: $case: wanted status $1 and \"$2\"; got $status:"
    echo "$out"
    fail=1
  fi
}
run() { out=$("$check" --top "$work/t" "$@" 2>&1); status=$?; }

case="layers that point down"
tree; run; expect 0 "every include and link points down"

case="an include of a higher layer"
tree; printf '// mid\n\n#include "high/high.h"\n' >>"$work/t/src/mid/mid.h"; run
expect 1 'src/mid/mid.h:4: #include "high/high.h": high is above mid'

case="an include without its folder"
tree; printf '#include "low.h"\n' >>"$work/t/src/low/low.h"; run
expect 1 'src/low/low.h:3: #include "low.h" names no layer'

case="a folder outside the order"
tree; mkdir "$work/t/src/stray"; run
expect 1 'src/stray/: a folder that has no place'

case="a library that uses a higher layer's function"
if command -v c++ >/dev/null && command -v ar >/dev/null; then
  tree
  mkdir -p "$work/b"
  printf 'int high_part();\nint low_part() { return high_part(); }\n' >"$work/b/low.cpp"
  printf 'int high_part() { return 1; }\n' >"$work/b/high.cpp"
  (cd "$work/b" && c++ -c low.cpp high.cpp && ar rc libpeltix_low.a low.o && ar rc libpeltix_high.a high.o)
  run --build "$work/b"
  expect 1 'libpeltix_low.a: uses high_part() of high'
  printf 'int high_part() { return 2; }\n' >"$work/b/low.cpp"
  printf 'int high_part();\nint high_again() { return high_part(); }\n' >"$work/b/high.cpp"
  (cd "$work/b" && rm -f ./*.a && c++ -c low.cpp high.cpp && ar rc libpeltix_low.a low.o && ar rc libpeltix_high.a high.o)
  case="a library that uses a lower layer's function"
  run --build "$work/b"
  expect 0 "every include and link points down"
else
  echo "skipped: $case (no c++ or ar)"
fi

[ $fail = 0 ] && echo "check_layers: all cases as expected"
exit $fail
