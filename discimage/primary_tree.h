// SPDX-License-Identifier: MIT
// The primary directory tree of a volume (ECMA-119 8.4, 9.1): the descriptor that
// identifies the volume, its path table, its directories and a file table row for
// each file record.
#pragma once

#include <cstdint>

#include "discimage/volume_reading.h"

namespace Ostrak {

// Identifies the volume by its descriptor (volumeId, systemId: expected prefixes of
// the volume and system identifiers; null volumeId: any volume; null systemId: the
// kind's own), then reads the tree into the volume: rootDirOffset, the directory
// area, minimalEnd (past the descriptor, the path table and the directories) and
// one unsorted row per file record. firstFile receives the image file offset of the
// first present row (all ones without one).
[[nodiscard]] bool readPrimaryTree(VolumeReading& reading, const char* volumeId,
                                   const char* systemId, std::uint64_t& firstFile);

}  // namespace Ostrak
