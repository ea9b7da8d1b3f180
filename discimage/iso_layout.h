// SPDX-License-Identifier: MIT
// On-disc layouts of the ISO 9660 volume (ECMA-119) and of the few UDF structures
// the library reads and updates, as named byte offsets.
#pragma once

#include <cstdint>

namespace Ostrak {

inline constexpr std::uint32_t pspFileSlot = 32768;  // PSP files start on 32 KiB
// The directory area and the UDF metadata are read whole; no real disc comes near.
inline constexpr std::uint64_t maxDirectoryArea = 256u << 20;

// Primary volume descriptor (ECMA-119 8.4), in sector 16 of the volume.
namespace Pvd {
inline constexpr std::uint32_t lba = 16;
inline constexpr std::uint32_t readSize = 190;  // through the root directory record
inline constexpr std::uint32_t type = 0;
inline constexpr std::uint32_t standardId = 1;  // "CD001"
inline constexpr std::uint32_t version = 6;
inline constexpr std::uint32_t systemId = 8;
inline constexpr std::uint32_t volumeId = 40;
inline constexpr std::uint32_t idFieldSize = 32;
inline constexpr std::uint32_t volumeSpaceSize = 80;  // both byte orders
inline constexpr std::uint32_t volumeSetSize = 120;   // both byte orders, 16-bit
inline constexpr std::uint32_t volumeSequence = 124;  // both byte orders, 16-bit
inline constexpr std::uint32_t blockSize = 128;       // both byte orders, 16-bit
inline constexpr std::uint32_t pathTableSize = 132;
inline constexpr std::uint32_t pathTableL = 140;  // little-endian table location
inline constexpr std::uint32_t pathTableLCopy = 144;
inline constexpr std::uint32_t pathTableM = 148;  // big-endian table location
inline constexpr std::uint32_t pathTableMCopy = 152;
inline constexpr std::uint32_t rootRecord = 156;
inline constexpr std::uint32_t rootRecordSize = 34;
inline constexpr std::uint32_t volumeSetId = 190;  // 128 bytes each: set, publisher,
inline constexpr std::uint32_t publisherId = 318;  // preparer, application
inline constexpr std::uint32_t preparerId = 446;
inline constexpr std::uint32_t applicationId = 574;
inline constexpr std::uint32_t longIdFieldSize = 128;
inline constexpr std::uint32_t copyrightFile = 702;   // 37 bytes each: copyright, abstract,
inline constexpr std::uint32_t fileIdFieldSize = 37;  // bibliography
inline constexpr std::uint32_t dates = 813;    // creation, modification, expiration, effective
inline constexpr std::uint32_t dateSize = 17;  // 16 digits, then the zone in 15-minute steps
inline constexpr std::uint32_t fileStructureVersion = 881;
inline constexpr std::uint32_t xaMarker = 1024;  // "CD-XA001", inside the application use field
inline constexpr std::uint8_t typePrimary = 1;
}  // namespace Pvd

// Supplementary volume descriptor (ECMA-119 8.5): the primary's layout, with escape
// sequences naming the character set of its identifiers.
namespace Svd {
inline constexpr std::uint8_t typeSupplementary = 2;
inline constexpr std::uint8_t typeTerminator = 255;
inline constexpr std::uint32_t escapeSequences = 88;
inline constexpr std::uint32_t maxDescriptors = 32;  // descriptors looked at after the primary
}  // namespace Svd

// Directory record (ECMA-119 9.1).
namespace DirRecord {
inline constexpr std::uint32_t length = 0;
inline constexpr std::uint32_t attributeLength = 1;  // extended attribute record, in blocks
inline constexpr std::uint32_t extent = 2;           // little-endian, then big-endian at 6
inline constexpr std::uint32_t extentBE = 6;
inline constexpr std::uint32_t dataLength = 10;  // little-endian, then big-endian at 14
inline constexpr std::uint32_t dataLengthBE = 14;
inline constexpr std::uint32_t date = 18;  // 7 bytes: years since 1900, month, ... zone
inline constexpr std::uint32_t dateSize = 7;
inline constexpr std::uint32_t flags = 25;
inline constexpr std::uint32_t volumeSequence = 28;  // both byte orders, 16-bit
inline constexpr std::uint32_t identifierLength = 32;
inline constexpr std::uint32_t identifier = 33;
inline constexpr std::uint8_t flagDirectory = 0x02;
inline constexpr std::uint8_t flagAssociated = 0x04;
inline constexpr std::uint8_t flagMultiExtent = 0x80;  // another record of the file follows
}  // namespace DirRecord

// The CD-XA system use field that PS1 discs carry at the end of every directory
// record: owner and group ids, attributes (big-endian), "XA", the file number.
namespace XaRecord {
inline constexpr std::uint32_t size = 14;
inline constexpr std::uint32_t attributes = 4;
inline constexpr std::uint32_t signature = 6;
inline constexpr std::uint32_t fileNumber = 8;
}  // namespace XaRecord

// Attribute bits of the CD-XA field: read and execute for owner, group and world, and
// what the extent holds.
namespace XaAttribute {
inline constexpr std::uint16_t permissions = 0x0555;
inline constexpr std::uint16_t form1 = 0x0800;
inline constexpr std::uint16_t form2 = 0x1000;
inline constexpr std::uint16_t interleaved = 0x2000;
inline constexpr std::uint16_t cdda = 0x4000;
inline constexpr std::uint16_t directory = 0x8000;
}  // namespace XaAttribute

// Path table record (ECMA-119 9.4).
namespace PathRecord {
inline constexpr std::uint32_t identifierLength = 0;
inline constexpr std::uint32_t extent = 2;
inline constexpr std::uint32_t parent = 6;  // number of the parent's record, from 1
inline constexpr std::uint32_t identifier = 8;
// Record length from the identifier length: 8 bytes of fields, the identifier,
// padded to an even length.
[[nodiscard]] constexpr std::uint32_t length(std::uint8_t idLength) {
    return (idLength + 8u + 1u) & ~1u;
}
}  // namespace PathRecord

// UDF structures used to keep a PS2/PSP volume's UDF side in step with ISO 9660.
namespace Udf {
inline constexpr std::uint32_t firstLoaded = 17;  // sectors 17..256 are read
inline constexpr std::uint32_t anchor = 256;
inline constexpr std::uint32_t firstAfterReserved = 257;  // root directory from here
inline constexpr std::uint32_t anchorSequenceLocation = 20;
inline constexpr std::uint32_t partitionStart = 188;
inline constexpr std::uint32_t tagLocation = 12;
inline constexpr std::uint16_t tagPartition = 5;
inline constexpr std::uint16_t tagTerminating = 8;
inline constexpr std::uint16_t tagFileEntry = 261;
inline constexpr std::uint32_t anchorTagVersion = 0x00020002;  // tag 2, version 2
// File entry fields.
inline constexpr std::uint32_t informationLength = 56;
inline constexpr std::uint32_t blocksRecorded = 64;
inline constexpr std::uint32_t attributesLength = 168;  // L_EA
inline constexpr std::uint32_t entryAttributes = 176;   // extended attributes, then descriptors
inline constexpr std::uint32_t shortAllocation = 8;     // extent length, then position
inline constexpr std::uint32_t entryExtentLength = 308;
inline constexpr std::uint32_t entryExtentPosition = 312;
}  // namespace Udf

}  // namespace Ostrak
