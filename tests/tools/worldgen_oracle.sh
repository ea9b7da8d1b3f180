#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the synthetic Vorna discs with tools written elsewhere: libcdio's cd-info
# and cd-read read the volume, the file table and the files through the CUE sheets,
# Python's (or gzip's) CRC-32 of the written files confirms the digests, and xdelta3
# applies the pack's delta.
# usage: worldgen_oracle.sh <ostrak_worldgen> <scratch folder>
# Each run works in a folder of its own inside the scratch folder, named after the
# test and the process.
set -euo pipefail
generator=$1
scratch="$2/worldgen_oracle-$$"
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

fail() { echo "FAIL: $*" >&2; exit 1; }
crc_of() {  # CRC-32 of $2 bytes of file $1 from offset $3
  if ! command -v python3 >/dev/null; then  # gzip's trailer holds the same CRC-32
    tail -c +$(( ${3:-0} + 1 )) "$1" | head -c "$2" | gzip -1 -c | tail -c 8 | od -An -tx4 | awk '{print $1}'
    return
  fi
  python3 - "$1" "$2" "${3:-0}" <<'PY'
import sys, zlib
path, left, offset = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
crc = 0
with open(path, 'rb') as f:
    f.seek(offset)
    while left > 0:
        piece = f.read(min(left, 1 << 24))
        if not piece:
            break
        crc = zlib.crc32(piece, crc)
        left -= len(piece)
print('%08x' % crc)
PY
}

"$generator" vorna-us us
"$generator" vorna-files files
"$generator" vorna-digests > digests.txt
"$generator" vorna-pack pack
digest() { printf '%08x' "$(awk -v k="$1" '$1 == k {print $2}' digests.txt)"; }

check_disc() {  # disc number, boot file name, data track sectors
  local n=$1 boot=$2 sectors=$3 info
  info=$(cd-info --no-header --no-device-info --iso9660 --cue-file "us/Vorna_us_cd$n.cue" 2>&1)
  grep -q "ISO 9660: $sectors blocks, label \`VORNA_THE_GLASS_TIDE_LEGEND_${n}   '" <<<"$info" \
    || fail "disc $n: volume label or size"
  grep -q "^System     : PLAYSTATION" <<<"$info" || fail "disc $n: system identifier"
  grep -q "XA sectors" <<<"$info" || fail "disc $n: no XA sectors seen"
  grep -Eq '^ +3: .* audio ' <<<"$info" || fail "disc $n: audio tracks"
  lsn_of() { awk -v f="$1" '$NF == f { sub(/\]/, "", $7); print $7 }' <<<"$info"; }
  size_of() { awk -v f="$1" '$NF == f { print $8 }' <<<"$info"; }
  for f in system.cnf vorndata.fil _audio.xa _b000.str vorna_da.pcm; do
    [[ -n $(lsn_of "$f") ]] || fail "disc $n: $f not listed"
  done
  [[ $(size_of vorndata.fil) == 38289408 ]] || fail "disc $n: VORNDATA.FIL size"
  [[ $(size_of "$boot") == 690176 ]] || fail "disc $n: $boot size"
  [[ $(lsn_of vorna_da.pcm) -gt $sectors ]] || fail "disc $n: audio file inside the data track"
  cd-read --no-header -m m2f1 -c "us/Vorna_us_cd$n.cue" -s "$(lsn_of "$boot")" -n 337 -o boot.bin >/dev/null
  cmp boot.bin files/us/SXUS_001.11 || fail "disc $n: $boot content"
  cd-read --no-header -m m2f1 -c "us/Vorna_us_cd$n.cue" -s "$(lsn_of vorndata.fil)" -n 18696 -o archive.bin >/dev/null
  cmp archive.bin files/us/VORNDATA.FIL || fail "disc $n: VORNDATA.FIL content"
  [[ $(crc_of "us/Vorna_us_cd$n.bin" $((sectors * 2352))) == $(digest "disc${n}Crc") ]] \
    || fail "disc $n: data track CRC-32"
  rm -f boot.bin archive.bin
}
check_disc 1 sxus_001.11 246472
check_disc 2 sxus_002.22 294664

# The audio: after the data track and 150 sectors, the first non-zero word.
audio_at=$(( 246472 * 2352 + 352800 + 6868 + 53 * 2352 ))
[[ $(od -An -tx4 -j "$audio_at" -N 4 us/Vorna_us_cd1.bin | tr -d ' ') == ffdcffdd ]] || fail "track 2 marker"
[[ $(crc_of us/Vorna_us_cd1.bin 25510356 "$audio_at") == $(digest track2Crc) ]] || fail "track 2 CRC-32"

# The pack: the delta turns the US slots into the French ones.
cat files/us/VORNDATA.FIL files/us/SXUS_001.11 > in.tmp
cat files/fr/VORNDATA.FIL files/fr/SXUS_001.11 > expected.tmp
# Read the whole header first: grep -q stops early, and with pipefail the writer's
# broken pipe would fail the check.
header=$(xdelta3 printhdr pack/XDELTA_PATCH)
grep -q 'VCDIFF application header: *~out.tmp//~in.tmp/' <<<"$header" || fail "patch header"
xdelta3 -d -f -s in.tmp pack/XDELTA_PATCH out.tmp
cmp out.tmp expected.tmp || fail "patch result"
for key in disc1Crc disc2Crc track2Crc bootFingerprint; do
  grep -qi "0x$(digest $key),  // $key" pack/game_data.cpp || fail "pack value $key"
done
rm -rf us in.tmp out.tmp expected.tmp

# Track 2 in a file of its own: the same audio after its leading silence.
"$generator" vorna-us sep --track2-separate
[[ $(stat -c %s sep/Vorna_us_cd1.bin) == $(( 246472 * 2352 )) ]] || fail "separate: disc 1 size"
[[ $(stat -c %s sep/Vorna_us_cd1_track2.bin) == $(( 11147 * 2352 )) ]] || fail "separate: track file size"
[[ $(crc_of sep/Vorna_us_cd1_track2.bin 25510356 6868) == $(digest track2Crc) ]] || fail "separate: track 2 CRC-32"
tracks=$(cd-info --no-header --no-device-info --cue-file sep/Vorna_us_cd1.cue 2>&1)
grep -Eq '^ +2: .* audio ' <<<"$tracks" || fail "separate: track 2 in the CUE sheet"
echo "worldgen oracle checks passed"
