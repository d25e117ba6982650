#!/usr/bin/env bash
# The manual page: formats without a single warning, and documents every
# command key, colon command and parameter that the code defines, so that a
# key added to the tables cannot go undocumented.
#   man_page.sh SOURCE_DIR
set -euo pipefail
top=${1:?usage: man_page.sh SOURCE_DIR}
page=$top/doc/peltix.1
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# ---- formatting
warnings=$(groff -ww -man -z "$page" 2>&1) || fail "groff exited with an error"
[ -z "$warnings" ] || fail "groff warnings:"$'\n'"$warnings"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man exited with an error"
  [ -z "$warnings" ] || fail "man warnings:"$'\n'"$warnings"
fi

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

# ---- parameters (src/common/parameters.cpp): names and defaults
param_items=$(tags_of "PARAMETERS")
rows=0
while IFS='|' read -r full short value kind; do
  rows=$((rows + 1))
  case "$full" in lines | color) default='' ;;  # taken from the screen at start-up
  *) if [ "$kind" = PARAM_BOOL ]; then
       [ "$value" = 1 ] && default=' (on)' || default=' (off)'
     else default=" ($value)"; fi ;;
  esac
  # The entry reads "full, short (default)", or "full (default)" when the
  # two names are one; lines and color give their default in words.
  if [ "$full" = "$short" ]; then first=''; else first=$full; fi
  if [ -n "$default" ]; then
    grep -qxF -- "$short$default" <<<"$param_items" && { [ -z "$first" ] || grep -qxF -- "$first" <<<"$param_items"; }
  else
    grep -qx -- "$short (.*)" <<<"$param_items" && { [ -z "$first" ] || grep -qxF -- "$first" <<<"$param_items"; }
  fi || fail "parameter $full ($short, default $value) is not in PARAMETERS as '${first:+$first, }$short$default'"
done < <(sed -n 's/^ *{"\([a-z]*\)", "\([a-z]*\)", \(-\{0,1\}[0-9]*\), \(PARAM_[A-Z]*\)},.*/\1|\2|\3|\4/p' \
  "$top/src/common/parameters.cpp")
[ $rows -eq 20 ] || fail "read $rows parameter rows, not 20"

[ $failed = 0 ] && echo "man page: formatted without warnings; keys, colon commands and parameters documented"
exit $failed
