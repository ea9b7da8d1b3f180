// SPDX-License-Identifier: MIT
// Step 1: the files the translation concerns, read through the game's own index
// straight from the raw sectors, each checked against its CRC-32 and written into its
// slot of "~in.tmp".
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/string.h"
#include "discimage/sector.h"
#include "programs/quillfort_fr_patch/game_data.h"
#include "programs/quillfort_fr_patch/messages.h"
#include "programs/quillfort_fr_patch/patch_run.h"

namespace Ostrak::QuillfortFr {

namespace {

// The byte range of one row's file in its source image and the bytes it gives.
struct SourceRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t bytes = 0;  // N: what the file gives once converted
    bool userData = true;
};

bool failCrc(PatchRun& run, int d) {
    removeTemporaryFiles();
    String text(Text::badCrc);
    text.append(displayed(run.input[d].text()))
        .append(Text::badCrcExpected)
        .append(HexNumber(quillfortFrPatchData.imageCrc[d], 0, 8))
        .append(Text::pathEnd);
    return fail(run.outputs, text.c_str());
}

// The range of a file row, from the source disc's input index; false when it runs
// past the image or is larger than its slot.
bool fileRange(const PatchRun& run, const QuillfortFile& row, int d, SourceRange& range) {
    const FileBin& index = run.inputIndex[d];
    const std::uint32_t entry = discEntry(d, row.index);
    const std::uint64_t first = entrySector(index, entry);
    range.offset = first * RawSector::size;
    if (row.raw != 0) {
        const std::uint64_t next = entrySector(index, entry + 1);
        if (next < first) return false;
        range.length = (next - first) * RawSector::size;
        range.bytes = range.length;
        range.userData = false;
    } else {
        // A negative size reads as a huge one and fails the slot check.
        range.bytes = static_cast<std::uint32_t>(entryBytes(index, entry));
        range.length = (range.bytes + userDataSize - 1) / userDataSize * RawSector::size;
    }
    return range.offset + range.length <= imageSize[d] && range.bytes <= row.slotSize;
}

// Reads the range piece by piece, converts, cuts to range.bytes in all, and appends
// to "~in.tmp" (or, for an index, keeps the bytes in the disc's input index).
// Returns 0, 1 (read failed) or 2 (append failed); crc receives the CRC-32.
int copyRange(PatchRun& run, FileBin& file, int d, const SourceRange& range, std::uint32_t& crc) {
    crc = 0;
    std::uint64_t taken = 0;
    if (range.length == 0) return 0;
    file = run.input[d];
    for (;;) {
        const std::int8_t result = file.load(range.offset, range.length, rawPiece);
        if (result == 0) return 1;
        std::size_t size = file.bufferSize();
        if (range.userData) size = rawToUserData(file.data(), size);
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, range.bytes - taken));
        file.Buffer::resize(static_cast<std::uint32_t>(size));
        crc = Crc32(crc, file.data(), size);
        if (size > 0 && !file.append(Dir(sourceTemp), 0, static_cast<std::uint32_t>(size)))
            return 2;
        taken += size;
        run.progress.advance(size);
        if (result == FileBin::kLastPiece) return 0;
    }
}

// Zero bytes until "~in.tmp" reaches end, in pieces of at most rawPiece bytes.
bool padSlot(PatchRun& run, std::uint64_t end) {
    while (run.progress.done() < end) {
        const auto size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(rawPiece, end - run.progress.done()));
        run.work.Buffer::resize(size);
        std::memset(run.work.data(), 0, size);
        if (!run.work.append(Dir(sourceTemp))) return false;
        run.progress.advance(size);
    }
    return true;
}

}  // namespace

bool extractGameFiles(PatchRun& run) {
    run.progress.start(Text::step1, sourceTempSize);
    for (const QuillfortFile* row = quillfortFiles; row->slotSize != 0 && row->added == 0; ++row) {
        const int d = (row->discMask & 1u) != 0 ? 0 : 1;
        SourceRange range;
        FileBin* target = &run.work;
        if (row->index == 0) {
            range = {indexOffset, indexRawSize, indexSize, true};
            target = &run.inputIndex[d];
            if (range.bytes > row->slotSize) return failCrc(run, d);
        } else if (!fileRange(run, *row, d, range)) {
            return failCrc(run, d);
        }
        std::uint32_t crc = 0;
        const int result = copyRange(run, *target, d, range, crc);
        if (result == 1) return failRead(run.outputs, fileFailure, run.input[d]);
        if (result == 2) return failWrite(run.outputs, fileFailure, Dir(sourceTemp));
        if (crc != row->crc) return failCrc(run, d);
        if (!padSlot(run, std::uint64_t{row->offset} + row->slotSize))
            return failWrite(run.outputs, fileFailure, Dir(sourceTemp));
    }
    return true;
}

}  // namespace Ostrak::QuillfortFr
