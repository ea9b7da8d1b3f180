// SPDX-License-Identifier: MIT
// Bootable volumes: the boot record among the volume descriptors points at a boot
// catalogue, whose entries point at boot images by their first block. The catalogue
// is read with the volume and, when a rebuild moves it or a boot image it names, is
// written back with the new blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/buffer.h"
#include "discimage/block_layout.h"
#include "discimage/file_table.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"

namespace Ostrak {

// Byte offsets of the boot record and of the catalogue's 32-byte entries.
namespace BootLayout {
inline constexpr std::uint32_t systemId = 7;  // bootSystemId, zero padded
// The boot system identifier a boot record carries, as the disc holds it.
inline constexpr char bootSystemId[] = "EL TORITO SPECIFICATION";
inline constexpr std::uint32_t systemIdSize = 32;
inline constexpr std::uint32_t catalogBlock = 71;  // little-endian
inline constexpr std::uint8_t typeBootRecord = 0;
inline constexpr std::uint32_t entrySize = 32;
// Validation entry: header id 1, platform, reserved, id string, checksum (the
// little-endian words of the entry sum to zero), then 55 AA.
inline constexpr std::uint8_t validationHeader = 1;
inline constexpr std::uint32_t keyFirst = 30;
// Initial and section entries: boot indicator, media type (bit 5 of a section
// entry: an extension follows), load segment, system type, sector count in 512-byte
// virtual sectors, load block.
inline constexpr std::uint8_t bootable = 0x88;
inline constexpr std::uint8_t notBootable = 0x00;
inline constexpr std::uint32_t mediaType = 1;
inline constexpr std::uint32_t sectorCount = 6;
inline constexpr std::uint32_t loadBlock = 8;
inline constexpr std::uint8_t continuationFollows = 0x20;
inline constexpr std::uint8_t mediaMask = 0x0F;
// Section header: 90 with more headers after its entries, 91 for the last; the
// number of its entries at 2.
inline constexpr std::uint8_t headerMore = 0x90;
inline constexpr std::uint8_t headerLast = 0x91;
inline constexpr std::uint32_t headerEntries = 2;
// Entry extension: 44; bit 5 of its second byte: another extension follows.
inline constexpr std::uint8_t extension = 0x44;
inline constexpr std::uint32_t virtualSector = 512;
// Catalogues longer than this are not read.
inline constexpr std::uint32_t maxCatalogBlocks = 64;
// A boot information table, which a mastering tool may patch into the first block of
// a boot image: the primary descriptor's block, the image's own block, its length and
// a checksum of its bytes from 64 on (all little-endian).
inline constexpr std::uint32_t infoVolumeBlock = 8;
inline constexpr std::uint32_t infoImageBlock = 12;
}  // namespace BootLayout

struct BootCatalog {
    enum class State : std::uint8_t {
        None,        // no boot record
        Read,        // record and catalogue read whole
        Unreadable,  // a boot record whose catalogue cannot be read whole
    };
    // One entry that names a boot image.
    struct Entry {
        std::uint32_t pos = 0;  // byte position in the catalogue
        std::uint32_t loadBlock = 0;
        std::uint16_t sectorCount = 0;
        std::uint8_t mediaType = 0;
        // The image's first block, when it holds a boot information table (its fields
        // name the primary descriptor's block and the image's own), with the raw
        // sector's subheaders; empty otherwise.
        Buffer infoBlock;
        Buffer infoSubheaders;
    };
    State state = State::None;
    std::uint32_t recordLba = 0;   // the boot record's sector
    std::uint32_t catalogLba = 0;  // the catalogue's first sector
    Buffer record;                 // the boot record's user data
    Buffer catalog;                // the catalogue's sectors as user data
    // Raw sectors: the 8 subheader bytes of the record's sector, then of each of the
    // catalogue's, kept for the rewritten sectors.
    Buffer subheaders;
    std::vector<Entry> entries;
};

// Where the volume lies in its image: sector 0 at base, sectorSize bytes a sector
// (2352: raw sectors with their user data at 24), isoEnd where the data track ends.
struct BootGeometry {
    std::uint64_t base = 0;
    std::uint32_t sectorSize = 2048;
    std::uint64_t isoEnd = 0;

    [[nodiscard]] bool raw() const { return sectorSize != 2048; }
    [[nodiscard]] std::uint64_t sectorOffset(std::uint64_t lba) const {
        return base + lba * sectorSize;
    }
};

// Reads the boot record among the descriptors after the primary one (up to the set's
// terminator) and the catalogue it names. Never fails: a volume without a record is
// State::None, one whose catalogue cannot be read whole State::Unreadable; the
// error record is left clear.
void readBootCatalog(const ImageSource& source, const BootGeometry& geometry, BootCatalog& boot);

// A rebuild as the boot records see it: the rows, their planned places and blocks.
struct BootRebuild {
    const std::vector<IsoEntry>& rows;
    std::function<const IsoPlacement&(std::uint32_t)> placement;
    const BlockLayout& layout;
    BootGeometry geometry;
};

// Why a rebuild cannot keep a volume bootable.
enum class BootRefusal : std::uint8_t {
    None,
    Unreadable,       // the catalogue cannot be read whole
    CatalogReplaced,  // the catalogue's own row gets new content
    StrayMoves,       // the catalogue or a boot image lies outside every row start and
                      // its sectors would move
};

// The refusal for the plan, or None.
[[nodiscard]] BootRefusal checkBootCatalog(const BootCatalog& boot, const BootRebuild& rebuild);

// Writes into out (the new image starting shift bytes after the old one) the boot
// record and the catalogue with their new blocks, when the rebuild moves the
// catalogue or a boot image, or changes a boot image's size; raw sectors keep their
// subheaders and get a new EDC and ECC. The plan must have passed checkBootCatalog:
// nothing is written for one that did not, nor without a readable catalogue. False
// on a write error.
[[nodiscard]] bool writeBootCatalog(const BootCatalog& boot, const BootRebuild& rebuild,
                                    ImageSink& out, std::uint64_t shift);

}  // namespace Ostrak
