// SPDX-License-Identifier: MIT
#include "discimage/block_layout.h"

#include <algorithm>

namespace Ostrak {

void BlockLayout::form(const std::vector<IsoEntry>& rows, std::uint64_t base,
                       std::uint64_t minimalEnd, std::uint64_t isoEnd) {
    // The rows before the first one past the directories are empty (the opening
    // refuses others) and belong to block 0.
    systemAreaEnd_ = std::max(minimalEnd, isoEnd);
    for (const IsoEntry& row : rows) {
        if (row.isAbsent == 0 && row.extentOffset() >= minimalEnd) {
            systemAreaEnd_ = row.extentOffset();
            break;
        }
    }
    blocks_.assign(1, RowBlock{none, none, 0, base, base, systemAreaEnd_});
    blockOf_.assign(rows.size(), none);
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        const IsoEntry& row = rows[i];
        if (row.isAbsent != 0) continue;
        RowBlock* block = &blocks_.back();
        const std::uint64_t end = row.offset + row.sizeInImage;
        // Rows join the block they overlap, or whose first sector they share; the
        // bytes after the data track never join one.
        const bool joins =
            blocks_.size() == 1
                ? row.offset < systemAreaEnd_
                : (row.offset < block->end || row.offset == block->start) && row.isExtraData == 0;
        if (!joins) {
            const std::uint64_t previousEnd = block->end;
            blocks_.push_back(
                RowBlock{i, i, 0, std::min(previousEnd, row.offset), row.offset, end});
            block = &blocks_.back();
        }
        if (block->first == none) block->first = i;
        block->last = i;
        block->count += 1;
        if (blocks_.size() > 1) block->end = std::max(block->end, end);
        blockOf_[i] = static_cast<std::uint32_t>(blocks_.size() - 1);
    }
}

std::int64_t BlockLayout::place(const std::vector<IsoEntry>& rows,
                                std::vector<IsoPlacement>& placements, std::uint64_t base) {
    std::int64_t running = 0;
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        const std::uint32_t block = blockOf_[i];
        if (block == none) {
            placements[i].destOffset = rows[i].offset + running + placements[i].absentShift;
        } else if (blocks_[block].first == i) {
            placeBlock(block, rows, placements, running);
        }
    }
    for (IsoPlacement& placement : placements) placement.destRelative = placement.destOffset - base;
    return running;
}

// Places the rows of one block: running is what the blocks before it added to the
// image, and grows by what this one adds.
void BlockLayout::placeBlock(std::uint32_t index, const std::vector<IsoEntry>& rows,
                             std::vector<IsoPlacement>& placements, std::int64_t& running) {
    RowBlock& block = blocks_[index];
    std::uint32_t holders = 0;  // rows whose planned content takes sectors here
    block.dataRow = none;
    for (std::uint32_t i = block.first; i <= block.last; ++i) {
        if (blockOf_[i] != index) continue;
        if (placements[i].hasNewContent() || rows[i].sizeInImage != 0) {
            holders += 1;
            block.dataRow = i;
        }
    }
    block.shared = index == 0 || holders > 1;
    const std::int64_t shift = running;
    block.destStart = block.start + shift + placements[block.first].absentShift;
    std::uint64_t tail = block.end + shift;
    for (std::uint32_t i = block.first; i <= block.last; ++i) {
        if (blockOf_[i] != index) continue;
        IsoPlacement& placement = placements[i];
        placement.detached = block.shared && placement.hasNewContent();
        if (placement.detached) {
            placement.destOffset = tail + placement.absentShift;
            tail += placement.sizeInImage;
            running += placement.sizeInImage;
        } else {
            placement.destOffset = rows[i].offset + shift + placement.absentShift;
        }
    }
    if (!block.shared && block.dataRow != none) {
        running +=
            std::int64_t{placements[block.dataRow].sizeInImage} - rows[block.dataRow].sizeInImage;
    }
}

}  // namespace Ostrak
