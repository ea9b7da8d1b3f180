// SPDX-License-Identifier: MIT
#include "native/ravelin/sectortable.h"

#include <cstring>

#include "core/byte_order.h"
#include "discimage/sector.h"
#include "native/ravelin/filecopy.h"

namespace Ostrak::Ravelin {

// Every word adds to the current entry's word count. A final word such as 0x03000123 closes the
// entry with fill 3 and start 0x123, then opens the next one at zero words. An entry's
// continuation words may span sectors.
bool SectorTable::read(const std::uint8_t* userData) {
    if (count_ >= kTableEntryLimit) return false;
    for (std::size_t k = 0; k < kWordsPerSector; ++k) {
        std::uint32_t word = readLe32(userData + 4 * k);
        ++entries_[count_].words;
        if (word & kContinuationBit) continue;
        entries_[count_].fill = static_cast<std::uint8_t>(word >> 24);
        entries_[count_].start = word & kStartMask;
        ++count_;
        // This index is at most 5999 + 512, which is still inside kTableCapacity.
        entries_[count_].words = 0;
    }
    return count_ < kTableEntryLimit;
}

// entry_ and word_ persist between calls, so an entry's continuation words run on into the next
// sector. An entry of 3 words is written as two continuation words, then its final word.
bool SectorTableWriter::write(std::uint8_t* userData, std::uint32_t sectorCount) {
    if (entry_ >= kTableEntryLimit || table_.entry(entry_).start > sectorCount) return false;
    for (std::size_t k = 0; k < kWordsPerSector; ++k) {
        const DumpReinEntry& current = table_.entry(entry_);
        std::uint32_t word;
        // Done in 64 bits so that word_ + 1 cannot wrap. An entry with 0 words still gets its
        // final word.
        if (static_cast<std::uint64_t>(word_) + 1 < current.words) {
            word = (current.start & (kContinuationBit - 1)) | kContinuationBit;
            ++word_;
        } else {
            word = current.start + (static_cast<std::uint32_t>(current.fill) << 24);
            ++entry_;
            word_ = 0;
        }
        writeLe32(userData + 4 * k, word);
    }
    return true;
}

void completeSector(std::uint8_t* sector) {
    using namespace RawSector;
    // This clears the EDC and both parity fields before they are recomputed.
    std::memset(sector + edc, 0, size - edc);
    writeLe32(sector + edc, computeEdc(sector, edcFirst, edcLast));
    std::uint8_t address[3];
    std::memcpy(address, sector + header, sizeof address);
    // The parity needs the 4 header bytes zeroed; the 3 address bytes are saved above and put back
    // after.
    std::memset(sector + header, 0, 4);
    computeEccP(sector + header);
    computeEccQ(sector + header);
    std::memcpy(sector + header, address, sizeof address);
    sector[header + 3] = 2;
}

}  // namespace Ostrak::Ravelin
