#!/usr/bin/env bash
# What is written into video memory appears in the terminal: code page 437
# glyphs as Unicode, attributes as colours, the cursor where the firmware
# put it; a resize redraws, a small terminal keeps the cursor's row in view,
# and one too small for the screen says so.
# Usage: screen.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
keytest="${2:-$(dirname "$1")}/peltix-keytest"

start "$keytest"
check "text" "keytest yellow-on-blue inverse"
check "glyphs" "☺░╔═╗ été"
colours=$(t capture-pane -e -p -t ed | head -1)
# 0x1E: yellow on blue (xterm-256 palette 227 on 19); 0x70: black on grey.
case "$colours" in
  *"[38;5;227m"*"[48;5;19myellow-on-blue"*) ;;
  *) fail "0x1E is not yellow on blue: $(printf %q "$colours")" ;;
esac
case "$colours" in
  *"[38;5;16m"*"[48;5;248minverse"*) ;;
  *) fail "0x70 is not black on grey: $(printf %q "$colours")" ;;
esac
case "$colours" in
  "keytest "*) ;;
  *) fail "0x07 is not in the default colours: $(printf %q "$colours")" ;;
esac
check_cursor "after \"ready\"" 5,3

t send-keys -t ed a
check "a key" "key 0: 0061"
t resize-window -t ed -x 80 -y 12
t send-keys -t ed b
check "after shrinking" "key 1: 0062"
# The cursor is after the newest key line (row 5 of 25); with 12 rows the
# view follows it down, and nothing taller than the pane shows.
t send-keys -t ed -H 0a 0a 0a 0a 0a 0a 0a 0a 0a 0a
check "the view follows the cursor" "key 11: 000a"
newest_key_in_view() { [[ "$(cursor_row_text)" == "key 11: 000a"* ]]; }
wait_until -- newest_key_in_view ||
  fail "the cursor's row is not in view after shrinking"
[ "$(screen | wc -l)" -le 12 ] || fail "more rows than the terminal has"
# Smaller than the screen can be drawn in: a notice instead of a part of it.
t resize-window -t ed -x 40 -y 4
check "too small" "Window too small"
[ "$(screen | awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')" -le 40 ] ||
  fail "wider than the terminal"
t resize-window -t ed -x 80 -y 25
t send-keys -t ed c
check "after growing" "key 12: 0063"
check "glyphs after growing" "☺░╔═╗ été"
t send-keys -t ed q
check_restored "exit"
finish
