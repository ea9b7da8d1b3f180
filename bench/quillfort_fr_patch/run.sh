#!/usr/bin/env bash
# quillfort_fr_patch on the full-size synthetic US discs, side by side in one
# hyperfine run with what a player could do instead: xdelta3 -d applying whole-image
# patches that turn the same two input images into the same two output images. Then
# the peak memory of each with /usr/bin/time -v.
#   bench/quillfort_fr_patch/run.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold quillfort_fr_patch and ostrak_worldgen (the bench and linux
# presets build both). The discs live in a scratch folder under /tmp (about 4.5 GB
# while the benchmark runs) and are deleted at the end.
set -euo pipefail
build="${1:-build/bench}"
program="$(realpath "$build/programs/quillfort_fr_patch/quillfort_fr_patch")"
generator="$(realpath "$build/tools/worldgen/ostrak_worldgen")"
work="$(mktemp -d /tmp/quillfort-fr-patch-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Setup, outside the timed part: the US discs, the French discs the program writes,
# and the whole-image patches from one to the other.
"$generator" quillfort-us us
"$generator" quillfort-fr fr
for d in 1 2; do
  xdelta3 -e -f -s "us/Quillfort_us_cd$d.bin" "fr/Quillfort_fr_cd$d.bin" "cd$d.vcdiff"
done
rm -rf fr
ls -l us cd1.vcdiff cd2.vcdiff

patch_command="cd us && echo | \"$program\" >/dev/null"
xdelta_command="xdelta3 -d -f -s us/Quillfort_us_cd1.bin cd1.vcdiff out1.bin && xdelta3 -d -f -s us/Quillfort_us_cd2.bin cd2.vcdiff out2.bin"

hyperfine --warmup 1 --runs 5 \
  --prepare 'rm -rf us/Patched out1.bin out2.bin; sync' \
  --export-markdown result.md \
  -n quillfort_fr_patch "$patch_command" \
  -n 'xdelta3 -d (both images)' "$xdelta_command"
cat result.md

# Both write the same bytes.
rm -rf us/Patched out1.bin out2.bin
bash -c "$patch_command"
bash -c "$xdelta_command"
cmp us/Patched/Quillfort_fr_cd1.bin out1.bin && cmp us/Patched/Quillfort_fr_cd2.bin out2.bin &&
  echo "outputs identical"

peak() {  # <label> <command>
  rm -rf us/Patched out1.bin out2.bin
  /usr/bin/time -v bash -c "$2" 2>time.txt >/dev/null
  echo "$1: peak resident set $(grep 'Maximum resident' time.txt | awk '{print $NF}') kB"
}
peak quillfort_fr_patch "$patch_command"
# Each xdelta3 runs on its own; its peak is the larger of the two.
peak 'xdelta3 -d disc 1' "xdelta3 -d -f -s us/Quillfort_us_cd1.bin cd1.vcdiff out1.bin"
peak 'xdelta3 -d disc 2' "xdelta3 -d -f -s us/Quillfort_us_cd2.bin cd2.vcdiff out2.bin"
