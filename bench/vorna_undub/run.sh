#!/usr/bin/env bash
# vorna_undub on the full-size synthetic US discs, side by side in one hyperfine run
# with what a player could do instead: xdelta3 -d applying whole-image patches that
# turn the same two input images into the same two output images. Then the peak
# memory of each with /usr/bin/time -v.
#   bench/vorna_undub/run.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold vorna_undub and ostrak_worldgen (the bench and linux presets
# build both). The data live in a scratch folder under /tmp (about 6 GB while the
# benchmark runs) and are deleted at the end.
set -euo pipefail
build="${1:-build/bench}"
program="$(realpath "$build/programs/vorna_undub/vorna_undub")"
generator="$(realpath "$build/tools/worldgen/ostrak_worldgen")"
work="$(mktemp -d /tmp/vorna-undub-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Setup, outside the timed part: the US discs (track 2 inside disc 1), the package,
# one run of the program for the images it writes, and the whole-image patches
# from the inputs to them.
"$generator" vorna-us us
"$generator" undub-package us
(cd us && echo | "$program" >/dev/null)
for d in 1 2; do
  xdelta3 -e -f -s "us/Vorna_us_cd$d.bin" "us/Undub_patched/Vorna_cd${d}_undub.bin" "cd$d.vcdiff"
  mv "us/Undub_patched/Vorna_cd${d}_undub.bin" "expected$d.bin"
done
ls -l us cd1.vcdiff cd2.vcdiff

undub_command="cd us && echo | \"$program\" >/dev/null"
xdelta_command="xdelta3 -d -f -s us/Vorna_us_cd1.bin cd1.vcdiff out1.bin && xdelta3 -d -f -s us/Vorna_us_cd2.bin cd2.vcdiff out2.bin"

hyperfine --warmup 1 --runs 5 \
  --prepare 'rm -rf us/Undub_patched out1.bin out2.bin; sync' \
  --export-markdown result.md \
  -n vorna_undub "$undub_command" \
  -n 'xdelta3 -d (both images)' "$xdelta_command"
cat result.md

# Both write the same bytes.
rm -rf us/Undub_patched out1.bin out2.bin
bash -c "$undub_command"
bash -c "$xdelta_command"
cmp us/Undub_patched/Vorna_cd1_undub.bin out1.bin && cmp us/Undub_patched/Vorna_cd2_undub.bin out2.bin &&
  cmp out1.bin expected1.bin && echo "outputs identical"

peak() {  # <label> <command>
  rm -rf us/Undub_patched out1.bin out2.bin
  /usr/bin/time -v bash -c "$2" 2>time.txt >/dev/null
  echo "$1: peak resident set $(grep 'Maximum resident' time.txt | awk '{print $NF}') kB"
}
peak vorna_undub "$undub_command"
peak 'xdelta3 -d disc 1' "xdelta3 -d -f -s us/Vorna_us_cd1.bin cd1.vcdiff out1.bin"
peak 'xdelta3 -d disc 2' "xdelta3 -d -f -s us/Vorna_us_cd2.bin cd2.vcdiff out2.bin"
