#!/usr/bin/env bash
# A read that waits (a FIFO with no writer yet): the name is on view while
# it waits, Ctrl-C ends the wait with the editor running and its buffer
# kept, the plain write refuses to go into the FIFO; a writer that comes is
# read. Usage: read_wait.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

mkfifo "$T_DIR/p" "$T_DIR/q"
start "'$peltix' p"
check "waiting" '"p"'
t send-keys -t ed C-c
check "stopped by Ctrl-C" '"p" Interrupt'
t send-keys -t ed i kept Escape ":w" Enter
check "no write into the FIFO" 'Not written: "p"'
t send-keys -t ed ":w out.txt" Enter
check "written elsewhere" '"out.txt" 1 line'
[ "$(cat "$T_DIR/out.txt")" = "kept"$'\r' ] || fail "out.txt holds $(od -c "$T_DIR/out.txt" | head -2)"
t send-keys -t ed ":q!" Enter
check_restored "after the wait"

# A writer that comes while the editor waits.
start "'$peltix' q"
check "waiting for a writer" '"q"'
printf 'from the pipe\nsecond\n' > "$T_DIR/q"
check "read when it came" "from the pipe"
check "counted" '"q" 2 lines'
t send-keys -t ed ":q" Enter
check_restored "after reading the FIFO"
finish
