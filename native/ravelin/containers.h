// SPDX-License-Identifier: MIT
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
//
// A rebuild never loses data: it writes the new container under a temporary name
// beside the old one ("<name>.rebuild~"), puts it in the old one's place in one step
// once it is complete and on the storage device, and deletes the parts only then.
// A rebuild that fails leaves the old container (when there is one), every part file
// and the split state as they were.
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

// The state of the last split of each kind, kept for its rebuild. container is the
// name the split was given ("/" read as "\"); empty when no split waits for its
// rebuild.
struct CptState {
    std::int32_t partCount = 0;
    std::string container;
};

struct DrpState {
    std::array<std::uint8_t, kDrpHeaderSize> fileHeader{};
    std::int32_t partCount = 0;
    std::array<std::array<std::uint8_t, kDrpHeaderSize>, kMaxParts + 1> partHeaders{};
    std::string container;
};

// True when offsets (the N + 1 cpt offsets, or the n drp offsets followed by the
// file length) never decrease and stay within [0, fileLength]; for drp each part
// must also hold its 12-byte header (minimumPart = 12).
bool offsetsAreSound(std::span<const std::int64_t> offsets, std::uint64_t fileLength,
                     std::uint64_t minimumPart);

// Each operation works on "<folder>\<name>"; name must stay inside folder, and no
// component of the container's, parts folder's or part files' paths below folder may
// be a symbolic link (code 1 otherwise).
//
// A split records its container in the state only once every part is written. A
// container whose count or offsets are unsound is refused with TooLarge before any
// part is written; a failed split leaves the state unchanged.
Result cptSplit(CptState& state, const std::string& folder, const std::string& name);
Result drpSplit(DrpState& state, const std::string& folder, const std::string& name);

// A rebuild runs only for the container of the state's split, and clears the state
// when it succeeds. Codes:
//   ImageNotOpened (8)  no split of this container waits for its rebuild: none since
//                       the library was loaded, another container's split came
//                       since, or its rebuild is already done
//   FileNotOpened (1)   a part file cannot be read, or the new container cannot be
//                       written (a full disk) or put in place
//   TooLarge (6)        the container would reach 2 GiB, which its 32-bit offsets
//                       cannot address, or it would not split back into its parts
// The drp list ends where the first part's header begins only when that header starts
// with a zero word; otherwise (and for a container of no parts) the rebuild writes a
// zero word after the list, so that the container always splits back into its parts.
Result cptRebuild(CptState& state, const std::string& folder, const std::string& name);
Result drpRebuild(DrpState& state, const std::string& folder, const std::string& name);

}  // namespace Ostrak::Ravelin
