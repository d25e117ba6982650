#!/usr/bin/env bash
# The Debian package: built with CPack from a finished build, it holds the
# programs, the manual pages and the documents where Debian puts them, names
# the libraries it needs (with their versions where dpkg-shlibdeps is
# there), carries the licence and a changelog of its version, holds
# programs built hardened, and the programs it installs start.
#   deb.sh CPACK BUILD_DIR SOURCE_DIR [sanitized]
# ("sanitized": the build has the sanitizers, which leave out the C
# library's checked functions.)
set -euo pipefail
cpack=${1:?usage: deb.sh CPACK BUILD_DIR SOURCE_DIR [sanitized]}
build=${2:?usage: deb.sh CPACK BUILD_DIR SOURCE_DIR [sanitized]}
top=${3:?usage: deb.sh CPACK BUILD_DIR SOURCE_DIR [sanitized]}
sanitized=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

source "$(dirname "$0")/make_deb.sh"
deb=$(make_deb "$cpack" "$build" "$tmp/out")
case "$(basename "$deb")" in peltix_3.69b_*.deb) ;; *) fail "package file named $(basename "$deb")" ;; esac

# ---- control fields
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = peltix ] || fail "Package: $(field Package)"
[ "$(field Version)" = 3.69b ] || fail "Version: $(field Version)"
[ "$(field Section)" = editors ] || fail "Section: $(field Section)"
depends=$(field Depends)
for library in libc6 libncursesw6 libstdc++6; do
  sed 's/, /\n/g; s/ ([^)]*)//g' <<<"$depends" | grep -qxF "$library" || fail "Depends lacks $library: $depends"
done

# dpkg-shlibdeps gives each library the least version the programs need.
if command -v dpkg-shlibdeps >/dev/null; then
  for library in libc6 libncursesw6 libstdc++6; do
    sed 's/, /\n/g' <<<"$depends" | grep -q "^$library (>= [0-9][^)]*)\$" ||
      fail "Depends names $library without its version: $depends"
  done
fi
[ "$(field Suggests)" = "cdecl, universal-ctags" ] || fail "Suggests: $(field Suggests)"

# ---- contents: every file in place, owned by root, nothing under /usr/local
dpkg-deb -c "$deb" >"$tmp/contents"
for path in ./usr/bin/peltix ./usr/bin/peltix-session ./usr/share/man/man1/peltix.1.gz \
  ./usr/share/man/man1/peltix-session.1.gz ./usr/share/doc/peltix/README \
  ./usr/share/doc/peltix/copyright ./usr/share/doc/peltix/changelog.gz; do
  grep -q " $path\$" "$tmp/contents" || fail "the package lacks $path"
done
grep -q ' \./usr/local' "$tmp/contents" && fail "the package puts files under /usr/local"
awk '$2 != "root/root" { bad = 1; print "not owned by root: " $0 } END { exit bad }' "$tmp/contents" >&2 ||
  fail "files not owned by root"
grep -E '^-rwxr-xr-x .* \./usr/bin/peltix$' "$tmp/contents" >/dev/null || fail "/usr/bin/peltix is not mode 0755"

dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/peltix

# ---- the documents: the licence as in LICENSE, a changelog of this
# version, and a README for someone who has no source
grep -qx 'Copyright: 2026-2027 The peltix developers' "$doc/copyright" || fail "copyright: no copyright line"
grep -qx 'Copyright (c) 2026-2027 The peltix developers' "$top/LICENSE" || fail "LICENSE: no copyright line"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no Expat (MIT) licence"
# The licence text of the copyright file (its paragraph "License: Expat"
# without the name, one blank taken off each line, "." for an empty line)
# is the permission text of LICENSE, line for line.
awk '/^License: Expat$/ && seen++ { take = 1; next } take && /^ / { line = substr($0, 2); print (line == "." ? "" : line) }' \
  "$doc/copyright" | tr -s ' \n' '  ' >"$tmp/copyright.text"
sed -n '/^Permission is hereby granted/,$p' "$top/LICENSE" | tr -s ' \n' '  ' >"$tmp/license.text"
[ -s "$tmp/license.text" ] && cmp -s "$tmp/copyright.text" "$tmp/license.text" ||
  fail "the licence in copyright is not the text of LICENSE"
first=$(gzip -dc "$doc/changelog.gz" | head -1)
[ "$first" = "peltix ($(field Version)) unstable; urgency=medium" ] || fail "changelog begins '$first'"
if grep -nE 'scripts/|build/|doc/' "$doc/README" >&2; then
  fail "the installed README points at files of the source"
fi
grep -q 'man peltix' "$doc/README" || fail "the installed README does not point at the manual page"

# ---- the programs are built hardened (position-independent, read-only
# relocations bound at start, stack protector, and the C library's checked
# functions unless the sanitizers stand in for them) and carry no compiler
# notes.
for program in peltix peltix-session; do
  binary=$tmp/root/usr/bin/$program
  readelf -h "$binary" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -dW "$binary" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$program is not bound at start (-z now)"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  if [ "$sanitized" != sanitized ]; then
    grep -Eq '__[a-z_]+_chk(@| )' <<<"$symbols" || fail "$program uses none of the C library's checked functions"
  fi
  readelf -SW "$binary" | grep -q ' \.comment ' && fail "$program keeps its .comment section"
done

# ---- the installed programs start
bin=$tmp/root/usr/bin
version=$("$bin/peltix" --version </dev/null) || fail "peltix --version exited with $?"
grep -Eqx 'peltix 3\.69b \(([0-9a-f]{7,} )?[0-9]{4}-[0-9]{2}-[0-9]{2}\)' <<<"$version" ||
  fail "peltix --version printed: $version"
help=$("$bin/peltix" --help </dev/null) || fail "peltix --help exited with $?"
[ "$(head -1 <<<"$help")" = "usage: peltix [file ...]" ] || fail "peltix --help printed: $help"
mkdir "$tmp/work"
(cd "$tmp/work" && "$bin/peltix-session" --keys 'ihello<Esc>:w out.txt<CR>:q!<CR>' \
  --screen "$tmp/screen" -- >/dev/null 2>&1 </dev/null) || true
grep -qx -- '-- exit 0' "$tmp/screen" || fail "peltix-session did not run the editor: $(cat "$tmp/screen" 2>&1)"
[ "$(od -An -c "$tmp/work/out.txt" 2>&1 | tr -s ' ')" = " h e l l o \r \n" ] ||
  fail "peltix-session did not write out.txt as hello, CR, LF"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$tmp/root/usr/share/man/man1/peltix.1.gz" 2>&1 | grep -q '^PELTIX(1)' ||
    fail "the installed manual page does not format"
  MANWIDTH=80 man -l "$tmp/root/usr/share/man/man1/peltix-session.1.gz" 2>&1 | grep -q '^PELTIX-SESSION(1)' ||
    fail "the installed manual page of peltix-session does not format"
fi

[ $failed = 0 ] && echo "package $(basename "$deb"): contents, depends, documents, hardening and start-up checked"
exit $failed
