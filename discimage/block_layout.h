// SPDX-License-Identifier: MIT
// The blocks of a rebuild. Rows that share sectors move as one block, with the
// sectors before them that no row covers (its gap). Block 0 is the system area: the
// sectors before the first row past the directories, which never move; only empty
// rows lie in it. Absent rows belong to no block.
#pragma once

#include <cstdint>
#include <vector>

#include "discimage/file_table.h"

namespace Ostrak {

struct RowBlock {
    std::uint32_t first = 0;  // table indices of its rows (absent rows excepted)
    std::uint32_t last = 0;
    std::uint32_t count = 0;     // rows in the block
    std::uint64_t gapStart = 0;  // image file byte range of the gap, then the rows
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // The plan: a block holding at most one row with data writes that row as its
    // own content (dataRow, or none); otherwise its sectors are copied as they are
    // and each replaced row gets an extent of its own after them.
    bool shared = false;
    std::uint32_t dataRow = 0;
    std::uint64_t destStart = 0;  // output byte offset of start
};

class BlockLayout {
public:
    // No block (an absent row), no row (a block without data).
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    // Groups the rows of a table sorted by offset. The system area runs from base
    // to the first row that starts at or past minimalEnd (to isoEnd without one).
    void form(const std::vector<IsoEntry>& rows, std::uint64_t base, std::uint64_t minimalEnd,
              std::uint64_t isoEnd);
    // Sets every placement's destination for the planned content; the result is
    // the bytes the plan adds to the image.
    [[nodiscard]] std::int64_t place(const std::vector<IsoEntry>& rows,
                                     std::vector<IsoPlacement>& placements, std::uint64_t base);

    // Image file byte offset where the first block after the system area starts.
    [[nodiscard]] std::uint64_t systemAreaEnd() const { return systemAreaEnd_; }
    [[nodiscard]] std::uint32_t blockOf(std::uint32_t row) const { return blockOf_[row]; }
    const RowBlock& block(std::uint32_t index) const { return blocks_[index]; }

private:
    void placeBlock(std::uint32_t index, const std::vector<IsoEntry>& rows,
                    std::vector<IsoPlacement>& placements, std::int64_t& running);

    std::vector<RowBlock> blocks_;
    std::vector<std::uint32_t> blockOf_;  // per row
    std::uint64_t systemAreaEnd_ = 0;
};

}  // namespace Ostrak
