# make_deb CPACK BUILD_DIR OUT_DIR: builds the Debian package of a finished
# build with CPack into OUT_DIR and prints its path (sourced by the package
# tests; gives 1 with cpack's log on the standard error when that fails).
make_deb() {
  local cpack=$1 build=$2 out=$3 debs
  if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
    cat "$out.log" >&2
    echo "FAIL: cpack could not build the package" >&2
    return 1
  fi
  debs=("$out"/*.deb)
  if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: no single .deb in ${debs[*]}" >&2
    return 1
  fi
  echo "${debs[0]}"
}
