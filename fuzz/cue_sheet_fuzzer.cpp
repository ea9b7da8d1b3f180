// SPDX-License-Identifier: MIT
// Parsing a hostile CUE sheet from memory, then moving its audio tracks as a rebuild
// does and writing their times back into the stored text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "discimage/cue_sheet.h"
#include "discimage/sector_buffer.h"

namespace {

// Far enough to push every time past 100 minutes, where it takes more characters
// than the one it replaces.
constexpr std::uint32_t rebuildShift = 100 * 60 * 75;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1u << 20) return 0;
    const Ostrak::String text(Ostrak::Buffer(data, static_cast<std::uint32_t>(size)));
    Ostrak::CueSheet sheet = Ostrak::parseCueSheet(text);
    if (sheet.storedFrom > text.size()) std::abort();
    if (sheet.error != Ostrak::kCueOk) return 0;
    Ostrak::String stored(text);
    stored.erase(0, sheet.storedFrom);
    for (Ostrak::CueTrack& track : sheet.tracks) track.lba += rebuildShift;
    Ostrak::rewriteCueTimes(stored, sheet.tracks);
    for (const Ostrak::CueTrack& track : sheet.tracks) {
        Ostrak::String time;
        Ostrak::lbaToMsfText(track.lba, time);
        if (!stored.matchesAt(time.c_str(), track.textOffset, time.size())) std::abort();
    }
    return 0;
}
