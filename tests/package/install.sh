#!/usr/bin/env bash
# cmake --install: the programs, the manual pages and the documents go to
# the usual places under the prefix, and the installed program starts.
#   install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=${1:?usage: install.sh CMAKE BUILD_DIR}
build=${2:?usage: install.sh CMAKE BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"
man_page=$(ls "$prefix"/share/man/man1/peltix.1* 2>/dev/null || true)
for path in bin/peltix bin/peltix-session share/doc/peltix/README share/doc/peltix/copyright; do
  [ -f "$prefix/$path" ] || fail "not installed: $path"
done
[ -n "$man_page" ] || fail "not installed: share/man/man1/peltix.1"
ls "$prefix"/share/man/man1/peltix-session.1* >/dev/null 2>&1 || fail "not installed: share/man/man1/peltix-session.1"
ls "$prefix"/share/doc/peltix/changelog* >/dev/null 2>&1 || fail "not installed: share/doc/peltix/changelog"
[ -x "$prefix/bin/peltix" ] || fail "bin/peltix is not executable"
# Nothing else: no test program, no header, no library.
extra=$(cd "$prefix" && find . -type f | sort | grep -v -e '^./bin/peltix$' -e '^./bin/peltix-session$' \
  -e '^./share/man/man1/peltix\(-session\)\{0,1\}.1\(.gz\)\{0,1\}$' -e '^./share/doc/peltix/README$' \
  -e '^./share/doc/peltix/copyright$' -e '^./share/doc/peltix/changelog\(.gz\)\{0,1\}$' || true)
[ -z "$extra" ] || fail "installed besides: $extra"

"$prefix/bin/peltix" --version </dev/null | grep -q '^peltix 3\.69b (' || fail "the installed peltix --version"
if [ -n "$man_page" ] && command -v man >/dev/null; then
  MANPATH=$prefix/share/man MANWIDTH=80 man peltix 2>/dev/null | grep -q '^PELTIX(1)' ||
    fail "man finds no page under the prefix's share/man"
fi

[ $failed = 0 ] && echo "cmake --install: programs, manual pages and documents under the prefix"
exit $failed
