#!/usr/bin/env bash
# lintian, with its default profile, finds no error and no warning in the
# Debian package (its information tags are shown, not counted). Gives 77,
# skipped, where lintian is not installed.
#   lintian.sh CPACK BUILD_DIR
set -euo pipefail
cpack=${1:?usage: lintian.sh CPACK BUILD_DIR}
build=${2:?usage: lintian.sh CPACK BUILD_DIR}
if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (scripts/deps --test installs it as root)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/make_deb.sh"
deb=$(make_deb "$cpack" "$build" "$tmp/out")

# (lintian says it would rather not run as root, on the standard error.)
status=0
lintian --display-info "$deb" >"$tmp/lintian.out" 2>"$tmp/lintian.err" || status=$?
cat "$tmp/lintian.out"
grep -v 'running with root privileges is not recommended' "$tmp/lintian.err" >&2 || true
if grep -q '^[EW]: ' "$tmp/lintian.out"; then
  echo "FAIL: lintian reports errors or warnings on $(basename "$deb")" >&2
  exit 1
fi
# lintian's own failure (not a tag) is a failure too: 1 means an error tag,
# anything above it that lintian could not run.
[ $status -le 1 ] || { echo "FAIL: lintian exited with $status" >&2; exit 1; }
echo "lintian $(lintian --version | sed 's/^Lintian v//'): no error or warning in $(basename "$deb")"
