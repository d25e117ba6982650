#!/usr/bin/env bash
# The manual page of peltix-session: formats without a warning, and names
# every option of its usage text, every key name of the notation
# (src/platform/headless_host.cpp) and every item of a real dump, and the
# exit status of a usage error as the program gives it.
#   session_page.sh SOURCE_DIR PELTIX_SESSION
set -euo pipefail
top=${1:?usage: session_page.sh SOURCE_DIR PELTIX_SESSION}
session=$(realpath "${2:?usage: session_page.sh SOURCE_DIR PELTIX_SESSION}")
page=$top/doc/peltix-session.1
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
source "$(dirname "$0")/man_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check_formatting "$page"
text=$(page_text "$page")
section() {  # the text of one section of the page: section NAME NEXT
  sed -E "s/.* $1 (.*) $2 .*/\\1/" <<<"$text"
}

# ---- options: each one of the usage text, in OPTIONS
status=0
usage=$("$session" --no-such-option </dev/null 2>&1 >/dev/null) || status=$?
options=$(grep -v '^peltix-session:' <<<"$usage" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ "$(wc -l <<<"$options")" -ge 6 ] || fail "read only these options from the usage text: $options"
described=$(section OPTIONS "KEY NOTATION")
for option in $options; do
  grep -qF -- " $option " <<<" $described " || fail "option $option is not in OPTIONS"
done
grep -qF -- ' -- Ends the options' <<<" $described" || fail "OPTIONS does not say what -- does"

# ---- exit status of a usage error
usage_status=$(sed -En 's/.* ([0-9]+) an unknown option, .*/\1/p' <<<"$text")
[ -n "$usage_status" ] && [ "$status" = "$usage_status" ] ||
  fail "an unknown option exits with status $status, the page says '$usage_status'"
status=0
"$session" --keys '<NoSuchKey>' </dev/null >/dev/null 2>&1 || status=$?
[ "$status" = "$usage_status" ] || fail "an unknown key name exits with status $status, not $usage_status"

# ---- key names: each one of the table, in KEY NOTATION
notation=$(section "KEY NOTATION" DUMP)
names=$(grep -o '{"[A-Za-z0-9^-]*",' "$top/src/platform/headless_host.cpp" | sed 's/^{"//; s/",$//')
[ "$(wc -l <<<"$names")" -ge 20 ] || fail "read only these key names from headless_host.cpp: $names"
for name in $names; do
  grep -qF -- "<$name>" <<<"$notation" || fail "key name <$name> is not in KEY NOTATION"
done
# The names made by rule, not by the table: each is accepted and documented.
for ruled in '<C-a> to <C-z>' '<F1> to <F10>' '<S-F1> to <S-F10>' '<xHH>'; do
  grep -qF -- "$ruled" <<<"$notation" || fail "KEY NOTATION does not give $ruled"
done
for key in '<C-a>' '<C-Z>' '<F10>' '<S-F1>' '<x84>'; do
  "$session" --keys "$key" </dev/null >/dev/null 2>&1 || fail "peltix-session does not take $key"
done

# ---- the dump: every item of one (with --attrs) is in DUMP
(cd "$work" && env -u EXINIT "$session" --attrs --keys 'ihello<Esc>' --screen dump -- </dev/null >/dev/null 2>&1) || true
dump_section=$(section DUMP "EXIT STATUS")
items=$(grep '^-- ' "$work/dump" | sed -E 's/^(-- [a-z]+( ran out)?).*/\1/' | sort -u)
[ "$(wc -l <<<"$items")" -ge 6 ] || fail "read only these items from a dump: $items"
described=${dump_section%% For example,*}
for item in $(tr ' ' '_' <<<"$items"); do
  item=${item//_/ }
  grep -qF -- "$item" <<<"$described" || fail "dump item '$item' is not described in DUMP"
done
# The page's example dump is the program's.
head -3 "$work/dump" >"$work/begins"
example=$(sed -En 's/.* the dump begins (.*) and ends with .*/\1/p' <<<"$dump_section")
[ "$(tr '\n' ' ' <"$work/begins" | sed 's/ $//')" = "$example" ] ||
  fail "the example dump begins '$example', the program's: $(tr '\n' ' ' <"$work/begins")"
for line in $(grep -E '^-- (cursor|keys|bells|delays)' "$work/dump" | tr ' ' '_'); do
  grep -qF -- "${line//_/ }" <<<"$(sed -En 's/.* and ends with (.*)/\1/p' <<<"$dump_section")" ||
    fail "the example dump does not end with '${line//_/ }' as the program's does"
done

[ $failed = 0 ] && echo "peltix-session page: formatted without warnings; options, key names, dump items and usage status documented"
exit $failed
