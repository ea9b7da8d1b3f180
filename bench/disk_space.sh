#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The disk space each program needs beside its input on the full-size synthetic
# discs, for the players' README: the folder's size is sampled every 50 ms while
# the program runs, once with no earlier outputs (first run) and once over the
# outputs of the first run (re-run). Prints, per program and run, the peak growth
# over the folder's size before the run and what the run leaves in the end, in MB
# (10^6 bytes) of file content.
#   bench/disk_space.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold the three programs and ostrak_worldgen (the bench and linux
# presets build them). The data live in a scratch folder under /tmp (about 4.5 GB at
# most) and are deleted at the end.
set -euo pipefail
build="$(realpath "${1:-build/bench}")"
generator="$build/tools/worldgen/ostrak_worldgen"
work="$(mktemp -d /tmp/ostrak-disk-space.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The bytes of the files under a folder, as a player's disk holds them (the
# synthetic inputs are sparse, the programs' outputs are not).
# When a file goes while du walks, du fails but still prints the total.
content() { { du -s --apparent-size --block-size=1 "$1" 2>/dev/null || true; } | cut -f1; }
mb() { echo $((($1 + 999999) / 1000000)); }

# measure <label> <folder> <program>: the program run in the folder, Enter typed.
measure() {
  local label=$1 folder=$2 program=$3 before peak now pid
  before=$(content "$folder")
  peak=$before
  (cd "$folder" && echo | "$program" >/dev/null) &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    now=$(content "$folder")
    if [[ -n "$now" ]] && ((now > peak)); then peak=$now; fi
    sleep 0.05
  done
  wait "$pid"
  now=$(content "$folder")
  echo "$label: peak +$(mb $((peak - before))) MB, left +$(mb $((now - before))) MB" \
    "(folder $(mb "$before") MB before)"
}

# run_twice <program> <world commands...>: the world made in a folder of its own,
# then the first run and the re-run.
run_twice() {
  local name=$1 folder="$work/$1" command
  shift
  mkdir -p "$folder"
  for command in "$@"; do
    # shellcheck disable=SC2086  # a command and its options
    "$generator" $command "$folder" >/dev/null
  done
  measure "$name, first run" "$folder" "$build/programs/$name/$name"
  measure "$name, re-run" "$folder" "$build/programs/$name/$name"
  rm -rf "$folder"
}

run_twice vorna_fr_patch vorna-us
run_twice quillfort_fr_patch quillfort-us
run_twice vorna_undub vorna-us undub-package
