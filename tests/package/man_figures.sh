#!/usr/bin/env bash
# The figures that the manual page gives, each read from the page and tried
# on the program through peltix-session: what report does, the longest line
# and the longest command line, the help pages, the rows of the screen, the
# version, and the exit statuses.
#   man_figures.sh SOURCE_DIR PELTIX_SESSION
set -euo pipefail
top=${1:?usage: man_figures.sh SOURCE_DIR PELTIX_SESSION}
session=$(realpath "${2:?usage: man_figures.sh SOURCE_DIR PELTIX_SESSION}")
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
source "$(dirname "$0")/man_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text=$(page_text "$top/doc/peltix.1")
run() { run_session "$session" "$work" "$@"; }
# The first match of an extended regular expression in the page, or its
# group N: figure N REGEX.
figure() { sed -En "s/.*$2.*/\\$1/p" <<<"$text" | head -1; }
listed() { run ":set $1<CR>:set all<CR>" | sed -n "s/^ *$2=\\(-\\{0,1\\}[0-9]*\\)\$/\\1/p"; }

# ---- report: an operator reports a count above it, :s one of at least it
report=$(run ':set all<CR>' | sed -n 's/^ *report=\([0-9]*\)$/\1/p')
quiet=$(figure 1 ' ([0-9]+)dd shows nothing')
loud=$(figure 1 ' ([0-9]+)dd shows [0-9]+ fewer lines')
if [ -z "$report" ] || [ -z "$quiet" ] || [ -z "$loud" ]; then
  fail "report: the default ($report) or the page's examples ('${quiet}dd shows nothing', '${loud}dd shows N fewer lines') not found"
else
  seq 1 $((3 * report + 3)) >"$work/lines.txt"
  [ "$quiet" = "$report" ] && [ "$loud" = $((report + 1)) ] ||
    fail "report is $report, but the page's examples are ${quiet}dd and ${loud}dd"
  cp "$work/lines.txt" "$work/f"
  shown=$(run "${quiet}dd" f | bottom_row)
  [ -z "$shown" ] || fail "${quiet}dd showed '$shown', the page says nothing"
  cp "$work/lines.txt" "$work/f"
  shown=$(run "${loud}dd" f | bottom_row)
  expected=$(figure 1 " ${loud}dd shows ([0-9]+ fewer lines)")
  [ "$shown" = "$expected" ] || fail "${loud}dd showed '$shown', the page says '$expected'"
  substitutions=$(figure 1 '\(([0-9]+) substitutions\)')
  [ "$substitutions" = "$report" ] || fail ":s reports at least report ($report) substitutions, the page's example has '$substitutions'"
  cp "$work/lines.txt" "$work/f"
  shown=$(run ":1,${report}s/\$/x/<CR>" f | bottom_row)
  [ "$shown" = "$report substitutions" ] || fail ":1,${report}s showed '$shown', not '$report substitutions'"
  cp "$work/lines.txt" "$work/f"
  shown=$(run ":1,$((report - 1))s/\$/x/<CR>" f | bottom_row)
  case "$shown" in *substitution*) [ $report -le 1 ] || fail ":1,$((report - 1))s showed '$shown', below report" ;; esac
fi

# ---- the longest line the editor keeps: one of that length is written
# back whole, one character more makes :w refuse over the file.
limit=$(figure 1 'a line longer than ([0-9,]+) characters' | tr -d ,)
line_of() { head -c "$1" /dev/zero | tr '\0' a; echo; }
if [ -n "$limit" ]; then
  line_of "$limit" >"$work/long.txt"
  rm -f "$work/copy.txt"
  shown=$(run ':set nocr<CR>:w copy.txt<CR>' long.txt | bottom_row)
  cmp -s "$work/long.txt" "$work/copy.txt" || fail "a line of $limit characters was not written whole: $shown"
  shown=$(run ':w<CR>' long.txt | bottom_row)
  case "$shown" in "Not written"*) fail "a line of $limit characters: $shown" ;; esac
  line_of $((limit + 1)) >"$work/long.txt"
  shown=$(run ':w<CR>' long.txt | bottom_row)
  case "$shown" in "Not written"*) ;; *) fail "a line of $((limit + 1)) characters: :w showed '$shown', the page says it refuses" ;; esac
elif grep -qiE 'lines (may be )?of any length' <<<"$text"; then
  line_of 100000 >"$work/long.txt"
  rm -f "$work/copy.txt"
  shown=$(run ':set nocr<CR>:w copy.txt<CR>' long.txt | bottom_row)
  cmp -s "$work/long.txt" "$work/copy.txt" || fail "a line of 100000 characters was not written whole: $shown"
else
  fail "the page gives no longest line ('a line longer than N characters') and does not say 'Lines may be of any length'"
fi

# ---- the longest command line: one of that length runs, one more is refused
longest=$(figure 1 'A command line holds at most ([0-9]+) characters')
if [ -z "$longest" ]; then
  fail "the page gives no longest command line"
else
  blanks=$(printf '%*s' $((longest - 6)) '')
  run ":${blanks}set ai<CR>:set<CR>" | grep -q '^ *autoindent$' || fail "a command line of $longest characters did not run"
  shown=$(run ":${blanks} set ai<CR>" | bottom_row)
  [ "$shown" = "Error: command line too long" ] || fail "a command line of $((longest + 1)) characters: '$shown'"
fi

# ---- the help pages: "shows N pages", "a digit 0 to LAST"
words=(zero one two three four five six seven eight nine ten eleven twelve)
count=$(figure 1 'shows ([a-z]+) pages of reference')
last=$(figure 1 'a digit 0 to ([0-9]+) to that page')
shown=$(run ':help<CR>G' | sed -n 's/^ *PAGE \([0-9]*\) OF HELP$/\1/p')
if [ -z "$shown" ]; then
  fail ":help then G showed no page number"
else
  [ "$last" = "$shown" ] || fail "the last help page is $shown, the page says 0 to $last"
  [ "$count" = "${words[shown + 1]:-}" ] || fail "there are $((shown + 1)) help pages, the page says '$count'"
fi

# ---- the rows of the screen: at least LOW, at most HIGH (the session's
# screen has 25 rows, fewer than HIGH)
low=$(figure 1 'message row included: at least ([0-9]+), at most [0-9]+')
high=$(figure 1 'message row included: at least [0-9]+, at most ([0-9]+)')
if [ -z "$low" ] || [ -z "$high" ]; then
  fail "the page gives no least and most rows for lines"
else
  [ "$(listed lines=$((low - 1)) lines)" = "$low" ] || fail "lines=$((low - 1)) did not give $low rows"
  [ "$(listed lines=$((high + 10)) lines)" = "$high" ] || fail "lines=$((high + 10)) did not give $high rows"
fi

# ---- the version :ve shows, and the one in the page's heading
version=$(figure 1 'show the version \(([^)]*)\)')
shown=$(run ':ve<CR>' | bottom_row)
[ -n "$version" ] && [ "$shown" = "$version" ] || fail ":ve showed '$shown', the page says '$version'"
number=${shown##* }
grep -q "^\.TH PELTIX 1 [0-9-]* \"peltix $number\"" "$top/doc/peltix.1" || fail "the page's heading names another version than $number"

# ---- exit statuses: 0 after a quit command, 128 + the signal after one
status_of() { run "$1" | sed -n 's/^-- exit \([0-9]*\)$/\1/p'; }
[ "$(status_of ':q<CR>')" = 0 ] || fail ":q did not exit with status 0"
# Each signal of the entry that ends the editor with 128 + its number, as
# the entry gives it ("SIGHUP (129)") or by its number; those peltix-session
# cannot raise are left out.
ending=$(figure 1 'How each signal ends the editor: (.*) the emergency save, then exit status 128 \+ the signal.s number\.')
tried=0
for name in $(grep -oE 'SIG[A-Z0-9]+( \([0-9]+\))?' <<<"$ending" | tr ' ' '_'); do
  number=$(sed -n 's/.*_(\([0-9]*\))$/\1/p' <<<"$name")
  name=${name%%_*}
  signal=$(kill -l "${name#SIG}" 2>/dev/null) || continue
  [ -n "$number" ] && [ "$number" != $((128 + signal)) ] && fail "the page gives $name as $number, not 128 + $signal"
  said=$(cd "$work" && "$session" --keys "<$name>" </dev/null 2>&1 >/dev/null) || true
  case "$said" in *"unknown key name"*) continue ;; esac
  tried=$((tried + 1))
  shown=$(status_of "ix<$name>")
  [ "$shown" = $((128 + signal)) ] || fail "$name ended the editor with status '$shown', the page says $((128 + signal))"
done
[ $tried -ge 3 ] || fail "tried only $tried of the signals the page says end the editor: '$ending'"
# The signals the page says are ignored leave the editor running.
ignored=$(figure 1 ' (SIG[A-Z0-9]+(, SIG[A-Z0-9]+)*) ignored:')
[ -n "$ignored" ] || fail "the page names no ignored signal"
for name in ${ignored//,/}; do
  run "ix<$name>" | grep -qx -- '-- keys ran out' || fail "$name ended the editor; the page says it is ignored"
done

[ $failed = 0 ] && echo "man page figures: report ($report), longest line (${limit:-none}), command line ($longest), help pages, rows ($low to $high), version, exit statuses as the program has them"
exit $failed
