// The sector table read on arbitrary table sectors: the input is the user data of
// the sectors from 24 on (a trailing partial sector is zero-filled). Reading must
// stay within the table, and writing the table back must give sectors that read
// back as the same entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "native/ravelin/sectortable.h"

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
    return 0;
}
