// SPDX-License-Identifier: MIT
// Checking and regenerating the error detection and correction fields of raw
// CD-ROM XA Mode 2 sectors (ECMA-130 annexes A and B, with the XA Form 1 and Form 2
// layouts), one sector at a time on plain byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostrak {

// What a check found wrong, as bits.
namespace SectorFault {
inline constexpr std::uint32_t sync = 0x01;     // bytes 0..11 are not the sync pattern
inline constexpr std::uint32_t address = 0x02;  // the header's time is not the sector's LBA
inline constexpr std::uint32_t mode = 0x04;     // the mode byte is not 2
inline constexpr std::uint32_t edc = 0x08;      // Form 1 or Form 2 EDC
inline constexpr std::uint32_t eccP = 0x10;     // Form 1 P parity
inline constexpr std::uint32_t eccQ = 0x20;     // Form 1 Q parity
}  // namespace SectorFault

// How the submode of the first subheader copy lays the sector out.
enum class SectorForm : std::uint8_t {
    None,       // no sync or not Mode 2: no form is read
    Form1,      // 2048 bytes, EDC, P and Q
    Form2,      // 2324 bytes and an EDC
    Form2Bare,  // 2324 bytes and a zero EDC field (the EDC is optional in Form 2)
};

struct SectorCheck {
    std::uint32_t faults = 0;
    SectorForm form = SectorForm::None;
};

// Checks the raw sector found at position lba of its track. A sector without sync
// or with another mode than 2 gets only those faults: its other fields mean nothing.
SectorCheck checkSector(const std::uint8_t* sector, std::uint32_t lba);

// Recomputes the fields checkSector checks the parity of: a Form 1 sector gets its
// EDC, P and Q (computed over a zero header, which is then restored), a Form 2
// sector its EDC unless its EDC field is zero. A sector without sync or not in mode
// 2 is left as it is. Returns true when a byte changed.
bool refreshSectorParity(std::uint8_t* sector);

// Writes the names of faults ("sync, address, EDC") into text, zero-terminated and
// cut to capacity; returns the length written.
std::size_t sectorFaultText(std::uint32_t faults, char* text, std::size_t capacity);

}  // namespace Ostrak
