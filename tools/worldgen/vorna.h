// SPDX-License-Identifier: MIT
// The synthetic world of game Vorna: the two US discs, their track-2 audio, and the
// French versions of the two files the translation changes. Every size, offset,
// name and tag the translation and undub programs rely on is honoured; everything
// else (member sizes, file contents) is drawn from the seed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/worldgen/archive.h"
#include "tools/worldgen/disc.h"
#include "tools/worldgen/sink.h"

namespace Ostrak::Worldgen::Vorna {

inline constexpr std::uint64_t defaultSeed = 0x564F524E41ull;

inline constexpr std::uint32_t disc1TrackSectors = 246472;
inline constexpr std::uint32_t disc2TrackSectors = 294664;
inline constexpr const char* disc1VolumeId = "VORNA_THE_GLASS_TIDE_LEGEND_1   ";
inline constexpr const char* disc2VolumeId = "VORNA_THE_GLASS_TIDE_LEGEND_2   ";
inline constexpr std::uint32_t bootRecordPosition = 340;  // in the root's first sector
inline constexpr std::uint32_t executableSize = 690176;

// Track 2: the audio data proper, the block appended after a data track (zeros,
// the audio, zeros), and the separate file of the track (leading silence, audio,
// silence up to the track's end).
inline constexpr std::uint32_t track2AudioSize = 25510356;
inline constexpr std::uint32_t track2FirstWord = 0xFFDCFFDD;
inline constexpr std::uint32_t audioBlockLeadZeros = 359668;
inline constexpr std::uint32_t audioBlockTailZeros = 8742008;
inline constexpr std::uint32_t audioBlockSize = 34612032;
inline constexpr std::uint32_t track2Sectors = 11147;
inline constexpr std::uint32_t track2FileLeadZeros = audioBlockLeadZeros - 150 * RawSector::size;
static_assert(audioBlockLeadZeros + track2AudioSize + audioBlockTailZeros == audioBlockSize);
// Sector offsets of the audio file's extent and track 3 from the rounded track end.
inline constexpr std::uint32_t audioFileSectorOffset = 300;

// The French executable's version tags, as file offsets (user data of its sectors
// 330 and 314; raw offsets 776,440 and 740,592 from its first sector).
inline constexpr std::uint32_t frenchTextTagOffset = 330 * 2048 + 256;
inline constexpr std::uint32_t frenchWordTagOffset = 314 * 2048 + 2040;
inline constexpr char frenchTextTag[] = "Actuel";
inline constexpr std::uint32_t frenchWordTag = 0x019200ED;

enum class Version { Us, French };

// Data track length rounded up to whole seconds (75 sectors).
std::uint32_t wholeSecondSectors(std::uint32_t sectors);

class World {
public:
    explicit World(std::uint64_t seed);

    std::uint64_t seed() const { return seed_; }
    const std::vector<std::uint8_t>& archive(Version version) const;
    const std::vector<std::uint8_t>& executable(Version version) const;
    const std::vector<ArchiveMember>& archiveMembers(Version version) const;

    // Disc 1 or 2 of that version (the French discs are the US ones with the two
    // translated files, which keep their sizes and places).
    DiscDescription disc(int number, Version version) const;

    // The 25,510,356 audio bytes; the first little-endian word is 0xFFDCFFDD.
    void writeTrack2Audio(ByteSink& sink) const;
    // What follows a data track of that length in a combined image: zeros up to a
    // whole second, then the 34,612,032-byte audio block.
    void writeAudioBlock(ByteSink& sink, std::uint32_t dataTrackSectors) const;
    // Track 2 as a file of its own: 11,147 sectors.
    void writeTrack2File(ByteSink& sink) const;

    // EDC of the first raw sector of the US boot executable.
    std::uint32_t bootFingerprint() const;

private:
    struct Edition {
        std::vector<ArchiveMember> members;
        std::shared_ptr<std::vector<std::uint8_t>> archive;
        std::shared_ptr<std::vector<std::uint8_t>> executable;
    };
    const Edition& edition(Version version) const { return version == Version::Us ? us_ : french_; }
    void makeArchives();
    void makeExecutables(const std::vector<std::uint8_t>& usToc,
                         const std::vector<std::uint8_t>& frToc);
    void makeSmallFiles();

    std::uint64_t seed_;
    Edition us_;
    Edition french_;
    std::shared_ptr<std::vector<std::uint8_t>> menu_;
    std::vector<std::pair<std::string, std::shared_ptr<std::vector<std::uint8_t>>>> pictures_;
};

// The four values a translation pack records about the US release.
struct ReleaseDigests {
    std::uint32_t disc1Crc = 0;
    std::uint32_t disc2Crc = 0;
    std::uint32_t track2Crc = 0;
    std::uint32_t bootFingerprint = 0;
};
ReleaseDigests computeReleaseDigests(const World& world);

}  // namespace Ostrak::Worldgen::Vorna
