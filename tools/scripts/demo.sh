#!/usr/bin/env bash
# The demo: installs what is missing, builds the native programs, makes the synthetic
# US discs of the Vorna demo world in ./demo (once) and runs vorna_fr_patch there.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/scripts/install-packages.sh
cmake --preset linux >/dev/null
cmake --build --preset linux

generator=build/linux/tools/worldgen/ostrak_worldgen
program=build/linux/programs/vorna_fr_patch/vorna_fr_patch
if [[ ! -x "$generator" || ! -x "$program" ]]; then
  echo "The demo world and vorna_fr_patch are not part of this build yet; the libraries and tools are in build/linux."
  exit 0
fi
mkdir -p demo
[[ -f demo/.made ]] || { "$generator" vorna-us demo && touch demo/.made; }
cd demo
echo | "../$program"
