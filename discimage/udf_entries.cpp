// SPDX-License-Identifier: MIT
// The UDF side of a bridge volume: its partition and the file entry of every row.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/error_codes.h"
#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"

namespace Ostrak {

// A UDF bridge volume (PS2, PSP) describes the same files again: each row gets its
// UDF file entry, so that the rebuild can keep both descriptions in step.
bool FileIso::readUdf(std::uint64_t minOffset) {
    udf_.present = 0;
    udf_.partitionOffset = 0;
    if (rootDirOffset_ < baseOffset_ + Udf::firstAfterReserved * userDataSize) {
        return true;
    }
    std::uint32_t partitionLba = 0;
    const UdfProbe probe = findUdfPartition(partitionLba);
    if (probe != UdfProbe::Found) {
        return probe == UdfProbe::None;
    }
    udf_.partitionOffset = baseOffset_ + std::uint64_t{partitionLba} * userDataSize;
    if (entries_.empty()) {
        return true;
    }
    if (!readUdfArea(minOffset)) {
        return false;
    }
    assignUdfEntries();
    for (const IsoEntry& row : entries_) {
        if (row.udfEntryPos == 0) {
            errorRecord.raise(ErrorDomain::Iso, kIsoNoUdf, source_->name());
            return false;
        }
    }
    return true;
}

// Looks for an NSR descriptor in the volume recognition sequence and, when there is
// one, for the partition descriptor of the sequence the anchor names (searched only
// inside the loaded sectors). Failed on a read error, or with kIsoNoUdf for a UDF
// volume without a partition.
FileIso::UdfProbe FileIso::findUdfPartition(std::uint32_t& partitionLba) {
    Buffer& sectors = work_;
    if (!source_->read(baseOffset_ + Udf::firstLoaded * userDataSize,
                       (Udf::anchor + 1 - Udf::firstLoaded) * userDataSize, sectors)) {
        return UdfProbe::Failed;
    }
    bool recognised = false;
    auto at = [](std::uint32_t lba) { return (lba - Udf::firstLoaded) * userDataSize; };
    for (std::uint32_t lba = Udf::firstLoaded; lba < Udf::anchor && !recognised; ++lba) {
        const std::uint8_t* id = sectors.data() + at(lba) + 1;
        recognised = std::memcmp(id, "NSR02", 5) == 0 || std::memcmp(id, "NSR03", 5) == 0;
    }
    if (!recognised) {
        return UdfProbe::None;
    }
    udf_.present = 1;
    const std::uint32_t sequence = sectors.getU32LE(at(Udf::anchor) + Udf::anchorSequenceLocation);
    for (std::uint32_t lba = sequence; lba >= Udf::firstLoaded && lba <= Udf::anchor; ++lba) {
        const std::uint16_t tag = sectors.getU16LE(at(lba));
        if (tag == Udf::tagTerminating) {
            break;
        }
        if (tag == Udf::tagPartition) {
            partitionLba = sectors.getU32LE(at(lba) + Udf::partitionStart);
            return UdfProbe::Found;
        }
    }
    errorRecord.raise(ErrorDomain::Iso, kIsoNoUdf, source_->name());
    return UdfProbe::Failed;
}

// The UDF area: from the partition start up to the first file, where the file
// entries lie.
bool FileIso::readUdfArea(std::uint64_t minOffset) {
    if (minOffset <= udf_.partitionOffset || minOffset - udf_.partitionOffset > maxDirectoryArea ||
        !source_->read(udf_.partitionOffset,
                       static_cast<std::uint32_t>(minOffset - udf_.partitionOffset), udf_.area)) {
        if (!errorRecord.failed()) {
            errorRecord.raise(ErrorDomain::Iso, kIsoNoUdf, source_->name());
        }
        return false;
    }
    return true;
}

// Gives each row the file entry whose allocation descriptor points at its extent;
// rows left without one share the entry of a row at their extent.
void FileIso::assignUdfEntries() {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byOffset;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        byOffset.emplace_back(entries_[i].offset, i);
    }
    std::sort(byOffset.begin(), byOffset.end());
    for (std::uint32_t block = 0; block + userDataSize <= udf_.area.size(); block += userDataSize) {
        if (udf_.area.getU16LE(block) == Udf::tagFileEntry) {
            assignUdfEntry(block, byOffset);
        }
    }
    for (std::size_t k = 0; k < byOffset.size(); ++k) {
        IsoEntry& row = entries_[byOffset[k].second];
        for (std::size_t j = 0; j < byOffset.size() && row.udfEntryPos == 0; ++j) {
            const IsoEntry& other = entries_[byOffset[j].second];
            if (other.offset == row.offset && other.udfEntryPos != 0) {
                row.udfEntryPos = other.udfEntryPos;
                row.udfExtentPos = other.udfExtentPos;
            }
        }
    }
}

// The file entry at block of the UDF area goes to a row at the extent it points at.
// byOffset: the rows' offsets and indices, sorted.
void FileIso::assignUdfEntry(std::uint32_t block,
                             const std::vector<std::pair<std::uint64_t, std::uint32_t>>& byOffset) {
    // The allocation descriptor follows the extended attributes (ECMA-167 14.9);
    // entries with 132 bytes of them put it at the fixed position.
    const std::uint64_t afterAttributes =
        std::uint64_t{Udf::entryAttributes} + udf_.area.getU32LE(block + Udf::attributesLength);
    for (const std::uint64_t place : {afterAttributes, std::uint64_t{Udf::entryExtentLength}}) {
        if (place > userDataSize - Udf::shortAllocation) continue;
        const auto at = static_cast<std::uint32_t>(place);
        const std::uint64_t target =
            udf_.partitionOffset + std::uint64_t{udf_.area.getU32LE(block + at + 4)} * userDataSize;
        const auto first =
            std::lower_bound(byOffset.begin(), byOffset.end(), std::make_pair(target, 0u));
        if (first == byOffset.end() || first->first != target) continue;
        // Hard links and empty files share an extent, each with an entry of its own:
        // the entry goes to a row of its length that has none yet.
        const std::uint32_t length = udf_.area.getU32LE(block + Udf::informationLength);
        std::uint32_t chosen = noRow;
        for (int pass = 0; pass < 2 && chosen == noRow; ++pass) {
            for (auto it = first; it != byOffset.end() && it->first == target && chosen == noRow;
                 ++it) {
                const IsoEntry& row = entries_[it->second];
                if (row.udfEntryPos == 0 && (pass == 1 || row.dataLength == length))
                    chosen = it->second;
            }
        }
        if (chosen != noRow) {
            entries_[chosen].udfEntryPos = block;
            entries_[chosen].udfExtentPos = at;
        }
        return;
    }
}

}  // namespace Ostrak
