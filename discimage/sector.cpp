// SPDX-License-Identifier: MIT
#include "discimage/sector.h"

#include <cstring>

#include "core/byte_order.h"

namespace Ostrak {

namespace {

// The one sync pattern that hasSync compares against and that both stamping functions copy into
// bytes 0 to 11.
constexpr std::uint8_t syncPattern[RawSector::syncSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

}  // namespace

bool hasSync(const std::uint8_t* sector) {
    return std::memcmp(sector, syncPattern, RawSector::syncSize) == 0;
}

void writeSyncHeader(std::uint8_t* sector, std::uint32_t lba) {
    std::memcpy(sector + RawSector::sync, syncPattern, RawSector::syncSize);
    writeLe32(sector + RawSector::header, lbaToHeader(lba));
}

void buildForm1Sector(std::uint8_t* sector, std::uint32_t lba, bool endMark) {
    std::memcpy(sector + RawSector::sync, syncPattern, RawSector::syncSize);
    // Parity is computed over a zero header, as form1Parity in sector_check also assumes, so the
    // real header can only be written at the end.
    writeLe32(sector + RawSector::header, 0);
    const std::uint8_t submode = endMark ? Submode::lastOfFile : Submode::data;
    const std::uint8_t subheader[4] = {0, 0, submode, 0};
    std::memcpy(sector + RawSector::subheader, subheader, 4);
    std::memcpy(sector + RawSector::subheaderCopy, subheader, 4);
    // The EDC goes in before P and Q because the P and Q parity covers the EDC field as well.
    writeLe32(sector + RawSector::edc, computeEdc(sector, RawSector::edcFirst, RawSector::edcLast));
    computeEccP(sector + RawSector::header);
    computeEccQ(sector + RawSector::header);
    writeLe32(sector + RawSector::header, lbaToHeader(lba));
}

std::size_t rawToUserData(std::uint8_t* data, std::size_t size) {
    const std::size_t count = size / RawSector::size;
    // Going forward is safe: sector i's destination i * 2048 never passes its source i * 2352 +
    // 24, so data not yet moved is never overwritten.
    for (std::size_t i = 0; i < count; ++i) {
        std::memmove(data + i * userDataSize, data + i * RawSector::size + RawSector::userData,
                     userDataSize);
    }
    return count * userDataSize;
}

std::size_t userDataToRaw(std::uint8_t* data, std::size_t userBytes, std::uint32_t firstLba,
                          bool markEnd) {
    const std::size_t count = userBytes / userDataSize;
    // Going backward is safe: raw sector i occupies bytes from i * 2352 up, and lower sectors'
    // user data ends at i * 2048, so it is still intact. For example, sector 1's data moves from
    // 2048 to 2376 before sector 0 is touched.
    for (std::size_t i = count; i-- > 0;) {
        std::uint8_t* sector = data + i * RawSector::size;
        std::memmove(sector + RawSector::userData, data + i * userDataSize, userDataSize);
        buildForm1Sector(sector, firstLba + static_cast<std::uint32_t>(i),
                         markEnd && i + 1 == count);
    }
    return count * RawSector::size;
}

void writeSyncHeaders(std::uint8_t* data, std::size_t size, std::size_t offset,
                      std::uint32_t firstLba, std::uint32_t count) {
    // Guards the unsigned subtraction size - offset below.
    if (offset > size) {
        return;
    }
    std::size_t total = count;
    if (total == 0) {
        total = (size - offset) / RawSector::size;
    }
    // Each sector needs its 16 bytes of sync and header inside the data.
    for (std::size_t k = 0; k < total; ++k) {
        const std::size_t at = offset + k * RawSector::size;
        // For example, with size 2360, offset 0 and count 2, sector 1 starts at 2352; 2352 + 16
        // exceeds 2360, so only one sector is stamped.
        if (at + RawSector::subheader > size) {
            return;
        }
        writeSyncHeader(data + at, firstLba + static_cast<std::uint32_t>(k));
    }
}

std::size_t renumberSectors(std::uint8_t* data, std::size_t size, std::uint32_t firstLba) {
    const std::size_t count = size / RawSector::size;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t* sector = data + k * RawSector::size;
        if (!hasSync(sector)) {
            // k sectors were rewritten; giveHeaders resumes after this one.
            return k;
        }
        writeLe32(sector + RawSector::header,
                  lbaToHeader(firstLba + static_cast<std::uint32_t>(k)));
    }
    return count;
}

}  // namespace Ostrak
