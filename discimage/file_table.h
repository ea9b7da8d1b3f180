// SPDX-License-Identifier: MIT
// The file table of an opened image: one row per file record, sorted by position,
// and the planned place of each row in a rebuilt image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/dir.h"

namespace Ostrak {

// One row of the file table.
struct IsoEntry {
    Dir path;                       // FOLDER\NAME.EXT, or "_iso_end" / "_extra_data"
    std::uint64_t offset = 0;       // image file byte offset of the first sector
    std::uint32_t dataLength = 0;   // from the directory record
    std::uint32_t sizeInImage = 0;  // bytes the row takes in the image
    std::uint32_t recordPos = 0;    // directory record position in the directory area
    // A multi-extent file: the records of its further extents, in order; each extent
    // follows the one before it, so the row covers them all.
    std::vector<std::uint32_t> partRecords;
    std::uint32_t udfEntryPos = 0;   // UDF file entry position in the UDF area; 0: none
    std::uint32_t udfExtentPos = 0;  // its allocation descriptor, from the entry's start
    // Bytes of the extended attribute record (ECMA-119 9.5) that the record's extent
    // holds before the data; offset is where the data starts.
    std::uint32_t attributeBytes = 0;
    std::uint8_t isXa = 0;          // PS1: first sector is real-time / Form 2
    std::uint8_t isIsoEnd = 0;      // filler between the last file and the data track end
    std::uint8_t isExtraData = 0;   // bytes after the data track (audio, trailing data)
    std::uint8_t isAbsent = 0;      // extent runs past the data track end
    std::uint8_t isAssociated = 0;  // an associated file (ECMA-119 9.1.6): not found by name

    // Image file byte offset where the record's extent starts.
    [[nodiscard]] std::uint64_t extentOffset() const { return offset - attributeBytes; }

    [[nodiscard]] bool isOrdinary() const {
        return isIsoEnd == 0 && isExtraData == 0 && isAbsent == 0;
    }
};

// The planned layout of one row in the new image.
struct IsoPlacement {
    std::unique_ptr<Dir> sourceFile;           // new content from this file, or none
    const std::uint8_t* sourceData = nullptr;  // new content from memory (not owned)
    std::uint64_t sourceOffset = 0;
    std::uint64_t destOffset = 0;    // output file byte offset
    std::uint64_t destRelative = 0;  // the same from the volume's base
    std::uint32_t dataLength = 0;
    std::uint32_t sizeInImage = 0;
    std::int64_t absentShift = 0;  // moves of absent rows, from that row on
    bool detached = false;         // new content in an extent of its own
    bool rawContent = false;       // PS1: the new content is raw sectors, not user data

    [[nodiscard]] bool hasNewContent() const {
        return sourceFile != nullptr || sourceData != nullptr;
    }
};

}  // namespace Ostrak
