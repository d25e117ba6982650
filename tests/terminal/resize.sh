#!/usr/bin/env bash
# On the IBM the screen is the whole window, and follows it when it is
# resized: in command mode, in insert mode, on the command line and in
# help. The TI and PELTIX_FIXED_SCREEN keep the PC's 80x25; a window too
# small for the screen says so until it grows.
# Usage: resize.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

# Line 1 is 150 characters long: the row its end wraps onto tells the
# screen's width.
fixture() {
  { printf 'x%.0s' $(seq 150); echo; seq 2 100 | sed 's/^/line /'; } >"$T_DIR/f.txt"
}
fixture

resize() { t resize-window -t ed -x "$1" -y "$2"; }
rows_shown() { screen | wc -l; }
wrapped_row_is() { [ "$(row_text 2)" = "$(printf 'x%.0s' $(seq "$1"))" ]; }
row_is() { [ "$(row_text "$1")" = "$2" ]; }

# check_screen WHAT COLUMNS ROWS: the text fills the window, the message
# row at its bottom.
check_screen() {
  local what=$1 columns=$2 rows=$3
  wait_until -- wrapped_row_is $((150 - columns)) || fail "$what: line 1 does not wrap at $columns"
  # Line 1 takes rows 1 and 2; line n is on row n + 1.
  wait_until -- row_is $((rows - 1)) "line $((rows - 2))" ||
    fail "$what: row $((rows - 1)) is not line $((rows - 2))"
  [ "$(rows_shown)" -eq "$rows" ] || fail "$what: $(rows_shown) rows, not $rows"
}

start "'$peltix'" f.txt
check "start" '"f.txt" 100 lines'
check_screen "80x25" 80 25
before=$(screen)

for size in "132 50" "100 30" "80 25"; do
  resize $size
  check_screen "command mode at ${size/ /x}" $size
  check "the message row at ${size/ /x}" '"f.txt" 100 lines'
  check_cursor "command mode at ${size/ /x}" 0,0
done
[ "$(screen)" = "$before" ] || fail "80x25 after resizing is not the screen it was"

# Insert mode: the text typed so far stays, typing goes on where it was.
t send-keys -t ed 3G o
t send-keys -t ed -l 'new'
check_cursor "insert mode" 3,4
resize 132 50
# The new line is row 5: line n is on row n + 2 below it.
wait_until -- row_is 49 "line 47" || fail "insert mode at 132x50: row 49 is not line 47"
wrapped_row_is 18 || fail "insert mode at 132x50: line 1 does not wrap at 132"
check_cursor "insert mode at 132x50" 3,4
t send-keys -t ed -l 'er'
t send-keys -t ed Escape
check "typing goes on" "newer"
t send-keys -t ed u
wait_gone "newer" || fail "undo after insert mode"

# The command line: half typed, it stays on the new message row.
t send-keys -t ed 5G
t send-keys -t ed -l ':s/line/LINE/'
check_cursor "command line" 13,49
resize 100 30
check_cursor "command line at 100x30" 13,29
row_is 30 ":s/line/LINE/" || fail "the command line is not on the new message row"
t send-keys -t ed Enter
check "the command runs" "LINE 5"

# Help: the page is drawn again, its footer at the new bottom.
t send-keys -t ed F1
check "help" "PAGE 0 OF HELP"
resize 132 50
help_footer_at_bottom() { row_is 50 "$(printf '%44s<Other keys navigate Help screens>' '')"; }
wait_until -- help_footer_at_bottom || fail "help's footer is not at the bottom of 50 rows"
check "help at 132x50" "PAGE 0 OF HELP"
t send-keys -t ed Escape
wait_gone "PAGE 0 OF HELP" || fail "help does not end"
check_screen "after help at 132x50" 132 50

# Too small: a notice instead of a broken screen, and the screen again
# when the window grows.
resize 60 10
check "too small" "Window too small"
t send-keys -t ed 1G
resize 80 25
wait_gone "Window too small" || fail "the notice stays after growing"
check_screen "grown again" 80 25
t send-keys -t ed ':q!' Enter
check_restored "quit"
check "status" "exited 0"

# A window that is large from the start.
T_COLUMNS=132 T_ROWS=50 start "'$peltix'" f.txt
check "large from the start" '"f.txt" 100 lines'
check_screen "large from the start" 132 50
t send-keys -t ed ':q' Enter
check "large from the start: quit" "exited 0"

# Fixed at 80x25: the TI, and the IBM when PELTIX_FIXED_SCREEN asks for it.
for fixed in PELTIX_MACHINE=ti PELTIX_FIXED_SCREEN=1; do
  start env $fixed "'$peltix'" f.txt
  check "$fixed: start" '"f.txt" 100 lines'
  resize 132 50
  wait_until -- row_is 24 "line 23" || fail "$fixed: the text rows are not those of 80x25"
  wrapped_row_is 70 || fail "$fixed: line 1 does not wrap at 80"
  [[ "$(row_text 25)" == '"f.txt"'* ]] ||
    fail "$fixed: the message row is not row 25"
  [ -z "$(screen | sed -n '26,$p' | tr -d ' \n')" ] || fail "$fixed: text below row 25"
  t send-keys -t ed ':q' Enter
  check "$fixed: quit" "exited 0"
done

# PELTIX_FIXED_SCREEN=0 does not ask for it.
start env PELTIX_FIXED_SCREEN=0 "'$peltix'" f.txt
check "PELTIX_FIXED_SCREEN=0" '"f.txt" 100 lines'
resize 132 50
check_screen "PELTIX_FIXED_SCREEN=0" 132 50
t send-keys -t ed ':q' Enter
check "PELTIX_FIXED_SCREEN=0: quit" "exited 0"
finish
