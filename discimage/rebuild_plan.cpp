// The plan of a rebuild: new content for rows, and where every row and every block
// of rows that share sectors goes in the new image.
#include <algorithm>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"

namespace Ostrak {

bool FileIso::replaceRow(std::uint32_t index, std::uint32_t size) {
    const IsoEntry& row = entries_[index];
    IsoPlacement& placement = placements_[index];
    // New content of an XA row or of a pseudo row comes as raw sectors already.
    const bool rawContent =
        kind_ == kImagePs1 && (row.isXa != 0 || row.isIsoEnd != 0 || row.isExtraData != 0);
    const std::uint64_t newSize =
        rawContent ? roundUp(size, RawSector::size) : sizeInImageFor(size);
    const std::uint32_t newDataLength =
        row.isXa != 0 ? static_cast<std::uint32_t>(roundUp(size, RawSector::size) /
                                                   RawSector::size * userDataSize)
                      : size;
    placement.dataLength = newDataLength;
    placement.sizeInImage = static_cast<std::uint32_t>(newSize);
    const std::int64_t planned = layOutRows();
    const auto delta = static_cast<std::int32_t>(planned - planDelta_);
    planDelta_ = planned;
    for (CueTrack& track : tracks_) {
        track.lba += static_cast<std::uint32_t>(delta / static_cast<std::int32_t>(RawSector::size));
    }
    newImageEnd_ += static_cast<std::int64_t>(delta);
    return true;
}

// The row a replacement names: the name is taken in upper case (a-z only), as the
// drivers pass names in either case.
static String upperCaseName(const char* name) {
    String upper(name);
    for (std::uint32_t i = 0; i < upper.size(); ++i) {
        const char c = upper.at(i);
        if (c >= 'a' && c <= 'z') upper.setU8(static_cast<std::uint8_t>(c - 'a' + 'A'), i);
    }
    return upper;
}

bool FileIso::replaceFile(const char* name, const Dir& source, std::uint32_t offset,
                          std::uint32_t size) {
    const std::int64_t row = findRow(upperCaseName(name).c_str(), false);
    if (row < 0) {
        errorRecord.raise(ErrorDomain::Iso, 5);
        errorRecord.text = name;
        return false;
    }
    IsoPlacement& placement = placements_[row];
    placement.sourceFile = std::make_unique<Dir>(source);
    placement.sourceData = nullptr;
    placement.sourceOffset = offset;
    errorRecord.succeed();
    return replaceRow(static_cast<std::uint32_t>(row), size);
}

bool FileIso::replaceFile(const char* name, const std::uint8_t* data, std::uint32_t offset,
                          std::uint32_t size) {
    const std::int64_t row = findRow(upperCaseName(name).c_str(), false);
    if (row < 0) {
        errorRecord.raise(ErrorDomain::Iso, 5);
        errorRecord.text = name;
        return false;
    }
    IsoPlacement& placement = placements_[row];
    placement.sourceFile.reset();
    placement.sourceData = data;
    placement.sourceOffset = offset;
    errorRecord.succeed();
    return replaceRow(static_cast<std::uint32_t>(row), size);
}

void FileIso::moveAbsentFile(const char* name, std::uint32_t lba) {
    if (kind_ != kImagePs1) return;
    const std::int64_t row = findRow(name, false);
    if (row < 0 || entries_[row].isAbsent == 0) return;
    const auto shift = static_cast<std::int32_t>(static_cast<std::uint32_t>(
        std::uint64_t{lba} * RawSector::size - placements_[row].destOffset));
    for (std::size_t i = static_cast<std::size_t>(row); i < placements_.size(); ++i) {
        placements_[i].absentShift += static_cast<std::int64_t>(shift);
    }
    layOutRows();
}

std::int32_t FileIso::sizeDelta() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(newImageEnd_ - imageFileSize_));
}

void FileIso::formBlocks(std::uint64_t minimalEnd) {
    // The system area runs to the first row past the directories; the rows before
    // that are empty (checkSystemArea) and belong to block 0.
    systemAreaEnd_ = std::max(minimalEnd, isoEnd_);
    for (const IsoEntry& row : entries_) {
        if (row.isAbsent == 0 && row.offset >= minimalEnd) {
            systemAreaEnd_ = row.offset;
            break;
        }
    }
    blocks_.assign(1, Block{noBlock, noBlock, 0, baseOffset_, baseOffset_, systemAreaEnd_});
    blockOf_.assign(entries_.size(), noBlock);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const IsoEntry& row = entries_[i];
        if (row.isAbsent != 0) continue;
        Block* block = &blocks_.back();
        const std::uint64_t end = row.offset + row.sizeInImage;
        // Rows join the block they overlap, or whose first sector they share; the
        // bytes after the data track never join one.
        const bool joins =
            blocks_.size() == 1
                ? row.offset < systemAreaEnd_
                : (row.offset < block->end || row.offset == block->start) && row.isExtraData == 0;
        if (!joins) {
            const std::uint64_t previousEnd = block->end;
            blocks_.push_back(Block{i, i, 0, std::min(previousEnd, row.offset), row.offset, end});
            block = &blocks_.back();
        }
        if (block->first == noBlock) block->first = i;
        block->last = i;
        block->count += 1;
        if (blocks_.size() > 1) block->end = std::max(block->end, end);
        blockOf_[i] = static_cast<std::uint32_t>(blocks_.size() - 1);
    }
    planDelta_ = layOutRows();
}

std::int64_t FileIso::layOutRows() {
    std::int64_t running = 0;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const std::uint32_t block = blockOf_[i];
        if (block == noBlock) {
            placements_[i].destOffset = entries_[i].offset + running + placements_[i].absentShift;
        } else if (blocks_[block].first == i) {
            layOutBlock(block, running);
        }
    }
    for (IsoPlacement& placement : placements_)
        placement.destRelative = placement.destOffset - baseOffset_;
    return running;
}

// Places the rows of one block: running is what the blocks before it added to the
// image, and grows by what this one adds.
void FileIso::layOutBlock(std::uint32_t index, std::int64_t& running) {
    Block& block = blocks_[index];
    std::uint32_t holders = 0;  // rows whose planned content takes sectors here
    block.dataRow = noBlock;
    for (std::uint32_t i = block.first; i <= block.last; ++i) {
        if (blockOf_[i] != index) continue;
        if (placements_[i].hasNewContent() || entries_[i].sizeInImage != 0) {
            holders += 1;
            block.dataRow = i;
        }
    }
    block.shared = index == 0 || holders > 1;
    const std::int64_t shift = running;
    block.destStart = block.start + shift + placements_[block.first].absentShift;
    std::uint64_t tail = block.end + shift;
    for (std::uint32_t i = block.first; i <= block.last; ++i) {
        if (blockOf_[i] != index) continue;
        IsoPlacement& placement = placements_[i];
        placement.detached = block.shared && placement.hasNewContent();
        if (placement.detached) {
            placement.destOffset = tail + placement.absentShift;
            tail += placement.sizeInImage;
            running += placement.sizeInImage;
        } else {
            placement.destOffset = entries_[i].offset + shift + placement.absentShift;
        }
    }
    if (!block.shared && block.dataRow != noBlock) {
        running += std::int64_t{placements_[block.dataRow].sizeInImage} -
                   entries_[block.dataRow].sizeInImage;
    }
}

}  // namespace Ostrak
