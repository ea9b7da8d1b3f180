// SPDX-License-Identifier: MIT
// The plan of a rebuild, as a value over an opened volume: the new content of each
// replaced row, the place of every row in the new image, and the image's new size.
// Nothing is read or written while planning; the writer carries a plan out.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dir.h"
#include "discimage/block_layout.h"
#include "discimage/file_table.h"
#include "discimage/volume.h"

namespace Ostrak {

// New content for a row: size bytes from offset of file, or of data (which stays
// the caller's and must live until the rebuild is done).
struct RowContent {
    const Dir* file = nullptr;
    const std::uint8_t* data = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    // PS1: the content is raw sectors (as for an XA row) rather than user data.
    bool raw = false;
};

class RebuildPlan {
public:
    RebuildPlan() = default;
    // Every row of volume where it is, nothing replaced.
    explicit RebuildPlan(const Volume& volume);

    // Gives row (of the same volume) new content; the rows after it move. The result
    // is the bytes this adds to the image (negative when it shrinks).
    std::int64_t replace(const Volume& volume, std::uint32_t row, const RowContent& content);
    // Moves the absent row, and the absent rows after it, so that it starts at sector
    // lba of a raw image.
    void moveAbsent(const Volume& volume, std::uint32_t row, std::uint32_t lba);

    // Bytes of the image file once rebuilt at the volume's own base.
    [[nodiscard]] std::uint64_t imageEnd() const { return imageEnd_; }
    const IsoPlacement& placement(std::uint32_t row) const { return placements_[row]; }
    const BlockLayout& layout() const { return layout_; }

    // False, with the error record set, for a plan the writer cannot carry out: a
    // volume with files among its structures (kIsoSessions against image), a
    // Joliet record that names no row or a file in several extents on a UDF volume
    // (the kind's identification error against image), or a replaced row whose data
    // another row shares through a Joliet record or a UDF file entry, which cannot
    // then tell the two apart (kIsoSharedData with the row's path). A boot catalogue
    // the plan cannot keep in step (el_torito.h) is the kind's identification error.
    [[nodiscard]] bool check(const Volume& volume, const Dir& image) const;
    // The plan as the boot records of volume see it.
    [[nodiscard]] BootRebuild bootRebuild(const Volume& volume) const;

private:
    std::int64_t layOut(const Volume& volume);

    std::vector<IsoPlacement> placements_;
    BlockLayout layout_;
    std::int64_t added_ = 0;  // bytes the planned rows add to the image
    std::uint64_t imageEnd_ = 0;
};

}  // namespace Ostrak
