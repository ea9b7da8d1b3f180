// SPDX-License-Identifier: MIT
// The primary tree: identification, path table, directory area and file rows.
#include "discimage/primary_tree.h"

#include <algorithm>
#include <cstring>

#include "discimage/iso_layout.h"
#include "discimage/sector.h"

namespace Ostrak {

namespace {

// Indexed by volume.kind when no systemId is given, so this relies on kind being 0, 1 or 2.
const char* const defaultSystemIds[] = {"PLAYSTATION", "PLAYSTATION", "PSP GAME"};

// The field may run on past the expected text, as the blanks of a padded field do; an empty
// expected string matches any field.
bool prefixMatches(const String& field, const char* expected) {
    const std::size_t length = std::strlen(expected);
    return field.size() >= length && std::memcmp(field.data(), expected, length) == 0;
}

// Where the descriptor places the tree.
struct PrimaryDescriptor {
    std::uint32_t pathTableSize = 0;
    std::uint32_t pathTableLba = 0;
    std::uint32_t rootExtent = 0;
};

bool identifyVolume(VolumeReading& reading, const char* volumeId, const char* systemId,
                    PrimaryDescriptor& descriptor) {
    Buffer& bytes = reading.work;
    // The descriptor block lands in reading.work and replaces whatever was there.
    if (!reading.source.read(reading.volume.userDataOffset(Pvd::lba), Pvd::readSize, bytes)) {
        return false;
    }
    const String volume = bytes.textAt(Pvd::volumeId, Pvd::idFieldSize);
    const String system = bytes.textAt(Pvd::systemId, Pvd::idFieldSize);
    // A null volumeId skips this check; a null systemId falls back to the default for the image
    // kind.
    if (volumeId != nullptr && !prefixMatches(volume, volumeId)) {
        return reading.fail();
    }
    if (!prefixMatches(system,
                       systemId != nullptr ? systemId : defaultSystemIds[reading.volume.kind])) {
        return reading.fail();
    }
    // The little-endian halves are read, and the path table location is that of the type L table.
    descriptor.pathTableSize = bytes.getU32LE(Pvd::pathTableSize);
    descriptor.pathTableLba = bytes.getU32LE(Pvd::pathTableL);
    descriptor.rootExtent = bytes.getU32LE(Pvd::rootRecord + DirRecord::extent);
    return true;
}

// The row of the file record at recordPos of the directory area: its name without
// the version ";1" or a final ".", where its data starts (after the extended
// attribute record, when the extent holds one) and its length, whether it is an
// associated file, and for PS1 whether its first sector is a real-time (XA) one.
bool addFileRow(VolumeReading& reading, const String& folder, const String& identifier,
                std::uint32_t recordPos) {
    Volume& volume = reading.volume;
    String name = identifier;
    // Only a final ";1" is dropped: "FILE.BIN;1" becomes "FILE.BIN", "README.;1" becomes "README",
    // and "FILE.BIN;2" keeps its version.
    if (name.size() >= 2 && name.at(name.size() - 2) == ';' && name.at(name.size() - 1) == '1') {
        name.truncateBy(2);
    }
    if (!name.empty() && name.at(name.size() - 1) == '.') {
        name.truncateBy(1);
    }
    const Buffer& area = volume.directoryArea;
    const std::uint32_t extent = area.getU32LE(recordPos + DirRecord::extent);
    const std::uint32_t attributeBlocks = area.getU8(recordPos + DirRecord::attributeLength);
    IsoEntry row;
    row.path = Dir(folder + name, false, kPathFile);
    row.attributeBytes = attributeBlocks * volume.sectorSize();
    // Extended attribute blocks precede the data within the extent: with 2352-byte sectors, extent
    // 30 and one attribute block, the data starts at base + 31 * 2352.
    row.offset = volume.base + (std::uint64_t{extent} + attributeBlocks) * volume.sectorSize();
    row.isAssociated = (area.getU8(recordPos + DirRecord::flags) & DirRecord::flagAssociated) != 0;
    row.dataLength = area.getU32LE(recordPos + DirRecord::dataLength);
    const std::uint64_t size = volume.sizeInImageFor(row.dataLength);
    // Clamped to 32 bits, since sizeInImageFor returns a 64-bit size.
    row.sizeInImage = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
    row.recordPos = recordPos;
    // A row is absent when its data would run past isoEnd.
    row.isAbsent = row.offset + size > volume.isoEnd ? 1 : 0;
    // The XA check reads only a present row whose first sector reaches RawSector::userData inside
    // the image. Byte 6 of the 7 bytes read from the header is the one tested against
    // Submode::streamed.
    if (volume.kind == kImagePs1 && row.isAbsent == 0 &&
        row.offset + RawSector::userData <= volume.imageSize) {
        if (!reading.source.read(row.offset + RawSector::header, 7, reading.work)) {
            return false;
        }
        row.isXa = (reading.work.getU8(6) & Submode::streamed) != 0 ? 1 : 0;
    }
    volume.rows.push_back(std::move(row));
    return true;
}

// The last row takes the further extent of its file, whose record is at recordPos,
// and the file's length so far.
void extendRow(Volume& volume, std::uint32_t recordPos, std::uint32_t length) {
    // length is the file's total so far, as ExtentJoin hands it over, so dataLength is replaced
    // rather than added to, and the size and absence are recomputed from it.
    IsoEntry& row = volume.rows.back();
    row.partRecords.push_back(recordPos);
    row.dataLength = length;
    const std::uint64_t size = volume.sizeInImageFor(length);
    row.sizeInImage = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
    row.isAbsent = row.offset + size > volume.isoEnd ? 1 : 0;
}

}  // namespace

// Runs identification, the path table, the directory area, the walk and the multi-extent check in
// that order, and any failure ends the read. A Joliet read must come after this, since it uses the
// directory area and root offset set here, and this function replaces minimalEnd while
// readJolietTree only raises it.
bool readPrimaryTree(VolumeReading& reading, const char* volumeId, const char* systemId,
                     std::uint64_t& firstFile) {
    Volume& volume = reading.volume;
    PrimaryDescriptor descriptor;
    if (!identifyVolume(reading, volumeId, systemId, descriptor)) {
        return false;
    }
    const std::uint32_t sector = volume.sectorSize();
    volume.rootDirOffset = volume.base + std::uint64_t{descriptor.rootExtent} * sector;
    std::uint32_t maxDir = descriptor.rootExtent;
    // firstFile stays at the maximum when no row is present.
    firstFile = ~std::uint64_t{0};
    ExtentJoin extents;
    auto onFile = [&](const String& folder, const String& identifier, std::uint32_t pos) {
        std::uint32_t length = 0;
        switch (extents.next(volume.directoryArea, folder, identifier, pos, length)) {
            case ExtentJoin::Step::Malformed:
                return reading.fail();
            case ExtentJoin::Step::Part:
                extendRow(volume, pos, length);
                return true;
            case ExtentJoin::Step::First:
                break;
        }
        if (!addFileRow(reading, folder, identifier, pos)) return false;
        // Absent rows do not count toward firstFile, and neither do the later extents of a file.
        if (!volume.rows.back().isAbsent)
            firstFile = std::min(firstFile, volume.rows.back().offset);
        return true;
    };
    if (!reading.readPathTable(descriptor.pathTableSize, descriptor.pathTableLba,
                               descriptor.rootExtent, maxDir) ||
        !reading.readDirectoryArea(volume.directoryArea, volume.rootDirOffset,
                                   descriptor.rootExtent, maxDir) ||
        !reading.walk(volume.directoryArea, descriptor.rootExtent, false, onFile)) {
        return false;
    }
    // A multi-extent file whose last extent never came is malformed.
    if (!extents.complete()) return reading.fail();
    // The descriptors, the path tables and the directories stay in the system area,
    // whatever extents the records give.
    const std::uint64_t tableSectors =
        roundUp(descriptor.pathTableSize, userDataSize) / userDataSize;
    const std::uint64_t areaSectors =
        roundUp(volume.directoryArea.size(), userDataSize) / userDataSize;
    const std::uint64_t tableStart = volume.base + std::uint64_t{descriptor.pathTableLba} * sector;
    const std::uint64_t areaEnd = volume.rootDirOffset + areaSectors * sector;
    // The recorded structures are the primary descriptor block, the type L path table and the
    // directory area, in image bytes.
    volume.structures.emplace_back(volume.base + std::uint64_t{Pvd::lba} * sector,
                                   volume.base + std::uint64_t{Pvd::lba + 1} * sector);
    volume.structures.emplace_back(tableStart, tableStart + tableSectors * sector);
    volume.structures.emplace_back(volume.rootDirOffset, areaEnd);
    volume.minimalEnd = std::max({volume.base + std::uint64_t{Pvd::lba + 1} * sector,
                                  tableStart + tableSectors * sector, areaEnd});
    return true;
}

}  // namespace Ostrak
