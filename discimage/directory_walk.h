// SPDX-License-Identifier: MIT
// A depth-first walk over the directory records of an ISO 9660 tree (ECMA-119 9.1)
// held as user data in one area: the root directory's first sector at offset 0, each
// directory at (extent - root extent) sectors from there. The walk yields the file
// records one by one with the folder path that holds them; it refuses a tree with a
// record that crosses the area, a directory outside it or visited twice (a loop),
// or nesting deeper than any disc uses.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer.h"
#include "core/string.h"

namespace Ostrak {

class DirectoryWalk {
public:
    // wide: identifiers in UCS-2 (Joliet). The area must outlive the walk.
    DirectoryWalk(const Buffer& area, std::uint32_t rootExtent, bool wide);

    enum class Step { File, End, Malformed };
    // The next file record: its position in the area and its identifier as
    // recorded (";1" kept). End once the tree is done.
    [[nodiscard]] Step next(std::uint32_t& recordPos, String& identifier);
    // The folder of the last file record: FOLDER\SUB\ ("" at the root).
    const String& folder() const { return folder_; }

private:
    struct Level {
        std::uint32_t position;
        std::uint32_t end;
        std::uint32_t start;
        std::uint32_t folderLength;  // length of the folder path of the parent
    };
    void skipPadding(Level& level);
    [[nodiscard]] String identifierAt(std::uint32_t pos, std::uint8_t length) const;
    [[nodiscard]] bool enter(std::uint32_t pos, const String& identifier);

    const Buffer& area_;
    std::uint32_t rootExtent_;
    bool wide_;
    std::vector<bool> visited_;  // per sector of the area
    std::vector<Level> levels_;
    String folder_;
};

}  // namespace Ostrak
