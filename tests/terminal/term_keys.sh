#!/usr/bin/env bash
# Whatever TERM says, the sequences that xterm, VTE, tmux, GNU screen, rxvt,
# the Linux console, PuTTY and the VT100/VT220 send for the function and
# cursor keys do what the PC's keys do, and an unknown sequence changes
# nothing: the file written at the end is the file read.
# Usage: term_keys.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

seq 1 30 | sed 's/^/line /' >"$T_DIR/f.txt"
# What :w writes of it unchanged: the same bytes, LF line ends and all.
cp "$T_DIR/f.txt" "$T_DIR/written"

send() { t send-keys -t ed -H $1; }

F1_FORMS=("1b 4f 50" "1b 5b 31 31 7e" "1b 5b 5b 41")   # \EOP  \E[11~  \E[[A
DOWN_FORMS=("1b 5b 42" "1b 4f 42")                      # \E[B  \EOB
UP_FORMS=("1b 5b 41" "1b 4f 41")
HOME_FORMS=("1b 5b 48" "1b 4f 48" "1b 5b 31 7e" "1b 5b 37 7e")  # \E[H \EOH \E[1~ \E[7~
END_FORMS=("1b 5b 46" "1b 4f 46" "1b 5b 34 7e" "1b 5b 38 7e")   # \E[F \EOF \E[4~ \E[8~
SHIFT_F10_FORMS=("1b 5b 32 31 3b 32 7e" "1b 5b 33 34 7e")     # \E[21;2~  \E[34~
# No key of the PC: \E[99~, \E[1;5X, \EOz, a mouse report \E[<0;3;4M.
UNKNOWN=("1b 5b 39 39 7e" "1b 5b 31 3b 35 58" "1b 4f 7a" "1b 5b 3c 30 3b 33 3b 34 4d")

on_last_line() { [ "$(cursor_row_text)" = "line 30" ]; }

for term in xterm xterm-256color screen-256color tmux-256color linux rxvt vt100 vt220 \
  xterm-mono ansi putty; do
  if ! infocmp "$term" >/dev/null 2>&1; then
    echo "skipped $term: no terminfo entry"
    continue
  fi
  start env TERM="$term" "'$peltix'" f.txt
  check "$term: start" '"f.txt" 30 lines'
  check_cursor "$term: start" 0,0
  for form in "${DOWN_FORMS[@]}"; do send "$form"; done
  check_cursor "$term: Down in both forms" 0,2
  for form in "${UP_FORMS[@]}"; do send "$form"; done
  check_cursor "$term: Up in both forms" 0,0
  for i in 0 1 2 3; do
    send "${END_FORMS[$i]}"
    wait_until -- on_last_line || fail "$term: End ${END_FORMS[$i]} does not go to the last line"
    send "${HOME_FORMS[$i]}"
    check_cursor "$term: Home ${HOME_FORMS[$i]}" 0,0
    [ "$(row_text 1)" = "line 1" ] || fail "$term: Home ${HOME_FORMS[$i]} does not show line 1"
  done
  for form in "${F1_FORMS[@]}"; do
    send "$form"
    check "$term: F1 $form" "PAGE 0 OF HELP"
    t send-keys -t ed Escape
    wait_gone "PAGE 0 OF HELP" || fail "$term: help does not end"
  done
  for form in "${UNKNOWN[@]}"; do send "$form"; done
  t send-keys -t ed -l 'j'
  check_cursor "$term: a key after unknown sequences" 0,1
  t send-keys -t ed ':w' Enter
  check "$term: written" '"f.txt" 30 lines'
  send "${SHIFT_F10_FORMS[0]}"
  check "$term: Shift-F10 quits" "exited 0"
  cmp -s "$T_DIR/f.txt" "$T_DIR/written" || fail "$term: the file changed"
  seq 1 30 | sed 's/^/line /' >"$T_DIR/f.txt"

  start env TERM="$term" "'$peltix'" f.txt
  check "$term: again" '"f.txt" 30 lines'
  send "${SHIFT_F10_FORMS[1]}"
  check "$term: Shift-F10 in VT220 numbering quits" "exited 0"
done
finish
