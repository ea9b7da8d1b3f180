// SPDX-License-Identifier: MIT
#include "programs/quillfort_fr_patch/patch_run.h"

#include "programs/quillfort_fr_patch/messages.h"

namespace Ostrak::QuillfortFr {

PatchRun::PatchRun() { work.reserve(rawPiece); }

std::uint32_t entrySector(const FileBin& index, std::uint32_t entry) {
    return index.getU32LE(entry * entrySize) & 0xFFFFFFu;
}

std::int32_t entryBytes(const FileBin& index, std::uint32_t entry) {
    return static_cast<std::int32_t>(index.getU32LE(entry * entrySize + entrySizeField));
}

std::uint32_t discEntry(int disc, std::uint32_t sharedIndex) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(sharedIndex) +
                                      sharedIndexShift[disc]);
}

}  // namespace Ostrak::QuillfortFr
