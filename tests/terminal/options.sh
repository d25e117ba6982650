#!/usr/bin/env bash
# --help and --version answer on a plain terminal, without taking it over:
# the text stays on the shell's screen and the terminal is as it was.
# Usage: options.sh PELTIX_BINARY [BINARY_DIR]
source "$(dirname "$0")/tmux_helpers.bash"

start "$1" --version
check "--version" "peltix 3.69b ("
check_restored "--version"
check "--version: status" "exited 0"

start "$1" --help
check "--help" "usage: peltix [file ...]"
check "--help: the options" "peltix --help | --version"
check_restored "--help"
check "--help: status" "exited 0"

# Through a pipe the answer is the same.
start "$1 --version | cat"
check "--version | cat" "peltix 3.69b ("
check "--version | cat: status" "exited 0"

start "$1" --bogus
check "--bogus" "peltix +/pat  file"
check_restored "--bogus"
check "--bogus: status" "exited 1"

finish
