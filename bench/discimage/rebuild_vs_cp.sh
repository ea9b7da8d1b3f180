#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuild of a 700 MB PS1 image in which nothing moves, and of the same image with
# one grown file (every later sector moves), against cp of the same image, side by
# side in one hyperfine run (a warm-up, then BENCH_RUNS runs, 20 by default), with
# the ratios of the medians; the rebuild in which nothing moves must give the
# image back byte for byte. Then imagetool verify of the same image against cat of
# it, two ways: in one hyperfine run, and interleaved (the two in turn, the median
# of the pairs' ratios: bench/interleave.py), each beside the processor and the
# load. The images live in a scratch folder under /tmp and are deleted at the end.
#   bench/discimage/rebuild_vs_cp.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold imagetool and discimage_make_seed (the bench preset builds
# both).
# Both sides slow down on a machine whose memory is fragmented after long builds
# (the page cache then gets no large pages), the rebuild more than cp: measure on a
# machine at rest.
set -euo pipefail
build="${1:-build/bench}"
interleave="$(realpath "$(dirname "${BASH_SOURCE[0]}")/../interleave.py")"
tool="$(realpath "$build/tools/imagetool/imagetool")"
seed="$(realpath "$build/bench/discimage/discimage_make_seed")"
work="$(mktemp -d /tmp/discimage-rebuild-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 700 MB image: the seed's BIG.DAT replaced by 590 MiB of zeros (a sparse source),
# written by the library itself.
"$seed" .
truncate -s 590M big.src
"$tool" rebuild seed.cue full.bin -r 'A\BIG.DAT' big.src >/dev/null
rm -f seed.bin seed.cue big.src
ls -l full.bin
# dd with the rebuild's transfer size (896 raw sectors) shows the cost of copying
# through user space, which cp (copy_file_range) avoids.
# The grown file: SMALL.DAT, the first file, goes from 1 to 5 sectors, so every
# later sector moves.
head -c $((5 * 2048)) /dev/urandom > grown.dat

hyperfine --warmup 2 --runs "${BENCH_RUNS:-20}" \
  --prepare 'rm -f copy.bin out.bin out.cue; sync' \
  --export-markdown result.md --export-json result.json \
  -n cp 'cp full.bin copy.bin' \
  -n dd 'dd if=full.bin of=copy.bin bs=2107392 status=none' \
  -n 'rebuild, nothing moves' "\"$tool\" rebuild full.cue out.bin" \
  -n 'rebuild, grown file' "\"$tool\" rebuild full.cue out.bin -r 'A\\SMALL.DAT' grown.dat"
cat result.md
python3 - result.json <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
median = {r["command"]: statistics.median(r["times"]) for r in results}
for name, value in median.items():
    print(f"{name}: median {value:.3f} s, {value / median['cp']:.2f} x cp")
PY
"$tool" rebuild full.cue out.bin >/dev/null
if ! cmp full.bin out.bin; then
  echo "FAILED: the rebuild in which nothing moves changed the image" >&2
  exit 1
fi

# Verification reads what it checks, so its yardstick is a read of the image; both
# read it from the page cache after the first run.
echo "== imagetool verify against cat, hyperfine"
"$interleave" --machine
hyperfine --warmup 2 --runs "${BENCH_RUNS:-20}" \
  --export-markdown verify.md --export-json verify.json \
  -n cat 'cat full.bin >/dev/null' \
  -n verify "\"$tool\" verify full.cue"
cat verify.md
python3 - verify.json <<'PY'
import json, statistics, sys
median = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
print(f"verify: median {median['verify']:.3f} s, {median['verify'] / median['cat']:.2f} x cat "
      f"({median['cat']:.3f} s)")
PY
"$interleave" --machine
echo "== imagetool verify against cat, interleaved"
"$interleave" --runs "${BENCH_RUNS:-20}" verify "\"$tool\" verify full.cue" cat 'cat full.bin'
