#!/usr/bin/env bash
# The Debian package: built with CPack from a finished build, it holds the
# programs, the manual page and the documents where Debian puts them, names
# the libraries it needs, and the programs it installs start.
#   deb.sh CPACK BUILD_DIR
set -euo pipefail
cpack=${1:?usage: deb.sh CPACK BUILD_DIR}
build=${2:?usage: deb.sh CPACK BUILD_DIR}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb in ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
case "$(basename "$deb")" in peltix_3.69b-1_*.deb) ;; *) fail "package file named $(basename "$deb")" ;; esac

# ---- control fields
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = peltix ] || fail "Package: $(field Package)"
[ "$(field Version)" = 3.69b-1 ] || fail "Version: $(field Version)"
[ "$(field Section)" = editors ] || fail "Section: $(field Section)"
depends=$(field Depends)
for library in libc6 libncursesw6 libstdc++6; do
  sed 's/, /\n/g; s/ ([^)]*)//g' <<<"$depends" | grep -qxF "$library" || fail "Depends lacks $library: $depends"
done

[ "$(field Suggests)" = "cdecl, universal-ctags" ] || fail "Suggests: $(field Suggests)"

# ---- contents: every file in place, owned by root, nothing under /usr/local
dpkg-deb -c "$deb" >"$tmp/contents"
for path in ./usr/bin/peltix ./usr/bin/peltix-session ./usr/share/man/man1/peltix.1.gz \
  ./usr/share/doc/peltix/README.md ./usr/share/doc/peltix/copyright; do
  grep -q " $path\$" "$tmp/contents" || fail "the package lacks $path"
done
grep -q ' \./usr/local' "$tmp/contents" && fail "the package puts files under /usr/local"
awk '$2 != "root/root" { bad = 1; print "not owned by root: " $0 } END { exit bad }' "$tmp/contents" >&2 ||
  fail "files not owned by root"
grep -E '^-rwxr-xr-x .* \./usr/bin/peltix$' "$tmp/contents" >/dev/null || fail "/usr/bin/peltix is not mode 0755"

# ---- the installed programs start
dpkg-deb -x "$deb" "$tmp/root"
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
fi

[ $failed = 0 ] && echo "package $(basename "$deb"): contents, depends and start-up checked"
exit $failed
