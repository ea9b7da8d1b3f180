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

// Joins the records of a multi-extent file (ECMA-119 9.1.6: flag bit 7 says that
// another record of the file follows, for its next extent, with the same identifier).
// The library takes only files whose extents follow one another and whose length
// fits 32 bits; a record that breaks the chain makes the tree malformed.
class ExtentJoin {
public:
    enum class Step { First, Part, Malformed };
    // The file record at pos of area (identifier as recorded, in folder): the first
    // record of a file, a further part of the file before it, or Malformed. length
    // receives the length of the file's extents so far.
    [[nodiscard]] Step next(const Buffer& area, const String& folder, const String& identifier,
                            std::uint32_t pos, std::uint32_t& length);
    // False while a file's last record has not come: at the tree's end, malformed.
    [[nodiscard]] bool complete() const { return !open_; }

private:
    bool open_ = false;
    String folder_;
    String identifier_;
    std::uint64_t nextExtent_ = 0;
    std::uint64_t length_ = 0;
};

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
