// SPDX-License-Identifier: MIT
#include "discimage/sector_check.h"

#include <cstring>
#include <initializer_list>

#include "core/byte_order.h"
#include "discimage/sector.h"

namespace Ostrak {

namespace {

constexpr std::size_t parityBytes = RawSector::size - RawSector::edc;  // EDC, P and Q: 280

SectorForm formOf(const std::uint8_t* sector) {
    if ((sector[RawSector::subheader + 2] & Submode::form2) == 0) return SectorForm::Form1;
    return readLe32(sector + RawSector::form2Edc) == 0 ? SectorForm::Form2Bare : SectorForm::Form2;
}

// Writes the EDC, P and Q of a Form 1 sector into parity (280 bytes) without
// touching the sector: P and Q are computed on a copy whose header is zero.
void form1Parity(const std::uint8_t* sector, std::uint8_t* parity) {
    std::uint8_t work[RawSector::size - RawSector::header];
    std::memcpy(work, sector + RawSector::header, sizeof work);
    std::memset(work, 0, RawSector::subheader - RawSector::header);
    writeLe32(work + RawSector::edc - RawSector::header,
              computeEdc(sector, RawSector::edcFirst, RawSector::edcLast));
    computeEccP(work);
    computeEccQ(work);
    std::memcpy(parity, work + RawSector::edc - RawSector::header, parityBytes);
}

std::uint32_t form2Edc(const std::uint8_t* sector) {
    return computeEdc(sector, RawSector::edcFirst, RawSector::form2Edc - 1);
}

}  // namespace

SectorCheck checkSector(const std::uint8_t* sector, std::uint32_t lba) {
    SectorCheck check;
    if (!hasSync(sector)) check.faults |= SectorFault::sync;
    if (sector[RawSector::mode] != 2) check.faults |= SectorFault::mode;
    if (check.faults != 0) return check;
    if (headerToLba(readLe32(sector + RawSector::header), false) != lba)
        check.faults |= SectorFault::address;
    check.form = formOf(sector);
    if (check.form == SectorForm::Form2) {
        if (form2Edc(sector) != readLe32(sector + RawSector::form2Edc))
            check.faults |= SectorFault::edc;
    } else if (check.form == SectorForm::Form1) {
        std::uint8_t parity[parityBytes];
        form1Parity(sector, parity);
        const std::uint8_t* stored = sector + RawSector::edc;
        const std::size_t pAt = RawSector::eccP - RawSector::edc;
        const std::size_t qAt = RawSector::eccQ - RawSector::edc;
        if (std::memcmp(parity, stored, pAt) != 0) check.faults |= SectorFault::edc;
        if (std::memcmp(parity + pAt, stored + pAt, qAt - pAt) != 0)
            check.faults |= SectorFault::eccP;
        if (std::memcmp(parity + qAt, stored + qAt, parityBytes - qAt) != 0)
            check.faults |= SectorFault::eccQ;
    }
    return check;
}

bool refreshSectorParity(std::uint8_t* sector) {
    if (!hasSync(sector) || sector[RawSector::mode] != 2) return false;
    switch (formOf(sector)) {
        case SectorForm::Form1: {
            std::uint8_t parity[parityBytes];
            form1Parity(sector, parity);
            if (std::memcmp(parity, sector + RawSector::edc, parityBytes) == 0) return false;
            std::memcpy(sector + RawSector::edc, parity, parityBytes);
            return true;
        }
        case SectorForm::Form2: {
            const std::uint32_t edc = form2Edc(sector);
            if (edc == readLe32(sector + RawSector::form2Edc)) return false;
            writeLe32(sector + RawSector::form2Edc, edc);
            return true;
        }
        default:
            return false;
    }
}

std::size_t sectorFaultText(std::uint32_t faults, char* text, std::size_t capacity) {
    static constexpr struct {
        std::uint32_t bit;
        const char* name;
    } names[] = {{SectorFault::sync, "sync"},  {SectorFault::address, "address"},
                 {SectorFault::mode, "mode"},  {SectorFault::edc, "EDC"},
                 {SectorFault::eccP, "ECC P"}, {SectorFault::eccQ, "ECC Q"}};
    if (capacity == 0) return 0;
    std::size_t length = 0;
    text[0] = '\0';
    for (const auto& name : names) {
        if ((faults & name.bit) == 0) continue;
        const char* separator = length == 0 ? "" : ", ";
        for (const char* part : {separator, name.name}) {
            for (; *part != '\0' && length + 1 < capacity; ++part) text[length++] = *part;
        }
        text[length] = '\0';
    }
    return length;
}

}  // namespace Ostrak
