#!/usr/bin/env bash
# Unsaved changes survive the editor's end in a real terminal: the tmux
# window closed under it (a hangup), SIGTERM, SIGHUP, SIGUSR1, SIGALRM and a
# crash signal from outside, and SIGTERM while a shell command holds the
# terminal. Each time the edited file stays as it was and the terminal is
# handed back.
# Usage: emergency.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

program_pid() { pgrep -P "$(state '#{pane_pid}')" | head -1; }
ORIGINAL=$'one\ntwo\n'
SAVED=$'onehello\ntwo\n'

# until COMMAND [SECONDS]: polls the command until it succeeds.
until_true() {
  local limit=${2:-5} waited=0
  while ! eval "$1"; do
    sleep 0.05
    waited=$((waited + 1))
    [ $waited -ge $((limit * 20)) ] && return 1
  done
  return 0
}

# A fresh f.txt, the editor on it, and "hello" typed at the end of line 1.
# A crash signal goes on to a sanitizer's handler after the editor's own,
# so a sanitizer build is told to leave it alone.
edit_with_change() {
  rm -f "$T_DIR"/f.txt*
  printf '%s' "$ORIGINAL" >"$T_DIR/f.txt"
  start "ASAN_OPTIONS=detect_leaks=0:handle_segv=0 '$peltix'" f.txt
  check "$1: start" '"f.txt" 2 lines'
  t send-keys -t ed A hello Escape
  check "$1: typed" "onehello"
}

check_saved() {  # check_saved WHAT: the copy holds the change, the file not
  until_true '[ -f "$T_DIR/f.txt.peltix-save" ]' || { fail "$1: no f.txt.peltix-save"; return; }
  until_true '[ "$(cat "$T_DIR/f.txt.peltix-save"; echo .)" = "$SAVED." ]' ||
    fail "$1: f.txt.peltix-save holds $(od -c "$T_DIR/f.txt.peltix-save" | head -3)"
  [ "$(cat "$T_DIR/f.txt"; echo .)" = "$ORIGINAL." ] || fail "$1: f.txt was changed"
}

# The window closed under the editor: it writes the copy and ends, though
# no one is left to see it.
edit_with_change "window closed"
pid=$(program_pid)
[ -n "$pid" ] || fail "window closed: no editor process"
t kill-window -t ed
until_true '! kill -0 "$pid" 2>/dev/null' 10 || fail "window closed: the editor did not end"
check_saved "window closed"

# Signals from outside while the editor waits for a key.
for way in TERM:143 HUP:129 SEGV:139 USR1:138 ALRM:142; do
  signal=${way%:*} status=${way#*:}
  edit_with_change "SIG$signal"
  kill -s "$signal" "$(program_pid)"
  check_restored "SIG$signal"
  check "SIG$signal: status" "exited $status"
  check "SIG$signal: message" "peltix: unsaved changes written to f.txt.peltix-save"
  check_saved "SIG$signal"
done

# SIGTERM at the "Press RETURN" after a shell command's output: the line
# on the error stream starts a line of its own below the output.
edit_with_change "after a command"
t send-keys -t ed ':!echo output' Enter
check "after a command: prompt" "Press RETURN to continue"
kill -TERM "$(program_pid)"
check_restored "after a command"
screen | grep -qxF "peltix: unsaved changes written to f.txt.peltix-save" ||
  fail "after a command: the message is not on a line of its own"
check_saved "after a command"

# SIGTERM while a shell command runs: the editor cannot reach a key wait,
# so after a few seconds it writes the copy from the signal handler.
edit_with_change "during a command"
t send-keys -t ed ':!sleep 30' Enter
until_true '[ -n "$(pgrep -P "$(program_pid)" sleep)" ]' || fail "during a command: sleep did not start"
kill -TERM "$(program_pid)"
wait_for "exited 143" 10 || fail "during a command: no end within the time-out"
check_restored "during a command"
check "during a command: message" "peltix: unsaved changes written to f.txt.peltix-save"
check_saved "during a command"

# Started again on the file: the bottom row tells of the copy.
start "'$peltix'" f.txt
check "notice" '"f.txt" 2 lines, 8 characters; f.txt.peltix-save holds unsaved changes'
t send-keys -t ed ':q' Enter
check_restored "notice"
finish
