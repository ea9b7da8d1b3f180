// SPDX-License-Identifier: MIT
// Reading a volume: an image source in, a Volume value out, its file table sorted
// by position with its pseudo rows ("_iso_end" from the last file to the data
// track's end, "_extra_data" after it).
#pragma once

#include <cstdint>

#include "discimage/image_source.h"
#include "discimage/volume.h"

namespace Ostrak {

struct VolumeRequest {
    ImageKind kind = kImagePs1;
    const char* volumeId = nullptr;  // expected prefix of the volume identifier; null: any
    const char* systemId = nullptr;  // expected prefix of the system identifier; null: the kind's
    std::uint64_t base = 0;          // image file byte offset of the volume's sector 0
    std::uint64_t isoEnd = 0;        // where the data track ends in the image file
    std::uint64_t imageSize = 0;     // bytes of the image file that belong to the image
    bool skipUdf = false;            // leave a UDF side unread
    bool noTrailing = false;         // the image ends with its last file: no pseudo rows
};

// Reads the volume of source into volume. False with the error record set: the
// source's read errors, the kind's identification error (not a volume of the kind,
// a malformed tree, a file inside the directories' sectors) or kIsoNoUdf.
[[nodiscard]] bool readVolume(const ImageSource& source, const VolumeRequest& request,
                              Volume& volume);

}  // namespace Ostrak
