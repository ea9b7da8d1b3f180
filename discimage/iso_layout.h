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
inline constexpr std::uint32_t systemId = 8;
inline constexpr std::uint32_t volumeId = 40;
inline constexpr std::uint32_t idFieldSize = 32;
inline constexpr std::uint32_t volumeSpaceSize = 80;  // both byte orders
inline constexpr std::uint32_t pathTableSize = 132;
inline constexpr std::uint32_t pathTableL = 140;  // little-endian table location
inline constexpr std::uint32_t rootRecord = 156;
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
inline constexpr std::uint32_t extent = 2;  // little-endian, then big-endian at 6
inline constexpr std::uint32_t extentBE = 6;
inline constexpr std::uint32_t dataLength = 10;  // little-endian, then big-endian at 14
inline constexpr std::uint32_t dataLengthBE = 14;
inline constexpr std::uint32_t flags = 25;
inline constexpr std::uint32_t identifierLength = 32;
inline constexpr std::uint32_t identifier = 33;
inline constexpr std::uint8_t flagDirectory = 0x02;
}  // namespace DirRecord

// Path table record (ECMA-119 9.4).
namespace PathRecord {
inline constexpr std::uint32_t identifierLength = 0;
inline constexpr std::uint32_t extent = 2;
// Record length from the identifier length: 8 bytes of fields, the identifier,
// padded to an even length.
constexpr std::uint32_t length(std::uint8_t idLength) { return (idLength + 8u + 1u) & ~1u; }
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
