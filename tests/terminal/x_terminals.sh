#!/usr/bin/env bash
# Real terminal emulators with real key presses: the editor runs in xterm,
# st, urxvt, mlterm and tmux (in xterm) under Xvfb, each with its own TERM
# and default settings, and
# xdotool presses the keys whose sequences differ between them (the grey
# keys, Shift and Alt with function keys). The files written must be those
# that the same keys give on the headless host. Skips, with a message,
# where X or a terminal cannot be had.
# Usage: x_terminals.sh PELTIX_BINARY [BINARY_DIR]
set -u
peltix=$(realpath "$1")
bin_dir=$(realpath "${2:-$(dirname "$1")}")
session="$bin_dir/peltix-session"

for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed (scripts/deps --test)"; exit 0; }
done

dir=$(mktemp -d /tmp/peltix-x-XXXXXX)
xvfb_pid=
tmux_socket="peltix-x-$$"
cleanup() {
  command -v tmux >/dev/null && tmux -L "$tmux_socket" kill-server 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it out.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
  display=$(tr -dc 0-9 <"$dir/display")
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "skipped: X cannot start here ($(head -c 200 "$dir/xvfb.log" | tr '\n' ' '))"
  exit 0
fi
export DISPLAY=":$display"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The files the keys start from.
make_files() {
  local where=$1
  mkdir -p "$where"
  seq 1 30 | sed 's/^/line /' >"$where/f.txt"
  printf 'first\nsecond\n' >"$where/g.txt"
}

# The keys, as xdotool names them and in the headless notation. Alt-F1 and
# Shift-F1 are no keys of the editor's (the bell, nothing else), so they
# have no headless form; Shift-F2 is ":n!", F2 ":n".
X_KEYS=(Down Down Delete End Home Insert a b c Escape Next Prior Up Right Right Delete
  alt+F1 shift+F1 KP_Home KP_End Left Delete
  colon w Return x F2 shift+F2 Delete colon w q Return)
HEADLESS='<Down><Down><Del><End><Home><Ins>abc<Esc><PgDn><PgUp><Up><Right><Right><Del><Home><End><Left><Del>:w<CR>x<F2><S-F2><Del>:wq<CR>'
# mlterm keeps Shift-F1 and Shift-F2 (it splits its screen): the same
# without them, ":n!" typed. Its keypad is what its terminal type gets
# wrong (1 and 3 as the corners 7 and 9).
MLTERM_KEYS=(Down Down Delete End Home Insert a b c Escape Next Prior Up Right Right Delete
  alt+F1 KP_Home KP_End Left Delete colon w Return x F2 colon n exclam Return Delete colon w q Return)
MLTERM_HEADLESS='<Down><Down><Del><End><Home><Ins>abc<Esc><PgDn><PgUp><Up><Right><Right><Del><Home><End><Left><Del>:w<CR>x<F2>:n!<CR><Del>:wq<CR>'

# headless NAME KEYS: what the headless host makes of the keys, in $dir/NAME.
headless() {
  make_files "$dir/$1"
  (cd "$dir/$1" && "$session" --keys "$2" -- f.txt g.txt >"$dir/$1/screen" 2>&1) ||
    { fail "the headless run failed: $(tail -3 "$dir/$1/screen")"; exit 1; }
}
# tmux holds an Escape back (escape-time) and sends it with the key typed
# next: Escape then Down at once must still leave insert mode and move.
TMUX_KEYS=(i a b c "Escape Down" x colon w q Return)
TMUX_HEADLESS='iabc<Esc><Down>x:wq<CR>'
headless headless "$HEADLESS"
headless headless-mlterm "$MLTERM_HEADLESS"
headless headless-tmux "$TMUX_HEADLESS"

# run_in NAME COMMAND...: the editor in a terminal, the keys pressed: those
# of $keys_name (X_KEYS unless set), compared with the headless run $want.
keys_name=X_KEYS
want="$dir/headless"
run_in() {
  local name=$1
  shift
  local where="$dir/$name"
  local -n keys=$keys_name
  make_files "$where"
  # The terminal's own TERM, a UTF-8 locale, no user configuration.
  (cd "$where" && exec env -u TERM LANG=C.UTF-8 HOME="$where" "$@" \
    sh -c "'$peltix' f.txt g.txt; echo \$? >status" >"$where/log" 2>&1) &
  local pid=$!
  local window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null
    echo "skipped $name: no window came ($(head -c 200 "$where/log"))"
    return
  fi
  # The editor is up once the terminal shows a screen; give it a moment.
  sleep 1.5
  xdotool windowfocus --sync "$window" 2>/dev/null
  # One key at a time, well apart: an Escape and the key after it must not
  # arrive within the escape delay (an entry of two keys presses them at
  # once).
  for key in "${keys[@]}"; do
    xdotool windowfocus "$window" 2>/dev/null
    xdotool key $key
    sleep 0.12
  done
  for _ in $(seq 100); do
    [ -f "$where/status" ] && break
    sleep 0.1
  done
  if [ ! -f "$where/status" ]; then
    kill "$pid" 2>/dev/null
    fail "$name: the editor did not end"
    return
  fi
  wait "$pid" 2>/dev/null
  [ "$(cat "$where/status")" = 0 ] || fail "$name: exit status $(cat "$where/status")"
  for file in f.txt g.txt; do
    cmp -s "$want/$file" "$where/$file" ||
      fail "$name: $file differs from the headless run: $(diff "$want/$file" "$where/$file" | head -6 | tr '\n' ' ')"
  done
  echo "$name: done"
}

ran=0
if command -v xterm >/dev/null; then
  run_in xterm xterm -geometry 80x25 -e
  ran=1
else
  echo "skipped xterm: not installed"
fi
if command -v st >/dev/null; then
  run_in st st -g 80x25 -e
  ran=1
else
  echo "skipped st: not installed"
fi
if command -v urxvt >/dev/null; then
  run_in urxvt urxvt -geometry 80x25 -e
  ran=1
else
  echo "skipped urxvt: not installed"
fi
if command -v mlterm >/dev/null; then
  keys_name=MLTERM_KEYS want="$dir/headless-mlterm" run_in mlterm mlterm -g 80x25 -e
  ran=1
else
  echo "skipped mlterm: not installed"
fi
if command -v xterm >/dev/null && command -v tmux >/dev/null; then
  keys_name=TMUX_KEYS want="$dir/headless-tmux" run_in tmux xterm -geometry 80x25 -e \
    env -u TMUX tmux -L "$tmux_socket" -f /dev/null new-session
else
  echo "skipped tmux in xterm: not installed"
fi
[ $ran = 1 ] || echo "skipped: none of xterm, st, urxvt, mlterm is installed"
[ $failures -eq 0 ] && echo "ok" || echo "$failures failure(s)"
exit $((failures > 0))
