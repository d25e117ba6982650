#!/usr/bin/env bash
# The terminal is handed back as it was found on every way out: exit with
# status 0 or 1, SIGTERM, SIGHUP, a crash signal; and around a suspension.
# Usage: restore.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
keytest="${2:-$(dirname "$1")}/peltix-keytest"

# The program is the one child of the pane's shell.
program_pid() { pgrep -P "$(state '#{pane_pid}')" | head -1; }

for way in "status 0" "status 1" SIGTERM SIGHUP SIGSEGV SIGABRT; do
  case $way in
    "status "*) start "$keytest" "${way#status }" ;;
    *) start "$keytest" ;;
  esac
  check "$way: start" "ready"
  case $way in
    "status "*) t send-keys -t ed q ;;
    SIGTERM) t send-keys -t ed K ;;
    *) kill -s "${way#SIG}" "$(program_pid)" ;;
  esac
  check_restored "$way"
  case $way in
    "status "*) check "$way: status" "exited ${way#status }" ;;
  esac
done

# Suspended from outside, then continued: the shell's screen while stopped,
# the program's screen (and its keys) again after.
new_server "cd '$T_DIR' && env -i TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' bash --norc -i"
t send-keys -t ed "'$keytest'; echo exited \$?" Enter
check "suspend: start" "ready"
kill -TSTP "$(program_pid)"
check "suspended" "Stopped"
[ "$(state '#{alternate_on} #{cursor_flag} #{keypad_flag}')" = "0 1 0" ] || fail "terminal not restored while stopped"
t send-keys -t ed "fg" Enter
check "resumed" "ready"
# Keypad transmit mode is on again with the program's screen.
screen_back() { [ "$(state '#{alternate_on} #{keypad_flag}')" = "1 1" ]; }
wait_until -- screen_back || fail "screen not back after resuming"
t send-keys -t ed Up
check "keys after resuming" "key 0: 4800"
t send-keys -t ed q
check_restored "after resuming"
finish
