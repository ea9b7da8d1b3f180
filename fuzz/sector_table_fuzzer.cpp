// SPDX-License-Identifier: MIT
// The sector table read on arbitrary table sectors: the input is the user data of
// the sectors from 24 on (a trailing partial sector is zero-filled). Reading must
// stay within the table, and writing the table back must give sectors that read
// back as the same entries. Then the same table goes into a small image file, where
// a dump, a reinsertion and the close run on entries the input picks: whatever the
// table says, they must end cleanly and leave the image its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "discimage/sector.h"
#include "native/ravelin/dumprein.h"
#include "native/ravelin/sectortable.h"
#include "native/ravelin/workfolder.h"
#include "platform/file.h"
#include "tests/support/files.h"
#include "tests/support/process_folder.h"

namespace {

using namespace Ostrak::Ravelin;

constexpr std::size_t kUserData = 2048;
// Every entry starts within the image, so writing goes as far as reading went.
constexpr std::uint32_t kSectorCount = 0xFFFFFF;

SectorTable readTable(const std::vector<std::uint8_t>& sectors, std::size_t& used) {
    SectorTable table;
    used = 0;
    while (used * kUserData < sectors.size()) {
        bool more = table.read(sectors.data() + used * kUserData);
        ++used;
        if (!more) break;
    }
    return table;
}

// 24 sectors, the table sectors, then 8 more; every sector with sync and address.
std::vector<std::uint8_t> imageWith(const std::vector<std::uint8_t>& tableSectors) {
    const std::size_t sectors = kTableFirstSector + tableSectors.size() / kUserData + 8;
    std::vector<std::uint8_t> image(sectors * Ostrak::RawSector::size);
    for (std::size_t s = 0; s < sectors; ++s) {
        std::uint8_t* sector = image.data() + s * Ostrak::RawSector::size;
        Ostrak::writeSyncHeader(sector, static_cast<std::uint32_t>(s));
        std::size_t k = s - kTableFirstSector;
        if (s >= kTableFirstSector && k < tableSectors.size() / kUserData) {
            std::memcpy(sector + Ostrak::RawSector::userData, tableSectors.data() + k * kUserData,
                        kUserData);
        }
    }
    return image;
}

void writeFile(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    Ostrak::Platform::File file;
    if (!file.open(path.c_str(), Ostrak::Platform::OpenMode::Truncate, false)) std::abort();
    if (size > 0 && !file.write(bytes, size)) std::abort();
}

// Dump, reinsertion and close on the image; index and file size come from the input.
void runOnImage(const std::vector<std::uint8_t>& sectors, const std::uint8_t* data,
                std::size_t size) {
    const std::string& folder = Ostrak::Testing::processFolder("ravelin-table-fuzz");
    const std::string image = folder + "\\disc.img";
    const std::string work = folder + "\\work";
    std::vector<std::uint8_t> bytes = imageWith(sectors);
    writeFile(image, bytes.data(), bytes.size());
    int index = size >= 2 ? Ostrak::readLe16(data) % (kLastEntryIndex + 2) : 0;
    std::size_t fileSize = size >= 3 ? data[2] * std::size_t{97} : 0;

    DumpReinState state;
    if (dumpReinInit(state, image, work) != Success) std::abort();
    Result dumped = dumpReinDump(state, index, work);
    static_cast<void>(Ostrak::Platform::removeFile(numberedPath(work, index).c_str()));
    if (dumped != Success && dumped != EntryOutOfRange) std::abort();
    std::vector<std::uint8_t> file(fileSize, 0x5A);
    writeFile(numberedPath(work, index), file.data(), file.size());
    Result reinserted = dumpReinRein(state, index, work);
    static_cast<void>(Ostrak::Platform::removeFile(numberedPath(work, index).c_str()));
    if (reinserted != Success && reinserted != TooLarge && reinserted != EntryOutOfRange) {
        std::abort();
    }
    if (dumpReinClose(state, work) != Success) std::abort();

    Ostrak::Platform::File closed;
    std::uint64_t length = 0;
    if (!closed.open(image.c_str(), Ostrak::Platform::OpenMode::Read, false) ||
        !closed.size(length) || length != bytes.size()) {
        std::abort();
    }
    closed.close();
    static_cast<void>(Ostrak::Platform::removeFile(image.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> sectors((size + kUserData - 1) / kUserData * kUserData);
    if (size > 0) std::memcpy(sectors.data(), data, size);
    std::size_t used = 0;
    SectorTable table = readTable(sectors, used);

    std::vector<std::uint8_t> written(used * kUserData);
    SectorTableWriter writer(table);
    for (std::size_t s = 0; s < used; ++s) {
        if (!writer.write(written.data() + s * kUserData, kSectorCount)) std::abort();
    }
    std::size_t reused = 0;
    SectorTable again = readTable(written, reused);
    // The entry still open when the input ran out gets its final word on writing,
    // so only the complete entries must match.
    if (again.count() < table.count()) std::abort();
    for (std::uint32_t i = 0; i < table.count(); ++i) {
        const DumpReinEntry& a = table.entry(i);
        const DumpReinEntry& b = again.entry(i);
        if (a.start != b.start || a.fill != b.fill || a.words != b.words) std::abort();
    }
    runOnImage(sectors, data, size);
    return 0;
}
