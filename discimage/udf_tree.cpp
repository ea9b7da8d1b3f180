// SPDX-License-Identifier: MIT
// The UDF side of a bridge volume: its partition and the file entry of every row.
#include "discimage/udf_tree.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"

namespace Ostrak {

namespace {

bool failNoUdf(const VolumeReading& reading) {
    errorRecord.raise(ErrorDomain::Iso, kIsoNoUdf, reading.source.name());
    return false;
}

enum class UdfProbe { None, Found, Failed };

// Looks for an NSR descriptor in the volume recognition sequence and, when there is
// one, for the partition descriptor of the sequence the anchor names (searched only
// inside the loaded sectors). Failed on a read error, or with kIsoNoUdf for a UDF
// volume without a partition.
UdfProbe findPartition(VolumeReading& reading, std::uint32_t& partitionLba) {
    Buffer& sectors = reading.work;
    if (!reading.source.read(reading.volume.base + Udf::firstLoaded * userDataSize,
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
    reading.volume.udf.present = 1;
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
    static_cast<void>(failNoUdf(reading));
    return UdfProbe::Failed;
}

// The UDF area: from the partition start up to the first file.
bool readArea(VolumeReading& reading, std::uint64_t firstFile) {
    UdfSide& udf = reading.volume.udf;
    if (firstFile <= udf.partitionOffset || firstFile - udf.partitionOffset > maxDirectoryArea ||
        !reading.source.read(udf.partitionOffset,
                             static_cast<std::uint32_t>(firstFile - udf.partitionOffset),
                             udf.area)) {
        return errorRecord.failed() ? false : failNoUdf(reading);
    }
    return true;
}

using RowsByOffset = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

// The file entry at block of the UDF area goes to a row at the extent it points at.
// byOffset: the rows' offsets and indices, sorted.
void assignEntry(Volume& volume, std::uint32_t block, const RowsByOffset& byOffset) {
    const Buffer& area = volume.udf.area;
    // The allocation descriptor follows the extended attributes (ECMA-167 14.9);
    // entries with 132 bytes of them put it at the fixed position.
    const std::uint64_t afterAttributes =
        std::uint64_t{Udf::entryAttributes} + area.getU32LE(block + Udf::attributesLength);
    for (const std::uint64_t place : {afterAttributes, std::uint64_t{Udf::entryExtentLength}}) {
        if (place > userDataSize - Udf::shortAllocation) continue;
        const auto at = static_cast<std::uint32_t>(place);
        const std::uint64_t target = volume.udf.partitionOffset +
                                     std::uint64_t{area.getU32LE(block + at + 4)} * userDataSize;
        const auto first =
            std::lower_bound(byOffset.begin(), byOffset.end(), std::make_pair(target, 0u));
        if (first == byOffset.end() || first->first != target) continue;
        // Hard links and empty files share an extent, each with an entry of its own:
        // the entry goes to a row of its length that has none yet.
        const std::uint32_t length = area.getU32LE(block + Udf::informationLength);
        std::uint32_t chosen = noRow;
        for (int pass = 0; pass < 2 && chosen == noRow; ++pass) {
            for (auto it = first; it != byOffset.end() && it->first == target && chosen == noRow;
                 ++it) {
                const IsoEntry& row = volume.rows[it->second];
                if (row.udfEntryPos == 0 && (pass == 1 || row.dataLength == length))
                    chosen = it->second;
            }
        }
        if (chosen != noRow) {
            volume.rows[chosen].udfEntryPos = block;
            volume.rows[chosen].udfExtentPos = at;
        }
        return;
    }
}

// Gives each row the file entry whose allocation descriptor points at its extent;
// rows left without one share the entry of a row at their extent.
void assignEntries(Volume& volume) {
    std::vector<IsoEntry>& rows = volume.rows;
    RowsByOffset byOffset;
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        byOffset.emplace_back(rows[i].offset, i);
    }
    std::sort(byOffset.begin(), byOffset.end());
    const Buffer& area = volume.udf.area;
    for (std::uint32_t block = 0; block + userDataSize <= area.size(); block += userDataSize) {
        if (area.getU16LE(block) == Udf::tagFileEntry) {
            assignEntry(volume, block, byOffset);
        }
    }
    for (std::size_t k = 0; k < byOffset.size(); ++k) {
        IsoEntry& row = rows[byOffset[k].second];
        for (std::size_t j = 0; j < byOffset.size() && row.udfEntryPos == 0; ++j) {
            const IsoEntry& other = rows[byOffset[j].second];
            if (other.offset == row.offset && other.udfEntryPos != 0) {
                row.udfEntryPos = other.udfEntryPos;
                row.udfExtentPos = other.udfExtentPos;
            }
        }
    }
}

}  // namespace

bool readUdfSide(VolumeReading& reading, std::uint64_t firstFile) {
    Volume& volume = reading.volume;
    UdfSide& udf = volume.udf;
    udf.present = 0;
    udf.partitionOffset = 0;
    if (volume.rootDirOffset < volume.base + Udf::firstAfterReserved * userDataSize) {
        return true;
    }
    std::uint32_t partitionLba = 0;
    const UdfProbe probe = findPartition(reading, partitionLba);
    if (probe != UdfProbe::Found) {
        return probe == UdfProbe::None;
    }
    udf.partitionOffset = volume.base + std::uint64_t{partitionLba} * userDataSize;
    if (volume.rows.empty()) {
        return true;
    }
    if (!readArea(reading, firstFile)) {
        return false;
    }
    assignEntries(volume);
    for (const IsoEntry& row : volume.rows) {
        if (row.udfEntryPos == 0) return failNoUdf(reading);
    }
    return true;
}

}  // namespace Ostrak
