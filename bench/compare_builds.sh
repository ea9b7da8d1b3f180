#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One program of two builds on the same full-size synthetic discs: the run of the
# after build timed against the before build's with bench/interleave.py (pairs in
# turn, the median of their ratios, the processor and the load), then one run of each
# whose output images must have the same SHA-256, which are printed.
#   bench/compare_builds.sh PROGRAM BEFORE_BUILD_DIR AFTER_BUILD_DIR [RUNS]
# PROGRAM is vorna_fr_patch, quillfort_fr_patch or vorna_undub; each build folder
# holds programs/PROGRAM/PROGRAM, and AFTER_BUILD_DIR also ostrak_worldgen. The
# discs live in a scratch folder under /tmp (up to 5 GB) that is removed at the end.
set -euo pipefail
name=$1
before="$(realpath "$2/programs/$name/$name")"
after="$(realpath "$3/programs/$name/$name")"
generator="$(realpath "$3/tools/worldgen/ostrak_worldgen")"
interleave="$(realpath "$(dirname "${BASH_SOURCE[0]}")/interleave.py")"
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

run() { echo "cd '$work/discs' && echo | '$1' >/dev/null"; }
python3 "$interleave" --runs "${4:-5}" --prepare "rm -rf '$work/discs/$outputs'" \
  after "$(run "$after")" before "$(run "$before")"

sums() {
  rm -rf "${work:?}/discs/$outputs"
  bash -c "$(run "$1")"
  (cd "$work/discs/$outputs" && sha256sum -- *)
}
sums_before=$(sums "$before")
sums_after=$(sums "$after")
[[ $sums_before == "$sums_after" ]] || { echo "the outputs differ"; diff <(echo "$sums_before") <(echo "$sums_after"); exit 1; }
echo "$sums_after"
