// SPDX-License-Identifier: MIT
// The layout of a version 5 compressed-hunks disc image ("MComprHD" at byte 0), read
// from plain bytes: the header, the hunk map (compressed or not) and the CD track
// metadata. Everything in the file is big-endian. The decompressed image is a run of
// hunks of equal size; a CD image's hunks hold whole frames of 2352 sector bytes
// followed by 96 subcode bytes, and each track starts on a multiple of 4 frames.
//
// Every function here treats its bytes as hostile: counts are bounded before use and
// a fault is a value, never a crash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Ostrak {

inline constexpr std::uint32_t kChdHeaderBytes = 124;
inline constexpr std::uint32_t kChdMapHeaderBytes = 16;
inline constexpr std::uint32_t kChdMetadataHeaderBytes = 16;
inline constexpr std::uint32_t kChdSectorBytes = 2352;
inline constexpr std::uint32_t kChdSubcodeBytes = 96;
inline constexpr std::uint32_t kChdFrameBytes = kChdSectorBytes + kChdSubcodeBytes;
inline constexpr std::uint32_t kChdTrackAlignment = 4;  // frames
// Bounds on what a file may claim: a hunk of at most 1 MiB (the programs' memory cap
// holds a few), an image of at most 2 GiB decompressed (a CD holds well under 1 GiB).
inline constexpr std::uint32_t kChdMaxHunkBytes = 1U << 20;
inline constexpr std::uint64_t kChdMaxLogicalBytes = 1ULL << 31;
inline constexpr std::uint32_t kChdMaxTracks = 99;

// Why a file cannot be read.
enum class ChdFault : std::uint8_t {
    None,
    NotChd,       // no tag, or too short for a header
    Unsupported,  // another version, not a CD, or a codec this reader does not have
    NeedsParent,  // the image holds only the differences to a parent image
    Damaged,      // a structure or a hunk that does not check
};

// A codec tag: four ASCII letters read as a big-endian number; 0 is "none".
[[nodiscard]] constexpr std::uint32_t chdTag(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3]));
}

struct ChdHeader {
    std::array<std::uint32_t, 4> codecs{};  // tags; a hunk names its codec by index
    std::uint64_t logicalBytes = 0;         // decompressed size
    std::uint64_t mapOffset = 0;
    std::uint64_t metadataOffset = 0;
    std::uint32_t hunkBytes = 0;
    std::uint32_t unitBytes = 0;
    std::array<std::uint8_t, 20> rawSha1{};     // of the decompressed bytes
    std::array<std::uint8_t, 20> sha1{};        // of those and the metadata
    std::array<std::uint8_t, 20> parentSha1{};  // zero when there is no parent

    [[nodiscard]] std::uint32_t hunkCount() const;
    [[nodiscard]] bool hasParent() const;
    // The map holds 4-byte hunk numbers, not compressed entries, when no codec is named.
    [[nodiscard]] bool rawMap() const { return codecs[0] == 0; }
};

// True when bytes (at least 8) start with the tag.
[[nodiscard]] bool startsWithChdTag(const std::uint8_t* bytes, std::size_t size);

// Reads the first kChdHeaderBytes of bytes. NotChd without the tag; Unsupported for
// another version or a layout that is not whole CD frames; NeedsParent after the
// rest checks; Damaged for sizes out of bounds.
[[nodiscard]] ChdFault parseChdHeader(const std::uint8_t* bytes, std::size_t size, ChdHeader& out);

enum class ChdHunkKind : std::uint8_t {
    Codec0 = 0,  // 0..3: compressed with codecs[kind]
    Stored = 4,  // hunkBytes stored as they are
    Copy = 5,    // the same bytes as hunk `offset` of this file
    Zero = 6,    // all zero (an uncompressed map's empty entry)
};

struct ChdHunk {
    std::uint64_t offset = 0;  // file position, or the hunk copied
    std::uint32_t length = 0;  // compressed length
    std::uint16_t crc = 0;     // of the decompressed hunk, when hasCrc
    ChdHunkKind kind = ChdHunkKind::Zero;
    bool hasCrc = false;
};

// The length of the compressed map that starts at the header's mapOffset, taken from
// the first kChdMapHeaderBytes there; the map as a whole is that many bytes more.
[[nodiscard]] std::uint32_t chdCompressedMapLength(const std::uint8_t* mapHeader);

// Decodes the map: for a compressed map, bytes holds its header and compressed
// entries; for a raw map, 4 bytes per hunk. Entries that point past fileSize, copies
// of a later hunk, parent references and a map whose check value fails are Damaged.
// A copy always names a hunk that is not itself a copy.
[[nodiscard]] ChdFault decodeChdMap(const ChdHeader& header, const std::uint8_t* bytes,
                                    std::size_t size, std::uint64_t fileSize,
                                    std::vector<ChdHunk>& out);

// CRC-16 of the map entries and the hunks: polynomial 0x1021, initial 0xFFFF, most
// significant bit first, no final inversion.
[[nodiscard]] std::uint16_t chdCrc16(const std::uint8_t* data, std::size_t size,
                                     std::uint16_t crc = 0xFFFF);

enum class ChdTrackType : std::uint8_t {
    Mode1,
    Mode1Raw,
    Mode2,
    Mode2Form1,
    Mode2Form2,
    Mode2FormMix,
    Mode2Raw,
    Audio,
};

// One track of a CD image as its metadata entry gives it, and where it lies.
struct ChdTrack {
    std::uint32_t number = 0;  // 1-based, in disc order
    ChdTrackType type = ChdTrackType::Mode1;
    std::uint32_t dataBytes = 0;     // bytes of each frame's sector that the track uses
    std::uint32_t frames = 0;        // frames stored, the pregap included when pregapStored
    std::uint32_t pregap = 0;        // frames
    bool pregapStored = false;       // the pregap's frames are among the stored ones
    std::uint32_t postgap = 0;       // frames, never stored
    bool subcode = false;            // the frames carry subcode
    std::uint64_t firstFrame = 0;    // in the image, padding of earlier tracks included
    std::uint64_t extractStart = 0;  // byte offset in the tracks laid end to end
};

// The metadata tags of CD tracks: the current form, and the one without pregaps.
inline constexpr std::uint32_t kChdTrackTag = chdTag("CHT2");
inline constexpr std::uint32_t kChdOldTrackTag = chdTag("CHTR");

// Reads one track's text ("TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:1234 ...").
[[nodiscard]] bool parseChdTrack(std::string_view text, ChdTrack& out);

// Checks the tracks' numbering and places them: each starts at a multiple of
// kChdTrackAlignment frames, and all must fit in logicalBytes.
[[nodiscard]] bool layOutChdTracks(std::vector<ChdTrack>& tracks, std::uint64_t logicalBytes);

}  // namespace Ostrak
