# Helpers for the terminal-host tests: a private tmux server per test, and
# polling of the pane with a time-out instead of fixed sleeps.
set -u

command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

# Each start gets a server of its own: a new server on the socket of one
# just killed can meet it still dying.
T_NAME="peltix-test-$$-$(basename "$0" .sh)"
T_RUN=0
T_SOCKET="$T_NAME-0"
t() { tmux -L "$T_SOCKET" -f /dev/null "$@"; }
# Ends the current server and removes its socket, which tmux can leave behind.
end_server() {
  t kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$T_SOCKET"
}
trap 'end_server; [ -n "${T_DIR:-}" ] && rm -rf "$T_DIR"' EXIT
T_DIR=$(mktemp -d /tmp/peltix-terminal-XXXXXX)
# The programs run in T_DIR, so their paths must not be relative.
[ $# -ge 1 ] && set -- "$(realpath "$1")" "$(realpath "${2:-$(dirname "$1")}")"
failures=0

# start COMMAND...: runs the command in an 80x25 pane (T_COLUMNS x T_ROWS); the pane stays after
# the command ends, and its shell prints "exited N" then.
start() {
  new_server "cd '$T_DIR' && TERM=tmux-256color LANG=C.UTF-8 $*; echo exited \$?; sleep 600"
}

# new_server SHELL-COMMAND: a fresh server whose one pane runs the command.
new_server() {
  end_server
  T_RUN=$((T_RUN + 1))
  T_SOCKET="$T_NAME-$T_RUN"
  t new-session -d -s ed -x "${T_COLUMNS:-80}" -y "${T_ROWS:-25}" "$1"
  t set -sg escape-time 0 >/dev/null
}

screen() { t capture-pane -p -t ed; }
state() { t display -p -t ed "$1"; }

# wait_for TEXT [SECONDS]: until the pane shows TEXT (a fixed string).
wait_for() {
  local text=$1 limit=${2:-5} waited=0
  while ! screen | grep -qF -- "$text"; do
    sleep 0.05
    waited=$((waited + 1))
    if [ $waited -ge $((limit * 20)) ]; then
      return 1
    fi
  done
}

# wait_until [SECONDS] -- COMMAND...: until the command succeeds.
wait_until() {
  local limit=5 waited=0
  if [ "$1" != "--" ]; then limit=$1; shift; fi
  shift
  until "$@"; do
    sleep 0.05
    waited=$((waited + 1))
    [ $waited -ge $((limit * 20)) ] && return 1
  done
  return 0
}

# wait_gone TEXT [SECONDS]: until the pane no longer shows TEXT.
shows_not() { ! screen | grep -qF -- "$1"; }
wait_gone() { wait_until "${2:-5}" -- shows_not "$1"; }

cursor_is() { [ "$(state '#{cursor_x},#{cursor_y}')" = "$1" ]; }
# check_cursor WHAT X,Y: the cursor comes to rest there.
check_cursor() {
  wait_until -- cursor_is "$2" || fail "$1: cursor at $(state '#{cursor_x},#{cursor_y}'), not $2"
}

# The pane's row N (from 1) as it shows now.
row_text() { screen | sed -n "${1}p"; }
# The row the cursor is on.
cursor_row_text() { row_text $(( $(state '#{cursor_y}') + 1 )); }

fail() {
  echo "FAIL: $*" >&2
  screen | sed 's/^/  | /' >&2
  failures=$((failures + 1))
}

check() {  # check WHAT TEXT: the pane shows TEXT
  wait_for "$2" || fail "$1: no \"$2\""
}

# After the program has ended: normal screen, cursor shown, keypad off.
check_restored() {
  wait_for "exited" || { fail "$1: the program did not end"; return; }
  local flags
  flags=$(state '#{alternate_on} #{cursor_flag} #{keypad_flag}')
  [ "$flags" = "0 1 0" ] || fail "$1: terminal not restored (alternate cursor keypad: $flags)"
}

finish() {
  [ $failures -eq 0 ] && echo "ok" || echo "$failures failure(s)"
  exit $((failures > 0))
}
