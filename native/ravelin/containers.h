// SPDX-License-Identifier: MIT
// Splitting game containers into part files and packing them back.
//
// cpt container (32-bit little-endian words): part count N, then N + 1 offsets from
// the start of the file; part i is the bytes from offset[i] to offset[i+1].
// drp container: a 12-byte file header, then one offset word per part ending at the
// first zero word; part i starts at offset[i] with a 12-byte part header, and its
// data runs to offset[i+1] (the end of the file for the last part).
//
// A split writes part i as "<folder>\<name>_\0000"..., then the split record
// "<name>_\split.ravelin" (what the rebuild needs besides the parts: the kind, the
// drp headers and the parts' sizes at the split), and only then deletes the
// container. A rebuild reads the record from there, so it works in any later process
// and for any number of containers split at once; it packs the part files into
// "<folder>\<name>", each part padded with 0x77 to a multiple of 4 bytes, then deletes
// the record, the parts and their folder.
//
// A rebuild never loses data: it writes the new container beside the old one under a
// free temporary name (filecopy.h), puts it in the old one's place in one step once it is complete
// and on the storage device, and deletes the record and the parts only then. A
// rebuild that fails before that leaves the old container (when there is one), every
// part file and the record as they were, so it can be retried.
//
// Every file below folder is reached through held folders without following links
// (workfolder.h), and written aside and renamed into place (filecopy.h).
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
using DrpHeader = std::array<std::uint8_t, kDrpHeaderSize>;

// The split record's name inside the parts folder.
inline constexpr const char* kSplitRecordName = "split.ravelin";

enum class ContainerKind : std::uint32_t { Cpt = 1, Drp = 2 };

// What a split leaves for its rebuild. For cpt the headers are zero.
struct SplitRecord {
    struct Part {
        std::uint32_t size = 0;  // at the split
        DrpHeader header{};
        bool operator==(const Part&) const = default;
    };
    ContainerKind kind = ContainerKind::Cpt;
    DrpHeader fileHeader{};
    std::vector<Part> parts;
};

// The record's bytes (little-endian words): "RVLSPLIT", version 1, kind, part count,
// the 12-byte file header, then per part its size and 12-byte header, and last the
// 32-bit CRC of the CD-ROM EDC over every byte before it.
[[nodiscard]] std::vector<std::uint8_t> encodeSplitRecord(const SplitRecord& record);
// False when bytes are not a whole record of version 1 whose check matches.
[[nodiscard]] bool decodeSplitRecord(std::span<const std::uint8_t> bytes, SplitRecord& record);

// True when offsets (the N + 1 cpt offsets, or the n drp offsets followed by the
// file length) never decrease and stay within [0, fileLength]; for drp each part
// must also hold its 12-byte header (minimumPart = 12).
[[nodiscard]] bool offsetsAreSound(std::span<const std::int64_t> offsets, std::uint64_t fileLength,
                                   std::uint64_t minimumPart);

// Each operation works on "<folder>\<name>"; name must stay inside folder and reach
// it through no link (code 1 otherwise).
//
// Split codes:
//   FileNotOpened (1)   the cpt container cannot be opened; the parts folder's name
//                       is too long for the file system, or it cannot be created or
//                       is a link; a part file or the record cannot be written; or
//                       the container's name came to name another file during the
//                       split: that file is left alone, the parts and the record stay
//   ImageNotOpened (8)  the drp container cannot be opened
//   TooLarge (6)        unsound count or offsets, refused before any part is written
// The container is deleted only once every part and the record are in place; an
// earlier split's record in the same parts folder is removed before any part is
// written.
[[nodiscard]] Result cptSplit(const std::string& folder, const std::string& name);
[[nodiscard]] Result drpSplit(const std::string& folder, const std::string& name);

// Rebuild codes:
//   ImageNotOpened (8)  no split of this kind waits for this container's rebuild: no
//                       parts folder or no record in it, or a record of the other kind
//   FileNotOpened (1)   a part file cannot be read, the new container cannot be
//                       written (a full disk) or put in place; or, after the new
//                       container is in place, the record or a part file cannot be
//                       deleted (the parts may then be left)
//   TooLarge (6)        the container would reach 2 GiB, which its 32-bit offsets
//                       cannot address, or would not split back into its parts; or
//                       the record is damaged
// The drp list ends where the first part's header begins only when that header starts
// with a zero word; otherwise (and for a container of no parts) the rebuild writes a
// zero word after the list, so that the container always splits back into its parts.
[[nodiscard]] Result cptRebuild(const std::string& folder, const std::string& name);
[[nodiscard]] Result drpRebuild(const std::string& folder, const std::string& name);

// The record of the split of "<folder>\<name>" waiting for its rebuild; codes as for
// a rebuild's first checks.
[[nodiscard]] Result readSplitRecord(const std::string& folder, const std::string& name,
                                     SplitRecord& record);

}  // namespace Ostrak::Ravelin
