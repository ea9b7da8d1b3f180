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

struct ImageCheckReport {
    String dataFile;                 // the raw image the CUE sheet names, or the image
    std::uint32_t dataSectors = 0;   // whole sectors of the data track
    std::uint32_t partialBytes = 0;  // bytes of a last, partial sector (not checked)
    std::uint32_t gapSectors = 0;    // all-zero sectors that end the data track (a gap)
    std::uint32_t form1 = 0;
    std::uint32_t form2 = 0;
    std::uint32_t form2Bare = 0;       // Form 2 with a zero EDC field
    std::uint64_t audioBytes = 0;      // bytes after the data track, left alone
    std::uint32_t badSectors = 0;      // verify: faulty sectors; fix: faults left after it
    std::uint32_t changedSectors = 0;  // fix: sectors rewritten
    std::vector<BadSector> firstBad;   // the first bad sectors, at most the limit asked
};

enum class ImageCheckResult {
    Done,
    Failed,          // the error record tells why
    NotRegularFile,  // the image or its data file is a folder, device or pipe
};

// All-zero sectors that end the data track are the gap before the next track and
// count as gapSectors; elsewhere an all-zero sector is bad (no sync, no mode).
//
// The image is a raw image or its CUE sheet. A raw image with a CUE sheet of the
// same name beside it that names it takes its tracks from that sheet; without one,
// the data track ends with the last sector that has a sync.
ImageCheckResult verifyImage(const Dir& image, std::uint32_t listLimit, ImageCheckReport& report);

// Rewrites in place the data track sectors whose EDC or ECC refreshSectorParity
// changes; report.badSectors and firstBad then list the faults no refresh mends
// (sync, address, mode).
ImageCheckResult fixImageParity(const Dir& image, std::uint32_t listLimit,
                                ImageCheckReport& report);

}  // namespace Ostrak
