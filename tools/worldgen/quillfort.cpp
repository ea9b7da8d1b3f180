// SPDX-License-Identifier: MIT
#include "tools/worldgen/quillfort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "discimage/cue_lines.h"
#include "discimage/sector.h"
#include "tools/worldgen/bytes.h"
#include "tools/worldgen/disc.h"
#include "tools/worldgen/files.h"
#include "tools/worldgen/random.h"

namespace Ostrak::Worldgen::Quillfort {

namespace {

namespace fs = std::filesystem;

// Parts of the seed's sequence; file keys are kFileKey + disc × 10000 + entry.
constexpr std::uint64_t kTableKey = 0x5451424C;
// Each key, combined with the seed in Random::forPart, gives one part of the world its own
// generator, so drawing more in one part never shifts the draws of another.
constexpr std::uint64_t kDiscKey = 0x44495343;
constexpr std::uint64_t kRawKey = 0x52415746;
constexpr std::uint64_t kPatchKey = 0x50415443;
constexpr std::uint64_t kOtherTableKey = 0x4F544852;
constexpr std::uint64_t kKeptSectorKey = 0x4B455054;
// File keys add disc × 10000 to this base: disc 2's entry 30 gets kFileKey + 10030, distinct from
// disc 1's as long as entries stay below 10000.
constexpr std::uint64_t kFileKey = 0x1000000;

// Telling rows and totals of the translation table.
constexpr std::uint32_t fileRowsEnd = 751;  // rows 2 to 750 are files
// Rows 0 to 750 describe the source work file; rows 751 to 764 are the added files that only the
// target carries.
constexpr std::uint32_t rowCount = 765;
constexpr std::uint32_t row5Slot = 2660;
constexpr std::uint32_t row5Patched = 1526;
constexpr std::uint32_t file22Slot = 303104;
constexpr std::uint32_t firstAddedSlot = 832;
constexpr std::uint32_t lastAddedSlot = 27648000;
constexpr std::uint32_t lastAddedOffset = 155749218;
// The raw file occupies whole raw sectors, headers included, in its table slot.
constexpr std::uint32_t rawFileSize = rawFileSectors * RawSector::size;
constexpr std::uint32_t file22Index = 22;
constexpr std::uint32_t row5Index = 28;
// Two files, on disc 1 and on disc 2 alone, sized to meet writtenSectors.
constexpr std::uint32_t fillerIndex = 4149;
constexpr std::uint32_t secondFillerIndex = 4148;
constexpr std::uint32_t tinyLimit = 24;
// Only the French layout inserts these sectors before the raw file; the US layout has no gap.
constexpr std::uint32_t rawGapSectors = 5;  // the French disc 1 moves the raw file
// fileBytes zeroes the four bytes here in the boot executable.
constexpr std::uint32_t bootWordOffset = 2 * userDataSize + 628;

// Entry 0 is never filled; the count grows or shrinks with the disc's shift of the shared indexes.
std::uint32_t entryCount(int d) {
    return lastSharedIndex + 1 + static_cast<std::uint32_t>(sharedIndexShift[d]);
}

// The shift may be negative, hence the signed arithmetic before converting back.
std::uint32_t discEntry(int d, std::uint32_t shared) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(shared) + sharedIndexShift[d]);
}

bool inOtherTable(std::uint32_t entry) {
    const std::uint32_t first = entry * entrySize;
    // True when the entry's bytes overlap the other table widened by four bytes on each side, the
    // same span indexBytes clears, so such entries cannot keep a file.
    return first + entrySize > otherTableFirst - 4 && first <= otherTableLast + 4;
}

std::uint64_t fileKey(int d, std::uint32_t entry) {
    return kFileKey + static_cast<std::uint64_t>(d) * 10000 + entry;
}

std::uint32_t sectorsOf(std::int32_t size) {
    // Absent entries (size 0) and negative sizes take no sectors.
    return size <= 0 ? 0 : sectorsFor(static_cast<std::uint32_t>(size), userDataSize);
}

// Splits total into count sizes drawn around total / count, each at least low.
std::vector<std::uint32_t> splitTotal(Random& random, std::uint32_t count, std::uint32_t total,
                                      std::uint32_t low) {
    std::vector<std::uint32_t> sizes(count);
    // Draws run from max(low, mean/3) to 2 × mean minus that, centred on the mean: total 1000 over
    // 4 with low 200 gives mean 250 and draws from 200 to 300.
    const std::uint32_t mean = total / count;
    std::uint64_t sum = 0;
    for (auto& size : sizes) {
        size = random.between(std::max(low, mean / 3), mean * 2 - std::max(low, mean / 3));
        sum += size;
    }
    // The difference is spread from entry 0 on, each step taking rest divided by the entries left:
    // rest -10 over 4 gives -2, -2, -3, -3. Steps that would drop a size below low are skipped,
    // and the loop ends only once the sizes sum to total exactly.
    std::int64_t rest = static_cast<std::int64_t>(total) - static_cast<std::int64_t>(sum);
    for (std::uint32_t i = 0; rest != 0; i = (i + 1) % count) {
        const std::int64_t step = rest / static_cast<std::int64_t>(count - i == 0 ? 1 : count - i);
        const std::int64_t change = step != 0 ? step : (rest > 0 ? 1 : -1);
        if (static_cast<std::int64_t>(sizes[i]) + change < low) continue;
        sizes[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(sizes[i]) + change);
        rest -= change;
    }
    return sizes;
}

void form1Sectors(const std::uint8_t* user, std::uint32_t bytes, std::uint32_t firstLba,
                  ByteSink& sink) {
    // Each sector carries userDataSize bytes of the file; the last one takes the remainder and is
    // zero-padded.
    const std::uint32_t count = sectorsFor(bytes, userDataSize);
    std::vector<std::uint8_t> sector(RawSector::size);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t from = k * userDataSize;
        const std::uint32_t n = std::min<std::uint32_t>(userDataSize, bytes - from);
        // Clearing keeps the padding of a short last sector zero instead of leaving the previous
        // sector's bytes.
        std::memset(sector.data(), 0, RawSector::size);
        std::memcpy(sector.data() + RawSector::userData, user + from, n);
        // The builder is told each sector's address and whether it is the file's last.
        buildForm1Sector(sector.data(), firstLba + k, k + 1 == count);
        sink.write(sector.data(), RawSector::size);
    }
}

// A shared entry no row patches: absent, tiny, on one disc, different or the same.
void drawUnpatchedPair(Random& random, std::uint32_t i, Entry& one, Entry& two) {
    // kind 0–2: no file (kind 0 also gives disc 2 size -1); 3–4: tiny files on both discs; 5–7:
    // disc 1 only, disc 2 at -1 or 0; 8–22: disc 2 only at twice the size; 23–99: the same file on
    // both.
    const std::uint32_t kind = random.between(0, 99);
    const auto size = static_cast<std::int32_t>(random.between(4000, 290000));
    if (kind < 3) {
        // No file on either disc; a negative size on one of them.
        if (kind == 0) two.size = -1;
    } else if (kind < 5) {
        // Tiny entries of 1 to tinyLimit bytes get special handling in the French images, see
        // writeImage.
        one = {0, static_cast<std::int32_t>(random.between(1, tinyLimit)), fileKey(0, i)};
        two = {0, static_cast<std::int32_t>(random.between(1, tinyLimit)), fileKey(1, i)};
    } else if (kind < 8) {
        one = {0, size, fileKey(0, i)};
        two.size = kind == 5 ? -1 : 0;
    } else if (kind < 23) {
        two = {0, size * 2, fileKey(1, i)};
    } else {
        one = {0, size, fileKey(0, i)};
        two = one;
    }
}

}  // namespace

World::World(std::uint64_t seed) : seed_(seed) {
    // The table comes first because makeDiscs reads the rows, their US sizes and their keys.
    makeTable();
    makeDiscs();
}

void World::makeTable() {
    Random random = Random::forPart(seed_, kTableKey);
    rows_.assign(rowCount, Row{});
    rowKeys_.assign(rowCount, 0);
    rowUsSizes_.assign(rowCount, 0);
    // Order matters: the file rows start where row 5's slot ends, drawRowSizes reads their masks,
    // and the added rows go after all of them.
    placeTellingRows();
    drawFileRows(random);
    drawRowSizes(random);
    drawAddedRows(random);
}

// The index rows, the raw file and the rows of entries 22 and 28, as the table
// gives them.
void World::placeTellingRows() {
    // Row values run index, disc mask, raw, added, offset, slot size, patched size, CRC, the order
    // packSource prints them. Rows 0 and 1 are the two discs' indexes, row 2 the disc 1 raw file,
    // rows 3 and 4 entry 22 on each disc, row 5 entry 28 on both, shrunk from 2660 to 1526; each
    // offset is the previous row's end.
    rows_[0] = {0, 1, 0, 0, 0, indexSize, indexSize, 0};
    rows_[1] = {0, 2, 0, 0, indexSize, indexSize, indexSize, 0};
    rows_[2] = {rawFileIndex, 1, 1, 0, 2 * indexSize, rawFileSize, rawFileSize, 0};
    rows_[3] = {file22Index, 1, 0, 0, 2 * indexSize + rawFileSize, file22Slot, file22Slot, 0};
    rows_[4] = {file22Index, 2, 0, 0, rows_[3].offset + file22Slot, file22Slot, file22Slot, 0};
    rows_[5] = {row5Index, 3, 0, 0, rows_[4].offset + file22Slot, row5Slot, row5Patched, 0};
}

void World::drawFileRows(Random& random) {
    // The other patched files: distinct shared entries, none in the index's other
    // table on either disc, and none at the per-disc or filler entries.
    std::vector<std::uint16_t> candidates;
    // Only shared entries after entry 28 and before the added ones can become patched file rows.
    for (std::uint32_t i = row5Index + 1; i < firstAddedIndex; ++i) {
        if (!inOtherTable(i) && !inOtherTable(discEntry(1, i)) && i != fillerIndex &&
            i != secondFillerIndex) {
            candidates.push_back(static_cast<std::uint16_t>(i));
        }
    }
    // 745 rows fill rows 6 to 750.
    constexpr std::uint32_t moreRows = fileRowsEnd - 6;  // 745
    for (std::uint32_t k = 0; k < moreRows; ++k) {
        // A partial Fisher–Yates shuffle: after 745 swaps the first 745 candidates are a random
        // pick among them all, so the filter above must leave at least 745.
        std::swap(candidates[k], candidates[k + random.next() % (candidates.size() - k)]);
    }
    std::vector<std::uint16_t> chosen(candidates.begin(), candidates.begin() + moreRows);
    // Sorting puts the rows in entry order, while the masks below stay in drawn order.
    std::sort(chosen.begin(), chosen.end());
    // 294 more for both discs, 451 for disc 1 alone, in drawn order.
    std::vector<std::uint8_t> masks(moreRows, 1);
    // 294 masks of 3 and 451 of 1, shuffled with a full Fisher–Yates pass; no file row here goes
    // to disc 2 alone.
    std::fill(masks.begin(), masks.begin() + 294, 3);
    for (std::uint32_t k = moreRows - 1; k > 0; --k) {
        std::swap(masks[k], masks[random.next() % (k + 1)]);
    }
    // The slots exactly fill the span from row 5's end to sourceTempSize, each at least 200 bytes,
    // so row 750 ends where row 751 starts.
    const std::uint32_t moreTotal = sourceTempSize - (rows_[5].offset + row5Slot);
    const std::vector<std::uint32_t> slots = splitTotal(random, moreRows, moreTotal, 200);
    std::uint32_t offset = rows_[5].offset + row5Slot;
    for (std::uint32_t k = 0; k < moreRows; ++k) {
        Row& row = rows_[6 + k];
        row = {chosen[k], masks[k], 0, 0, offset, slots[k], slots[k], 0};
        offset += slots[k];
    }
}

// Unpatched and patched sizes within each file row's slot: shorter, longer or the same.
void World::drawRowSizes(Random& random) {
    for (std::uint32_t r = 3; r < fileRowsEnd; ++r) {
        Row& row = rows_[r];
        // The key comes from disc 1's entry whenever the mask includes disc 1, else from disc 2's.
        rowKeys_[r] =
            fileKey(row.discMask & 1 ? 0 : 1, discEntry(row.discMask & 1 ? 0 : 1, row.index));
        std::uint32_t& usSize = rowUsSizes_[r];
        usSize = row.slotSize;
        if (r <= 5) continue;  // the telling rows keep their sizes
        // The change runs from 1 to an eighth of the slot, at least 1: a 1000-byte slot gives 1 to
        // 125. Case 0 makes the French file shorter, case 1 the US one, and the default leaves
        // both at the slot size.
        const std::uint32_t change =
            random.between(1, std::max<std::uint32_t>(1, row.slotSize / 8));
        switch (random.next() % 3) {
            case 0:
                row.patchedSize = row.slotSize - change;
                break;
            case 1:
                usSize = row.slotSize - change;
                break;
            default:
                break;
        }
    }
    // Entry 22's US files fall short of their 303104-byte slot while their patched sizes keep the
    // full slot; row 2's key is set here because the loop starts at row 3.
    rowUsSizes_[3] = 301000;
    rowUsSizes_[4] = 299500;
    rowKeys_[2] = kRawKey;
}

// The added files after every slot.
void World::drawAddedRows(Random& random) {
    // The first added file starts exactly at sourceTempSize, after every slot of the source work
    // file.
    rows_[751] = {firstAddedIndex, 1, 0, 1, sourceTempSize, firstAddedSlot, firstAddedSlot, 0};
    const std::uint32_t middleTotal = lastAddedOffset - (sourceTempSize + firstAddedSlot);
    // Twelve added slots of at least 100 bytes fill the span up to lastAddedOffset, where row 764
    // starts.
    const std::vector<std::uint32_t> added = splitTotal(random, 12, middleTotal, 100);
    std::uint32_t offset = sourceTempSize + firstAddedSlot;
    for (std::uint32_t k = 0; k < 12; ++k) {
        const auto mask = static_cast<std::uint8_t>(random.between(1, 3));
        rows_[752 + k] = {static_cast<std::uint16_t>(firstAddedIndex + 1 + k),
                          mask,
                          0,
                          1,
                          offset,
                          added[k],
                          added[k],
                          0};
        offset += added[k];
    }
    rows_[764] = {lastSharedIndex, 3, 0, 1, lastAddedOffset, lastAddedSlot, lastAddedSlot, 0};
    for (std::uint32_t r = 751; r < rowCount; ++r) {
        // Added rows take keys from their row number, so their content is drawn apart from any US
        // file.
        rowKeys_[r] = kPatchKey + r;
    }
}

void World::layOut(std::vector<Entry>& entries, std::uint32_t firstSector,
                   std::uint32_t gapBefore) const {
    // Entries are placed back to back in entry order; empty entries get a sector but take no
    // space. Entry 1 sits at firstSector, and one of 10 sectors puts entry 2 at firstSector + 10.
    std::uint32_t position = firstSector;
    for (std::uint32_t e = 1; e < entries.size(); ++e) {
        Entry& entry = entries[e];
        // Only the raw entry is pushed back by gapBefore.
        if (entry.raw) position += gapBefore;
        entry.sector = position;
        position += entry.sectors;
    }
}

void World::makeDiscs() {
    Random random = Random::forPart(seed_, kDiscKey);
    drawOwnFiles(random);
    // Sizes must exist before sectors are counted; the French layout is needed to size the
    // fillers, and is rebuilt afterwards because fr_ copies the US entries the fillers just
    // changed.
    drawSharedFiles(random);
    countSectors();
    makeFrenchIndexes();
    sizeFillers();
    makeFrenchIndexes();
    checkImageEnds();
}

// Entries 1 to ownFileCount of each disc: the boot executable first, the raw file on
// disc 1.
void World::drawOwnFiles(Random& random) {
    for (int d = 0; d < 2; ++d) {
        // Assigning resets every entry, including the unused entry 0.
        us_[d].assign(entryCount(d), Entry{});
        for (std::uint32_t e = 1; e <= ownFileCount[d]; ++e) {
            Entry& entry = us_[d][e];
            entry.key = fileKey(d, e);
            entry.size = static_cast<std::int32_t>(random.between(20000, 600000));
            // special 1 marks the boot executable: fileBytes zeroes its boot word, and writeImage
            // lists it in the ISO root.
            if (e == 1) entry.special = 1;
            if (d == 0 && e == rawFileIndex) {
                entry.raw = true;
                entry.key = kRawKey;
                // The raw file's size counts user data only; its sector count is set from
                // rawFileSectors in countSectors.
                entry.size = static_cast<std::int32_t>(rawFileSectors * userDataSize);
            }
        }
    }
}

// Shared entries: patched ones from the table, the rest drawn.
void World::drawSharedFiles(Random& random) {
    // Each shared entry maps to its first file row; entry 22, which has two rows, is handled
    // separately below.
    std::vector<int> rowOf(lastSharedIndex + 1, -1);
    for (std::uint32_t r = 3; r < fileRowsEnd; ++r) {
        if (rowOf[rows_[r].index] < 0) rowOf[rows_[r].index] = static_cast<int>(r);
    }
    for (std::uint32_t i = firstSharedIndex; i < firstAddedIndex; ++i) {
        Entry& one = us_[0][discEntry(0, i)];
        Entry& two = us_[1][discEntry(1, i)];
        const int r = rowOf[i];
        if (i == file22Index) {
            one = {0, static_cast<std::int32_t>(rowUsSizes_[3]), rowKeys_[3]};
            two = {0, static_cast<std::int32_t>(rowUsSizes_[4]), rowKeys_[4]};
        } else if (r >= 0) {
            one = {0, static_cast<std::int32_t>(rowUsSizes_[r]), rowKeys_[r]};
            // A mask of 3 gives disc 2 the same key and size, so both discs carry identical bytes;
            // with mask 1 disc 2's entry stays empty.
            if (rows_[r].discMask == 3) two = one;
        } else if (i == perDiscSharedIndex) {
            one = {0, static_cast<std::int32_t>(random.between(30000, 90000)), fileKey(0, i)};
            two = {0, static_cast<std::int32_t>(random.between(30000, 90000)), fileKey(1, i)};
        } else if (i == fillerIndex) {
            // A one-byte placeholder takes one sector until sizeFillers sets the real size.
            one = {0, 1, fileKey(0, i)};  // sized by sizeFillers
        } else if (i == secondFillerIndex) {
            two = {0, 1, fileKey(1, i)};
        } else {
            drawUnpatchedPair(random, i, one, two);
        }
        // Entries overlapping the other table are emptied after drawing, whichever branch filled
        // them.
        if (inOtherTable(discEntry(0, i))) one = Entry{};
        if (inOtherTable(discEntry(1, i))) two = Entry{};
    }
}

void World::countSectors() {
    for (int d = 0; d < 2; ++d) {
        for (Entry& entry : us_[d]) {
            if (!entry.raw) entry.sectors = sectorsOf(entry.size);
        }
    }
    // The raw file counts whole raw sectors rather than sectorsOf its size.
    us_[0][rawFileIndex].sectors = rawFileSectors;
}

// The French indexes: patched sizes, added files, the raw file moved; both
// languages laid out.
void World::makeFrenchIndexes() {
    for (int d = 0; d < 2; ++d) {
        // French starts as a copy of US; the table rows then overwrite what differs.
        fr_[d] = us_[d];
    }
    for (std::uint32_t r = 2; r < rowCount; ++r) {
        const Row& row = rows_[r];
        for (int d = 0; d < 2; ++d) {
            if ((row.discMask & (1u << d)) == 0) continue;
            // A raw row's index is the disc 1 entry itself; it is only linked to its row, keeping
            // the US size.
            Entry& entry = fr_[d][row.raw ? row.index : discEntry(d, row.index)];
            entry.row = static_cast<int>(r);
            if (row.raw) continue;
            entry.size = static_cast<std::int32_t>(row.patchedSize);
            entry.sectors = sectorsOf(entry.size);
            // Only added files take the row's key; patched files keep the US key, and fileBytes
            // finds their content through the row.
            if (row.added) entry.key = rowKeys_[r];
        }
    }
    for (int d = 0; d < 2; ++d) {
        layOut(us_[d], firstFileSector, 0);
        layOut(fr_[d], firstFileSector, rawGapSectors);
    }
}

// The two filler files take what the French discs' sectors lack of writtenSectors.
void World::sizeFillers() {
    // The count includes the fillers' one-sector placeholders; the +2 below replaces those two
    // sectors, so the French discs' total becomes exactly writtenSectors.
    std::uint64_t written = 0;
    for (int d = 0; d < 2; ++d) {
        written += firstFileSector;  // sectors 0 to 23, the index and sector 40
        for (const Entry& entry : fr_[d]) written += entry.sectors;
    }
    if (written >= writtenSectors)
        throw std::logic_error("Quillfort world: no room for the filler files");
    const std::uint64_t fillers = writtenSectors - written + 2;
    Entry& filler = us_[0][fillerIndex];
    Entry& secondFiller = us_[1][discEntry(1, secondFillerIndex)];
    const Entry& lastOne = us_[0].back();
    // Disc 1's filler takes what fits on disc 1 with 1000 sectors left free, and at most all but
    // one sector; disc 2's takes the rest. 5000 sectors with room for 3000 splits 3000 and 2000.
    const std::uint32_t roomOne = imageSectors[0] - (lastOne.sector + lastOne.sectors) - 1000;
    filler.sectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(fillers - 1, roomOne));
    secondFiller.sectors = static_cast<std::uint32_t>(fillers - filler.sectors);
    // Fillers are sized in whole sectors of user data.
    filler.size = static_cast<std::int32_t>(filler.sectors * userDataSize);
    secondFiller.size = static_cast<std::int32_t>(secondFiller.sectors * userDataSize);
}

void World::checkImageEnds() const {
    for (int d = 0; d < 2; ++d) {
        const Entry& last = us_[d].back();
        // Thrown after the final layout; main reports it with status 1.
        if (last.sector + last.sectors > imageSectors[d]) {
            throw std::logic_error("Quillfort world: the files of disc " + std::to_string(d + 1) +
                                   " pass the image's end (" +
                                   std::to_string(last.sector + last.sectors) + " sectors)");
        }
    }
}

std::vector<std::uint8_t> World::indexBytes(int d, bool french) const {
    std::vector<std::uint8_t> bytes(indexSize, 0);
    const std::vector<Entry>& entries = french ? fr_[d] : us_[d];
    for (std::uint32_t e = 1; e < entries.size(); ++e) {
        std::uint8_t* p = bytes.data() + std::size_t{e} * entrySize;
        // Each entry is a 3-byte little-endian sector followed by a 4-byte little-endian size; a
        // negative size is stored in two's complement. Entry 0's bytes stay zero.
        p[0] = static_cast<std::uint8_t>(entries[e].sector);
        p[1] = static_cast<std::uint8_t>(entries[e].sector >> 8);
        p[2] = static_cast<std::uint8_t>(entries[e].sector >> 16);
        writeLe32(p + 3, static_cast<std::uint32_t>(entries[e].size));
    }
    Random other = Random::forPart(seed_, kOtherTableKey + static_cast<std::uint64_t>(d));
    // The cleared span matches inOtherTable's, four bytes beyond each end; both tables are then
    // filled from a per-disc stream that is the same for US and French.
    std::memset(bytes.data() + otherTableFirst - 4, 0, otherTableLast - otherTableFirst + 9);
    other.fill(bytes.data() + otherTableFirst, otherTableLast - otherTableFirst + 1);
    other.fill(bytes.data() + tailTableFirst, tailTableLast - tailTableFirst + 1);
    return bytes;
}

std::vector<std::uint8_t> World::fileBytes(const Entry& entry, bool french) const {
    // French bytes of a patched or added file come from its row; raw rows and unpatched entries
    // take the plain path below.
    if (french && entry.row >= 0 && !rows_[entry.row].raw) {
        const Row& row = rows_[entry.row];
        const std::uint64_t key = rowKeys_[entry.row];
        std::vector<std::uint8_t> bytes(row.patchedSize);
        if (row.added) {
            // New content that repeats itself, as tables and pictures do.
            Random random = Random::forPart(seed_, key);
            std::vector<std::uint8_t> block(4096);
            random.fill(block.data(), block.size());
            // The 4096-byte block repeats, each copy opening with its block number in
            // little-endian: the copy at 8192 starts with 2. A final copy shorter than 4 bytes
            // gets no number.
            for (std::uint32_t at = 0; at < bytes.size(); at += 4096) {
                const std::uint32_t n =
                    std::min<std::uint32_t>(4096, static_cast<std::uint32_t>(bytes.size()) - at);
                std::memcpy(bytes.data() + at, block.data(), n);
                if (n >= 4) writeLe32(bytes.data() + at, at / 4096);
            }
            return bytes;
        }
        Entry original;
        original.key = key;
        original.size = static_cast<std::int32_t>(rowUsSizes_[entry.row]);
        // The US file is rebuilt from the row's key and US size; passing false keeps the recursion
        // on the plain path.
        std::vector<std::uint8_t> us = fileBytes(original, false);
        Random edits = Random::forPart(seed_, kPatchKey ^ key);
        // The common prefix is kept, any growth is filled with new bytes, and, when over 64 bytes
        // are kept, four spans of 1 to 64 bytes inside the kept part are overwritten.
        const std::size_t kept = std::min(us.size(), bytes.size());
        std::memcpy(bytes.data(), us.data(), kept);
        edits.fill(bytes.data() + kept, bytes.size() - kept);
        for (int k = 0; k < 4 && kept > 64; ++k) {
            const std::uint32_t at = edits.between(0, static_cast<std::uint32_t>(kept) - 64);
            edits.fill(bytes.data() + at, edits.between(1, 64));
        }
        return bytes;
    }
    if (entry.size <= 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::uint32_t>(entry.size));
    // Content depends only on key and size, so entries sharing a key, as the mask-3 rows do, get
    // identical bytes.
    Random::forPart(seed_, entry.key).fill(bytes.data(), bytes.size());
    if (entry.special == 1 && bytes.size() >= bootWordOffset + 4) {
        writeLe32(bytes.data() + bootWordOffset, 0);
    }
    return bytes;
}

std::vector<std::uint8_t> World::rawFileBytes(bool french, std::uint32_t firstLba) const {
    std::vector<std::uint8_t> bytes(rawFileSize, 0);
    for (std::uint32_t k = 0; k < rawFileSectors; ++k) {
        std::uint8_t* sector = bytes.data() + std::size_t{k} * RawSector::size;
        // Every sector has its own stream keyed by its number, so the US and French versions draw
        // the same bytes.
        Random random = Random::forPart(seed_, kRawKey * 65536 + k);
        // The French version marks sectors 5, 102, 199 and so on, every 97th.
        const bool changed = french && k % 97 == 5;
        // Sectors 7, 15, 23, ... are Form 2 audio, the others Form 1; both take firstLba + k into
        // their headers, so the bytes change with where the file sits.
        if (k % 8 == 7) {
            // XA Form 2 audio: file 1, channel 0, real time, no EDC.
            writeSyncHeader(sector, firstLba + k);
            const std::uint8_t sub[4] = {1, 0, 0x64, 1};
            std::memcpy(sector + RawSector::subheader, sub, 4);
            std::memcpy(sector + RawSector::subheaderCopy, sub, 4);
            random.fill(sector + RawSector::userData, 2324);
            if (changed) std::memset(sector + RawSector::userData, 0x5A, 32);
        } else {
            random.fill(sector + RawSector::userData, userDataSize);
            if (changed) std::memset(sector + RawSector::userData, 0xA5, 32);
            buildForm1Sector(sector, firstLba + k, k + 1 == rawFileSectors);
        }
    }
    return bytes;
}

void World::writeImage(int d, bool french, ByteSink& sink) const {
    const std::vector<Entry>& entries = french ? fr_[d] : us_[d];
    // Sectors 0 to 23: the ISO 9660 volume; its root lists the boot executable.
    DiscDescription volume;
    // The volume spans sectors 0 up to indexFirstSector, and its boot file comes from the US
    // entries in both languages.
    volume.volumeId = volumeIds[d];
    volume.trackSectors = imageSectors[d];
    const Entry& boot = us_[d][1];
    DiscFile bootFile;
    bootFile.name = bootNames[d];
    bootFile.extent = boot.sector;
    bootFile.length = static_cast<std::uint32_t>(boot.size);
    bootFile.sectors = boot.sectors;
    bootFile.data = std::make_shared<std::vector<std::uint8_t>>(fileBytes(boot, false));
    volume.files.push_back(bootFile);
    writeDataTrack(volume, sink, 0, indexFirstSector);

    const std::vector<std::uint8_t> index = indexBytes(d, french);
    // The index sectors come first, then the kept sector drawn per disc, identical in both
    // languages.
    form1Sectors(index.data(), indexSize, indexFirstSector, sink);
    std::vector<std::uint8_t> kept(userDataSize);
    Random::forPart(seed_, kKeptSectorKey + static_cast<std::uint64_t>(d))
        .fill(kept.data(), kept.size());
    form1Sectors(kept.data(), userDataSize, keptSector, sink);

    std::uint64_t position = firstFileSector;
    for (std::uint32_t e = 1; e < entries.size(); ++e) {
        const Entry& entry = entries[e];
        // Empty entries are skipped; gaps before a file are written as zeros, which the sink may
        // leave sparse.
        if (entry.sectors == 0) continue;
        if (entry.sector > position)
            sink.writeZeros((entry.sector - position) * std::uint64_t{RawSector::size});
        if (entry.raw) {
            const std::vector<std::uint8_t> raw = rawFileBytes(french, entry.sector);
            sink.write(raw.data(), raw.size());
        } else if (!french || entry.row >= 0 || entry.size > static_cast<std::int32_t>(tinyLimit)) {
            const std::vector<std::uint8_t> bytes = fileBytes(entry, french);
            form1Sectors(bytes.data(), static_cast<std::uint32_t>(bytes.size()), entry.sector,
                         sink);
        } else {
            // A tiny entry: the sector of its own disc's US file, moved.
            const std::vector<std::uint8_t> bytes = fileBytes(us_[d][e], false);
            form1Sectors(bytes.data(), static_cast<std::uint32_t>(bytes.size()), entry.sector,
                         sink);
        }
        position = entry.sector + entry.sectors;
    }
    // US images are padded to their full imageSectors; French images end with their last file.
    if (!french) sink.writeZeros((imageSectors[d] - position) * std::uint64_t{RawSector::size});
}

std::vector<std::uint8_t> World::rowBytes(const Row& row, bool french) const {
    // A row's disc is disc 1 whenever its mask includes it.
    const int d = (row.discMask & 1) != 0 ? 0 : 1;
    if (row.index == 0) return indexBytes(d, french);
    // The raw file is built at its US sector in both work files.
    if (row.raw) return rawFileBytes(french, us_[0][rawFileIndex].sector);
    const std::vector<Entry>& entries = french ? fr_[d] : us_[d];
    return fileBytes(entries[discEntry(d, row.index)], french);
}

void World::writeSourceTemp(ByteSink& sink) {
    // Only the first 751 rows: the added rows have no US content. Each row's CRC of its US bytes
    // is stored, so this must run before packSource prints the rows.
    for (std::uint32_t r = 0; r < fileRowsEnd; ++r) {
        Row& row = rows_[r];
        const std::vector<std::uint8_t> bytes = rowBytes(row, false);
        CrcSink crc;
        crc.write(bytes.data(), bytes.size());
        row.crc = crc.crc();
        sink.write(bytes.data(), bytes.size());
        // US sizes never exceed their slots, so the padding stays non-negative.
        sink.writeZeros(row.slotSize - bytes.size());
    }
}

void World::writeTargetTemp(ByteSink& sink) const {
    // All 765 rows with French bytes, each padded to its slot; patched sizes never exceed the
    // slot.
    for (std::uint32_t r = 0; r < rowCount; ++r) {
        const Row& row = rows_[r];
        const std::vector<std::uint8_t> bytes = rowBytes(row, true);
        sink.write(bytes.data(), bytes.size());
        sink.writeZeros(row.slotSize - bytes.size());
    }
}

std::array<std::uint32_t, 2> imageCrcs(const World& world) {
    std::array<std::uint32_t, 2> crcs{};
    // Each US image is streamed through the CRC sink alone, without being kept in memory.
    for (int d = 0; d < 2; ++d) {
        CrcSink sink;
        world.writeImage(d, false, sink);
        crcs[d] = sink.crc();
    }
    return crcs;
}

std::string imageName(bool french, int disc, const char* extension) {
    return std::string(french ? "Quillfort_fr_cd" : "Quillfort_us_cd") +
           static_cast<char>('0' + disc) + "." + extension;
}

namespace {

std::string packSource(const World& world, const std::array<std::uint32_t, 2>& crcs) {
    std::string text;
    char line[1024];
    std::snprintf(
        line, sizeof line,
        "// Written by ostrak_worldgen from seed 0x%llX: the synthetic Quillfort release.\n"
        "#include \"programs/quillfort_fr_patch/game_data.h\"\n\n"
        "namespace Ostrak {\n\n"
        "const QuillfortFrPatchData quillfortFrPatchData = {{0x%08X, 0x%08X}};\n\n"
        "const QuillfortFile quillfortFiles[quillfortFileRows + 1] = {\n",
        static_cast<unsigned long long>(world.seed()), crcs[0], crcs[1]);
    text += line;
    for (const Row& row : world.rows()) {
        // One initializer per row, in Row's field order with a three-zero group after the added
        // flag.
        std::snprintf(line, sizeof line, "    {%u, %u, %u, %u, {0, 0, 0}, %u, %u, %u, 0x%08X},\n",
                      row.index, row.discMask, row.raw, row.added, row.offset, row.slotSize,
                      row.patchedSize, row.crc);
        text += line;
    }
    // The all-zero row is the extra entry that closes the array.
    text += "    {0, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 0},\n};\n\n}  // namespace Ostrak\n";
    return text;
}

}  // namespace

bool writeDiscImages(const World& world, bool french, const std::string& folder,
                     std::string& error) {
    if (!makeFolder(folder, error)) return false;
    for (int d = 0; d < 2; ++d) {
        const std::string image = imageName(french, d + 1, "bin");
        std::string sheet;
        // The sheet names only the data track; these images carry no audio.
        appendCueDataTrackLines(sheet, image);
        if (!writeStream(
                fs::path(folder) / image,
                [&](ByteSink& sink) { world.writeImage(d, french, sink); }, error) ||
            !writeText(fs::path(folder) / imageName(french, d + 1, "cue"), sheet, error))
            return false;
    }
    return true;
}

bool writeTranslationPack(World& world, const std::string& folder, const std::string& xdelta3,
                          std::string& error) {
    const fs::path pack(folder);
    if (!makeFolder(pack, error)) return false;
    {
        FileSink in((pack / workSourceName).string());
        world.writeSourceTemp(in);
        FileSink out((pack / workTargetName).string());
        world.writeTargetTemp(out);
        if (!in.finish() || !out.finish()) {
            error = "cannot write the work files in " + pack.string();
            return false;
        }
    }
    if (!encodeTranslationPatch(pack, xdelta3, error)) return false;
    // The US image CRCs are computed by generating both images again.
    return writeText(pack / "game_data.cpp", packSource(world, imageCrcs(world)), error);
}

}  // namespace Ostrak::Worldgen::Quillfort
