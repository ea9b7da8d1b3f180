#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One program of two builds on the same full-size synthetic discs, runs interleaved
# (before, after, before, ...) so that a machine loaded by other work weighs on both
# alike: prints each build's median wall time and their ratio, the load average, and
# the SHA-256 of each build's output images, which must be the same.
#   bench/compare_builds.sh PROGRAM BEFORE_BUILD_DIR AFTER_BUILD_DIR [RUNS]
# PROGRAM is vorna_fr_patch, quillfort_fr_patch or vorna_undub; each build folder
# holds programs/PROGRAM/PROGRAM, and AFTER_BUILD_DIR also ostrak_worldgen. The
# discs live in a scratch folder under /tmp (up to 5 GB) that is removed at the end.
set -euo pipefail
name=$1
before="$(realpath "$2/programs/$name/$name")"
after="$(realpath "$3/programs/$name/$name")"
generator="$(realpath "$3/tools/worldgen/ostrak_worldgen")"
runs=${4:-5}
work="$(mktemp -d "/tmp/${name//_/-}-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT

case $name in
  vorna_fr_patch) "$generator" vorna-us "$work/discs" >/dev/null; outputs=Patched ;;
  quillfort_fr_patch) "$generator" quillfort-us "$work/discs" >/dev/null; outputs=Patched ;;
  vorna_undub)
    "$generator" vorna-us "$work/discs" >/dev/null
    "$generator" undub-package "$work/discs" >/dev/null
    outputs=Undub_patched ;;
  *) echo "unknown program $name" >&2; exit 2 ;;
esac

# Runs build $1's program in the discs' folder; prints its wall time in seconds.
run_once() {
  rm -rf "${work:?}/discs/$outputs"
  local start end
  start=$(date +%s.%N)
  (cd "$work/discs" && echo | "$1" >/dev/null)
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: >"$work/before.txt"
: >"$work/after.txt"
for ((i = 0; i < runs; i++)); do
  run_once "$before" >>"$work/before.txt"
  sums_before=$(cd "$work/discs/$outputs" && sha256sum -- *)
  run_once "$after" >>"$work/after.txt"
  sums_after=$(cd "$work/discs/$outputs" && sha256sum -- *)
  [[ $sums_before == "$sums_after" ]] || { echo "the outputs differ"; diff <(echo "$sums_before") <(echo "$sums_after"); exit 1; }
done
b=$(median <"$work/before.txt")
a=$(median <"$work/after.txt")
echo "$name: before $b s, after $a s (medians of $runs), after/before $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$sums_after"
