// SPDX-License-Identifier: MIT
// The boot record and catalogue: reading, the rebuild's check, and the new blocks.
#include "discimage/el_torito.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "discimage/ecc.h"
#include "discimage/edc.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"
#include "discimage/volume_trees.h"

namespace Ostrak {

namespace {

constexpr auto block = static_cast<std::uint32_t>(userDataSize);
constexpr std::uint32_t subheaderSize = 8;  // a raw sector's subheader and its copy

enum class Parse { Complete, Short, Malformed };

bool isBootIndicator(std::uint8_t byte) {
    return byte == BootLayout::bootable || byte == BootLayout::notBootable;
}

BootCatalog::Entry entryAt(const Buffer& catalog, std::uint32_t pos) {
    BootCatalog::Entry entry;
    entry.pos = pos;
    entry.loadBlock = catalog.getU32LE(pos + BootLayout::loadBlock);
    entry.sectorCount = catalog.getU16LE(pos + BootLayout::sectorCount);
    entry.mediaType = catalog.getU8(pos + BootLayout::mediaType) & BootLayout::mediaMask;
    return entry;
}

// The entries of the catalogue bytes read so far: the validation entry, the initial
// entry, then sections (a header, its entries, each with its extensions) up to the
// last header's entries. The catalogue ends after the initial entry when no header
// follows it. Short: the bytes end before the catalogue does.
Parse parseCatalog(const Buffer& catalog, std::vector<BootCatalog::Entry>& entries) {
    using namespace BootLayout;
    entries.clear();
    const std::uint32_t size = catalog.size();
    if (size < 2 * entrySize) return Parse::Short;
    std::uint16_t sum = 0;
    for (std::uint32_t at = 0; at < entrySize; at += 2)
        sum = static_cast<std::uint16_t>(sum + catalog.getU16LE(at));
    if (catalog.getU8(0) != validationHeader || catalog.getU8(keyFirst) != 0x55 ||
        catalog.getU8(keyFirst + 1) != 0xAA || sum != 0 || !isBootIndicator(catalog.getU8(32))) {
        return Parse::Malformed;
    }
    entries.push_back(entryAt(catalog, entrySize));
    std::uint32_t pos = 2 * entrySize;
    for (;;) {
        if (pos + entrySize > size) return Parse::Short;
        const std::uint8_t header = catalog.getU8(pos);
        if (header != headerMore && header != headerLast) return Parse::Complete;
        const std::uint32_t count = catalog.getU16LE(pos + headerEntries);
        pos += entrySize;
        for (std::uint32_t k = 0; k < count; ++k) {
            if (pos + entrySize > size) return Parse::Short;
            if (!isBootIndicator(catalog.getU8(pos))) return Parse::Malformed;
            entries.push_back(entryAt(catalog, pos));
            bool more = (catalog.getU8(pos + mediaType) & continuationFollows) != 0;
            pos += entrySize;
            while (more) {
                if (pos + entrySize > size) return Parse::Short;
                if (catalog.getU8(pos) != extension) return Parse::Malformed;
                more = (catalog.getU8(pos + 1) & continuationFollows) != 0;
                pos += entrySize;
            }
        }
        if (header == headerLast) return Parse::Complete;
    }
}

bool readBlock(const ImageSource& source, const BootGeometry& geometry, std::uint64_t lba,
               Buffer& data, Buffer& subheaders);

// The descriptor sector of the boot record, its user data left in record (and its
// subheaders in subheaders); 0: none.
std::uint32_t findBootRecord(const ImageSource& source, const BootGeometry& geometry,
                             Buffer& record, Buffer& subheaders) {
    for (std::uint32_t lba = Pvd::lba + 1; lba < Pvd::lba + Svd::maxDescriptors; ++lba) {
        subheaders.clear();
        if (!readBlock(source, geometry, lba, record, subheaders)) return 0;
        const std::uint8_t type = record.getU8(0);
        if (std::memcmp(record.data() + Pvd::standardId, "CD001", 5) != 0 ||
            type == Svd::typeTerminator) {
            return 0;
        }
        if (type == BootLayout::typeBootRecord &&
            std::memcmp(record.data() + BootLayout::systemId, BootLayout::bootSystemId,
                        sizeof BootLayout::bootSystemId - 1) == 0) {
            return lba;
        }
    }
    return 0;
}

// Bytes a boot image takes from its first block: the emulated diskette's size, or
// its sector count (at least one block).
std::uint64_t imageBytes(const BootCatalog::Entry& entry) {
    switch (entry.mediaType) {
        case 1:
            return std::uint64_t{1200} * 1024;
        case 2:
            return std::uint64_t{1440} * 1024;
        case 3:
            return std::uint64_t{2880} * 1024;
        default:
            return std::max<std::uint64_t>(
                std::uint64_t{entry.sectorCount} * BootLayout::virtualSector, 1);
    }
}

// The new place of a structure of bytes bytes at block lba of the old volume: the
// place of the row whose data starts there (row receives its index), or, for one that
// starts at no row, its own place moved with the sectors around it. False when it
// lies across blocks or in the place of a replaced row, where its sectors are lost.
bool newBlock(const BootRebuild& rebuild, std::uint32_t lba, std::uint64_t bytes,
              std::uint32_t& placed, std::uint32_t& row) {
    const BootGeometry& geometry = rebuild.geometry;
    const std::vector<IsoEntry>& rows = rebuild.rows;
    const std::uint64_t at = geometry.sectorOffset(lba);
    row = noRow;
    const auto first = std::lower_bound(
        rows.begin(), rows.end(), at,
        [](const IsoEntry& entry, std::uint64_t offset) { return entry.offset < offset; });
    for (auto it = first; it != rows.end() && it->offset == at; ++it) {
        if (!it->isOrdinary() || it->sizeInImage == 0) continue;
        row = static_cast<std::uint32_t>(it - rows.begin());
        placed =
            static_cast<std::uint32_t>(rebuild.placement(row).destRelative / geometry.sectorSize);
        return true;
    }
    const std::uint64_t end = at + (bytes + block - 1) / block * geometry.sectorSize;
    const BlockLayout& layout = rebuild.layout;
    if (end <= layout.systemAreaEnd()) {
        placed = lba;
        return true;
    }
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        const std::uint32_t index = layout.blockOf(i);
        if (index == BlockLayout::none || index == 0) continue;
        const RowBlock& moved = layout.block(index);
        if (moved.first != i || at < moved.gapStart || end > moved.end) continue;
        const auto shift = static_cast<std::int64_t>(moved.destStart - moved.start);
        // A block's own row is written from its content: its sectors are kept only
        // when that is the image's, at the place the row takes.
        if (!moved.shared && moved.dataRow != BlockLayout::none && end > moved.start &&
            (rebuild.placement(moved.dataRow).hasNewContent() ||
             (!rows[moved.dataRow].isOrdinary() && shift != 0))) {
            return false;
        }
        placed = static_cast<std::uint32_t>(static_cast<std::int64_t>(lba) +
                                            shift / static_cast<std::int64_t>(geometry.sectorSize));
        return true;
    }
    return false;
}

// The boot record and catalogue with the blocks of the rebuild; false when the plan
// cannot keep them (refusal says why).
bool placeCatalog(const BootCatalog& boot, const BootRebuild& rebuild, Buffer& record,
                  Buffer& catalog, std::uint32_t& catalogLba, BootRefusal& refusal) {
    refusal = BootRefusal::StrayMoves;
    std::uint32_t row = noRow;
    if (!newBlock(rebuild, boot.catalogLba, boot.catalog.size(), catalogLba, row)) return false;
    if (row != noRow && rebuild.placement(row).hasNewContent()) {
        refusal = BootRefusal::CatalogReplaced;
        return false;
    }
    record = boot.record;
    record.setU32LE(catalogLba, BootLayout::catalogBlock);
    catalog = boot.catalog;
    for (const BootCatalog::Entry& entry : boot.entries) {
        std::uint32_t placed = 0;
        if (!newBlock(rebuild, entry.loadBlock, imageBytes(entry), placed, row)) return false;
        catalog.setU32LE(placed, entry.pos + BootLayout::loadBlock);
        if (row == noRow) continue;
        // A count that loads the whole image (in 512-byte sectors, or in whole blocks
        // of four) follows the image's new size. Any other count (0 or 1 where the
        // emulation gives the size, or a fixed load of a few sectors whose loader
        // reads the rest itself) is the disc's own and stays.
        const IsoPlacement& placement = rebuild.placement(row);
        if (!placement.hasNewContent()) continue;
        const std::uint32_t before = rebuild.rows[row].dataLength;
        for (const std::uint32_t unit : {BootLayout::virtualSector, block}) {
            const auto count = [unit](std::uint64_t bytes) {
                return (bytes + unit - 1) / unit * (unit / BootLayout::virtualSector);
            };
            if (before == 0 || entry.sectorCount != count(before)) continue;
            const std::uint64_t after =
                std::min<std::uint64_t>(count(placement.dataLength), 0xFFFF);
            catalog.setU16LE(static_cast<std::uint16_t>(after),
                             entry.pos + BootLayout::sectorCount);
            break;
        }
    }
    refusal = BootRefusal::None;
    return true;
}

// Writes user data (whole blocks) at sector lba of the new image. Raw sectors get
// the subheaders they had (8 bytes each in subheaders), the header of their new place
// and a new EDC and ECC.
bool writeBlocks(const BootGeometry& geometry, ImageSink& out, std::uint64_t shift,
                 const Buffer& data, const std::uint8_t* subheaders, std::uint32_t lba) {
    const std::uint64_t dest = geometry.sectorOffset(lba) + shift;
    if (!geometry.raw()) return out.write(dest, data, 0, data.size());
    const std::uint32_t count = data.size() / block;
    Buffer sectors;
    sectors.resize(count * static_cast<std::uint32_t>(RawSector::size));
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* sector = sectors.data() + std::uint64_t{i} * RawSector::size;
        std::memset(sector, 0, RawSector::userData);
        std::memcpy(sector + RawSector::subheader, subheaders + std::uint64_t{i} * subheaderSize,
                    subheaderSize);
        std::memcpy(sector + RawSector::userData, data.data() + std::uint64_t{i} * block, block);
        const std::uint32_t edc = computeEdc(sector, RawSector::edcFirst, RawSector::edcLast);
        for (std::uint32_t b = 0; b < 4; ++b)
            sector[RawSector::edc + b] = static_cast<std::uint8_t>(edc >> (8 * b));
        computeEccP(sector + RawSector::header);
        computeEccQ(sector + RawSector::header);
        writeSyncHeader(sector, static_cast<std::uint32_t>(dest / RawSector::size + i));
    }
    return out.write(dest, sectors, 0, sectors.size());
}

// Reads the user data of sector lba into data and, for raw sectors, appends its
// subheaders to subheaders.
bool readBlock(const ImageSource& source, const BootGeometry& geometry, std::uint64_t lba,
               Buffer& data, Buffer& subheaders) {
    const std::uint64_t at = geometry.sectorOffset(lba);
    if (!geometry.raw()) return at + block <= geometry.isoEnd && source.read(at, block, data);
    const std::uint32_t length = subheaderSize + block;
    if (at + RawSector::edc > geometry.isoEnd ||
        !source.read(at + RawSector::subheader, length, data)) {
        return false;
    }
    subheaders.overwrite(data, subheaders.size(), subheaderSize);
    static_cast<void>(data.erase(0, subheaderSize));
    return true;
}

// Keeps the first block of the entry's image when it holds a boot information table.
void readInfoTable(const ImageSource& source, const BootGeometry& geometry,
                   BootCatalog::Entry& entry) {
    Buffer first;
    Buffer subheaders;
    if (!readBlock(source, geometry, entry.loadBlock, first, subheaders) ||
        first.getU32LE(BootLayout::infoVolumeBlock) != Pvd::lba ||
        first.getU32LE(BootLayout::infoImageBlock) != entry.loadBlock) {
        return;
    }
    entry.infoBlock = std::move(first);
    entry.infoSubheaders = std::move(subheaders);
}

// The boot information table of each image that moves with its content kept names
// its new block; a new image's table is its maker's.
bool writeInfoTables(const BootCatalog& boot, const BootRebuild& rebuild, ImageSink& out,
                     std::uint64_t shift) {
    for (const BootCatalog::Entry& entry : boot.entries) {
        if (entry.infoBlock.size() == 0) continue;
        std::uint32_t placed = 0;
        std::uint32_t row = noRow;
        if (!newBlock(rebuild, entry.loadBlock, imageBytes(entry), placed, row) ||
            placed == entry.loadBlock || (row != noRow && rebuild.placement(row).hasNewContent())) {
            continue;
        }
        Buffer first = entry.infoBlock;
        first.setU32LE(placed, BootLayout::infoImageBlock);
        if (!writeBlocks(rebuild.geometry, out, shift, first, entry.infoSubheaders.data(), placed))
            return false;
    }
    return true;
}

}  // namespace

void readBootCatalog(const ImageSource& source, const BootGeometry& geometry, BootCatalog& boot) {
    boot = BootCatalog{};
    boot.recordLba = findBootRecord(source, geometry, boot.record, boot.subheaders);
    if (boot.recordLba == 0) {
        boot = BootCatalog{};
        errorRecord.succeed();
        return;
    }
    boot.state = BootCatalog::State::Unreadable;
    boot.catalogLba = boot.record.getU32LE(BootLayout::catalogBlock);
    Buffer sector;
    for (std::uint32_t i = 0; i < BootLayout::maxCatalogBlocks; ++i) {
        if (!readBlock(source, geometry, std::uint64_t{boot.catalogLba} + i, sector,
                       boot.subheaders)) {
            break;
        }
        boot.catalog += sector;
        const Parse parse = parseCatalog(boot.catalog, boot.entries);
        if (parse == Parse::Short) continue;
        if (parse == Parse::Complete) boot.state = BootCatalog::State::Read;
        break;
    }
    if (boot.state != BootCatalog::State::Read) boot.entries.clear();
    for (BootCatalog::Entry& entry : boot.entries) readInfoTable(source, geometry, entry);
    errorRecord.succeed();
}

BootRefusal checkBootCatalog(const BootCatalog& boot, const BootRebuild& rebuild) {
    if (boot.state == BootCatalog::State::None) return BootRefusal::None;
    if (boot.state == BootCatalog::State::Unreadable) return BootRefusal::Unreadable;
    Buffer record;
    Buffer catalog;
    std::uint32_t catalogLba = 0;
    BootRefusal refusal = BootRefusal::None;
    static_cast<void>(placeCatalog(boot, rebuild, record, catalog, catalogLba, refusal));
    return refusal;
}

bool writeBootCatalog(const BootCatalog& boot, const BootRebuild& rebuild, ImageSink& out,
                      std::uint64_t shift) {
    if (boot.state != BootCatalog::State::Read) return true;
    Buffer record;
    Buffer catalog;
    std::uint32_t catalogLba = 0;
    BootRefusal refusal = BootRefusal::None;
    if (!placeCatalog(boot, rebuild, record, catalog, catalogLba, refusal)) return true;
    // The catalogue's sectors went to their new place with the rows around them:
    // written again only when their bytes change.
    const BootGeometry& geometry = rebuild.geometry;
    const std::uint8_t* subheaders = boot.subheaders.data();
    if (catalogLba != boot.catalogLba &&
        !writeBlocks(geometry, out, shift, record, subheaders, boot.recordLba)) {
        return false;
    }
    return (catalog == boot.catalog ||
            writeBlocks(geometry, out, shift, catalog, subheaders + subheaderSize, catalogLba)) &&
           writeInfoTables(boot, rebuild, out, shift);
}

}  // namespace Ostrak
