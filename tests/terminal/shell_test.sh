#!/usr/bin/env bash
# Shell commands and leaving through ZZ in a real terminal: ":!echo hello"
# shows the command's output and the wait, RETURN brings the editor's screen
# back intact, ":" in the wait keeps the output in view; ZZ writes the file
# and leaves the terminal as it was found.
# Usage: shell_test.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$(realpath "$1")

printf 'first line\nsecond line\n' > "$T_DIR/f.txt"
start "'$peltix'" f.txt
check "start" "second line"

t send-keys -t ed ":!echo hello" Enter
check "command output" "hello"
check "the wait" "Press RETURN to continue"
screen | grep -q "first line" && fail "the editor's screen still shows during the command"

t send-keys -t ed Enter
check "screen back" "first line"
check "screen back, second row" "second line"
wait_for "Press RETURN" 1 && fail "the wait is still shown after RETURN"
rows=$(screen | head -4)
[ "$(printf '%s\n' "$rows" | sed -n 3p)" = "~" ] || fail "row 3 is not a ~ row after RETURN"
screen | grep -q hello && fail "the command's output is still on the editor's screen"

# ":" in the wait: the command line, and what its command writes, go below
# the output, which stays on the terminal until the editor draws again.
t send-keys -t ed ":!echo listing" Enter
check "second command" "listing"
t send-keys -t ed ":set all"
check "command line below the output" ":set all"
t send-keys -t ed BSpace BSpace
for _ in $(seq 100); do screen | grep -q ":set all" || break; sleep 0.05; done
screen | grep -q ":set all" && fail "the command line was not redrawn after the backspaces"
check "command line redrawn" ":set a"
t send-keys -t ed "ll" Enter
check "listing below the output" "tabstop=8"
screen | grep -q "^listing" || fail "the command's output went away during the colon command"
[ "$(state "#{alternate_on}")" = 0 ] || fail "the editor's screen came back too soon"
t send-keys -t ed Enter
check "screen back after the listing" "second line"

# Keys typed ahead of a command, in one piece with its line (a paste), are
# the command's: the editor reads no further than the line's Return.
# Ctrl-D goes once cat has the terminal: the first ends its partial line,
# the second its input.
runs_cat() {
  local tty p
  tty=$(state '#{pane_tty}')
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = cat ] && [ "$(readlink "$p/fd/0" 2>/dev/null)" = "$tty" ] && return 0
  done
  return 1
}
t send-keys -t ed -l $':!cat >got.txt\rfor cat'
wait_until -- runs_cat || fail "cat did not start"
t send-keys -t ed C-d
sleep 0.2
t send-keys -t ed C-d
check "the command took the keys after its line" "Press RETURN to continue"
[ "$(cat "$T_DIR/got.txt" 2>/dev/null)" = "for cat" ] ||
  fail "the keys after the command's line did not reach it (it got: $(od -c "$T_DIR/got.txt" 2>&1 | head -2))"
t send-keys -t ed Enter
check "screen back after cat" "second line"
screen | grep -q "for cat" && fail "the keys meant for the command reached the editor"

t send-keys -t ed "oadded" Escape
sleep 0.1
t send-keys -t ed "ZZ"
check_restored "ZZ"
check "ZZ status" "exited 0"
expected=$(printf 'first line\nadded\nsecond line\n')
[ "$(cat "$T_DIR/f.txt")" = "$expected" ] || fail "ZZ did not write the file (it holds: $(od -c "$T_DIR/f.txt" | head -3))"
finish
