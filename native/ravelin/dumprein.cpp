// SPDX-License-Identifier: MIT
#include "native/ravelin/dumprein.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "discimage/sector.h"
#include "native/ravelin/filecopy.h"
#include "native/ravelin/workfolder.h"
#include "platform/folder.h"

namespace Ostrak::Ravelin {
namespace {

using Platform::File;
using Platform::OpenMode;
using Sector = std::array<std::uint8_t, RawSector::size>;

// Subheaders (both copies) that the reinsertion writes.
constexpr std::uint8_t kDataSubheader[8] = {0, 0, Submode::data, 0, 0, 0, Submode::data, 0};
// isLastOfFile compares all eight bytes against this pattern, so a sector is seen as last only
// when both subheader copies match it exactly, with zero file, channel and coding bytes.
constexpr std::uint8_t kLastSubheader[8] = {0, 0, Submode::lastOfFile, 0,
                                            0, 0, Submode::lastOfFile, 0};

// The byte offset is computed in 64 bits because sector numbers from about 1,826,092 up would
// overflow 32 bits; sector 2,000,000 lies at byte 4,704,000,000.
bool readSector(File& image, std::uint32_t sector, Sector& bytes) {
    return image.seek(static_cast<std::uint64_t>(sector) * RawSector::size) &&
           image.read(bytes.data(), bytes.size());
}

bool writeSector(File& image, std::uint32_t sector, const Sector& bytes) {
    return image.seek(static_cast<std::uint64_t>(sector) * RawSector::size) &&
           image.write(bytes.data(), bytes.size());
}

bool isLastOfFile(const Sector& sector) {
    return std::memcmp(sector.data() + RawSector::subheader, kLastSubheader,
                       sizeof kLastSubheader) == 0;
}

// Stops at the first sector whose user data the table declines, or at the image's end; only a
// failed sector read gives false, so an image that ends early still counts as read.
bool readTable(DumpReinState& state) {
    Sector sector;
    for (std::uint32_t s = kTableFirstSector; s < state.sectorCount; ++s) {
        if (!readSector(state.image, s, sector)) return false;
        if (!state.table.read(sector.data() + RawSector::userData)) break;
    }
    return true;
}

bool isValidIndex(int index) { return index >= 0 && index <= kLastEntryIndex; }

// Sectors that entry index may fill: up to the next entry when it starts at or after
// this one and within the image, and never past the image's end.
std::uint64_t roomFor(const DumpReinState& state, int index) {
    std::uint32_t start = state.table.entry(index).start;
    std::uint32_t next = state.table.entry(index + 1).start;
    // An entry starting at or past the image's end gets no room, so a reinsertion there always
    // gives TooLarge.
    if (start >= state.sectorCount) return 0;
    std::uint64_t room = state.sectorCount - start;
    // A next entry that starts before this one or past the image is ignored; with start 100 and
    // 1000 sectors, next 120 gives room 20, while next 50 gives 900.
    if (next >= start && next <= state.sectorCount)
        room = std::min<std::uint64_t>(room, next - start);
    return room;
}

// Rewrites sector s with the given subheader and user data, keeping its sync and
// address.
bool rewriteSector(File& image, std::uint32_t s, const std::uint8_t* subheader,
                   const std::uint8_t* userData) {
    Sector sector;
    // The sector is read first so that its sync and header, which hold its address, survive;
    // completeSector then recomputes EDC and ECC over the new subheader and data.
    if (!readSector(image, s, sector)) return false;
    std::memcpy(sector.data() + RawSector::subheader, subheader, 8);
    std::memcpy(sector.data() + RawSector::userData, userData, userDataSize);
    completeSector(sector.data());
    return writeSector(image, s, sector);
}

// Each table sector is read, its user data refilled by the writer, completed and written back,
// until the writer declines a sector, which is then left as it was; sectors already written stay
// written when a later one fails.
Result writeTable(DumpReinState& state) {
    SectorTableWriter writer(state.table);
    Sector sector;
    for (std::uint32_t s = kTableFirstSector; s < state.sectorCount; ++s) {
        if (!readSector(state.image, s, sector)) return ImageNotOpened;
        if (!writer.write(sector.data() + RawSector::userData, state.sectorCount)) break;
        completeSector(sector.data());
        if (!writeSector(state.image, s, sector)) return ImageNotOpened;
    }
    return Success;
}

}  // namespace

Result dumpReinInit(DumpReinState& state, const std::string& imagePath,
                    const std::string& workFolder) {
    // The earlier session's table is written back, but its result is dropped, so a failed write
    // there does not stop the new session.
    if (state.image.isOpen()) static_cast<void>(dumpReinClose(state, workFolder));
    std::uint64_t length = 0;
    if (!state.image.open(imagePath.c_str(), OpenMode::WriteExisting, false) ||
        !state.image.size(length)) {
        state.image.close();
        return ImageNotOpened;
    }
    std::uint64_t sectors = length / RawSector::size;
    state.sectorCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, UINT32_MAX));
    state.table = SectorTable();
    // The image must hold at least one sector past kTableFirstSector, or it is taken to have no
    // table.
    if (state.sectorCount <= kTableFirstSector || !readTable(state)) {
        state.image.close();
        return ImageNotOpened;
    }
    // The result is ignored, so a work folder that already exists is fine.
    static_cast<void>(Platform::makeFolder(workFolder.c_str()));
    return Success;
}

Result dumpReinDump(DumpReinState& state, int index, const std::string& workFolder) {
    if (!state.image.isOpen()) return ImageNotOpened;
    if (!isValidIndex(index)) return EntryOutOfRange;
    const DumpReinEntry& entry = state.table.entry(index);
    if (entry.start >= state.sectorCount) return EntryOutOfRange;
    Platform::FolderHandle work;
    if (!work.open(workFolder.c_str())) return FileNotOpened;
    // The dump is written through writeAside, so a failed image read leaves an earlier dump file
    // of this index as it was.
    return writeAside(work, numberedName(index), [&](File& dump) {
        Sector sector;
        for (std::uint32_t s = entry.start; s < state.sectorCount; ++s) {
            if (!readSector(state.image, s, sector)) return ImageNotOpened;
            bool last = isLastOfFile(sector);
            // The last sector keeps userDataSize less 8 bytes per fill unit; with 2048-byte user
            // data, a fill of 10 keeps 1968 bytes.
            std::size_t length = last ? userDataSize - 8 * std::size_t{entry.fill} : userDataSize;
            if (!dump.write(sector.data() + RawSector::userData, length)) return FileNotOpened;
            if (last) break;
        }
        return Success;
    });
}

Result dumpReinRein(DumpReinState& state, int index, const std::string& workFolder) {
    if (!state.image.isOpen()) return ImageNotOpened;
    if (!isValidIndex(index)) return EntryOutOfRange;
    const std::string name = numberedName(index);
    Platform::FolderHandle work;
    File dump;
    std::uint64_t length = 0;
    if (!work.open(workFolder.c_str()) || !work.openFile(dump, name, OpenMode::Read, true) ||
        !dump.size(length)) {
        return FileNotOpened;
    }
    // A file of 2048 bytes or less, an empty one included, takes one sector.
    std::uint64_t sectors = std::max<std::uint64_t>(1, (length + userDataSize - 1) / userDataSize);
    // The size is checked before any sector is touched, so a file too large for its room leaves
    // the image unchanged.
    if (sectors > roomFor(state, index)) return TooLarge;

    DumpReinEntry& entry = state.table.entry(index);
    std::uint8_t userData[userDataSize];
    std::uint64_t remaining = length;
    for (std::uint64_t k = 0; k < sectors; ++k) {
        bool last = k + 1 == sectors;
        std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, userDataSize));
        // Zeroing first pads the last sector's tail after a short file.
        std::memset(userData, 0, sizeof userData);
        if (!dump.read(userData, size)) return FileNotOpened;
        remaining -= size;
        auto s = static_cast<std::uint32_t>(entry.start + k);
        // A failure here leaves the sectors already written changed, the fill unchanged and the
        // dump file in place.
        if (!rewriteSector(state.image, s, last ? kLastSubheader : kDataSubheader, userData))
            return ImageNotOpened;
    }
    // 256 units (an empty file) does not fit the 8-bit field and wraps to 0.
    entry.fill = static_cast<std::uint8_t>((sectors * userDataSize - length) / 8);
    // The file is removed through the handle it was opened by, and its result is ignored, so the
    // reinsertion succeeds even if the dump file stays.
    static_cast<void>(work.removeOpenFile(name, dump));
    return Success;
}

Result dumpReinClose(DumpReinState& state, const std::string& workFolder) {
    if (!state.image.isOpen()) return ImageNotOpened;
    // The image is closed and the folder removal tried even when the table write fails; that
    // write's result is what the caller gets.
    Result written = writeTable(state);
    state.image.close();
    state.sectorCount = 0;
    static_cast<void>(Platform::removeFolder(workFolder.c_str()));
    return written;
}

}  // namespace Ostrak::Ravelin
