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

bool form1EdcChecks(const std::uint8_t* sector) {
    return computeEdc(sector, RawSector::edcFirst, RawSector::edcLast) ==
           readLe32(sector + RawSector::edc);
}

bool saysForm2(const std::uint8_t* sector, std::size_t subheader) {
    return (sector[subheader + 2] & Submode::form2) != 0;
}

std::uint32_t bytesChanged(const std::uint8_t* before, const std::uint8_t* after) {
    std::uint32_t changed = 0;
    for (std::size_t i = 0; i < RawSector::size; ++i) changed += before[i] != after[i] ? 1 : 0;
    return changed;
}

// The sector read as Form 1 into out: decoded by its parity over a zero header, or
// given new parity when the EDC checks the data as it stands. False when neither
// proves the data.
bool form1Reading(const std::uint8_t* sector, std::uint8_t* out, SectorRepair& how) {
    std::memcpy(out, sector, RawSector::size);
    std::memset(out + RawSector::header, 0, RawSector::subheader - RawSector::header);
    std::uint32_t corrected = 0;
    if (correctEccPQ(out + RawSector::header, corrected) && form1EdcChecks(out)) {
        std::memcpy(out + RawSector::header, sector + RawSector::header,
                    RawSector::subheader - RawSector::header);
        how = SectorRepair::Corrected;
        return true;
    }
    if (!form1EdcChecks(sector)) return false;
    std::memcpy(out, sector, RawSector::size);
    form1Parity(sector, out + RawSector::edc);
    how = SectorRepair::ParityRewritten;
    return true;
}

// The sector read as Form 2 into out: as it stands, or with either subheader copy
// taken for the other, whichever its EDC checks. A zero EDC field proves nothing.
bool form2Reading(const std::uint8_t* sector, std::uint8_t* out, SectorRepair& how) {
    const std::uint32_t stored = readLe32(sector + RawSector::form2Edc);
    if (stored == 0) return false;
    constexpr std::size_t copySize = RawSector::subheaderCopy - RawSector::subheader;
    const std::size_t copies[][2] = {{RawSector::subheader, RawSector::subheader},
                                     {RawSector::subheaderCopy, RawSector::subheader},
                                     {RawSector::subheader, RawSector::subheaderCopy}};
    for (const auto& [from, to] : copies) {
        std::memcpy(out, sector, RawSector::size);
        std::memcpy(out + to, sector + from, copySize);
        if (form2Edc(out) == stored) {
            how = SectorRepair::Corrected;
            return true;
        }
    }
    return false;
}

}  // namespace

SectorCheck checkSector(const std::uint8_t* sector, std::uint32_t lba) {
    SectorCheck check;
    if (!hasSync(sector)) check.faults |= SectorFault::sync;
    if (sector[RawSector::mode] != 2) check.faults |= SectorFault::mode;
    if (check.faults != 0) return check;
    if (headerToLba(readLe32(sector + RawSector::header), false) != lba)
        check.faults |= SectorFault::address;
    if (saysForm2(sector, RawSector::subheader) != saysForm2(sector, RawSector::subheaderCopy))
        check.faults |= SectorFault::subheader;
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

SectorRepair repairSector(std::uint8_t* sector, std::uint32_t& corrected) {
    corrected = 0;
    const bool first = saysForm2(sector, RawSector::subheader);
    const bool second = saysForm2(sector, RawSector::subheaderCopy);
    std::uint8_t asForm1[RawSector::size];
    std::uint8_t asForm2[RawSector::size];
    SectorRepair form1How = SectorRepair::Refused;
    SectorRepair form2How = SectorRepair::Refused;
    // Form 1 parity is never tried on a sector both copies call Form 2: its payload
    // would be taken for parity.
    const bool form1 = (!first || !second) && form1Reading(sector, asForm1, form1How);
    const bool form2 = (first || second) && form2Reading(sector, asForm2, form2How);
    const std::uint32_t form1Changes = form1 ? bytesChanged(sector, asForm1) : 0;
    const std::uint32_t form2Changes = form2 ? bytesChanged(sector, asForm2) : 0;
    // Where the copies disagree and both readings check, the one that changes fewer
    // bytes holds: a Form 2 sector of zeros whose subheader lost its form bit also
    // decodes as a Form 1 sector of zeros, by "correcting" its EDC to zero.
    const bool takeForm2 = form2 && (!form1 || form2Changes < form1Changes);
    if (!form1 && !form2) return SectorRepair::Refused;
    std::memcpy(sector, takeForm2 ? asForm2 : asForm1, RawSector::size);
    corrected = takeForm2 ? form2Changes : form1Changes;
    return takeForm2 ? form2How : form1How;
}

bool edcChecks(const std::uint8_t* sector) {
    if (!hasSync(sector) || sector[RawSector::mode] != 2) return true;
    switch (formOf(sector)) {
        case SectorForm::Form1:
            return form1EdcChecks(sector);
        case SectorForm::Form2:
            return form2Edc(sector) == readLe32(sector + RawSector::form2Edc);
        case SectorForm::None:
        case SectorForm::Form2Bare:
            break;
    }
    return true;
}

std::size_t checkSectorRange(std::uint8_t* sectors, std::size_t count, std::uint32_t lba,
                             const std::function<void(std::uint32_t)>& corrected) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* sector = sectors + i * RawSector::size;
        if (edcChecks(sector)) continue;
        std::uint32_t changed = 0;
        if (repairSector(sector, changed) == SectorRepair::Refused) return i;
        if (corrected) corrected(lba + static_cast<std::uint32_t>(i));
    }
    return count;
}

std::size_t sectorFaultText(std::uint32_t faults, char* text, std::size_t capacity) {
    static constexpr struct {
        std::uint32_t bit;
        const char* name;
    } names[] = {{SectorFault::sync, "sync"},
                 {SectorFault::address, "address"},
                 {SectorFault::mode, "mode"},
                 {SectorFault::edc, "EDC"},
                 {SectorFault::eccP, "ECC P"},
                 {SectorFault::eccQ, "ECC Q"},
                 {SectorFault::subheader, "subheader copies"}};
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
