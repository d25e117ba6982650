#!/usr/bin/env bash
# Keys that come faster than the screen follows: a burst of cursor keys
# ends on the right screen, whether the rows scrolled one key at a time
# (moved on the terminal as a scroll) or the burst was drawn once at its
# end; a burst that ends where it began leaves the screen as it was.
# Usage: bursts.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

for i in $(seq 1 300); do echo "line $i"; done >"$T_DIR/f.txt"

# expected FIRST: the 24 text rows showing lines FIRST.. with their numbers.
expected() {
  for n in $(seq "$1" $(($1 + 23))); do printf '%6d  line %d\n' "$n" "$n"; done
}

# until_rows FIRST WHAT: polls until the text rows show lines FIRST.. .
until_rows() {
  local want waited=0
  want=$(expected "$1")
  while [ "$(screen | head -24)" != "$want" ]; do
    sleep 0.05
    waited=$((waited + 1))
    [ $waited -ge 100 ] && { fail "$2: rows do not show lines $1.."; return 1; }
  done
}

# on_line_row N: the cursor is on the row that shows line N.
on_line_row() { [ "$(cursor_row_text)" = "$(printf '%6d  line %d' "$1" "$1")" ]; }

# cursor_row_shows N WHAT: polls until the cursor is on line N's row; the
# rows may be drawn before the cursor is placed.
cursor_row_shows() {
  wait_until -- on_line_row "$1" || fail "$2: the cursor is not on line $1 (row $(state '#{cursor_y}'))"
}

start "EXINIT='set nu' $peltix f.txt"
check "start" "f.txt"
until_rows 1 "start"

# One key at a time: each scroll moves the rows on the terminal.
for i in $(seq 23); do t send-keys -t ed Down; done
for n in $(seq 25 34); do
  t send-keys -t ed Down
  until_rows $((n - 23)) "scroll to line $n" || break
done
cursor_row_shows 34 "one key at a time"

# A burst: drawn when it is over.
keys=()
for i in $(seq 100); do keys+=(Down); done
t send-keys -t ed "${keys[@]}"
until_rows 111 "a burst of 100 Down"
cursor_row_shows 134 "a burst of 100 Down"

# A burst that ends where it began: the same screen.
keys=()
for i in $(seq 20); do keys+=(Up); done
for i in $(seq 20); do keys+=(Down); done
t send-keys -t ed "${keys[@]}" C-g
check "20 Up then 20 Down" "line 134 of 300"
until_rows 111 "20 Up then 20 Down"
cursor_row_shows 134 "20 Up then 20 Down"

t send-keys -t ed -l ':q!'
t send-keys -t ed Enter
check_restored "exit"
finish
