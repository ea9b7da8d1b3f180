// SPDX-License-Identifier: MIT
// What the generator writes to disk: disc images with their CUE sheets, the game
// files for comparisons, and the game-data pack of the translation program.
#pragma once

#include <string>

#include "tools/worldgen/vorna.h"

namespace Ostrak::Worldgen::Vorna {

// Names of the images in a folder: "Vorna_us_cd1.bin" and so on; the French ones
// carry the names the translation program gives its output.
std::string imageName(Version version, int disc, const char* extension);
inline constexpr const char* track2FileName = "Vorna_us_cd1_track2.bin";

// Both discs of that version, each with its CUE sheet. With track2Separate (US only)
// the images hold their data tracks alone and track 2 goes to its own file;
// otherwise each image is followed by its audio block as the programs write it.
bool writeDiscImages(const World& world, Version version, const std::string& folder,
                     bool track2Separate, std::string& error);

// us/VORNDATA.FIL, us/SXUS_001.11, fr/VORNDATA.FIL, fr/SXUS_001.11.
bool writeGameFiles(const World& world, const std::string& folder, std::string& error);

// The pack of vorna_fr_patch: game_data.cpp (the release digests) and XDELTA_PATCH,
// the VCDIFF delta from the US files to the French ones made with xdelta3.
bool writeTranslationPack(const World& world, const std::string& folder, const std::string& xdelta3,
                          std::string& error);

// The C++ source of the pack.
std::string packSource(const ReleaseDigests& digests, std::uint64_t seed);

}  // namespace Ostrak::Worldgen::Vorna
