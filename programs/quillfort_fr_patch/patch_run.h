// The state one run of quillfort_fr_patch carries from the disc search to the last
// step, and the steps in the order main runs them. Each step prints its own lines;
// on a failure it removes the temporary files, prints the failure's message, waits
// for Enter and returns false.
#pragma once

#include <array>
#include <cstdint>

#include "core/dir.h"
#include "core/file.h"

namespace Ostrak::QuillfortFr {

inline constexpr const char* sourceTemp = "~in.tmp";
inline constexpr const char* targetTemp = "~out.tmp";

inline constexpr std::uint32_t rawSectorSize = 2352;
inline constexpr std::uint32_t userSectorSize = 2048;
// Image pieces: 10240 raw sectors, or 10240 user-data sectors.
inline constexpr std::uint32_t rawPiece = 24084480;
inline constexpr std::uint32_t userPiece = 20971520;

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
inline constexpr std::uint32_t entrySize = 7;
inline constexpr std::uint32_t entrySizeField = 3;

inline constexpr std::uint32_t sourceTempSize = 155505645;
inline constexpr std::uint32_t targetTempSize = 183397218;
// All bytes step 3 writes into both output images.
inline constexpr std::uint64_t rebuildTotal = 1407258048;

struct Progress {
    const char* text = nullptr;  // the step's words up to the "("
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::uint32_t shown = 0;
    // Prints "\n", text and "(0 %)", and starts counting from 0.
    void start(const char* stepText, std::uint64_t stepTotal);
    // Counts amount more bytes done and rewrites the line if the percentage moved.
    void advance(std::uint64_t amount);
};

struct PatchRun {
    PatchRun();
    // The one work file: each transfer of the driver goes through it in turn.
    FileBin work;
    std::array<Dir, 2> input;   // the US images as found
    std::array<Dir, 2> output;  // Patched\Quillfort_fr_cd<d>.bin
    std::array<FileBin, 2> inputIndex;
    std::array<FileBin, 2> newIndex;
    Progress progress;
};

// First sector and size of entry e of an index held in memory (0 past its end).
std::uint32_t entrySector(const FileBin& index, std::uint32_t entry);
std::int32_t entryBytes(const FileBin& index, std::uint32_t entry);
std::uint32_t discEntry(int disc, std::uint32_t sharedIndex);

void removeTemporaryFiles();
void waitForEnter();
// Prints text (Latin-1) and waits for Enter; always false, for "return fail(...)".
bool fail(const char* text);
// The same with a path between two texts.
bool fail(const char* before, const Dir& path, const char* after);
// Removes the temporary files, then fails with the unreadable or unwritable message.
bool failRead(const Dir& path);
bool failWrite(const Dir& path);

bool findDiscs(PatchRun& run);
bool extractGameFiles(PatchRun& run);  // step 1: "~in.tmp"
bool applyTranslation(PatchRun& run);  // step 2: "~out.tmp"
bool rebuildDiscs(PatchRun& run);      // step 3: Patched\*.bin, *.cue

}  // namespace Ostrak::QuillfortFr
