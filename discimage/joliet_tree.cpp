// SPDX-License-Identifier: MIT
// The Joliet tree: its descriptor, directories and records.
#include "discimage/joliet_tree.h"

#include <algorithm>
#include <cstring>

#include "discimage/iso_layout.h"
#include "discimage/sector.h"

namespace Ostrak {

namespace {

// The sector of the first Joliet descriptor in the descriptor set, left in bytes; 0:
// none. False on a read error.
bool findDescriptor(VolumeReading& reading, std::uint32_t& found) {
    // Scans from the block after the primary descriptor for at most Svd::maxDescriptors - 1
    // blocks. The last block read stays in reading.work, and readJolietTree then takes it as the
    // Joliet descriptor.
    const Volume& volume = reading.volume;
    Buffer& descriptor = reading.work;
    found = 0;
    for (std::uint32_t lba = Pvd::lba + 1; lba < Pvd::lba + Svd::maxDescriptors; ++lba) {
        const std::uint64_t at = volume.userDataOffset(lba);
        // A block past the end of the image ends the search with no descriptor and no error.
        if (at + Pvd::readSize > volume.imageSize) return true;
        if (!reading.source.read(at, Pvd::readSize, descriptor)) return false;
        const std::uint8_t type = descriptor.getU8(0);
        // A block without "CD001", or the set terminator, ends the set, so later blocks are never
        // searched.
        if (std::memcmp(descriptor.data() + 1, "CD001", 5) != 0 || type == Svd::typeTerminator)
            return true;
        const std::uint8_t* escape = descriptor.data() + Svd::escapeSequences;
        // Only a supplementary descriptor whose escape sequence is "%/@", "%/C" or "%/E" counts as
        // Joliet.
        if (type == Svd::typeSupplementary && escape[0] == '%' && escape[1] == '/' &&
            (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E')) {
            found = lba;
            return true;
        }
    }
    return true;
}

}  // namespace

bool readJolietTree(VolumeReading& reading) {
    Volume& volume = reading.volume;
    JolietTree& joliet = volume.joliet;
    // Clearing first leaves an empty tree when the volume has no Joliet descriptor.
    joliet.records.clear();
    joliet.area.clear();
    std::uint32_t found = 0;
    if (!findDescriptor(reading, found)) return false;
    if (found == 0) return true;
    const Buffer& descriptor = reading.work;
    // The supplementary descriptor shares the primary one's layout, so the same Pvd offsets give
    // its type L path table and its root record.
    const std::uint32_t tableSize = descriptor.getU32LE(Pvd::pathTableSize);
    const std::uint32_t tableLba = descriptor.getU32LE(Pvd::pathTableL);
    const std::uint32_t rootExtent = descriptor.getU32LE(Pvd::rootRecord + DirRecord::extent);
    const std::uint32_t sector = volume.sectorSize();
    // maxDir starts at the root extent; readPathTable and readDirectoryArea take it by reference.
    std::uint32_t maxDir = rootExtent;
    joliet.dirOffset = volume.base + std::uint64_t{rootExtent} * sector;
    if (!reading.readPathTable(tableSize, tableLba, rootExtent, maxDir) ||
        !reading.readDirectoryArea(joliet.area, joliet.dirOffset, rootExtent, maxDir)) {
        return false;
    }
    ExtentJoin extents;
    // ExtentJoin gathers the records of a file with several extents. A Part record joins the last
    // file record, a First one starts a new record with noRow and no sharers, and Malformed ends
    // the read through reading.fail().
    auto onFile = [&](const String& folder, const String& identifier, std::uint32_t pos) {
        std::uint32_t length = 0;
        switch (extents.next(joliet.area, folder, identifier, pos, length)) {
            case ExtentJoin::Step::Malformed:
                return reading.fail();
            case ExtentJoin::Step::Part:
                joliet.records.back().partRecords.push_back(pos);
                return true;
            case ExtentJoin::Step::First:
                break;
        }
        joliet.records.push_back({pos, noRow, 0, {}});
        return true;
    };
    if (!reading.walk(joliet.area, rootExtent, true, onFile)) return false;
    // A file whose last extent never came is malformed.
    if (!extents.complete()) return reading.fail();
    // Sector counts come from user-data bytes and positions from sector, so raw 2352-byte sectors
    // scale correctly: a 4097-byte area takes 3 sectors, which is 7056 image bytes.
    const std::uint64_t sectors = roundUp(joliet.area.size(), userDataSize) / userDataSize;
    const std::uint64_t end = joliet.dirOffset + sectors * sector;
    const std::uint64_t primarySectors =
        roundUp(volume.directoryArea.size(), userDataSize) / userDataSize;
    const std::uint64_t primaryEnd = volume.rootDirOffset + primarySectors * sector;
    // The Joliet directories must start after their descriptor and must not overlap the primary
    // directory area, read from volume.directoryArea and rootDirOffset of the primary tree. Two
    // ranges overlap when each starts before the other ends.
    if (joliet.dirOffset < volume.base + std::uint64_t{found + 1} * sector ||
        (joliet.dirOffset < primaryEnd && volume.rootDirOffset < end)) {
        return reading.fail();
    }
    const std::uint64_t tableSectors = roundUp(tableSize, userDataSize) / userDataSize;
    const std::uint64_t tableStart = volume.base + std::uint64_t{tableLba} * sector;
    // The descriptor block, the path table and the directory area are recorded as structures, each
    // as a start and an end in image bytes.
    volume.structures.emplace_back(volume.base + std::uint64_t{found} * sector,
                                   volume.base + std::uint64_t{found + 1} * sector);
    volume.structures.emplace_back(tableStart, tableStart + tableSectors * sector);
    volume.structures.emplace_back(joliet.dirOffset, end);
    // minimalEnd only grows here and never shrinks.
    volume.minimalEnd = std::max({volume.minimalEnd, end, tableStart + tableSectors * sector});
    return true;
}

void matchJolietRecords(Volume& volume) {
    const std::vector<IsoEntry>& rows = volume.rows;
    for (JolietTree::Record& record : volume.joliet.records) {
        const Buffer& area = volume.joliet.area;
        // The data starts after the extended attribute blocks, as for primary rows, so both trees
        // compute the same offset for the same file.
        const std::uint64_t dataBlock =
            std::uint64_t{area.getU32LE(record.recordPos + DirRecord::extent)} +
            area.getU8(record.recordPos + DirRecord::attributeLength);
        const std::uint64_t offset = volume.base + dataBlock * volume.sectorSize();
        std::uint64_t length = area.getU32LE(record.recordPos + DirRecord::dataLength);
        // A multi-extent file is matched by the sum of its parts' lengths.
        for (const std::uint32_t part : record.partRecords)
            length += area.getU32LE(part + DirRecord::dataLength);
        // lower_bound relies on rows being sorted by offset, and finds the first row at the data
        // offset.
        const auto first =
            std::lower_bound(rows.begin(), rows.end(), offset,
                             [](const IsoEntry& row, std::uint64_t at) { return row.offset < at; });
        for (auto it = first; it != rows.end() && it->offset == offset; ++it) {
            // End-of-ISO rows, extra-data rows and rows of another length never match. The first
            // matching row is kept and sharers counts every match: two rows with the same offset
            // and length give sharers 2.
            if (it->isIsoEnd != 0 || it->isExtraData != 0 || it->dataLength != length) continue;
            if (record.sharers == 0) record.row = static_cast<std::uint32_t>(it - rows.begin());
            record.sharers += 1;
        }
    }
}

}  // namespace Ostrak
