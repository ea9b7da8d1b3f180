// SPDX-License-Identifier: MIT
// Step 3: the two new images, sector by sector, in the folder "Patched": the system
// area, the new index, every file at the sector the new index gives it, then the
// CUE sheets.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/file.h"
#include "core/file_io.h"
#include "core/string.h"
#include "discimage/cue_lines.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"
#include "discimage/sector.h"
#include "discimage/sector_copy.h"
#include "discimage/write_behind_sink.h"
#include "programs/quillfort_fr_patch/game_data.h"
#include "programs/quillfort_fr_patch/messages.h"
#include "programs/quillfort_fr_patch/patch_run.h"

namespace Ostrak::QuillfortFr {

namespace {

// Sectors 0 to 23 (the volume descriptors and directories) and sector 40 are kept.
constexpr std::uint32_t systemAreaSize = 56448;
constexpr std::uint64_t keptSectorOffset = 94080;
static_assert(systemAreaSize == indexFirstSector * RawSector::size);
static_assert(keptSectorOffset == 40 * RawSector::size);
// Index bytes that the look-ups must read as zero.
constexpr std::uint32_t clearedRanges[2][2] = {{1964, 2683}, {29180, 32763}};

using CopyResult = SectorCopyResult::Outcome;

constexpr std::uint32_t sectorsOf(std::int64_t bytes) {
    return bytes <= 0 ? 0 : static_cast<std::uint32_t>((bytes + userDataSize - 1) / userDataSize);
}

// Copies [sourceOffset, sourceOffset + length) of source into the output images of
// discMask at destination[d]. Raw sectors are renumbered for their destination when
// it differs from their source sector; user data becomes Form 1 sectors, the last
// one of the range marked as the file's end. Sectors of an input image have their
// EDC checked on the way; the others, when no output renumbers them, go by the
// system's copy, a piece at a time so that the progress line moves alike.
CopyResult copySectorRange(PatchRun& run, const Dir& source, std::uint64_t sourceOffset,
                           std::uint32_t sourceSector, std::uint64_t length,
                           const std::uint64_t destination[2], unsigned discMask,
                           bool fromUserData) {
    SectorCopy how;
    how.form = fromUserData ? CopyForm::UserData : CopyForm::Stamped;
    how.unit = fromUserData ? static_cast<std::uint32_t>(userDataSize)
                            : static_cast<std::uint32_t>(RawSector::size);
    how.piece = fromUserData ? userPiece : rawPiece;
    how.sourceSector = sourceSector;
    how.sinkCopy = !fromUserData;
    const int input = inputImage(run, source);
    if (input >= 0 && !fromUserData) {
        how.check = [&run, input, sourceOffset, sourceSector](Buffer& bytes, std::uint64_t at) {
            const auto done = static_cast<std::uint32_t>((at - sourceOffset) / RawSector::size);
            return checkInputSectors(run, input, bytes, sourceSector + done);
        };
    }
    how.written = [&run](std::uint64_t size) { run.progress.advance(size); };
    std::vector<SectorTarget> targets;
    int discs[2] = {0, 0};
    for (int d = 0; d < 2; ++d) {
        if ((discMask & (1u << d)) == 0) continue;
        discs[targets.size()] = d;
        targets.push_back({&*run.sinks[d], destination[d]});
    }
    // Sectors that land at their own number in every output keep their bytes.
    for (const SectorTarget& target : targets) {
        if (target.dest / RawSector::size != sourceSector) how.sinkCopy = false;
    }
    FileImage image(source);
    image.keepOpenIn(&run.held);
    const SectorCopyResult result =
        copySectors(image, sourceOffset, length, targets, how, run.work);
    if (result.outcome == CopyResult::WriteFailed) run.unwritten = discs[result.target];
    return result.outcome;
}

// Waits for both images' writes and closes them and the files read: before the
// staged outputs are renamed or removed and the temporary files go. False when a
// write failed, with unwritten its image.
bool closeSinks(PatchRun& run) {
    run.held.closeAll();
    bool written = true;
    for (int d = 0; d < 2; ++d) {
        if (run.sinks[d] && !run.sinks[d]->commit() && written) {
            written = false;
            run.unwritten = d;
        }
        run.sinks[d].reset();
    }
    return written;
}

// Reports a copy's failure; true when it succeeded.
bool checked(PatchRun& run, CopyResult result, const Dir& source) {
    if (result == CopyResult::Copied) return true;
    static_cast<void>(closeSinks(run));
    if (result == CopyResult::ReadFailed) return failRead(run.outputs, fileFailure, source);
    return failWrite(run.outputs, fileFailure, run.output[run.unwritten]);
}

Dir outputPath(int d) {
    String name("Patched\\Quillfort_fr_cd");
    name.append(d + 1).append(".bin");
    return Dir(name);
}

bool copySystemAreas(PatchRun& run) {
    for (int d = 0; d < 2; ++d) {
        run.work = run.input[d];
        if (run.work.load(0, systemAreaSize) == 0 || !checkInputSectors(run, d, run.work, 0))
            return failRead(run.outputs, fileFailure, run.input[d]);
        if (run.work.save(run.staging[d]) == 0)
            return failWrite(run.outputs, fileFailure, run.output[d]);
        run.progress.count(systemAreaSize);
        run.work = run.input[d];
        if (run.work.load(keptSectorOffset, RawSector::size) == 0 ||
            !checkInputSectors(run, d, run.work, keptSectorOffset / RawSector::size))
            return failRead(run.outputs, fileFailure, run.input[d]);
        if (run.work.writeAt(run.staging[d], keptSectorOffset) == 0)
            return failWrite(run.outputs, fileFailure, run.output[d]);
        run.progress.count(RawSector::size);
    }
    return true;
}

bool copyNewIndexes(PatchRun& run) {
    const Dir patched(targetTemp);
    for (int r = 0; r < 2; ++r) {
        const QuillfortFile& row = quillfortFiles[r];
        const int d = (row.discMask & 1u) != 0 ? 0 : 1;
        FileBin& index = run.newIndex[d];
        index = patched;
        index.keepOpenIn(&run.held);
        const bool loaded = index.load(row.offset, row.patchedSize) != 0;
        index.keepOpenIn(nullptr);
        if (!loaded) {
            static_cast<void>(closeSinks(run));
            return failRead(run.outputs, fileFailure, patched);
        }
        for (const auto& range : clearedRanges) {
            if (index.bufferSize() > range[0]) {
                const std::uint32_t end = std::min(index.bufferSize(), range[1] + 1);
                std::memset(index.data() + range[0], 0, end - range[0]);
            }
        }
        std::uint64_t destination[2] = {0, 0};
        destination[d] = std::uint64_t{indexFirstSector} * RawSector::size;
        const CopyResult result = copySectorRange(run, patched, row.offset, indexFirstSector,
                                                  row.patchedSize, destination, row.discMask, true);
        if (!checked(run, result, patched)) return false;
    }
    return true;
}

// Entries 1 to ownFileCount of each disc: the raw span of the input image up to the
// next entry, or the patched raw file.
bool copyOwnFiles(PatchRun& run, const QuillfortFile*& next) {
    const Dir patched(targetTemp);
    for (int d = 0; d < 2; ++d) {
        const unsigned mask = 1u << d;
        for (std::uint32_t i = 1; i <= ownFileCount[d]; ++i) {
            std::uint64_t destination[2] = {0, 0};
            destination[d] = std::uint64_t{entrySector(run.newIndex[d], i)} * RawSector::size;
            const std::uint32_t first = entrySector(run.inputIndex[d], i);
            CopyResult result = CopyResult::Copied;
            const Dir* source = &patched;
            if (next->index == i && (next->discMask & mask) != 0 && next->raw != 0) {
                result = copySectorRange(run, patched, next->offset, first, next->patchedSize,
                                         destination, mask, false);
                ++next;
            } else {
                const std::uint32_t end = entrySector(run.inputIndex[d], i + 1);
                const std::uint64_t length =
                    end > first ? std::uint64_t{end - first} * RawSector::size : 0;
                source = &run.input[d];
                result = copySectorRange(run, run.input[d], std::uint64_t{first} * RawSector::size,
                                         first, length, destination, mask, false);
            }
            if (!checked(run, result, *source)) return false;
        }
    }
    return true;
}

// An unchanged file of disc d's input image: length ⌈size ÷ 2048⌉ sectors.
CopyResult copyUnchanged(PatchRun& run, int d, std::uint32_t entry,
                         const std::uint64_t destination[2], unsigned mask) {
    const std::uint32_t first = entrySector(run.inputIndex[d], entry);
    const std::uint64_t length =
        std::uint64_t{sectorsOf(entryBytes(run.inputIndex[d], entry))} * RawSector::size;
    return copySectorRange(run, run.input[d], std::uint64_t{first} * RawSector::size, first, length,
                           destination, mask, false);
}

bool copySharedFiles(PatchRun& run, const QuillfortFile*& next) {
    const Dir patched(targetTemp);
    for (std::uint32_t i = firstSharedIndex; i <= lastSharedIndex; ++i) {
        unsigned receivers = 0;
        std::uint64_t destination[2] = {0, 0};
        for (int d = 0; d < 2; ++d) {
            const std::uint32_t entry = discEntry(d, i);
            const std::int32_t size = entryBytes(run.newIndex[d], entry);
            destination[d] = std::uint64_t{entrySector(run.newIndex[d], entry)} * RawSector::size;
            if (size > smallEntryLimit) {
                receivers |= 1u << d;
            } else if (size > 0) {
                std::uint64_t own[2] = {0, 0};
                own[d] = destination[d];
                if (!checked(run, copyUnchanged(run, d, entry, own, 1u << d), run.input[d])) {
                    return false;
                }
            }
        }
        if (receivers == 0) continue;
        if (next->slotSize != 0 && next->index == i) {
            for (; next->slotSize != 0 && next->index == i; ++next) {
                const CopyResult result =
                    copySectorRange(run, patched, next->offset, 0, next->patchedSize, destination,
                                    next->discMask, true);
                if (!checked(run, result, patched)) return false;
            }
        } else if (i == perDiscIndex) {
            for (int d = 0; d < 2; ++d) {
                const unsigned mask = 1u << d;
                if ((receivers & mask) == 0) continue;
                if (!checked(run, copyUnchanged(run, d, discEntry(d, i), destination, mask),
                             run.input[d])) {
                    return false;
                }
            }
        } else {
            const int f = (receivers & 1u) != 0 ? 0 : 1;
            if (!checked(run, copyUnchanged(run, f, discEntry(f, i), destination, receivers),
                         run.input[f])) {
                return false;
            }
        }
    }
    return true;
}

bool writeCueSheets(PatchRun& run) {
    for (int d = 0; d < 2; ++d) {
        FileTxt cue(run.sheetStaging[d]);
        String text;
        appendCueDataTrackLines(text, run.output[d].fileNamePart().text());
        cue = text;
        if (!cue.save()) return failWrite(run.outputs, fileFailure, run.sheet[d]);
    }
    return true;
}

}  // namespace

bool checkOutputSpace(PatchRun& run) {
    // Step 3 writes rebuildTotal bytes into the two images while "~out.tmp" is still
    // there; an image grows at most by the whole of "~out.tmp" made raw sectors.
    constexpr std::uint64_t sheets = std::uint64_t{2} * 1024;
    constexpr std::uint64_t growth =
        std::uint64_t{targetTempSize} / userDataSize * RawSector::size + RawSector::size;
    return checkOutputSpace(run.outputs, fileFailure, outputPath(0),
                            rebuildTotal + targetTempSize + sheets,
                            std::max(imageSize[0], imageSize[1]) + growth);
}

bool claimOutputs(PatchRun& run) {
    for (int d = 0; d < 2; ++d) {
        run.output[d] = outputPath(d);
        run.sheet[d] = run.output[d];
        run.sheet[d].setExtension("cue");
        run.staging[d] = run.outputs.add(run.output[d]);
        run.sheetStaging[d] = run.outputs.add(run.sheet[d]);
    }
    const std::vector<Dir> inputs(run.input.begin(), run.input.end());
    if (const Dir* written = run.outputs.claim(inputs))
        return failWrite(run.outputs, fileFailure, *written);
    return true;
}

bool rebuildDiscs(PatchRun& run) {
    run.progress.start(Text::step3, rebuildTotal);
    const QuillfortFile* next = quillfortFiles + 2;
    if (!copySystemAreas(run)) return false;
    for (int d = 0; d < 2; ++d) run.sinks[d].emplace(run.staging[d]);
    if (!copyNewIndexes(run) || !copyOwnFiles(run, next) || !copySharedFiles(run, next)) {
        return false;
    }
    if (!closeSinks(run)) return failWrite(run.outputs, fileFailure, run.output[run.unwritten]);
    removeTargetTemp();
    if (!writeCueSheets(run)) return false;
    Dir failed;
    return run.outputs.commit(failed) || failWrite(run.outputs, fileFailure, failed);
}

}  // namespace Ostrak::QuillfortFr
