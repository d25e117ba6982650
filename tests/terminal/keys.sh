#!/usr/bin/env bash
# The terminal's keys arrive as the PC keyboard delivers them: characters as
# themselves, extended keys as 0 then the scan code (shown as scan * 256).
# Usage: keys.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
keytest="${2:-$(dirname "$1")}/peltix-keytest"

start "$keytest"
check "start" "ready"

n=0
press() {  # press WANT TMUX-KEY...
  local want=$1
  shift
  t send-keys -t ed "$@"
  check "$* gives $want" "key $n: $want"
  n=$((n + 1))
}

for i in 1 2 3 4 5 6 7 8 9 10; do
  press "$(printf '%02x00' $((0x3A + i)))" "F$i"
  press "$(printf '%02x00' $((0x53 + i)))" "S-F$i"
done
press 8500 F11
press 8600 F12
press 4800 Up
press 5000 Down
press 4b00 Left
press 4d00 Right
press 4700 Home
press 4f00 End
press 4900 PPage
press 5100 NPage
press 5200 IC
press 5300 DC
press 0008 BSpace
press 000d Enter
press 0009 Tab
press 001e C-^
press 001b Escape
sleep 0.1  # longer than the escape delay, so the next key does not fuse with it
press 0003 C-c
# Keys the terminal driver would otherwise take for itself.
press 0013 C-s
press 0011 C-q
press 001a C-z
press 001c 'C-\'
press 0016 C-v
press 0041 A
press 0082 -l "é"
# Shift with a cursor key is the key itself, as on the PC; Shift-Tab, Ctrl
# and Alt with a key are the PC's codes for them, which the editor refuses.
press 4b00 S-Left
press 4700 S-Home
press 0f00 BTab
press 7300 C-Left
press 8700 S-F11
press 6800 M-F1
# A sequence no terminal sends for a key the PC has: one refused key.
press ff00 -H 1b 5b 39 39 7e
press 0078 x

# Ctrl-C while the program works raises the interrupt instead.
t send-keys -t ed B
check "busy" "busy"
t send-keys -t ed C-c
check "Ctrl-C during work" "interrupted"
t send-keys -t ed x
check "keys after the break" "key $((n + 1)): 0078"
t send-keys -t ed q
check_restored "exit"

# The Linux console numbers Shift-F1..F10 as F11..F20 ("\E[23~" and on).
# F11 and F12 share their codes with Shift-F1 and Shift-F2 there, and are
# taken as the shifted keys, which the editor uses (F11 and F12 it does not).
start env TERM=linux "$keytest"
check "linux: start" "ready"
n=0
press 5400 -H 1b 5b 32 33 7e
press 5500 -H 1b 5b 32 34 7e
press 5600 -H 1b 5b 32 35 7e
press 5d00 -H 1b 5b 33 34 7e
press 3b00 -H 1b 5b 5b 41

finish
