// SPDX-License-Identifier: MIT
// The state one run of quillfort_fr_patch carries from the disc search to the last
// step, and the steps in the order main runs them. Each step prints its own lines;
// on a failure it removes the temporary files, prints the failure's message, waits
// for Enter and returns false.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/dir.h"
#include "core/file.h"
#include "core/open_files.h"
#include "core/progress_line.h"
#include "discimage/sector.h"
#include "discimage/write_behind_sink.h"
#include "programs/common/run_end.h"
#include "programs/common/staged_outputs.h"
#include "programs/quillfort_fr_patch/messages.h"

namespace Ostrak::QuillfortFr {

// The texts of a failure to read or write a named file.
inline constexpr FileFailureTexts fileFailure = {Text::unreadable,  Text::unwritable,
                                                 Text::pathEnd,     Text::spaceBefore,
                                                 Text::spaceMiddle, Text::spaceAfter};

// Image pieces: 10240 raw sectors, or 10240 user-data sectors.
inline constexpr std::uint32_t rawPiece = 24084480;
inline constexpr std::uint32_t userPiece = 20971520;
static_assert(rawPiece == 10240 * RawSector::size && userPiece == 10240 * userDataSize);

// Exact sizes of the US images (305,586 and 292,815 sectors).
inline constexpr std::uint64_t imageSize[2] = {718738272, 688700880};
// Entries 1 to ownFileCount of a disc's index are files of that disc alone; a shared
// file that is entry i of disc 1's index is entry i + sharedIndexShift of the disc's.
inline constexpr std::uint32_t ownFileCount[2] = {17, 12};
inline constexpr std::int32_t sharedIndexShift[2] = {0, -5};
inline constexpr std::uint32_t firstSharedIndex = 18;
inline constexpr std::uint32_t lastSharedIndex = 4163;
// A shared entry whose content differs per disc: each disc keeps its own.
inline constexpr std::uint32_t perDiscIndex = 21;
// New-index sizes up to this are copied per disc from the disc's own image.
inline constexpr std::int32_t smallEntryLimit = 24;

// The game file index: sectors 24 to 39, 7 bytes per entry (24-bit first sector,
// 32-bit signed size, little-endian).
inline constexpr std::uint32_t indexFirstSector = 24;
inline constexpr std::uint64_t indexOffset = 56448;
inline constexpr std::uint32_t indexRawSize = 37632;
inline constexpr std::uint32_t indexSize = 32768;
static_assert(indexOffset == indexFirstSector * RawSector::size);
static_assert(indexRawSize == indexSize / userDataSize * RawSector::size);
inline constexpr std::uint32_t entrySize = 7;
inline constexpr std::uint32_t entrySizeField = 3;

inline constexpr std::uint32_t sourceTempSize = 155505645;
inline constexpr std::uint32_t targetTempSize = 183397218;
// All bytes step 3 writes into both output images.
inline constexpr std::uint64_t rebuildTotal = 1407258048;

struct PatchRun {
    PatchRun();
    // The one work file: each transfer of the driver goes through it in turn.
    FileBin work;
    std::array<Dir, 2> input;         // the US images as found
    std::array<Dir, 2> output;        // Patched\Quillfort_fr_cd<d>.bin
    std::array<Dir, 2> sheet;         // the CUE sheet beside each
    std::array<Dir, 2> staging;       // where each image is written until the run succeeds
    std::array<Dir, 2> sheetStaging;  // and each CUE sheet
    StagedOutputs outputs;
    int unwritten = 0;  // the output (0 or 1) whose write failed last
    std::array<FileBin, 2> inputIndex;
    std::array<FileBin, 2> newIndex;
    // Step 3 writes each image through its own writing thread, from the system area
    // on until both images are complete, and keeps the files it reads open in held
    // from one copy to the next.
    std::array<std::optional<WriteBehindSink>, 2> sinks;
    FileIo::OpenFiles held;
    ProgressLine progress;
};

// First sector and size of entry e of an index held in memory (0 past its end).
std::uint32_t entrySector(const FileBin& index, std::uint32_t entry);
std::int32_t entryBytes(const FileBin& index, std::uint32_t entry);
std::uint32_t discEntry(int disc, std::uint32_t sharedIndex);

// The disc (0 or 1) whose input image source is, or -1.
int inputImage(const PatchRun& run, const Dir& source);
// Checks the EDC of the raw sectors read from disc d's input image into bytes, the
// first at lba: a sector its ECC mends is used mended and named on a line of its own;
// false at one that cannot be mended, whose image the caller names as unreadable.
bool checkInputSectors(PatchRun& run, int d, Buffer& bytes, std::uint32_t lba);

bool findDiscs(PatchRun& run);
// Refuses, before anything is read, a run whose outputs would not fit; names the
// outputs and refuses, before anything is written, a run whose outputs include one
// of its inputs (rebuild_discs.cpp).
bool checkOutputSpace(PatchRun& run);
bool claimOutputs(PatchRun& run);
bool extractGameFiles(PatchRun& run);  // step 1: "~in.tmp" (step 2: applyTranslationPatch)
bool rebuildDiscs(PatchRun& run);      // step 3: Patched\*.bin, *.cue

}  // namespace Ostrak::QuillfortFr
