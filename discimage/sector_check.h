// SPDX-License-Identifier: MIT
// Checking and regenerating the error detection and correction fields of raw
// CD-ROM XA Mode 2 sectors (ECMA-130 annexes A and B, with the XA Form 1 and Form 2
// layouts), one sector at a time on plain byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Ostrak {

// What a check found wrong, as bits.
namespace SectorFault {
inline constexpr std::uint32_t sync = 0x01;     // bytes 0..11 are not the sync pattern
inline constexpr std::uint32_t address = 0x02;  // the header's time is not the sector's LBA
inline constexpr std::uint32_t mode = 0x04;     // the mode byte is not 2
inline constexpr std::uint32_t edc = 0x08;      // Form 1 or Form 2 EDC
inline constexpr std::uint32_t eccP = 0x10;     // Form 1 P parity
inline constexpr std::uint32_t eccQ = 0x20;     // Form 1 Q parity
// The two subheader copies disagree on the form: the sector's layout is in doubt.
inline constexpr std::uint32_t subheader = 0x40;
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
[[nodiscard]] SectorCheck checkSector(const std::uint8_t* sector, std::uint32_t lba);

// What repairSector did.
enum class SectorRepair : std::uint8_t {
    Corrected,        // wrong bytes restored, by the P and Q parity or from the other
                      // subheader copy, with the EDC checking afterwards
    ParityRewritten,  // the data checked by its EDC: only the P and Q were wrong
    Refused,          // nothing proves the data right: the sector is left as it was
};

// Mends a sector with sync and mode 2 whose check found its EDC, ECC or subheader
// wrong, only where the result is proven: a Form 1 sector by decoding its P and Q
// parity (ECMA-130 annex A) with the EDC checking the result, or, when the parity
// cannot be decoded but the EDC checks the data as stored, by new P and Q. A
// Form 2 sector has no parity: it is mended only when taking one subheader copy for
// the other makes its EDC check. The form is read from both subheader copies; where
// they disagree, the reading under which the EDC checks holds. The header (outside
// the parity in Mode 2) is never changed. corrected: bytes changed.
[[nodiscard]] SectorRepair repairSector(std::uint8_t* sector, std::uint32_t& corrected);

// Whether the sector's EDC checks its data: a Form 1 sector's over its subheader and
// user data, a Form 2 sector's over its subheader and 2324 bytes. A sector without
// sync or of another mode than 2, and a Form 2 sector whose EDC field is zero (it
// has none), carry no EDC and check. The form is that of the first subheader copy.
[[nodiscard]] bool edcChecks(const std::uint8_t* sector);

// Checks the EDC of the count raw sectors at sectors, the first at lba. A sector whose
// EDC fails is mended in place when repairSector proves it right again, and
// corrected(lba) is told of it; the check stops at the first sector that cannot be
// mended. Returns the number of sectors checked or mended before it (count when all
// are sound). Only the EDC is computed for a sound sector: the check costs about one
// pass of the EDC over the bytes.
[[nodiscard]] std::size_t checkSectorRange(std::uint8_t* sectors, std::size_t count,
                                           std::uint32_t lba,
                                           const std::function<void(std::uint32_t)>& corrected);

// Writes the names of faults ("sync, address, EDC") into text, zero-terminated and
// cut to capacity; returns the length written.
std::size_t sectorFaultText(std::uint32_t faults, char* text, std::size_t capacity);

}  // namespace Ostrak
