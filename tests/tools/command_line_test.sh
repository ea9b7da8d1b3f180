#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tools' command lines: --help prints the usage on standard output with exit
# status 0, --version the project's version, and a wrong command line prints the
# usage on standard error with exit status 2.
#   command_line_test.sh VERSION IMAGETOOL VCDAPPLY WORLDGEN SCRATCH
# Each run works in a folder of its own inside SCRATCH, named after the test and the
# process.
set -u
version=$1
declare -A tool=([imagetool]=$2 [vcdapply]=$3 [ostrak_worldgen]=$4)
scratch="$5/tools_command_line-$$"
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0

# name | arguments | exit status | stream holding the text | text expected
cases=(
  "imagetool|--help|0|out|imagetool verify IMAGE"
  "imagetool|--help|0|out|Exit status: 0 done (verify, fix-edc: the image is sound), 1 failed or damage left"
  "imagetool|--version|0|out|imagetool $version"
  "imagetool||2|err|Usage:"
  "imagetool|--bogus list x|2|err|Usage:"
  "imagetool|verify|2|err|imagetool fix-edc IMAGE"
  "imagetool|--help extra|2|err|Usage:"
  "vcdapply|--help|0|out|usage: vcdapply [-f] SOURCE PATCH TARGET"
  "vcdapply|--help|0|out|Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong command line."
  "vcdapply|--version|0|out|vcdapply $version"
  "vcdapply|a b|2|err|usage: vcdapply [-f] SOURCE PATCH TARGET"
  "vcdapply|a b c d|2|err|usage: vcdapply [-f] SOURCE PATCH TARGET"
  "vcdapply|a -f b c|2|err|usage: vcdapply [-f] SOURCE PATCH TARGET"
  "ostrak_worldgen|--help|0|out|ostrak_worldgen vorna-us <folder>"
  "ostrak_worldgen||2|err|usage: ostrak_worldgen"
  "ostrak_worldgen|no-such-world $scratch/w|2|err|usage: ostrak_worldgen"
  "ostrak_worldgen|vorna-us $scratch/w --seed x|2|err|usage: ostrak_worldgen"
)

for case in "${cases[@]}"; do
  IFS='|' read -r name arguments status stream text <<<"$case"
  # shellcheck disable=SC2086
  (cd "$scratch" && "${tool[$name]}" $arguments >"$scratch/out" 2>"$scratch/err")
  got=$?
  other=$([[ $stream == out ]] && echo err || echo out)
  if [[ $got -ne $status ]] || ! grep -qF -- "$text" "$scratch/$stream" || [[ -s "$scratch/$other" ]]; then
    echo "FAILED: $name $arguments: exit $got (expected $status), std$stream should hold '$text'"
    sed 's/^/  out: /' "$scratch/out"; sed 's/^/  err: /' "$scratch/err"
    failures=$((failures + 1))
  fi
done
[[ -e "$scratch/w" ]] && { echo "FAILED: a wrong command line wrote a world"; failures=$((failures + 1)); }
echo "$failures failures in ${#cases[@]} cases"
[[ $failures -eq 0 ]]
