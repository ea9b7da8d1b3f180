// SPDX-License-Identifier: MIT
// What the readers of a volume's trees share while they read: the image, the volume
// they fill in, and the reads of path tables and directory areas. Failures set the
// error record: the source's read errors, or the kind's identification error for
// structures no volume of the kind has.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/string.h"
#include "discimage/directory_walk.h"
#include "discimage/image_source.h"
#include "discimage/volume.h"

namespace Ostrak {

struct VolumeReading {
    const ImageSource& source;
    Volume& volume;
    // Descriptors and path tables on their way through; released when reading ends.
    Buffer work;

    // Sets the kind's identification error against the image; always false.
    [[nodiscard]] bool fail() const;
    // Reads the path table of size bytes at sector lba; maxDir receives the largest
    // directory extent it names (rootExtent at least).
    [[nodiscard]] bool readPathTable(std::uint32_t size, std::uint32_t lba,
                                     std::uint32_t rootExtent, std::uint32_t& maxDir);
    // Reads into area, as user data, the directories from the root's sector
    // (rootExtent, at areaOffset of the image file) through the last one, maxDir.
    [[nodiscard]] bool readDirectoryArea(Buffer& area, std::uint64_t areaOffset,
                                         std::uint32_t rootExtent, std::uint32_t maxDir);
    // Calls onFile(folder, identifier, record position) for each file record of the
    // tree in area; wide: identifiers in UCS-2 (Joliet). A malformed tree fails.
    template <class OnFile>
    [[nodiscard]] bool walk(const Buffer& area, std::uint32_t rootExtent, bool wide,
                            OnFile onFile) const {
        DirectoryWalk directories(area, rootExtent, wide);
        std::uint32_t pos = 0;
        String identifier;
        for (;;) {
            switch (directories.next(pos, identifier)) {
                case DirectoryWalk::Step::File:
                    if (!onFile(directories.folder(), identifier, pos)) return false;
                    break;
                case DirectoryWalk::Step::End:
                    return true;
                case DirectoryWalk::Step::Malformed:
                    return fail();
            }
        }
    }
};

}  // namespace Ostrak
