#!/usr/bin/env bash
# scripts/run on a terminal shows the build's progress and where the program
# is, then starts the editor; through a pipe its standard output is the
# editor's alone.
# Usage: run_script.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$2

start "PELTIX_BUILD_DIR='$build' '$top/scripts/run' notes.txt"
# A commit since the build configured it again: then it builds first.
wait_for '"notes.txt" [New File]' 120 || fail "scripts/run: the editor did not start"
t send-keys -t ed ":q" Enter
check_restored "scripts/run"
check "scripts/run: status" "exited 0"
check "scripts/run: progress" "Building peltix in $build ..."
check "scripts/run: where" "peltix is $build/peltix"

out=$(cd "$T_DIR" && PELTIX_BUILD_DIR=$build "$top/scripts/run" --version 2>"$T_DIR/err" </dev/null) ||
  fail "scripts/run --version through a pipe: status $?"
[ "${out%% (*}" = "peltix 3.69b" ] && [ "$(wc -l <<<"$out")" = 1 ] ||
  fail "scripts/run --version wrote on its standard output: $out"
grep -qxF "peltix is $build/peltix" "$T_DIR/err" || fail "scripts/run through a pipe: $(cat "$T_DIR/err")"

finish
