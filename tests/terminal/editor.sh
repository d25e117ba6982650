#!/usr/bin/env bash
# The editor itself in a terminal: the usage text without touching the
# screen, a file shown and moved about with the PC keys, a shell command's
# output kept on the terminal until RETURN, and the terminal restored.
# Usage: editor.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

# A bad command line: the usage on the terminal as it was, status 1.
start "'$peltix'" -x
check "usage" "usage: peltix [file ...]"
check "usage status" "exited 1"
[ "$(state '#{alternate_on} #{cursor_flag}')" = "0 1" ] || fail "the usage touched the screen"

# A terminal type that cannot place the cursor is refused, status 1.
printf 'alpha\n' >"$T_DIR/a"
start env TERM=dumb "'$peltix'" a
check "dumb terminal" 'cannot use the terminal type "dumb"'
check "dumb terminal status" "exited 1"

# A screen size that no terminal can have is named, not the terminal type.
for size in LINES=99999 COLUMNS=99999; do
  start env "$size" "'$peltix'" a
  check "$size" "cannot use the screen size $size"
  check "$size status" "exited 1"
done

# Several files: announced on the terminal before the screen is taken over.
printf 'beta\n' >"$T_DIR/b"
start "'$peltix'" a b
check "first file" "alpha"
t send-keys -t ed ':q!' Enter
check_restored "quit"
check "announcement" "2 files to edit"

seq 1 100 | sed 's/^/line /' >"$T_DIR/f.txt"
start "'$peltix'" f.txt
check "file" "line 24"
check "file message" '"f.txt" 100 lines'
t send-keys -t ed End
check "End goes to the last line" "line 100"
cursor_on_last() { [ "$(cursor_row_text)" = "line 100" ]; }
wait_until -- cursor_on_last || fail "cursor not on the last line after End"
t send-keys -t ed Home
check "Home goes to the first line" "line 1"
check_cursor "Home" 0,0
t send-keys -t ed Down Down
check_cursor "two Downs" 0,2

# A shell command: its output and the prompt on the terminal's own screen,
# then the editor's screen again after RETURN.
t send-keys -t ed ':!echo from the shell' Enter
check "command output" "from the shell"
check "prompt" "Press RETURN to continue"
alternate_is() { [ "$(state '#{alternate_on}')" = "$1" ]; }
wait_until -- alternate_is 0 || fail "the command's output is not on the terminal's own screen"
t send-keys -t ed Enter
check "back in the editor" "line 24"
wait_until -- alternate_is 1 || fail "the editor's screen is not back after RETURN"

# Too narrow for the screen: a notice until the window is wide enough again.
t resize-window -t ed -x 60 -y 12
check "too small" "Window too small"
[ "$(screen | wc -l)" -le 12 ] || fail "more rows than the terminal has"
t resize-window -t ed -x 80 -y 25
check "after a resize" "line 24"
wait_gone "Window too small" || fail "the notice stays after growing"
t send-keys -t ed ':q' Enter
check_restored "quit"
check "status" "exited 0"
finish
