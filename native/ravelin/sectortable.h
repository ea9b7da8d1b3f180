// SPDX-License-Identifier: MIT
// The sector table of a game disc: from sector 24 on, the user data of consecutive
// sectors holds 512 little-endian words each, grouped by entry. An entry's words are
// zero or more continuation words (bit 23 set) and one final word: bits 0-23 the
// entry's start sector, bits 24-31 its fill, the 8-byte units left unused at the end
// of the file's last sector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ostrak::Ravelin {

constexpr std::uint32_t kTableFirstSector = 24;
// Reading stops after the sector that completes entry 6000 or more.
constexpr std::uint32_t kTableEntryLimit = 6000;
constexpr std::size_t kWordsPerSector = 512;
// 5,999 entries plus the 512 that the last sector can complete, plus the one after.
constexpr std::size_t kTableCapacity = kTableEntryLimit + kWordsPerSector;
constexpr std::uint32_t kContinuationBit = 0x800000;
constexpr std::uint32_t kStartMask = 0xFFFFFF;

struct DumpReinEntry {
    std::uint32_t start = 0;
    std::uint8_t fill = 0;
    // Table words of the entry, its final word included. Counted in 32 bits so that
    // a long run of continuation words is written back exactly as it was read.
    std::uint32_t words = 0;
};

// The working copy of the table. Entries past those read stay zeroed and take one
// word each when written.
class SectorTable {
public:
    SectorTable() : entries_(kTableCapacity) {}

    // Takes the 2048 bytes of user data of the next table sector. Returns true while
    // more sectors are wanted.
    [[nodiscard]] bool read(const std::uint8_t* userData);
    [[nodiscard]] std::uint32_t count() const { return count_; }
    DumpReinEntry& entry(std::size_t index) { return entries_[index]; }
    const DumpReinEntry& entry(std::size_t index) const { return entries_[index]; }

private:
    std::vector<DumpReinEntry> entries_;
    std::uint32_t count_ = 0;
};

// Writes a table back one sector at a time, in the order it was read.
class SectorTableWriter {
public:
    explicit SectorTableWriter(const SectorTable& table) : table_(table) {}

    // False once the table is written, or when the next entry starts beyond
    // sectorCount; otherwise fills the 2048 bytes of the next table sector.
    [[nodiscard]] bool write(std::uint8_t* userData, std::uint32_t sectorCount);

private:
    const SectorTable& table_;
    std::uint32_t entry_ = 0;
    std::uint32_t word_ = 0;
};

// Completes a Mode 2 Form 1 sector in place after its subheader or user data
// changed: EDC over bytes 16-2071, P and Q parity (ECMA-130) computed over a zero
// header, then minute, second and frame restored and the mode byte set to 2. Sync
// and address are kept as found.
void completeSector(std::uint8_t* sector);

}  // namespace Ostrak::Ravelin
