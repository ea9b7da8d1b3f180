// SPDX-License-Identifier: MIT
// Writing the structures of an ISO 9660 volume (ECMA-119) as 2048-byte user data:
// directory records with an optional system use field, directory areas, path tables,
// the primary volume descriptor and the set terminator. Where these go on the disc
// and how they become sectors is the caller's choice. Depends on nothing but the
// layout headers, so host tools and tests can use it alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Ostrak::IsoWriter {

inline constexpr std::uint32_t blockSize = 2048;

// 7-byte recording date of a directory record (ECMA-119 9.1.5).
using RecordDate = std::array<std::uint8_t, 7>;

struct RecordFields {
    // "NAME.EXT;1", a folder's name, or a single byte 0 (the folder itself) or 1 (its
    // parent).
    std::string_view identifier;
    std::uint32_t extent = 0;
    std::uint32_t dataLength = 0;
    bool directory = false;
    RecordDate date{};
    std::span<const std::uint8_t> systemUse;  // appended after the padded identifier
};

// One directory record (ECMA-119 9.1): its length is 33 bytes, the identifier, a pad
// byte when the identifier's length is even, then the system use field.
[[nodiscard]] std::vector<std::uint8_t> directoryRecord(const RecordFields& fields);

// The CD-XA system use field of a PS1 record: attributes (XaAttribute bits) and the
// XA file number, owner and group zero.
[[nodiscard]] std::array<std::uint8_t, 14> xaSystemUse(std::uint16_t attributes,
                                                       std::uint8_t fileNumber);

// ECMA-119 9.3: directory records sort by name, then extension, each compared as if
// padded with blanks, then by version, higher first.
[[nodiscard]] bool identifierLess(std::string_view a, std::string_view b);

// Records laid one after another into 2048-byte blocks; a record that would cross the
// end of a block starts the next one (ECMA-119 6.8.1.1).
class DirectoryArea {
public:
    // Adds a record and returns its byte position in the area.
    std::size_t add(std::span<const std::uint8_t> record);
    [[nodiscard]] std::uint32_t blocks() const;
    // The area as whole blocks, zero after the last record of each.
    [[nodiscard]] std::vector<std::uint8_t> bytes() const;

private:
    std::vector<std::uint8_t> bytes_;
};

struct PathEntry {
    std::string_view identifier;  // a single byte 0 for the root
    std::uint32_t extent = 0;
    std::uint16_t parent = 1;  // number of the parent's entry, from 1
};

// A path table (ECMA-119 9.4) of the entries in their order; bigEndian for the type M
// table. Not padded to a block.
[[nodiscard]] std::vector<std::uint8_t> pathTable(std::span<const PathEntry> entries,
                                                  bool bigEndian);

struct VolumeFields {
    std::string_view systemId;
    std::string_view volumeId;
    std::uint32_t volumeBlocks = 0;
    std::uint32_t pathTableSize = 0;
    // Locations of the path tables; 0 where there is no copy.
    std::uint32_t pathTableL = 0;
    std::uint32_t pathTableLCopy = 0;
    std::uint32_t pathTableM = 0;
    std::uint32_t pathTableMCopy = 0;
    RecordFields root;  // its system use is left out here
    std::string_view publisherId;
    std::string_view preparerId;
    std::string_view applicationId;
    // Creation and modification date, "YYYYMMDDHHMMSScc", and zone in 15-minute steps;
    // empty: not specified. Expiration and effective dates are never specified.
    std::string_view date;
    std::uint8_t dateZone = 0;
    bool xaMarker = false;  // "CD-XA001" in the application use field
};

// The primary volume descriptor (ECMA-119 8.4), one block.
[[nodiscard]] std::vector<std::uint8_t> primaryVolumeDescriptor(const VolumeFields& fields);

// The volume descriptor set terminator (ECMA-119 8.3), one block.
[[nodiscard]] std::vector<std::uint8_t> setTerminator();

}  // namespace Ostrak::IsoWriter
