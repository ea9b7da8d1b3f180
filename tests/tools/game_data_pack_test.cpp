// SPDX-License-Identifier: MIT
// A program built with the default game-data pack carries the synthetic world's
// values: what the generator computes for its default seed.
#include <gtest/gtest.h>

#include "programs/vorna_fr_patch/game_data.h"
#include "tools/worldgen/vorna.h"

namespace Ostrak {
namespace {

TEST(GameDataPack, VornaTranslationValuesComeFromTheDefaultWorld) {
    const Worldgen::Vorna::World world(Worldgen::Vorna::defaultSeed);
    EXPECT_EQ(vornaFrPatchData.bootFingerprint, world.bootFingerprint());
    Worldgen::CrcSink audio;
    world.writeTrack2Audio(audio);
    EXPECT_EQ(vornaFrPatchData.track2Crc, audio.crc());
    EXPECT_NE(vornaFrPatchData.disc1Crc, vornaFrPatchData.disc2Crc);
}

}  // namespace
}  // namespace Ostrak
