#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test whose program works in its current folder in a fresh folder of its own,
# PARENT/NAME-<process id>, and removes the folder once the command has ended. Exits
# with the command's status.
#   in_own_folder.sh PARENT NAME COMMAND [ARGUMENTS...]
set -u
folder="$1/$2-$$"
shift 2
rm -rf "$folder"
mkdir -p "$folder" || exit 1
status=0
(cd "$folder" && "$@") || status=$?
rm -rf "$folder"
exit "$status"
