# Helpers of the manual page tests (sourced).

# The page as plain text on one line, blanks run together, so that a
# sentence can be matched wherever the page breaks its lines.
page_text() {
  groff -man -Tutf8 -P-cbou -rLL=300n -rHY=0 "$1" 2>/dev/null | tr -s ' \n' '  '
}

# Fails (through fail) on any warning of groff or man about the page.
check_formatting() {
  local page=$1 warnings
  warnings=$(groff -ww -man -z "$page" 2>&1) || fail "groff exited with an error on $page"
  [ -z "$warnings" ] || fail "groff warnings on $page:"$'\n'"$warnings"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man exited with an error on $page"
    [ -z "$warnings" ] || fail "man warnings on $page:"$'\n'"$warnings"
  fi
}

# run_session SESSION FOLDER KEYS [peltix arguments]: runs the editor in
# FOLDER with the keys and prints the screen dump; the environment's
# start-up commands are left out.
run_session() {
  local session=$1 folder=$2 keys=$3
  shift 3
  rm -f "$folder/.dump"
  (cd "$folder" && env -u EXINIT -u LINES -u PELTIX_MACHINE -u PELTIX_FIXED_SCREEN \
    "$session" --keys "$keys" --screen "$folder/.dump" -- "$@" </dev/null >/dev/null 2>&1) || true
  cat "$folder/.dump" 2>/dev/null || echo "(no dump)"
}

# The bottom row of a dump (the row before "-- cursor").
bottom_row() { awk '/^-- cursor /{ print last; exit } { last = $0 }'; }
