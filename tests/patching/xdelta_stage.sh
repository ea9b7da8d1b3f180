#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The first pass of the cross build's xdelta3 oracle tests, and their cleanup.
#   xdelta_stage.sh inputs FOLDER PROGRAM [EMULATOR...]
#     runs the test program (under its emulator) in a new FOLDER with
#     OSTRAK_XDELTA_STAGE=inputs, so that its oracle tests write their sources and
#     targets and list their xdelta3 commands in encode.sh, then runs those on the host;
#     the test itself (OSTRAK_XDELTA_STAGE=apply) then applies the patches there.
#   xdelta_stage.sh cleanup FOLDER
set -euo pipefail
stage=$1 folder=$2
shift 2
case "$stage" in
  inputs)
    program=$1
    shift
    rm -rf "$folder"
    mkdir -p "$folder"
    cd "$folder"
    OSTRAK_XDELTA_STAGE=inputs "$@" "$program" --gtest_filter='*XdeltaOracle.*:*XdeltaDamagedSection.*' >inputs.log
    bash encode.sh
    ;;
  cleanup)
    rm -rf "$folder"
    ;;
  *)
    echo "usage: $0 inputs|cleanup FOLDER [PROGRAM [EMULATOR...]]" >&2
    exit 2
    ;;
esac
