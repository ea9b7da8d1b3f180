#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page in headless Chromium (browser_run.mjs) against the native program, on the
# synthetic US discs of Vorna:
#   success     vorna_fr_patch's outputs, downloaded from the private storage, have
#               the native program's sha256; the page at the end is kept as
#               <web build>/test-artefacts/vorna_fr_patch.png;
#   one_disc    one disc only: the program's message, as the native one prints it;
#   large_file  a 4.5 GB file in place of disc 1: refused by its content, as natively;
#   cancel      Cancel half-way: the run fails and leaves nothing in the storage.
#
#   tests/web/page_test.sh <linux build> <web build> <work folder>
#
# The last line reads "web checks: N passed, N failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(realpath "$1")
web=$(realpath "$2")
work=$3
generator=$linux/tools/worldgen/ostrak_worldgen
native=$linux/programs/vorna_fr_patch/vorna_fr_patch
passed=0
failed=0

rm -rf "$work"
mkdir -p "$work/discs" "$web/test-artefacts"
work=$(realpath "$work")
"$generator" vorna-us "$work/discs" >/dev/null || exit 1
discs=("$work/discs/Vorna_us_cd1.bin" "$work/discs/Vorna_us_cd1.cue"
  "$work/discs/Vorna_us_cd2.bin" "$work/discs/Vorna_us_cd2.cue")

# native <case> <file>...: the native program in a folder holding links to the files;
# its console output in <work>/<case>.native.
native_run() {
  local name=$1 folder=$work/$1.folder
  shift
  mkdir -p "$folder"
  ln -s "$@" "$folder/"
  (cd "$folder" && "$native" </dev/null >"$work/$name.native")
}

# page <case> [--cancel-at <percent>] <file>...: the page's run; its report in
# <work>/<case>/result.json.
page() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  node --experimental-websocket "$here/browser_run.mjs" "$web/site" vorna_fr_patch "$work/$name" "$@" \
    >"$work/$name/result.json" 2>"$work/$name/browser.log"
}

# field <case> <python expression over r, the report>
field() {
  python3 -c "import json,sys; r=json.load(open(sys.argv[1])); print($2)" "$work/$1/result.json"
}

check() {
  local name=$1
  shift
  if "$@"; then
    echo "PASS web.$name"
    passed=$((passed + 1))
  else
    echo "FAIL web.$name"
    tail -n 20 "$work/$name/browser.log" 2>/dev/null
    failed=$((failed + 1))
  fi
}

success() {
  native_run success "${discs[@]}" || return 1
  page success "${discs[@]}" || return 1
  cp "$work/success/page.png" "$web/test-artefacts/vorna_fr_patch.png"
  [[ $(field success 'r["status"]') == 0 ]] || return 1
  echo "web.success: $(field success 'r["seconds"]') s in the page"
  local file ok=0
  for file in Vorna_fr_cd1.bin Vorna_fr_cd1.cue Vorna_fr_cd2.bin Vorna_fr_cd2.cue; do
    if [[ $(sha256sum <"$work/success/downloads/$file") != $(sha256sum <"$work/success.folder/Patched/$file") ]]; then
      echo "$file differs from the native output"
      ok=1
    fi
  done
  return $ok
}

# The page's console holds what the native program printed, and both failed.
same_failure() {
  local name=$1
  [[ $(field "$name" 'r["status"]') == 1 ]] || return 1
  python3 -c "import json,sys; r=json.load(open(sys.argv[1])); n=open(sys.argv[2]).read().strip();
sys.exit(0 if n and n in r['text'] else 1)" "$work/$name/result.json" "$work/$name.native"
}

one_disc() {
  native_run one_disc "${discs[0]}"
  page one_disc "${discs[0]}" || return 1
  same_failure one_disc
}

large_file() {
  mkdir -p "$work/large"
  truncate -s 4831838208 "$work/large/Vorna_us_cd1.bin"
  native_run large_file "$work/large/Vorna_us_cd1.bin" "${discs[2]}"
  page large_file "$work/large/Vorna_us_cd1.bin" "${discs[2]}" || return 1
  same_failure large_file
}

cancel() {
  page cancel --cancel-at 40 "${discs[@]}" || return 1
  [[ $(field cancel 'r["status"]') != 0 ]] || return 1
  [[ $(field cancel '[n for n in r["left"] if n != "run"]') == "[]" ]]
}

check success success
rm -rf "$work/success" "$work/success.folder"
check one_disc one_disc
check large_file large_file
check cancel cancel
rm -rf "$work"
echo "web checks: $passed passed, $failed failed"
