#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Applies the same patches with xdelta3 -d, with vcdapply and with the programs'
# patch step (patch_apply_bench), side by side with hyperfine, then reports each
# one's peak memory with /usr/bin/time -v. Data: a 38979584-byte and a 183397218-byte
# target (the sizes of the two translation programs' patch outputs), each an edited
# copy of a source of the same size, with its patch made by xdelta3 -e -S none.
#
# Then vcdapply beside xdelta3 -d on whole-image patches of the synthetic Vorna discs
# made with xdelta3's default settings (their sections lzma-compressed), US to French,
# both discs in each timed command (about 5 GB in a scratch folder under /tmp while
# it runs).
#
# usage: bench/patching/run.sh [build folder (default build/bench)] [data folder] [discs]
#   (with "discs", only the disc part)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
data=${2:-$build/patching-data}
only=${3:-}
if [[ ! -x "$build/tools/vcdapply/vcdapply" || ! -x "$build/tools/worldgen/ostrak_worldgen" ||
      ( "$only" != discs && ! -x "$build/bench/patching/patch_apply_bench" ) ]]; then
  cmake --preset bench -B "$build" >/dev/null
  cmake --build "$build" -j2 --target vcdapply patch_apply_bench ostrak_worldgen
fi
vcdapply=$(realpath "$build/tools/vcdapply/vcdapply")
applybench=$build/bench/patching/patch_apply_bench
generator=$(realpath "$build/tools/worldgen/ostrak_worldgen")
mkdir -p "$data"

discs() {
  local d
  discs_work=$(mktemp -d /tmp/vcdapply-discs.XXXXXX)
  trap 'rm -rf "$discs_work"' EXIT
  cd "$discs_work"
  "$generator" vorna-us us >/dev/null
  "$generator" vorna-fr fr >/dev/null
  for d in 1 2; do
    xdelta3 -e -f -s "us/Vorna_us_cd$d.bin" "fr/Vorna_fr_cd$d.bin" "cd$d.vcdiff"
  done
  echo "== Vorna discs, default-settings patches: $(stat -c %s cd1.vcdiff) and $(stat -c %s cd2.vcdiff) bytes"
  xdelta3 printhdr cd1.vcdiff | grep -i secondary || true
  hyperfine --warmup 1 --runs 7 --prepare "rm -f out1.bin out2.bin" --export-json discs.json \
    -n "xdelta3 -d" "xdelta3 -d -f -s us/Vorna_us_cd1.bin cd1.vcdiff out1.bin && xdelta3 -d -f -s us/Vorna_us_cd2.bin cd2.vcdiff out2.bin" \
    -n "vcdapply" "$vcdapply us/Vorna_us_cd1.bin cd1.vcdiff out1.bin && $vcdapply us/Vorna_us_cd2.bin cd2.vcdiff out2.bin"
  python3 -c 'import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("median: xdelta3 -d %.2f s, vcdapply %.2f s, vcdapply / xdelta3 -d = %.2f"
      % (runs["xdelta3 -d"], runs["vcdapply"], runs["vcdapply"] / runs["xdelta3 -d"]))' discs.json
  cmp out1.bin fr/Vorna_fr_cd1.bin && cmp out2.bin fr/Vorna_fr_cd2.bin && echo "outputs identical"
  for d in 1 2; do
    for command in "xdelta3 -d -f -s us/Vorna_us_cd$d.bin cd$d.vcdiff out$d.bin" \
                   "$vcdapply us/Vorna_us_cd$d.bin cd$d.vcdiff out$d.bin"; do
      # shellcheck disable=SC2086  # the command line is split into its words on purpose
      # shellcheck disable=SC2086  # the command line is split into its words on purpose
    peak=$(/usr/bin/time -v $command 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p')
      echo "disc $d peak memory ${peak} KiB: ${command%% *}"
    done
  done
}

if [[ "$only" == discs ]]; then
  discs
  exit 0
fi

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
    # shellcheck disable=SC2086  # the command line is split into its words on purpose
    peak=$(/usr/bin/time -v $command 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p')
    echo "peak memory ${peak} KiB: ${command%% *}"
  done
  rm -f "$out"
done

discs
