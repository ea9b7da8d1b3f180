#!/usr/bin/env bash
# Applies the same patches with xdelta3 -d, with vcdapply and with the programs'
# patch step (patch_apply_bench), side by side with hyperfine, then reports each
# one's peak memory with /usr/bin/time -v. Data: a 38979584-byte and a 183397218-byte
# target (the sizes of the two translation programs' patch outputs), each an edited
# copy of a source of the same size, with its patch made by xdelta3 -e -S none.
#
# usage: bench/patching/run.sh [build folder (default build/bench)] [data folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
data=${2:-$build/patching-data}
if [[ ! -x "$build/tools/vcdapply/vcdapply" || ! -x "$build/bench/patching/patch_apply_bench" ]]; then
  cmake --preset bench -B "$build" >/dev/null
  cmake --build "$build" -j2 --target vcdapply patch_apply_bench
fi
vcdapply=$build/tools/vcdapply/vcdapply
applybench=$build/bench/patching/patch_apply_bench
mkdir -p "$data"

for size in 38979584 183397218; do
  src=$data/source-$size tgt=$data/target-$size patch=$data/patch-$size out=$data/out-$size
  if [[ ! -f "$patch" ]]; then
    python3 bench/patching/make_data.py "$size" "$size" "$src" "$tgt"
    xdelta3 -e -f -S none -A '~out.tmp//~in.tmp/' -s "$src" "$tgt" "$patch"
  fi
  echo "== target $size bytes, patch $(stat -c %s "$patch") bytes"
  hyperfine --warmup 2 --runs 10 \
    -n "xdelta3 -d" "xdelta3 -d -f -s $src $patch $out" \
    -n "vcdapply" "$vcdapply $src $patch $out" \
    -n "applyVcdiffDelta" "$applybench $src $patch $out"
  cmp "$out" "$tgt"
  for command in "xdelta3 -d -f -s $src $patch $out" "$vcdapply $src $patch $out" "$applybench $src $patch $out"; do
    peak=$(/usr/bin/time -v $command 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p')
    echo "peak memory ${peak} KiB: ${command%% *}"
  done
  rm -f "$out"
done
