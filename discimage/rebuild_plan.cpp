// SPDX-License-Identifier: MIT
#include "discimage/rebuild_plan.h"

#include <memory>

#include "core/errors.h"
#include "discimage/sector.h"

namespace Ostrak {

RebuildPlan::RebuildPlan(const Volume& volume) : imageEnd_(volume.imageSize) {
    placements_.resize(volume.rows.size());
    for (std::size_t i = 0; i < volume.rows.size(); ++i) {
        IsoPlacement& placement = placements_[i];
        const IsoEntry& row = volume.rows[i];
        placement.destOffset = row.offset;
        placement.destRelative = row.offset - volume.base;
        placement.dataLength = row.dataLength;
        placement.sizeInImage = row.sizeInImage;
    }
    layout_.form(volume.rows, volume.base, volume.minimalEnd, volume.isoEnd);
    added_ = layOut(volume);
}

std::int64_t RebuildPlan::layOut(const Volume& volume) {
    return layout_.place(volume.rows, placements_, volume.base);
}

std::int64_t RebuildPlan::replace(const Volume& volume, std::uint32_t index,
                                  const RowContent& content) {
    const IsoEntry& row = volume.rows[index];
    IsoPlacement& placement = placements_[index];
    placement.sourceFile = content.file != nullptr ? std::make_unique<Dir>(*content.file) : nullptr;
    placement.sourceData = content.data;
    placement.sourceOffset = content.offset;
    // New content of an XA row or of a pseudo row comes as raw sectors already.
    const bool rawContent = volume.kind == kImagePs1 && (content.raw || row.isXa != 0 ||
                                                         row.isIsoEnd != 0 || row.isExtraData != 0);
    placement.rawContent = rawContent;
    const std::uint32_t size = content.size;
    placement.sizeInImage = static_cast<std::uint32_t>(rawContent ? roundUp(size, RawSector::size)
                                                                  : volume.sizeInImageFor(size));
    placement.dataLength = row.isXa != 0 || content.raw
                               ? static_cast<std::uint32_t>(roundUp(size, RawSector::size) /
                                                            RawSector::size * userDataSize)
                               : size;
    const std::int64_t planned = layOut(volume);
    const std::int64_t delta = planned - added_;
    added_ = planned;
    imageEnd_ += static_cast<std::uint64_t>(delta);
    return delta;
}

void RebuildPlan::moveAbsent(const Volume& volume, std::uint32_t row, std::uint32_t lba) {
    const auto shift = static_cast<std::int32_t>(static_cast<std::uint32_t>(
        std::uint64_t{lba} * RawSector::size - placements_[row].destOffset));
    for (std::size_t i = row; i < placements_.size(); ++i) {
        placements_[i].absentShift += static_cast<std::int64_t>(shift);
    }
    // Absent rows belong to no block: what the plan adds to the image stays.
    static_cast<void>(layOut(volume));
}

bool RebuildPlan::check(const Volume& volume, const Dir& image) const {
    if (volume.filesAmongStructures) {
        errorRecord.raise(ErrorDomain::Iso, kIsoSessions, image);
        return false;
    }
    const std::vector<IsoEntry>& rows = volume.rows;
    const auto shared = [](const IsoEntry& row) {
        errorRecord.raise(ErrorDomain::Iso, kIsoSharedData);
        errorRecord.text = row.path.text();
        return false;
    };
    // A Joliet record names a row by its extent and length: one that names none
    // cannot be kept in step, and one shared by rows of which one is replaced cannot
    // tell which of them it is.
    for (const JolietTree::Record& record : volume.joliet.records) {
        if (record.row == noRow) {
            errorRecord.raise(ErrorDomain::Iso, notValidError(volume.kind), image);
            return false;
        }
        const IsoEntry& named = rows[record.row];
        for (std::size_t j = record.row;
             record.sharers > 1 && j < rows.size() && rows[j].offset == named.offset; ++j) {
            if (rows[j].dataLength == named.dataLength && placements_[j].hasNewContent())
                return shared(rows[j]);
        }
    }
    // One UDF entry cannot point at two extents, and the entries of hard links cannot
    // be told apart by their extent. A file of several extents has a UDF entry with
    // as many allocation descriptors, which the writer does not keep in step.
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        if (volume.udf.present != 0 && !rows[i].partRecords.empty()) {
            errorRecord.raise(ErrorDomain::Iso, notValidError(volume.kind), image);
            return false;
        }
        if (!placements_[i].detached || volume.udf.present == 0) continue;
        const RowBlock& block = layout_.block(layout_.blockOf(i));
        for (std::uint32_t j = block.first; j <= block.last; ++j) {
            if (j != i && layout_.blockOf(j) == layout_.blockOf(i) &&
                (rows[j].udfEntryPos == rows[i].udfEntryPos || rows[j].offset == rows[i].offset))
                return shared(rows[i]);
        }
    }
    if (checkBootCatalog(volume.boot, bootRebuild(volume)) != BootRefusal::None) {
        errorRecord.raise(ErrorDomain::Iso, notValidError(volume.kind), image);
        return false;
    }
    return true;
}

BootRebuild RebuildPlan::bootRebuild(const Volume& volume) const {
    return {volume.rows,
            [this](std::uint32_t row) -> const IsoPlacement& { return placements_[row]; },
            layout_,
            {volume.base, volume.sectorSize(), volume.isoEnd}};
}

}  // namespace Ostrak
