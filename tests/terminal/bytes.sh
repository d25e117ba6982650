#!/usr/bin/env bash
# Any bytes at all reach the editor as keys, in the C locale and in a UTF-8
# one: characters of the terminal's encoding as their code page 437 codes,
# bytes that make no character refused one by one; the keyboard never
# stalls, so a :q! after them ends the editor.
# Usage: bytes.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"
peltix=$1

printf 'text\n' >"$T_DIR/f.txt"

# Malformed UTF-8 and bytes no locale here gives a character: a lone 0xE9
# (Latin-1's e acute), a lone continuation byte, a lead byte before ASCII,
# an overlong form, 0xFF and 0xFE, a character beyond code page 437 (the
# euro sign), an emoji, and an unknown escape sequence.
JUNK="e9 80 c3 28 c0 af ff fe e2 82 ac f0 9f 98 80 1b 5b 39 39 7e"

for locale in C POSIX C.UTF-8; do
  start env LC_ALL=$locale "'$peltix'" f.txt
  check "$locale: start" '"f.txt" 1 line'
  t send-keys -t ed -H $JUNK
  # In the C locale the lone 0xE9 is Latin-1's e acute, 0x82 in code page
  # 437: the code of Ins, which starts insert mode; Escape leaves it.
  t send-keys -t ed Escape ':q!' Enter
  check "$locale: :q! after undecodable bytes" "exited 0"
done

# Characters in the terminal's encoding: e acute and a box corner typed in
# insert mode are stored as code page 437 bytes in the C locale, where the
# ASCII file is code page 437 text, and written so (both UTF-8 and a lone
# Latin-1 byte are taken); in a UTF-8 locale the ASCII file is UTF-8 text
# and they are stored as UTF-8.
for locale in C C.UTF-8; do
  start env LC_ALL=$locale "'$peltix'" f.txt
  check "$locale: start" '"f.txt" 1 line'
  t send-keys -t ed i
  t send-keys -t ed -H c3 a9 e2 95 94
  [ $locale = C ] && t send-keys -t ed -H e9 2e
  t send-keys -t ed -l 'x'
  t send-keys -t ed Escape ':wq' Enter
  check "$locale: written" "exited 0"
  want='\303\251\342\225\224x'
  [ $locale = C ] && want='\202\311\202.x'
  want=$(printf "${want}text\n" | od -An -tx1)
  got=$(od -An -tx1 <"$T_DIR/f.txt")
  [ "$got" = "$want" ] || fail "$locale: the file holds $got, not $want"
  printf 'text\n' >"$T_DIR/f.txt"
done
finish
