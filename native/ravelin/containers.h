// Splitting game containers into part files and packing them back.
//
// cpt container (32-bit little-endian words): part count N, then N + 1 offsets from
// the start of the file; part i is the bytes from offset[i] to offset[i+1].
// drp container: a 12-byte file header, then one offset word per part ending at the
// first zero word; part i starts at offset[i] with a 12-byte part header, and its
// data runs to offset[i+1] (the end of the file for the last part).
//
// A split writes part i as "<folder>\<name>_\0000"... and deletes the container; a
// rebuild packs the part files of the most recent split of its kind into
// "<folder>\<name>", each part padded with 0x77 to a multiple of 4 bytes, then
// deletes them and their folder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "native/ravelin/result.h"

namespace Ostrak::Ravelin {

// Both kinds hold at most 199 parts: their offset tables have 200 places, the last
// one for the end position.
constexpr int kMaxParts = 199;
constexpr std::size_t kDrpHeaderSize = 12;

struct CptState {
    std::int32_t partCount = 0;
};

struct DrpState {
    std::array<std::uint8_t, kDrpHeaderSize> fileHeader{};
    std::int32_t partCount = 0;
    std::array<std::array<std::uint8_t, kDrpHeaderSize>, kMaxParts + 1> partHeaders{};
};

// True when offsets (the N + 1 cpt offsets, or the n drp offsets followed by the
// file length) never decrease and stay within [0, fileLength]; for drp each part
// must also hold its 12-byte header (minimumPart = 12).
bool offsetsAreSound(std::span<const std::int64_t> offsets, std::uint64_t fileLength,
                     std::uint64_t minimumPart);

// Each operation works on "<folder>\<name>"; name must stay inside folder (code 1
// otherwise). A container whose count or offsets are unsound is refused with
// TooLarge before any part is written, and the state is then left unchanged.
Result cptSplit(CptState& state, const std::string& folder, const std::string& name);
Result cptRebuild(const CptState& state, const std::string& folder, const std::string& name);
Result drpSplit(DrpState& state, const std::string& folder, const std::string& name);
Result drpRebuild(const DrpState& state, const std::string& folder, const std::string& name);

}  // namespace Ostrak::Ravelin
