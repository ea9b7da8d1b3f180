// SPDX-License-Identifier: MIT
// The synthetic data of the undub: the voice-and-video package "jap_data.dat" (the
// Japanese voice track and videos as raw XA sectors, back to back) and the program's
// game-data pack (UNDUB_DATA, the small replacement files, and the two catalogues
// that say where each file lies in either package).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/sink.h"
#include "tools/worldgen/vorna.h"

namespace Ostrak::Worldgen::Undub {

inline constexpr std::uint64_t packageSize = 759601920;
inline constexpr std::uint32_t embeddedSize = 2299624;
inline constexpr std::uint32_t frenchBlockStart = 0;
inline constexpr std::uint32_t usBlockStart = 712146;
inline constexpr std::uint32_t menuPatchStart = 1609110;
inline constexpr std::uint32_t menuPatchSize = 101;
inline constexpr std::uint32_t menuPatchTarget = 5788;
inline constexpr std::uint32_t frenchExePatchStart = 1609211;
inline constexpr std::uint32_t frenchExePatchSize = 237;
inline constexpr std::uint32_t frenchExePatchTarget = 645110;
inline constexpr std::uint32_t usExecutableStart = 1609448;

// One catalogue row, as the program's UndubEntry holds it.
struct Row {
    std::string name;
    std::uint32_t sourceOffset = 0;
    std::uint32_t size = 0;
    std::uint32_t targetOffset = 0;
    std::uint8_t discMask = 3;
    std::uint8_t fromEmbedded = 1;
    std::uint8_t isPatch = 0;
    std::uint8_t inArchive = 0;
};

struct Data {
    std::vector<std::uint8_t> embedded;  // UNDUB_DATA, embeddedSize bytes
    std::vector<Row> us;                 // 85 rows
    std::vector<Row> french;             // 78 rows
    std::uint32_t usBootEdc = 0;         // EDC of the US boot executable's first sector
};

Data makeData(const Vorna::World& world);

// The 759,601,920 bytes of "jap_data.dat".
void writePackage(const Vorna::World& world, ByteSink& sink);

// <folder>/jap_data.dat
bool writePackageFile(const Vorna::World& world, const std::string& folder, std::string& error);

// The pack of vorna_undub: game_data.cpp and UNDUB_DATA.
bool writePack(const Vorna::World& world, const std::string& folder, std::string& error);

std::string packSource(const Data& data, std::uint64_t seed);

}  // namespace Ostrak::Worldgen::Undub
