#!/usr/bin/env bash
# The manual page: formats without a single warning, and documents every
# command key, colon command and parameter that the code defines, so that a
# key added to the tables cannot go undocumented; each parameter's default
# is the one the program lists with :set all.
#   man_page.sh SOURCE_DIR PELTIX_SESSION
set -euo pipefail
top=${1:?usage: man_page.sh SOURCE_DIR PELTIX_SESSION}
session=$(realpath "${2:?usage: man_page.sh SOURCE_DIR PELTIX_SESSION}")
page=$top/doc/peltix.1
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
source "$(dirname "$0")/man_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check_formatting "$page"

# ---- the tags of one section's .TP entries, one item a line: the macro's
# arguments joined as roff joins them (.B with blanks, .BR/.BI/.IR without),
# split at ", ", with the escapes for ^ ~ ` ' - turned into those characters.
tags_of() {
  awk -v want="$1" '
    function args(line,   out, n, i, c, quoted, a) {
      n = 0; a = ""; quoted = 0; started = 0
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\"") { quoted = !quoted; started = 1; continue }
        if (c == " " && !quoted) { if (started) { argv_[++n] = a; a = ""; started = 0 } continue }
        a = a c; started = 1
      }
      if (started) argv_[++n] = a
      return n
    }
    /^\.SH / { sub(/^\.SH "?/, ""); sub(/"$/, ""); section = $0; next }
    /^\.TP/ { if (section == want) take = 1; next }
    take {
      take = 0
      macro = $1; rest = $0; sub(/^[^ ]+ ?/, "", rest)
      n = args(rest)
      text = ""
      for (i = 1; i <= n; i++) text = text (macro == ".B" && i > 1 ? " " : "") argv_[i]
      gsub(/\\\(ha/, "^", text); gsub(/\\\(ti/, "~", text); gsub(/\\\(ga/, "`", text)
      gsub(/\\\(aq/, "\047", text); gsub(/\\-/, "-", text); gsub(/\\c/, "", text)
      gsub(/\\fR|\\fI|\\fB/, "", text); gsub(/\\\|/, "", text); gsub(/\\&/, "", text)
      k = split(text, items, ", ")
      for (i = 1; i <= k; i++) print items[i]
    }' "$page"
}

# ---- command keys (src/commands/command_table.cpp)
key_items=$(tags_of "COMMAND KEYS")
documented_key() {  # a key alone, doubled, with its argument, or before a blank, "." or "-"
  local key=$1 item
  while IFS= read -r item; do
    case "$item" in
      "$key" | "$key$key" | "${key}x" | "${key}pattern" | "$key "* | "$key." | "$key-") return 0 ;;
    esac
  done <<<"$key_items"
  return 1
}
table=$top/src/commands/command_table.cpp
keys=()
while IFS= read -r key; do keys+=("$key"); done < <(
  sed -n "s/^  {'\(\\\\\)\{0,1\}\(.\)',.*/\2/p" "$table"
  sed -n 's/^  {[0-9][0-9]*, .*\/\/ \(\^.\).*/\1/p' "$table")
[ ${#keys[@]} -gt 60 ] || fail "read only ${#keys[@]} keys from $table"
for key in "${keys[@]}"; do
  [ "$key" = " " ] && key=Space
  documented_key "$key" || fail "command key '$key' is not in COMMAND KEYS"
done
for name in KEY_LEFT:Left KEY_RIGHT:Right KEY_UP:Up KEY_DOWN:Down KEY_INSERT:Insert KEY_ALT_FILE:^^; do
  grep -q "{${name%%:*}," "$table" || continue
  documented_key "${name#*:}" || fail "${name%%:*} (${name#*:}) is not in COMMAND KEYS"
done

# ---- colon commands (src/colon/command_line.cpp)
colon_items=$(tags_of "COLON COMMANDS")
words=()
while IFS= read -r word; do words+=("$word"); done < <(
  sed -n 's/^ *{[A-Z_]*, *"\([^"][^"]*\)",.*/\1/p' "$top/src/colon/command_line.cpp")
[ ${#words[@]} -gt 20 ] || fail "read only ${#words[@]} colon commands"
for word in "${words[@]}"; do
  found=0
  while IFS= read -r item; do
    case "$item" in ":$word"* | ":range$word"*) found=1; break ;; esac
  done <<<"$colon_items"
  [ $found = 1 ] || fail "colon command ':$word' is not in COLON COMMANDS"
done

# ---- parameters: the names from src/common/parameters.cpp, the defaults
# as the program lists them (":set all": "name=value", "name" or "noname").
param_items=$(tags_of "PARAMETERS")
listing=$(run_session "$session" "$work" ':set all<CR>')
grep -q '^Parameters:$' <<<"$listing" || fail ":set all listed no parameters:"$'\n'"$listing"
listed_value() {  # the value :set all shows for the full name, or nothing
  local full=$1
  sed -n "s/^ *$full=\(-\{0,1\}[0-9][0-9]*\)\$/\1/p; s/^ *no$full\$/off/p; s/^ *$full\$/on/p" <<<"$listing"
}
rows=0
while IFS='|' read -r full short kind; do
  rows=$((rows + 1))
  value=$(listed_value "$full")
  if [ -z "$value" ]; then
    fail "parameter $full is not in the :set all listing"
    continue
  fi
  case "$kind" in
    PARAM_BOOL) case "$value" in on | off) ;; *) fail "boolean $full listed as =$value" ;; esac ;;
    *) case "$value" in on | off) fail "numeric $full listed as a switch" ;; esac ;;
  esac
  case "$full" in lines | color | utf8) default='' ;;  # taken from the screen, or the file, at start-up
  *) default=" ($value)" ;;
  esac
  # The entry reads "full, short (default)", or "full (default)" when the
  # two names are one; lines, color and utf8 give their default in words.
  if [ "$full" = "$short" ]; then first=''; else first=$full; fi
  if [ -n "$default" ]; then
    grep -qxF -- "$short$default" <<<"$param_items" && { [ -z "$first" ] || grep -qxF -- "$first" <<<"$param_items"; }
  else
    grep -qx -- "$short (.*)" <<<"$param_items" && { [ -z "$first" ] || grep -qxF -- "$first" <<<"$param_items"; }
  fi || fail "parameter $full ($short, default $value) is not in PARAMETERS as '${first:+$first, }$short$default'"
done < <(sed -n 's/^ *{"\([a-z0-9]*\)", "\([a-z0-9]*\)", -\{0,1\}[0-9]*, \(PARAM_[A-Z]*\)},.*/\1|\2|\3/p' \
  "$top/src/common/parameters.cpp")
[ $rows -eq 21 ] || fail "read $rows parameter rows, not 21"
listed=$(grep -c '^ ' <<<"$(sed -n '/^Parameters:$/,/^Press RETURN/p' <<<"$listing")" || true)
[ "$listed" -eq $rows ] || fail ":set all lists $listed parameters, the table has $rows"

[ $failed = 0 ] && echo "man page: formatted without warnings; keys, colon commands and parameters (with the listed defaults) documented"
exit $failed
