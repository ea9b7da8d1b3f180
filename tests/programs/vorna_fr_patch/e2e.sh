#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end tests of vorna_fr_patch: the program runs as a process in a scratch
# folder on the full-size synthetic US discs, Enter on its input.
#
#   e2e.sh setup   <work> <generator>
#   e2e.sh cleanup <work>
#   e2e.sh success <work> <program> <layout: combined|separate|moved> [runner...]
#   e2e.sh failure <work> <program> <disc_edit> <case> [runner...]
#   e2e.sh fault   <work> <program> <faulty program> <case> [runner...]
#
# runner (wine) runs a Windows program; disc_edit is "none" for the cases that do
# not edit a disc.
#
# setup writes the discs once into <work>/discs (each layout, the translated game
# files, the checksums of the French discs the program must write); every case
# works in a folder of its own (named after the case and the process) that holds
# hard links to them, and copies only the file it changes.
set -euo pipefail
LC_ALL=C
export LC_ALL

command=$1
work=$2
discs=$work/discs

fail() { echo "FAIL: $*" >&2; exit 1; }

# Sizes the program relies on.
disc1_track=579702144
disc2_track=693049728
track2_size=25510356
piece=34612032
block_size=34612032
lead_zeros=359668

# ---- console texts (UTF-8, as the Linux console prints them) -----------------
banner=$'\n**** Ravelin pour mettre Vorna sur PS1 en Français (Patch v1.01) ****\n\n\n'
step1='Etape 1 sur 4 -> Vérification du checksum des données d'"'"'entrée... '
step2='Etape 2 sur 4 -> Extraction des fichiers... '
step3='Etape 3 sur 4 -> Patchage des fichiers en français... '
step4='Etape 4 sur 4 -> Reconstruction des fichiers ISO... '
success_text=$'\n\nLe patch a été appliqué avec succès !\nLes fichiers du jeu patchés en français sont dans le dossier "Patched".\n\nAppuyez sur Entrée pour quitter le programme.'
discs_missing=$'Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Vorna.\n'
track2_missing=$'\nErreur : Les ISO détectés ne contiennent pas la "track 2" de Vorna, elle devrait normalement être dans un ficher à part. Veuillez placer ce fichier dans le même dossier que les ISO ou utiliser des ISO avec la track intégrée.\n\n'
crc_disc=$'\nErreur : Le checksum a échoué pour le CD'
crc_disc_end=$', les données sont corrompues ou le fichier ISO US a été altéré.\n\n'
crc_track2=$'\nErreur : Le checksum a échoué sur la track 2, les données sont corrompues ou les données du fichier ISO US du CD1 ou "track2.bin" ont été altérées.\n\n'
iso_unwritable=$'\nErreur : Impossible d\'écrire le contenu dans les ISO.\n\n'
patch_failed=$'\nErreur : le patchage xdelta a échoué.\n\n'

disc_line() { printf 'CD%s détecté : %s%s\n' "$1" "$2" "${3:+ (Track 2 détectée)}"; }

# A step's header and its updates over pieces of the given ranges: the percentage
# done ÷ total × 100 in floating point, truncated, printed when it changes.
progress() {
  local text=$1 total=$2 piece=$3
  shift 3
  printf '\n%s(0 %%)' "$text"
  awk -v text="$text" -v total="$total" -v piece="$piece" -v ranges="$*" 'BEGIN {
    n = split(ranges, r, " "); done = 0; shown = 0
    for (i = 1; i <= n; i++) {
      left = r[i]
      while (left > 0) {
        step = left < piece ? left : piece; left -= step; done += step
        p = int(done / total * 100)
        if (p != shown) { printf "\r%s(%d %%)", text, p; shown = p }
      }
    }
  }'
}

# The console text with the update runs of steps 3 and 4 replaced by "[[progress]]"
# once checked: each percentage higher than the one before, none above 100.
collapse_progress() {
  awk -v s3="$step3" -v s4="$step4" 'BEGIN { RS = "\001" }
  function collapse(text, s,   marker, p, rest, num, last, res, first) {
    marker = "\r" s "("; res = ""; last = 0; first = 1
    while ((p = index(text, marker)) > 0) {
      res = res substr(text, 1, p - 1)
      rest = substr(text, p + length(marker))
      if (!match(rest, /^[0-9]+ %\)/)) { bad = 1; break }
      num = substr(rest, 1, RLENGTH - 3) + 0
      if (num <= last || num > 100) bad = 1
      last = num
      if (first) { res = res "[[progress]]"; first = 0 }
      text = substr(rest, RLENGTH + 1)
    }
    return res text
  }
  { out = collapse(collapse($0, s3), s4); printf "%s", out; if (bad) exit 1 }' "$1"
}

expect_text() {  # <output file> <expected text>
  local got
  got=$(collapse_progress "$1"; printf x) || fail "progress percentages out of order in $1"
  got=${got%x}
  if [[ "$got" != "$2" ]]; then
    printf '%s' "$2" >"$1.expected"
    printf '%s' "$got" >"$1.collapsed"
    fail "console text differs: diff $1.expected $1.collapsed"
  fi
}

step1_all() { progress "$step1" $((disc1_track + disc2_track + track2_size)) $piece "$disc1_track" "$disc2_track" "$track2_size"; }
step2_all() { progress "$step2" 38979584 38289408 38289408 690176; }

# ---- the run ------------------------------------------------------------------
run_program() {  # <folder> <program> [runner...]; sets status
  local folder=$1 program=$2
  shift 2
  status=0
  (cd "$folder" && printf '\n' | "$@" "$program" >console.txt 2>stderr.txt) || status=$?
  if [[ $# -gt 0 ]]; then
    # The Windows program prints code page 850 and its runtime writes line ends as
    # CR LF; the text is otherwise the same.
    iconv -f CP850 -t UTF-8 "$folder/console.txt" | sed -e 's/\r$//' >"$folder/console.utf8"
    mv "$folder/console.utf8" "$folder/console.txt"
  fi
}

link_inputs() {  # <folder> <layout> <name>...
  local folder=$1 layout=$2
  shift 2
  mkdir -p "$folder"
  for name in "$@"; do ln "$discs/$layout/$name" "$folder/$name"; done
}

input_checksums() { (cd "$1" && cksum Vorna_us_* 2>/dev/null) || true; }

no_temporaries() {
  [[ ! -e "$1/~in.tmp" && ! -e "$1/~out.tmp" ]] || fail "temporary file left in $1"
}

# ---- setup and cleanup --------------------------------------------------------
setup() {
  local generator=$1
  rm -rf "$discs"
  mkdir -p "$discs"
  "$generator" vorna-us "$discs/combined"
  "$generator" vorna-us "$discs/separate" --track2-separate
  "$generator" vorna-files "$discs/files"
  "$generator" vorna-fr "$discs/fr"
  (cd "$discs/fr" && cksum Vorna_fr_cd1.bin Vorna_fr_cd1.cue Vorna_fr_cd2.bin Vorna_fr_cd2.cue) >"$discs/fr.cksum"
  rm -rf "$discs/fr"
}

# ---- success ------------------------------------------------------------------
# Byte offset in <file> of the first non-zero 32-bit word at or after <offset> (the
# synthetic audio starts well within the first MiB).
first_nonzero_word() {  # <file> <offset>
  { od -A d -t x4 -v -w16 -j "$2" -N 1048576 "$1" || true; } |
    awk '{ for (i = 2; i <= NF; i++) if ($i != "00000000") { print $1 + (i - 2) * 4; exit } }'
}

cue_text() {  # <disc> <T>
  local name="Vorna_fr_cd$1.bin" t=$2
  msf() { local f=$(($1 + 150)); printf '%02d:%02d:%02d' $((f / 4500)) $((f / 75 % 60)) $((f % 75)); }
  printf 'FILE "%s" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n' "$name"
  printf '  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n' "$(msf $((t - 1)))" "$(msf "$t")"
  printf '  TRACK 03 AUDIO\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n' "$(msf $((t + 11147)))" "$(msf $((t + 11297)))"
}

check_disc() {  # <folder> <disc> <data track bytes> <audio file> <audio offset>
  local folder=$1 d=$2 track=$3 audio=$4 audio_at=$5
  local t=$(((track / 2352 + 74) / 75 * 75))
  local image="$folder/Patched/Vorna_fr_cd$d.bin" exe=SXUS_001.11
  [[ $d == 2 ]] && exe=SXUS_002.22
  [[ $(stat -c %s "$image") == $((t * 2352 + block_size)) ]] || fail "disc $d: size"
  cmp -s "$folder/Patched/Vorna_fr_cd$d.cue" <(cue_text "$d" "$t") || fail "disc $d: CUE sheet"
  [[ $(wc -l <"$folder/Patched/Vorna_fr_cd$d.cue") == 10 ]] || fail "disc $d: CUE line count"
  # Read back by tools of their own: the data track, then its files.
  local extract="$folder/extract$d"
  mkdir -p "$extract"
  (cd "$extract" && bchunk "$image" "../Patched/Vorna_fr_cd$d.cue" t >/dev/null) || fail "disc $d: bchunk"
  iso-read -i "$extract/t01.iso" -e vorndata.fil -o "$extract/VORNDATA.FIL" >/dev/null || fail "disc $d: iso-read"
  iso-read -i "$extract/t01.iso" -e "${exe,,}" -o "$extract/$exe" >/dev/null || fail "disc $d: iso-read $exe"
  cmp -s "$extract/VORNDATA.FIL" "$discs/files/fr/VORNDATA.FIL" || fail "disc $d: VORNDATA.FIL"
  cmp -s "$extract/$exe" "$discs/files/fr/SXUS_001.11" || fail "disc $d: $exe"
  local listing
  listing=$(iso-info -l -i "$extract/t01.iso")
  grep -q "\[LSN *$((t + 300))\] .* vorna_da.pcm" <<<"$listing" || fail "disc $d: VORNA_DA.PCM extent"
  rm -rf "$extract"
  # The audio block: zeros, the track-2 data, zeros.
  cmp -s -n $((track2_size)) -i "$((t * 2352 + lead_zeros)):$audio_at" "$image" "$audio" || fail "disc $d: track-2 audio"
  cmp -s -n $lead_zeros -i "$((t * 2352)):0" "$image" /dev/zero || fail "disc $d: zeros before the audio"
}

success() {
  local program=$1 layout=$2
  shift 2
  local folder="$work/success-$layout-$$"
  rm -rf "$folder"
  local expected_lines track2_file audio_at
  if [[ $layout == combined ]]; then
    link_inputs "$folder" combined Vorna_us_cd1.bin Vorna_us_cd1.cue Vorna_us_cd2.bin Vorna_us_cd2.cue
    expected_lines="$(disc_line 1 Vorna_us_cd1.bin track)"$'\n'"$(disc_line 2 Vorna_us_cd2.bin)"$'\n'
    track2_file="$folder/Vorna_us_cd1.bin"
    audio_at=$(first_nonzero_word "$track2_file" $((disc1_track + 352800)))
  else
    # moved: the separate layout, but disc 1's VORNA_DA.PCM points 1,000 sectors
    # further than the program must put it (its CRC-32 kept by disc_edit, see
    # failure), so the extent check sees the move.
    link_inputs "$folder" separate Vorna_us_cd1.bin Vorna_us_cd1.cue Vorna_us_cd1_track2.bin Vorna_us_cd2.bin Vorna_us_cd2.cue
    if [[ $layout == moved ]]; then
      rm "$folder/Vorna_us_cd1.bin"
      cp "$discs/separate/Vorna_us_cd1.bin" "$folder/Vorna_us_cd1.bin"
      # Extent 247,825 in both byte orders, in the record at byte 460 of the root directory.
      "${VORNA_DISC_EDIT:?}" "$folder/Vorna_us_cd1.bin" $disc1_track 52230 11c803000003c811
    fi
    expected_lines="$(disc_line 1 Vorna_us_cd1.bin)"$'\n'"$(disc_line 2 Vorna_us_cd2.bin)"$'\n'
    expected_lines+=$'Track 2 détectée : Vorna_us_cd1_track2.bin\n'
    track2_file="$folder/Vorna_us_cd1_track2.bin"
    audio_at=$(first_nonzero_word "$track2_file" 0)
  fi
  local before
  before=$(input_checksums "$folder")

  run_program "$folder" "$program" "$@"
  [[ $status == 0 ]] || { cat "$folder/console.txt"; fail "exit status $status"; }
  local expected
  expected="$banner$expected_lines$(step1_all)$(step2_all)"
  expected+=$'\n'"$step3(0 %)[[progress]]"$'\n'"$step4(0 %)[[progress]]$success_text"
  expect_text "$folder/console.txt" "$expected"
  grep -q "$step3(100 %)"$'\n' "$folder/console.txt" || fail "step 3 does not end on 100 %"
  grep -q "$step4(100 %)"$'\n' "$folder/console.txt" || fail "step 4 does not end on 100 %"

  no_temporaries "$folder"
  [[ "$(input_checksums "$folder")" == "$before" ]] || fail "an input image changed"
  check_disc "$folder" 1 $disc1_track "$track2_file" "$audio_at"
  check_disc "$folder" 2 $disc2_track "$track2_file" "$audio_at"
  # The whole images equal the French discs (but for disc_edit's 4 bytes in moved).
  local written
  written=$(cd "$folder/Patched" && cksum Vorna_fr_cd1.bin Vorna_fr_cd1.cue Vorna_fr_cd2.bin Vorna_fr_cd2.cue)
  if [[ $layout == moved ]]; then
    written=$(grep -v ' Vorna_fr_cd1.bin$' <<<"$written")
    grep -v ' Vorna_fr_cd1.bin$' "$discs/fr.cksum" >"$folder/fr.cksum"
  else
    cp "$discs/fr.cksum" "$folder/fr.cksum"
  fi
  [[ "$written" == "$(cat "$folder/fr.cksum")" ]] || fail "the output images differ from the French discs"
  rm -rf "$folder"
}

# ---- failures -----------------------------------------------------------------
flip_byte() {  # <file> <offset>: inverts one byte in place
  local value
  value=$(od -A n -t u1 -j "$2" -N 1 "$1" | tr -d ' ')
  printf '%b' "$(printf '\\%03o' $((value ^ 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# A disc 2 candidate holding only the first bytes of the real one, sparse up to size.
sparse_disc2() {  # <folder> <name> <bytes kept> <size>
  head -c "$3" "$discs/separate/Vorna_us_cd2.bin" >"$1/$2"
  truncate -s "$4" "$1/$2"
}

failure() {  # <program> <disc_edit> <case> [runner...]
  local program=$1 disc_edit=$2 case=$3
  shift 3
  local folder="$work/failure-$case-$$" expected
  rm -rf "$folder"
  mkdir -p "$folder"
  local found_combined found_separate
  found_combined="$(disc_line 1 Vorna_us_cd1.bin track)"$'\n'
  found_separate="$(disc_line 1 Vorna_us_cd1.bin)"$'\n'"$(disc_line 2 Vorna_us_cd2.bin)"$'\n'
  found_separate+=$'Track 2 détectée : Vorna_us_cd1_track2.bin\n'
  case $case in
    one_disc)
      link_inputs "$folder" combined Vorna_us_cd1.bin
      expected="$banner$found_combined"$'\n'"$discs_missing" ;;
    two_disc1)
      # Two copies of disc 1 before disc 2: the second is passed over, disc 2 found.
      ln "$discs/separate/Vorna_us_cd1.bin" "$folder/Vorna_a.bin"
      ln "$discs/separate/Vorna_us_cd1.bin" "$folder/Vorna_b.bin"
      ln "$discs/separate/Vorna_us_cd2.bin" "$folder/Vorna_c.bin"
      expected="$banner$(disc_line 1 Vorna_a.bin)"$'\n'"$(disc_line 2 Vorna_c.bin)"$'\n'$'\n'"$track2_missing" ;;
    short_disc2)
      link_inputs "$folder" combined Vorna_us_cd1.bin
      sparse_disc2 "$folder" Vorna_us_cd2.bin 65536 $((disc2_track - 2352))
      expected="$banner$found_combined"$'\n'"$discs_missing" ;;
    wrong_fingerprint)
      # Volume identifier and size of disc 2, but no EDC in the boot file's first
      # sector (sector 24): another release, passed over without a message.
      link_inputs "$folder" combined Vorna_us_cd1.bin
      sparse_disc2 "$folder" Vorna_us_cd2.bin 52224 $disc2_track
      expected="$banner$found_combined"$'\n'"$discs_missing" ;;
    no_track2)
      link_inputs "$folder" separate Vorna_us_cd1.bin Vorna_us_cd2.bin
      expected="$banner$found_separate"
      expected="${expected%Track 2*}"$'\n'"$track2_missing" ;;
    crc_disc1 | crc_disc2 | crc_track2)
      link_inputs "$folder" separate Vorna_us_cd1.bin Vorna_us_cd1_track2.bin Vorna_us_cd2.bin
      local changed=Vorna_us_cd${case: -1}.bin offset=300000001
      [[ $case == crc_track2 ]] && changed=Vorna_us_cd1_track2.bin offset=1000001
      rm "$folder/$changed"
      cp "$discs/separate/$changed" "$folder/$changed"
      flip_byte "$folder/$changed" $offset
      expected="$banner$found_separate"
      case $case in
        crc_disc1) expected+="$(progress "$step1" $((disc1_track + disc2_track + track2_size)) $piece $disc1_track)$crc_disc"$'1'"$crc_disc_end" ;;
        crc_disc2) expected+="$(progress "$step1" $((disc1_track + disc2_track + track2_size)) $piece $disc1_track $disc2_track)$crc_disc"$'2'"$crc_disc_end" ;;
        crc_track2) expected+="$(step1_all)$crc_track2" ;;
      esac ;;
    no_executable2 | wrong_source)
      # A disc that still passes the checksums (disc_edit restores the CRC-32):
      # disc 2 with its executable renamed SXUS_002.23, or disc 1 with one byte of
      # VORNDATA.FIL (sector 474 on) changed, which the delta's window checksums see.
      link_inputs "$folder" separate Vorna_us_cd1.bin Vorna_us_cd1_track2.bin Vorna_us_cd2.bin
      local changed=Vorna_us_cd2.bin range=$disc2_track offset=52151 bytes=33
      if [[ $case == wrong_source ]]; then
        changed=Vorna_us_cd1.bin range=$disc1_track offset=$((1474 * 2352 + 31))
        bytes=$(printf '%02x' $(($(od -A n -t u1 -j $offset -N 1 "$discs/separate/$changed") ^ 255)))
      fi
      rm "$folder/$changed"
      cp "$discs/separate/$changed" "$folder/$changed"
      # shellcheck disable=SC2086  # $range holds two arguments
      "$disc_edit" "$folder/$changed" $range $offset $bytes
      expected="$banner$found_separate$(step1_all)$(step2_all)"$'\n'"$step3(0 %)"
      if [[ $case == no_executable2 ]]; then
        expected+="[[progress]]"$'\n'"$step4(0 %)$iso_unwritable"
      else
        expected+="$patch_failed"
      fi ;;
    *) fail "unknown case $case" ;;
  esac
  local before
  before=$(input_checksums "$folder")
  run_program "$folder" "$program" "$@"
  [[ $status == 1 ]] || { cat "$folder/console.txt"; fail "exit status $status, expected 1"; }
  # The decoder may fail before the first update of step 3 is printed.
  if [[ $case == wrong_source ]] && grep -q $'\r'"$step3" "$folder/console.txt"; then
    expected="${expected%"$patch_failed"}[[progress]]$patch_failed"
  fi
  expect_text "$folder/console.txt" "$expected"
  no_temporaries "$folder"
  [[ "$(input_checksums "$folder")" == "$before" ]] || fail "an input image changed"
  rm -rf "$folder"
}

# ---- failures part way ---------------------------------------------------------
# The faulty program is the program whose file layer fails the operation that
# OSTRAK_FILE_FAULT names (see platform/testing/). Each case: the discs' layout, the
# fault ("-": the program itself runs, its output image hard-linked to disc 1), the
# steps begun (1s: step 1 up to the start of disc 2), and the failure with the path it
# names. The audio block is the only write of 34,612,032 bytes or more into an output
# image, and with the search's, the only read of 20,000,000 bytes or more of the
# track-2 file; the checksum reads each disc once, in blocks of 256 KiB after the
# search's 3 reads of disc 2, and opens it once.
fault_cases=(
  "search_read   combined read:1:Vorna_us_cd1.bin           0 read  Vorna_us_cd1.bin"
  "search_open   combined open:1:Vorna_us_cd1.bin           0 read  Vorna_us_cd1.bin"
  "checksum_read separate read:140:Vorna_us_cd2.bin         1 read  Vorna_us_cd2.bin"
  "checksum_open separate open:5:Vorna_us_cd2.bin           1s read  Vorna_us_cd2.bin"
  "in_tmp_write  separate write:1:~in.tmp                   2 write ~in.tmp"
  "rebuild_write separate write:3:Vorna_fr_cd1.bin          4 iso   -"
  "track2_read   separate read:2:Vorna_us_cd1_track2.bin:20000000 4 read Vorna_us_cd1_track2.bin"
  "audio_write   separate write:1:Vorna_fr_cd2.bin:34612032 4 write Patched/Vorna_fr_cd2.bin"
  "audio_resize  separate resize:1:Vorna_fr_cd1.bin         4 write Patched/Vorna_fr_cd1.bin"
  "own_output    separate -                                 0 write Patched/Vorna_fr_cd1.bin"
  "commit        separate rename:1:Vorna_fr_cd2.bin          4 write Patched/Vorna_fr_cd2.bin"
  "space         combined space:1000000                      0 space Patched/Vorna_fr_cd1.bin"
)

# A path as the program prints it: with "\" under Windows (a runner given).
shown_path() {  # <path> [runner...]
  if [[ $# -gt 1 ]]; then printf '%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

fault() {  # <program> <faulty program> <case> [runner...]
  local program=$1 faulty=$2 case=$3
  shift 3
  local row name layout setting steps kind path message
  for row in "${fault_cases[@]}"; do
    read -r name layout setting steps kind path <<<"$row"
    [[ $name == "$case" ]] && break
  done
  [[ $name == "$case" ]] || fail "unknown case $case"
  case $kind in
    read) message=$'\nErreur : Impossible de lire le fichier suivant :\n'"$path"$'\n\n' ;;
    write) message=$'\nErreur : Impossible d\'écrire dans le fichier suivant :\n'"$(shown_path "$path" "$@")"$'\n\n' ;;
    iso) message=$iso_unwritable ;;
    # No free space (the fault layer's OSTRAK_FREE_SPACE) for the 1,429 MiB the run
    # may write, told before the search.
    space) message=$'\nErreur : Impossible d\'écrire dans le fichier suivant :\n'"$(shown_path "$path" "$@")"
      message+=$'\n\nEspace libre : 0 Mo, espace nécessaire : 1429 Mo.\n' ;;
  esac
  local folder="$work/fault-$case-$$" expected
  rm -rf "$folder"
  if [[ $layout == combined ]]; then
    link_inputs "$folder" combined Vorna_us_cd1.bin
    expected="$banner"
  else
    link_inputs "$folder" separate Vorna_us_cd1.bin Vorna_us_cd1_track2.bin Vorna_us_cd2.bin
    expected="$banner$(disc_line 1 Vorna_us_cd1.bin)"$'\n'"$(disc_line 2 Vorna_us_cd2.bin)"$'\n'
    expected+=$'Track 2 détectée : Vorna_us_cd1_track2.bin\n'
  fi
  mkdir -p "$folder/Patched"
  if [[ $setting == - ]]; then
    ln "$folder/Vorna_us_cd1.bin" "$folder/Patched/Vorna_fr_cd1.bin"
  else
    printf 'an image an earlier run wrote' >"$folder/Patched/Vorna_fr_cd1.bin"
  fi
  local before earlier
  before=$(input_checksums "$folder")
  earlier=$(cksum <"$folder/Patched/Vorna_fr_cd1.bin")

  if [[ $setting == - ]]; then
    run_program "$folder" "$program" "$@"
  else
    if [[ $setting == space:* ]]; then
      OSTRAK_FREE_SPACE=${setting#space:} run_program "$folder" "$faulty" "$@"
    else
      OSTRAK_FILE_FAULT=$setting run_program "$folder" "$faulty" "$@"
    fi
  fi
  [[ $status == 1 ]] || { cat "$folder/console.txt"; fail "exit status $status, expected 1"; }
  case $steps in
    1) expected+="$(progress "$step1" $((disc1_track + disc2_track + track2_size)) $piece $disc1_track $piece)" ;;
    1s) expected+="$(progress "$step1" $((disc1_track + disc2_track + track2_size)) $piece $disc1_track)" ;;
    2) expected+="$(step1_all)"$'\n'"$step2(0 %)" ;;
    4) expected+="$(step1_all)$(step2_all)"$'\n'"$step3(0 %)[[progress]]"$'\n'"$step4(0 %)"
       if grep -q $'\r'"$step4" "$folder/console.txt"; then expected+="[[progress]]"; fi ;;
  esac
  expect_text "$folder/console.txt" "$expected$message"
  no_temporaries "$folder"
  [[ "$(input_checksums "$folder")" == "$before" ]] || fail "an input image changed"
  [[ "$(ls -A "$folder/Patched")" == Vorna_fr_cd1.bin ]] || fail "left in Patched: $(ls -A "$folder/Patched")"
  [[ "$(cksum <"$folder/Patched/Vorna_fr_cd1.bin")" == "$earlier" ]] || fail "the earlier run's image changed"
  rm -rf "$folder"
}

case $command in
  setup) setup "$3" ;;
  cleanup) rm -rf "$work" ;;
  success) success "$3" "$4" "${@:5}" ;;
  failure) failure "$3" "$4" "$5" "${@:6}" ;;
  fault) fault "$3" "$4" "$5" "${@:6}" ;;
  *) fail "unknown command $command" ;;
esac
