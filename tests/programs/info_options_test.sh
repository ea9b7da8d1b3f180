#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The programs' --help and --version: each prints its text on standard output and
# exits with 0 at once, without waiting for Enter, searching or writing anything.
# vorna_undub takes a folder named "--help" as its disc folder.
#   info_options_test.sh VERSION VORNA_FR_PATCH QUILLFORT_FR_PATCH VORNA_UNDUB [EMULATOR]
set -u
version=$1
declare -A program=([vorna_fr_patch]=$2 [quillfort_fr_patch]=$3 [vorna_undub]=$4)
emulator=${5:-}
# The current folder is the run's own (tests/support/in_own_folder.sh).
scratch=$PWD
failures=0

# The programs' input: a pipe kept open and never written, so that a wait for Enter
# shows as a timeout.
mkfifo "$scratch/input"
exec 3<>"$scratch/input"

# Runs a program in the empty folder $scratch/run; sets status and out.
run() {
  local name=$1
  shift
  rm -rf "$scratch/run" && mkdir -p "$scratch/run"
  # shellcheck disable=SC2086
  (cd "$scratch/run" && timeout 60 $emulator "${program[$name]}" "$@" <"$scratch/input" >"$scratch/out")
  status=$?
  out=$(tr -d '\r' <"$scratch/out")
}

failed() {
  echo "FAILED: $1"
  printf '%s\n' "$out" | sed 's/^/  out: /'
  failures=$((failures + 1))
}

# name | option | text expected
cases=(
  "vorna_fr_patch|--help|Utilisation : vorna_fr_patch [--help | --version]"
  "vorna_fr_patch|--version|vorna_fr_patch $version (Patch v1.01)"
  "quillfort_fr_patch|--help|Utilisation : quillfort_fr_patch [--help | --version]"
  "quillfort_fr_patch|--version|quillfort_fr_patch $version (Patch v1.1)"
  "vorna_undub|--help|Usage: vorna_undub [FOLDER]"
  "vorna_undub|--version|vorna_undub $version"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name option text <<<"$case"
  LANG=C LC_ALL='' LC_MESSAGES='' run "$name" "$option"
  if [[ $status -ne 0 ]] || ! grep -qF -- "$text" <<<"$out" || grep -q '\*\*\*\*' <<<"$out"; then
    failed "$name $option: exit $status, expected 0 and '$text' without the banner"
  elif [[ -n $(ls -A "$scratch/run") ]]; then
    failed "$name $option wrote into its folder: $(ls -A "$scratch/run")"
  fi
done

# The French text in a French locale, through the console's conversion to UTF-8
# (wine does not take its language from the locale variables).
if [[ -z $emulator ]]; then
  LANG=fr_FR.UTF-8 run vorna_undub --help
  if ! grep -qF 'Utilisation : vorna_undub [DOSSIER]' <<<"$out" || ! grep -qF 'vidéos' <<<"$out"; then
    failed "vorna_undub --help in French"
  fi
fi

# A folder named "--help" is the folder to search: the run looks for the package,
# fails and waits for Enter, which the end of its input gives.
rm -rf "$scratch/run" && mkdir -p "$scratch/run/--help"
# shellcheck disable=SC2086
(cd "$scratch/run" && LANG=C timeout 60 $emulator "${program[vorna_undub]}" --help </dev/null >"$scratch/out")
status=$?
out=$(tr -d '\r' <"$scratch/out")
if [[ $status -ne 1 ]] || ! grep -qF 'Impossible to find the file "jap_data.dat"' <<<"$out"; then
  failed "vorna_undub with a folder named --help: exit $status"
fi

echo "$failures failures"
[[ $failures -eq 0 ]]
