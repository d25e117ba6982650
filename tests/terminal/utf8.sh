#!/usr/bin/env bash
# UTF-8 text in a real terminal: shown as its characters in a UTF-8 locale
# (wide ones over two columns, the cursor on the right column), as code
# page 437 look-alikes in the C locale; é and a wide character typed are
# stored as UTF-8 in a UTF-8 buffer, from either locale.
# Usage: utf8.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

text='café — “ok” 中文字 x'
printf '%s\nend\n' "$text" >"$T_DIR/f.txt"

start env LC_ALL=C.UTF-8 "'$peltix'" f.txt
check "UTF-8 locale: start" '"f.txt" 2 lines'
[ "$(row_text 1)" = "$text" ] || fail "UTF-8 locale: row 1 is \"$(row_text 1)\""
t send-keys -t ed '$'
check_cursor "UTF-8 locale: \$ after three wide characters" 19,0
t send-keys -t ed 0 f 中 l
check_cursor "UTF-8 locale: f then l over a wide character" 14,0
t send-keys -t ed x
wait_for 'café — “ok” 中字 x' || fail "UTF-8 locale: x took the whole character"
t send-keys -t ed ':q!' Enter
check "UTF-8 locale: quit" "exited 0"

start env LC_ALL=C "'$peltix'" f.txt
check "C locale: start" '"f.txt" 2 lines'
[ "$(row_text 1)" = 'cafe - "ok" ?????? x' ] || fail "C locale: row 1 is \"$(row_text 1)\""
t send-keys -t ed '$'
check_cursor "C locale: the same columns" 19,0
t send-keys -t ed ':q!' Enter
check "C locale: quit" "exited 0"

# Typing: in insert mode on the first line, é then a wide character.
for locale in C.UTF-8 C; do
  printf '%s\nend\n' "$text" >"$T_DIR/f.txt"
  start env LC_ALL=$locale "'$peltix'" f.txt
  check "$locale: start typing" '"f.txt" 2 lines'
  t send-keys -t ed i
  t send-keys -t ed -l 'é中'
  t send-keys -t ed Escape
  shown="é中$text"
  [ $locale = C ] && shown='e??cafe - "ok" ?????? x'
  wait_for "$shown" || fail "$locale: the typed characters are not shown"
  t send-keys -t ed ':wq' Enter
  check "$locale: written" "exited 0"
  want=$(printf 'é中%s\nend\n' "$text" | od -An -tx1)
  got=$(tr -d '\r' <"$T_DIR/f.txt" | od -An -tx1)
  [ "$got" = "$want" ] || fail "$locale: the file holds $got, not $want"
done
finish
