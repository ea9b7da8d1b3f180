// SPDX-License-Identifier: MIT
// Checking and regenerating the EDC and ECC of every sector of a PS1 raw image's
// data track. The image is streamed a chunk at a time; sectors after the data track
// (the audio tracks of its CUE sheet) are neither read nor written.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dir.h"
#include "core/string.h"

namespace Ostrak {

struct BadSector {
    std::uint32_t lba = 0;
    std::uint32_t faults = 0;  // SectorFault bits
};

// A FILE line of the CUE sheet whose file is missing or shorter than its INDEX
// lines need (one sector from the last INDEX time on).
struct TrackFileFault {
    String path;  // in the library's form
    bool missing = false;
    std::uint64_t size = 0;
    std::uint64_t needed = 0;
};

struct ImageCheckReport {
    String dataFile;                   // the raw image the CUE sheet names, or the image
    bool fromSheet = false;            // the tracks come from a CUE sheet
    std::uint32_t volumeSectors = 0;   // the primary descriptor's volume space size (0: none)
    std::uint32_t missingSectors = 0;  // sectors of the volume past the data track's end
    std::vector<TrackFileFault> trackFiles;
    std::uint32_t dataSectors = 0;   // whole sectors of the data track
    std::uint32_t partialBytes = 0;  // bytes of a last, partial sector (not checked)
    std::uint32_t gapSectors = 0;    // all-zero sectors that end the data track past the volume
    std::uint32_t form1 = 0;
    std::uint32_t form2 = 0;
    std::uint32_t form2Bare = 0;         // Form 2 with a zero EDC field
    std::uint64_t audioBytes = 0;        // bytes after the data track, left alone
    std::uint32_t badSectors = 0;        // verify: faulty sectors; fix: faults left after it
    std::uint32_t correctedSectors = 0;  // fix: wrong bytes restored (repairSector)
    std::uint32_t reparitySectors = 0;   // fix: data proven by its EDC, new P and Q
    std::uint32_t refusedSectors = 0;    // fix: EDC or ECC wrong, nothing proven, untouched
    std::vector<BadSector> firstBad;     // the first bad sectors, at most the limit asked
    std::vector<BadSector> firstMended;  // fix: the first sectors changed (faults before)
};

// True when the report finds nothing wrong: no bad sector left, nothing cut short or
// missing.
[[nodiscard]] bool imageIsSound(const ImageCheckReport& report);

enum class ImageCheckResult {
    Done,
    Failed,          // the error record tells why
    NotRegularFile,  // the image or its data file is a folder, device or pipe
};

// All-zero sectors that end the data track past the end of the volume (the volume
// space size of its primary descriptor) are the gap before the next track and count
// as gapSectors; elsewhere an all-zero sector is bad (no sync, no mode). A data track
// shorter than the volume counts missingSectors; a CUE sheet's FILE lines whose files
// are missing or short are listed in trackFiles.
//
// The image is a raw image or its CUE sheet. A raw image with a CUE sheet of the
// same name beside it that names it takes its tracks from that sheet; without one,
// the data track ends with the last sector that has a sync.
[[nodiscard]] ImageCheckResult verifyImage(const Dir& image, std::uint32_t listLimit,
                                           ImageCheckReport& report);

// Mends in place the data track sectors that repairSector can prove right and
// leaves every other sector as it was; report.badSectors and firstBad then list the
// faults left (the sectors refused, and sync, address or mode faults, which are
// reported, never rewritten).
[[nodiscard]] ImageCheckResult fixImageParity(const Dir& image, std::uint32_t listLimit,
                                              ImageCheckReport& report);

}  // namespace Ostrak
