#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo: installs what is missing, builds vorna_fr_patch and the synthetic world
# generator, makes the synthetic US discs of Vorna in ./demo (once) and runs
# vorna_fr_patch there, Enter on its input, then lists what it wrote.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/scripts/install-packages.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target vorna_fr_patch ostrak_worldgen

generator=$PWD/build/linux/tools/worldgen/ostrak_worldgen
program=$PWD/build/linux/programs/vorna_fr_patch/vorna_fr_patch

mkdir -p demo
if [[ ! -f demo/.made ]]; then
  echo "Making the synthetic US discs of Vorna in demo/ (about 1.3 GB)..."
  "$generator" vorna-us demo
  touch demo/.made
fi
cd demo
rm -rf Patched
status=0
echo | "$program" || status=$?
echo
echo
echo "vorna_fr_patch ended with exit status $status. The folder demo/ now holds:"
ls -l . Patched 2>/dev/null || true
exit "$status"
