// SPDX-License-Identifier: MIT
// The rebuild: the planned image written through an image sink, into a new file,
// into memory or into its own file.
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/open_files.h"
#include "core/progress_line.h"
#include "discimage/fileiso.h"
#include "discimage/image_io.h"
#include "discimage/image_sink.h"
#include "discimage/iso_layout.h"
#include "discimage/sector_buffer.h"
#include "discimage/sector_copy.h"

namespace Ostrak {

namespace {

enum class WriteMode { Plain, Generate, Renumber, Raw };

}  // namespace

// Copies [from, to) of the image to out at dest, from the start or, when backward,
// from the end (so that a range moved towards the end of its own file is read
// before it is written over). PS1 sectors with a sync get headers for their new
// place.
bool FileIso::copyRange(WriteRun& run, std::uint64_t from, std::uint64_t to, std::uint64_t dest,
                        bool backward, bool renumber) {
    SectorCopy how;
    how.form = renumber && kind_ == kImagePs1 ? CopyForm::SyncedHeaders : CopyForm::AsTheyAre;
    how.unit = 1;  // any byte range: nothing is padded
    how.piece = chunkSectors * RawSector::size;
    how.backward = backward;
    // Bytes the copy would not change (no renumbering, or sectors that keep their
    // number) may go from file to file by the system's copy; not in place, where
    // only what moves is written.
    how.sinkCopy =
        !renumber || kind_ != kImagePs1 || (dest == from && newBaseOffset_ == baseOffset_);
    if (checking_)
        how.check = [this](Buffer& bytes, std::uint64_t at) { return checkRead(bytes, at); };
    const SectorTarget target{&run.out, dest};
    return copySectors(*source_, from, to > from ? to - from : 0, {&target, 1}, how, work_).ok();
}

bool FileIso::writeSystemArea(WriteRun& run, bool inPlace) {
    if (!inPlace && layout_.systemAreaEnd() > baseOffset_ &&
        !copyRange(run, baseOffset_, layout_.systemAreaEnd(), newBaseOffset_, false, false)) {
        return false;
    }
    const std::uint32_t sector = sectorSize();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const IsoEntry& row = entries_[i];
        const IsoPlacement& placement = placements_[i];
        if (row.isIsoEnd != 0 || row.isExtraData != 0) continue;
        const auto extent = static_cast<std::uint32_t>(placement.destRelative / sector);
        directoryArea_.setU32LE(extent, row.recordPos + DirRecord::extent);
        directoryArea_.setU32BE(extent, row.recordPos + DirRecord::extentBE);
        directoryArea_.setU32LE(placement.dataLength, row.recordPos + DirRecord::dataLength);
        directoryArea_.setU32BE(placement.dataLength, row.recordPos + DirRecord::dataLengthBE);
        if (udf_.present != 0) {
            const std::uint32_t at = row.udfEntryPos;
            udf_.area.setU32LE(static_cast<std::uint32_t>(
                                   (placement.destOffset - udf_.partitionOffset) / userDataSize),
                               at + row.udfExtentPos + 4);
            udf_.area.setU32LE(placement.dataLength, at + Udf::informationLength);
            udf_.area.setU32LE(placement.sizeInImage / userDataSize, at + Udf::blocksRecorded);
            udf_.area.setU32LE(placement.dataLength, at + row.udfExtentPos);
        }
    }
    // A Joliet record takes the place and length of the row it names.
    for (const JolietTree::Record& record : joliet_.records) {
        const IsoPlacement& placement = placements_[record.row];
        const auto extent = static_cast<std::uint32_t>(placement.destRelative / sector);
        joliet_.area.setU32LE(extent, record.recordPos + DirRecord::extent);
        joliet_.area.setU32BE(extent, record.recordPos + DirRecord::extentBE);
        joliet_.area.setU32LE(placement.dataLength, record.recordPos + DirRecord::dataLength);
        joliet_.area.setU32BE(placement.dataLength, record.recordPos + DirRecord::dataLengthBE);
    }
    // The UDF area runs from the partition start up to the first file, so it
    // usually holds the ISO directories as they were: it goes first, and the
    // patched directory areas are written over it.
    if (udf_.present != 0 && udf_.area.size() != 0 &&
        !run.out.write(udf_.partitionOffset, udf_.area, 0, udf_.area.size())) {
        return false;
    }
    return (joliet_.area.size() == 0 || writeDirectoryArea(run, joliet_.area, joliet_.dirOffset)) &&
           writeDirectoryArea(run, directoryArea_, rootDirOffset_);
}

bool FileIso::writeDirectoryArea(WriteRun& run, const Buffer& area, std::uint64_t offset) {
    if (kind_ == kImagePs1) {
        work_ = area;
        userDataToRaw(work_, static_cast<std::uint32_t>(offset / RawSector::size), true);
        return run.out.write(offset, work_, 0, work_.size());
    }
    return run.out.write(offset, area, 0, area.size());
}

namespace {

struct EntryPlan {
    WriteMode mode;
    std::uint64_t amount;  // bytes of source
    std::uint32_t unit;    // bytes per source unit
};

}  // namespace

// Raw sectors whose bytes the rebuild would not change: the system copies them from
// file to file without passing them through the work buffer. Those of an
// "_extra_data" row are never renumbered; the others keep their content and their
// sector number, so their headers already give their position.
bool FileIso::copiedAsItIs(const IsoEntry& row, const IsoPlacement& placement, int mode) const {
    if (kind_ != kImagePs1 || placement.hasNewContent() ||
        placement.sizeInImage % RawSector::size != 0) {
        return false;
    }
    if (mode == static_cast<int>(WriteMode::Raw)) return true;
    return mode == static_cast<int>(WriteMode::Renumber) && newBaseOffset_ == baseOffset_ &&
           placement.destOffset == row.offset;
}

bool FileIso::writeEntry(WriteRun& run, std::uint32_t index, bool backward) {
    const IsoEntry& row = entries_[index];
    const IsoPlacement& placement = placements_[index];
    if (row.isAbsent != 0) return true;
    const bool fresh = placement.hasNewContent();
    EntryPlan plan{WriteMode::Plain, placement.dataLength,
                   static_cast<std::uint32_t>(userDataSize)};
    if (kind_ == kImagePs1) {
        if (row.isExtraData != 0) {
            plan = {WriteMode::Raw, placement.sizeInImage,
                    static_cast<std::uint32_t>(RawSector::size)};
        } else if (fresh && row.isOrdinary() && row.isXa == 0) {
            plan = {WriteMode::Generate, placement.dataLength,
                    static_cast<std::uint32_t>(userDataSize)};
        } else {
            plan = {WriteMode::Renumber, placement.sizeInImage,
                    static_cast<std::uint32_t>(RawSector::size)};
        }
    }
    static constexpr CopyForm forms[] = {CopyForm::AsTheyAre, CopyForm::UserData,
                                         CopyForm::AllHeaders, CopyForm::AsTheyAre};
    SectorCopy how;
    how.form = forms[static_cast<int>(plan.mode)];
    how.unit = plan.unit;
    how.piece = chunkSectors * plan.unit;
    how.backward = backward;
    // (Not in place: an in-place rebuild writes only what moves or changes.)
    how.sinkCopy = !backward && copiedAsItIs(row, placement, static_cast<int>(plan.mode));
    if (checking_ && !fresh)
        how.check = [this](Buffer& bytes, std::uint64_t at) { return checkRead(bytes, at); };
    const SectorTarget target{&run.out, placement.destOffset};
    const auto copy = [&](const ImageSource& source, std::uint64_t from) {
        return copySectors(source, from, plan.amount, {&target, 1}, how, work_,
                           [&] {
                               errorRecord.raise(ErrorDomain::Iso, notValidError(kind_),
                                                 source_->name());
                               run.keep();
                           })
            .ok();
    };
    // New content comes from memory or from a file; the rest from the image.
    if (placement.sourceData != nullptr) {
        return copy(MemoryImage(source_->name(), placement.sourceData + placement.sourceOffset,
                                plan.amount),
                    0);
    }
    if (placement.sourceFile != nullptr) {
        FileImage file(*placement.sourceFile);
        file.keepOpenIn(held_);
        return copy(file, placement.sourceOffset);
    }
    return copy(*source_, row.offset);
}

bool FileIso::writeAnchorRow(WriteRun& run, std::uint32_t index) {
    IsoPlacement& placement = placements_[index];
    newImageEnd_ = roundUp(placement.destOffset + userDataSize, pspFileSlot);
    placement.sizeInImage = static_cast<std::uint32_t>(newImageEnd_ - placement.destOffset);
    Buffer& slot = work_;
    slot.resize(placement.sizeInImage);
    std::memset(slot.data(), 0, placement.sizeInImage);
    const std::uint32_t anchorAt = placement.sizeInImage - static_cast<std::uint32_t>(userDataSize);
    std::memcpy(slot.data() + anchorAt, udf_.savedAnchor, sizeof udf_.savedAnchor);
    const std::uint64_t oldLocation = slot.getU32LE(anchorAt + Udf::tagLocation);
    slot.setU32LE(static_cast<std::uint32_t>(
                      (oldLocation * userDataSize + newImageEnd_ - imageFileSize_) / userDataSize),
                  anchorAt + Udf::tagLocation);
    return run.out.write(placement.destOffset, slot, 0, slot.size());
}

// The image's end and, for 2048-byte sectors, the volume space size in the primary
// descriptor, for the planned size. After a failure the writer went on past, the
// image is left as it is.
bool FileIso::finishImage(WriteRun& run) {
    if (run.failure.failed()) return true;
    std::uint64_t size = 0;
    if (!run.out.size(size)) return false;
    if (size != newImageEnd_ && !run.out.resize(newImageEnd_)) return false;
    if (kind_ != kImagePs1 && newImageEnd_ != imageFileSize_) {
        // The rebuild copies the descriptor as it is: the source's field is the old one.
        Buffer& field = work_;
        if (!source_->read(baseOffset_ + Pvd::lba * userDataSize + Pvd::volumeSpaceSize, 8, field))
            return false;
        const std::uint64_t blocks =
            roundUp(std::uint64_t{field.getU32LE(0)} * userDataSize + newImageEnd_ - imageFileSize_,
                    userDataSize) /
            userDataSize;
        field.setU32LE(static_cast<std::uint32_t>(blocks), 0);
        field.setU32BE(static_cast<std::uint32_t>(blocks), 4);
        const std::uint64_t at = newBaseOffset_ + Pvd::lba * userDataSize + Pvd::volumeSpaceSize;
        if (!run.out.write(at, field, 0, 8)) return false;
    }
    return run.out.commit();
}

// Refuses, before anything is written, a plan the rebuild cannot carry out: an
// output that is the image itself under another name, a Joliet record it cannot
// keep in step, or a replaced row of a UDF volume that shares its extent or its
// file entry with another row (one entry cannot point at two extents, and the
// entries of hard links cannot be told apart by their extent).
bool FileIso::checkPlan(const Dir* out) {
    const Dir* image = source_->file();
    if (out != nullptr &&
        ((image != nullptr && sameImageFile(*out, *image)) || sameImageFile(*out, cueText_))) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, *out);
        return false;
    }
    if (out != nullptr && sheetOverImage(*out)) return false;
    // A Joliet record names a row by its extent and length: one that names none
    // cannot be kept in step, and one shared by rows of which one is replaced cannot
    // tell which of them it is.
    for (const JolietTree::Record& record : joliet_.records) {
        if (record.row == noRow) return failIdentification();
        const IsoEntry& named = entries_[record.row];
        const auto count = static_cast<std::uint32_t>(entries_.size());
        for (std::uint32_t j = record.row;
             record.sharers > 1 && j < count && entries_[j].offset == named.offset; ++j) {
            if (entries_[j].dataLength == named.dataLength && placements_[j].hasNewContent()) {
                errorRecord.raise(ErrorDomain::Iso, kIsoSharedData);
                errorRecord.text = entries_[j].path.text();
                return false;
            }
        }
    }
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (!placements_[i].detached || udf_.present == 0) continue;
        const RowBlock& block = layout_.block(layout_.blockOf(i));
        for (std::uint32_t j = block.first; j <= block.last; ++j) {
            if (j != i && layout_.blockOf(j) == layout_.blockOf(i) &&
                (entries_[j].udfEntryPos == entries_[i].udfEntryPos ||
                 entries_[j].offset == entries_[i].offset)) {
                errorRecord.raise(ErrorDomain::Iso, kIsoSharedData);
                errorRecord.text = entries_[i].path.text();
                return false;
            }
        }
    }
    return true;
}

// One row's content; the row after the last file keeps the UDF anchor when the
// image has one (not in place, where the anchor stays where it is).
bool FileIso::writeRow(WriteRun& run, std::uint32_t index, bool backward, bool anchor) {
    if (anchor && entries_[index].isIsoEnd != 0 && udf_.anchorPresent != 0)
        return writeAnchorRow(run, index);
    return writeEntry(run, index, backward);
}

// A block with the gap before it: a shared block as its sectors are, otherwise the
// gap's sectors and then its row's content (the other way round when backward).
bool FileIso::writeBlock(WriteRun& run, std::uint32_t index, bool backward, bool anchor) {
    const RowBlock& block = layout_.block(index);
    const std::uint64_t gapDest = block.destStart - (block.start - block.gapStart);
    if (block.shared) return copyRange(run, block.gapStart, block.end, gapDest, backward, true);
    const bool hasRow = block.dataRow != BlockLayout::none;
    if (backward) {
        return (!hasRow || writeRow(run, block.dataRow, true, anchor)) &&
               copyRange(run, block.gapStart, block.start, gapDest, true, true);
    }
    return copyRange(run, block.gapStart, block.start, gapDest, false, true) &&
           (!hasRow || writeRow(run, block.dataRow, false, anchor));
}

void FileIso::WriteRun::keep() {
    if (!failure.failed()) failure = errorRecord;
}

// Writes the planned image into out and commits it. The result holds the first
// failure, if any; a failure the writer went on past (a sector it could not
// renumber) leaves the image as written and uncommitted.
FileIso::WriteResult FileIso::writePlanned(ImageSink& out, bool inPlace,
                                           const RebuildProgress& progress) {
    WriteRun run{out, progress, ErrorRecord{}};
    const bool written = inPlace
                             ? writeSystemArea(run, true) && writeInPlace(run, true) &&
                                   writeInPlace(run, false) && finishImage(run)
                             : writeSystemArea(run, false) && writeRows(run) && finishImage(run);
    work_.release();
    const bool wentOn = written && run.failure.failed();
    if (!written) run.keep();
    return {run.failure, wentOn};
}

// Puts a write's failure in the error record. One the writer went on past is also
// reported to the user at once, as the write ran to its end.
bool FileIso::passed(const WriteResult& result) {
    if (!result.failure.failed()) return true;
    errorRecord = result.failure;
    if (result.wentOn) static_cast<void>(ReportError());  // only the report: the failure is known
    return false;
}

bool FileIso::rebuild(const Dir& out, std::uint64_t newBase, bool showProgress, int percentFrom,
                      int percentTo, const String& messageEn, const String& messageFr) {
    errorRecord.succeed();
    if (!checkPlan(&out)) return false;
    String english(messageEn);
    String french(messageFr);
    ProgressLine line(english.appendChar('('), french.appendChar('('), percentFrom, percentTo);
    RebuildProgress progress;
    if (showProgress) {
        progress = [&line](std::uint64_t done, std::uint64_t total) {
            if (total != 0) line.update(done, total);
        };
    }
    moveToBase(newBase);
    return writeFile(out, false, progress) && writeCue(out);
}

// Writes the planned image into the file out with the run's files held open from
// one transfer to the next: in the object the caller gave (keepFilesOpenIn), or in
// one of this call's own. The image's reads and the sink's writes share it, so that
// an image rewritten in place is one held file.
bool FileIso::writeFile(const Dir& out, bool inPlace, const RebuildProgress& progress) {
    FileIo::OpenFiles own;
    FileIo::OpenFiles* const outer = held_;
    keepFilesOpenIn(outer != nullptr ? outer : &own);
    FileSink sink(out, held_);
    const WriteResult result = writePlanned(sink, inPlace, progress);
    keepFilesOpenIn(outer);
    own.closeAll();  // before a report that waits for the user
    return passed(result);
}

bool FileIso::rebuild(ImageSink& out, std::uint64_t newBase, const RebuildProgress& progress) {
    errorRecord.succeed();
    if (!checkPlan(nullptr)) return false;
    moveToBase(newBase);
    return passed(writePlanned(out, false, progress));
}

// The new image starts at byte newBase of its file: every planned offset moves with it.
void FileIso::moveToBase(std::uint64_t newBase) {
    newBaseOffset_ = newBase;
    const std::uint64_t shift = newBase - baseOffset_;
    rootDirOffset_ += shift;
    joliet_.dirOffset += shift;
    udf_.partitionOffset += shift;
    imageFileSize_ += shift;
    newImageEnd_ += shift;
    for (IsoPlacement& placement : placements_) placement.destOffset += shift;
    layout_.shiftDestinations(shift);
}

// Every block after the system area and every row of its own, in the order of the
// table, with the progress after each row.
bool FileIso::writeRows(WriteRun& run) {
    std::uint64_t done = layout_.systemAreaEnd() - baseOffset_;
    const std::uint64_t total = newImageEnd_ - newBaseOffset_;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const std::uint32_t block = layout_.blockOf(i);
        bool ok = true;
        if (block == BlockLayout::none) {
            ok = writeEntry(run, i, false);
        } else {
            if (block != 0 && layout_.block(block).first == i)
                ok = writeBlock(run, block, false, true);
            if (ok && placements_[i].detached) ok = writeRow(run, i, false, true);
        }
        if (!ok) return false;
        if (run.progress && entries_[i].isAbsent == 0) {
            const IsoPlacement& placement = placements_[i];
            done = std::max(done, placement.destOffset + placement.sizeInImage - newBaseOffset_);
            run.progress(done, total);
        }
    }
    return true;
}

// One pass of the in-place rebuild over the blocks that move towards the end of the
// file (backward, from the last block) or towards its start (forward), so that no
// sector is written over before it is read.
bool FileIso::writeInPlace(WriteRun& run, bool backward) {
    const std::uint32_t count = static_cast<std::uint32_t>(entries_.size());
    for (std::uint32_t step = 0; step < count; ++step) {
        const std::uint32_t i = backward ? count - 1 - step : step;
        const std::uint32_t index = layout_.blockOf(i);
        if (index == BlockLayout::none) continue;
        const RowBlock& block = layout_.block(index);
        const IsoPlacement& placement = placements_[i];
        const bool detachedMoves =
            placement.detached &&
            (static_cast<std::int64_t>(placement.destOffset - block.end) > 0) == backward;
        const auto shift = static_cast<std::int64_t>(block.destStart - block.start);
        bool blockMoves = index != 0 && block.first == i && (backward ? shift > 0 : shift < 0);
        if (!backward && index != 0 && block.first == i && shift == 0 && !block.shared &&
            block.dataRow != BlockLayout::none && placements_[block.dataRow].hasNewContent()) {
            if (!writeEntry(run, block.dataRow, false)) return false;
        }
        if (backward && detachedMoves && !writeEntry(run, i, true)) return false;
        if (blockMoves && !writeBlock(run, index, backward, false)) return false;
        if (!backward && detachedMoves && !writeEntry(run, i, false)) return false;
    }
    return true;
}

bool FileIso::rebuildInPlace() {
    errorRecord.succeed();
    if (source_->file() == nullptr) {
        // An image in memory has no file to write.
        errorRecord.raise(ErrorDomain::Files, kFileOpen, source_->name());
        return false;
    }
    if (!checkPlan(nullptr)) return false;
    newBaseOffset_ = baseOffset_;
    const Dir self = *source_->file();
    return writeFile(self, true, RebuildProgress{}) && writeCue(self);
}

}  // namespace Ostrak
