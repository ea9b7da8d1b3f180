// The state one run of vorna_fr_patch carries from the disc search to the last
// step, and the steps themselves in the order main runs them. Each step prints its
// own lines; on a failure it removes the temporary files its failure calls for,
// prints the failure's message, waits for Enter and returns false.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/dir.h"
#include "core/file.h"
#include "discimage/fileiso.h"

namespace Ostrak::VornaFr {

inline constexpr const char* sourceTemp = "~in.tmp";
inline constexpr const char* targetTemp = "~out.tmp";

// Data track lengths of the US images (246,472 and 294,664 raw sectors): the
// smallest file the search takes for each disc and the bytes its checksum covers.
inline constexpr std::uint64_t usDataTrackSize[2] = {579702144, 693049728};

inline constexpr std::uint32_t rawSectorSize = 2352;
// Bytes of track-2 audio that are checksummed and copied.
inline constexpr std::uint32_t track2Size = 25510356;
// The work buffer's size at start, the piece length of the checksum reads and the
// length of the audio block behind each output data track (14,716 sectors).
inline constexpr std::uint32_t audioBlockSize = 34612032;

struct Disc {
    Dir input;                     // the US image as found
    std::unique_ptr<FileIso> iso;  // opened in step 2
    Dir output;                    // Patched\Vorna_fr_cd<d>.bin
    // Bytes of the data track: the US length until step 4, then the rebuilt
    // track's length, and finally the size of the finished output image.
    std::uint64_t dataSize = 0;
    std::uint32_t trackSectors = 0;  // T: the output data track in whole seconds
};

struct Track2Source {
    Dir file;                  // the image or file that holds the audio
    std::uint64_t offset = 0;  // of its first non-zero 32-bit word
    bool found = false;
};

struct PatchRun {
    PatchRun();
    Disc& disc(int number) { return discs[number - 1]; }

    // The one work file: each file access of the driver goes through it in turn.
    FileBin work;
    std::array<Disc, 2> discs;
    Track2Source track2;
};

// Removes "~in.tmp" and "~out.tmp" (a missing file is no error).
void removeTemporaryFiles();
void removeSourceTemp();
void removeTargetTemp();
void waitForEnter();
// Prints text (Latin-1) and waits for Enter; always false, for "return fail(...)".
bool fail(const char* text);
// The same with a path between two texts.
bool fail(const char* before, const Dir& path, const char* after);

// Part of the search and step 1 (disc_search.cpp, checksums.cpp).
bool findDiscs(PatchRun& run);
bool findSeparateTrack2(PatchRun& run);
bool verifyChecksums(PatchRun& run);

// Steps 2 to 4 (extraction.cpp, patch_step.cpp, rebuild_discs.cpp).
bool extractGameFiles(PatchRun& run);
bool applyTranslation(PatchRun& run);
bool rebuildDiscs(PatchRun& run);

}  // namespace Ostrak::VornaFr
