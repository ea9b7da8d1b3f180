// SPDX-License-Identifier: MIT
// The writer: the system area with its directories patched for the new places, then
// every block and row where the plan puts it, then the image's end.
#include "discimage/image_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "discimage/image_io.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"
#include "discimage/sector_buffer.h"
#include "discimage/sector_copy.h"

namespace Ostrak {

namespace {

// How a row's content reaches the new image.
enum class WriteMode {
    Plain,     // 2048-byte sectors, as they are
    Generate,  // new user data of an ordinary PS1 row, made into Form 1 sectors
    Renumber,  // raw sectors, each given the header of its new place
    Raw,       // raw bytes after the data track, never renumbered
};

CopyForm copyFormOf(WriteMode mode) {
    switch (mode) {
        case WriteMode::Generate:
            return CopyForm::UserData;
        case WriteMode::Renumber:
            return CopyForm::AllHeaders;
        case WriteMode::Plain:
        case WriteMode::Raw:
            break;
    }
    return CopyForm::AsTheyAre;
}

struct EntryPlan {
    WriteMode mode;
    std::uint64_t amount;  // bytes of source
    std::uint32_t unit;    // bytes per source unit
};

class ImageWriter {
public:
    ImageWriter(const ImageSource& source, const Volume& volume, const RebuildPlan& plan,
                ImageSink& out, const WriteOptions& options)
        : source_(source),
          volume_(volume),
          plan_(plan),
          layout_(plan.layout()),
          out_(out),
          options_(options),
          shift_(options.newBase - volume.base),
          end_(plan.imageEnd() + shift_) {}

    WriteResult write();

private:
    // Where the planned row or block starts in the sink.
    std::uint64_t destOf(const IsoPlacement& placement) const {
        return placement.destOffset + shift_;
    }
    std::uint64_t destOf(const RowBlock& block) const { return block.destStart + shift_; }
    // Keeps the failure in the error record, unless one is kept already.
    void keep() {
        if (!failure_.failed()) failure_ = errorRecord;
    }

    bool copyRange(std::uint64_t from, std::uint64_t to, std::uint64_t dest, bool backward,
                   bool renumber);
    bool writeSystemArea();
    void patchDirectories(Buffer& primary, Buffer& joliet, Buffer& udf) const;
    bool writeDirectoryArea(const Buffer& area, std::uint64_t offset);
    bool copiedAsItIs(const IsoEntry& row, const IsoPlacement& placement, WriteMode mode) const;
    EntryPlan entryPlan(const IsoEntry& row, const IsoPlacement& placement) const;
    bool writeEntry(std::uint32_t index, bool backward);
    bool writeAnchorRow(std::uint32_t index);
    bool writeRow(std::uint32_t index, bool backward, bool anchor);
    bool writeBlock(std::uint32_t index, bool backward, bool anchor);
    bool writeRows();
    bool writeInPlace(bool backward);
    bool finishImage();

    const ImageSource& source_;
    const Volume& volume_;
    const RebuildPlan& plan_;
    const BlockLayout& layout_;
    ImageSink& out_;
    const WriteOptions& options_;
    const std::uint64_t shift_;  // from the volume's base to the new one
    std::uint64_t end_;          // where the new image ends in the sink
    std::uint32_t anchorRow_ = noRow;
    ErrorRecord failure_;
    // Sectors on their way from the image to the sink.
    Buffer work_;
};

// Copies [from, to) of the image to the sink at dest, from the start or, when
// backward, from the end (so that a range moved towards the end of its own file is
// read before it is written over). PS1 sectors with a sync get headers for their new
// place.
bool ImageWriter::copyRange(std::uint64_t from, std::uint64_t to, std::uint64_t dest, bool backward,
                            bool renumber) {
    const bool raw = volume_.kind == kImagePs1;
    SectorCopy how;
    how.form = renumber && raw ? CopyForm::SyncedHeaders : CopyForm::AsTheyAre;
    how.unit = 1;  // any byte range: nothing is padded
    how.piece = chunkSectors * RawSector::size;
    how.backward = backward;
    // Bytes the copy would not change (no renumbering, or sectors that keep their
    // number) may go from file to file by the system's copy; not in place, where
    // only what moves is written.
    how.sinkCopy = !renumber || !raw || (dest == from && shift_ == 0);
    how.check = options_.check;
    const SectorTarget target{&out_, dest};
    return copySectors(source_, from, to > from ? to - from : 0, {&target, 1}, how, work_).ok();
}

// Gives the records of a file (the first at recordPos, those of its further extents at
// parts) the planned place of its data. A file that keeps its content keeps its
// lengths and its extended attribute record, which moves with it in front of its
// data (the sectors no row covers before a block go with it). A replaced file gets
// one record, with its new length and no attribute record; the records of its
// further extents go to removed.
void placeRecords(Buffer& area, std::uint32_t recordPos, const std::vector<std::uint32_t>& parts,
                  const IsoPlacement& placement, std::uint32_t sector,
                  std::vector<std::uint32_t>& removed) {
    const auto setExtent = [&area](std::uint32_t pos, std::uint32_t extent) {
        area.setU32LE(extent, pos + DirRecord::extent);
        area.setU32BE(extent, pos + DirRecord::extentBE);
    };
    auto block = static_cast<std::uint32_t>(placement.destRelative / sector);
    if (placement.hasNewContent()) {
        area.setU8(0, recordPos + DirRecord::attributeLength);
        setExtent(recordPos, block);
        area.setU32LE(placement.dataLength, recordPos + DirRecord::dataLength);
        area.setU32BE(placement.dataLength, recordPos + DirRecord::dataLengthBE);
        const std::uint8_t flags = area.getU8(recordPos + DirRecord::flags);
        area.setU8(static_cast<std::uint8_t>(flags & ~DirRecord::flagMultiExtent),
                   recordPos + DirRecord::flags);
        removed.insert(removed.end(), parts.begin(), parts.end());
        return;
    }
    setExtent(recordPos, block - area.getU8(recordPos + DirRecord::attributeLength));
    // Every extent but the last fills whole blocks.
    block += area.getU32LE(recordPos + DirRecord::dataLength) / userDataSize;
    for (const std::uint32_t part : parts) {
        setExtent(part, block);
        block += area.getU32LE(part + DirRecord::dataLength) / userDataSize;
    }
}

// Takes the records at positions out of their directories: the records after each
// in its sector move up, and the sector ends in zeros (records never cross a sector).
void removeRecords(Buffer& area, std::vector<std::uint32_t> positions) {
    std::sort(positions.begin(), positions.end(), std::greater<>());
    for (const std::uint32_t pos : positions) {
        const std::uint32_t length = area.getU8(pos + DirRecord::length);
        const auto sectorEnd = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(roundUp(std::uint64_t{pos} + 1, userDataSize), area.size()));
        std::memmove(area.data() + pos, area.data() + pos + length, sectorEnd - pos - length);
        std::memset(area.data() + sectorEnd - length, 0, length);
    }
}

// The directory records of every tree, and the UDF file entries, given the planned
// extents and lengths of the rows they describe.
void ImageWriter::patchDirectories(Buffer& primary, Buffer& joliet, Buffer& udf) const {
    const std::uint32_t sector = volume_.sectorSize();
    std::vector<std::uint32_t> removed;
    for (std::uint32_t i = 0; i < volume_.rows.size(); ++i) {
        const IsoEntry& row = volume_.rows[i];
        const IsoPlacement& placement = plan_.placement(i);
        if (row.isIsoEnd != 0 || row.isExtraData != 0) continue;
        placeRecords(primary, row.recordPos, row.partRecords, placement, sector, removed);
        if (volume_.udf.present != 0) {
            const std::uint32_t at = row.udfEntryPos;
            udf.setU32LE(static_cast<std::uint32_t>(
                             (placement.destOffset - volume_.udf.partitionOffset) / userDataSize),
                         at + row.udfExtentPos + 4);
            udf.setU32LE(placement.dataLength, at + Udf::informationLength);
            udf.setU32LE(placement.sizeInImage / userDataSize, at + Udf::blocksRecorded);
            udf.setU32LE(placement.dataLength, at + row.udfExtentPos);
        }
    }
    removeRecords(primary, std::move(removed));
    // A Joliet record takes the place and length of the row it names.
    removed.clear();
    for (const JolietTree::Record& record : volume_.joliet.records) {
        placeRecords(joliet, record.recordPos, record.partRecords, plan_.placement(record.row),
                     sector, removed);
    }
    removeRecords(joliet, std::move(removed));
}

bool ImageWriter::writeSystemArea() {
    if (!options_.inPlace && layout_.systemAreaEnd() > volume_.base &&
        !copyRange(volume_.base, layout_.systemAreaEnd(), options_.newBase, false, false)) {
        return false;
    }
    Buffer primary = volume_.directoryArea;
    Buffer joliet = volume_.joliet.area;
    Buffer udf = volume_.udf.area;
    patchDirectories(primary, joliet, udf);
    // The UDF area runs from the partition start up to the first file, so it
    // usually holds the ISO directories as they were: it goes first, and the
    // patched directory areas are written over it.
    if (volume_.udf.present != 0 && udf.size() != 0 &&
        !out_.write(volume_.udf.partitionOffset + shift_, udf, 0, udf.size())) {
        return false;
    }
    return (joliet.size() == 0 || writeDirectoryArea(joliet, volume_.joliet.dirOffset + shift_)) &&
           writeDirectoryArea(primary, volume_.rootDirOffset + shift_);
}

bool ImageWriter::writeDirectoryArea(const Buffer& area, std::uint64_t offset) {
    if (volume_.kind == kImagePs1) {
        work_ = area;
        userDataToRaw(work_, static_cast<std::uint32_t>(offset / RawSector::size), true);
        return out_.write(offset, work_, 0, work_.size());
    }
    return out_.write(offset, area, 0, area.size());
}

// Raw sectors whose bytes the rebuild would not change: the system copies them from
// file to file without passing them through the work buffer. Those of an
// "_extra_data" row are never renumbered; the others keep their content and their
// sector number, so their headers already give their position.
bool ImageWriter::copiedAsItIs(const IsoEntry& row, const IsoPlacement& placement,
                               WriteMode mode) const {
    if (volume_.kind != kImagePs1 || placement.hasNewContent() ||
        placement.sizeInImage % RawSector::size != 0) {
        return false;
    }
    if (mode == WriteMode::Raw) return true;
    return mode == WriteMode::Renumber && shift_ == 0 && placement.destOffset == row.offset;
}

EntryPlan ImageWriter::entryPlan(const IsoEntry& row, const IsoPlacement& placement) const {
    constexpr auto user = static_cast<std::uint32_t>(userDataSize);
    constexpr auto raw = static_cast<std::uint32_t>(RawSector::size);
    if (volume_.kind != kImagePs1) return {WriteMode::Plain, placement.dataLength, user};
    if (row.isExtraData != 0) return {WriteMode::Raw, placement.sizeInImage, raw};
    if (placement.hasNewContent() && !placement.rawContent && row.isOrdinary() && row.isXa == 0)
        return {WriteMode::Generate, placement.dataLength, user};
    return {WriteMode::Renumber, placement.sizeInImage, raw};
}

bool ImageWriter::writeEntry(std::uint32_t index, bool backward) {
    const IsoEntry& row = volume_.rows[index];
    const IsoPlacement& placement = plan_.placement(index);
    if (row.isAbsent != 0) return true;
    const EntryPlan plan = entryPlan(row, placement);
    SectorCopy how;
    how.form = copyFormOf(plan.mode);
    how.unit = plan.unit;
    how.piece = chunkSectors * plan.unit;
    how.backward = backward;
    // (Not in place: an in-place rebuild writes only what moves or changes.)
    how.sinkCopy = !backward && copiedAsItIs(row, placement, plan.mode);
    // New content is the caller's: only what comes from the image is checked.
    if (!placement.hasNewContent()) how.check = options_.check;
    const SectorTarget target{&out_, destOf(placement)};
    const auto copy = [&](const ImageSource& from, std::uint64_t at) {
        return copySectors(from, at, plan.amount, {&target, 1}, how, work_,
                           [&] {
                               errorRecord.raise(ErrorDomain::Iso, notValidError(volume_.kind),
                                                 source_.name());
                               keep();
                           })
            .ok();
    };
    // New content comes from memory or from a file; the rest from the image.
    if (placement.sourceData != nullptr) {
        return copy(
            MemoryImage(source_.name(), placement.sourceData + placement.sourceOffset, plan.amount),
            0);
    }
    if (placement.sourceFile != nullptr) {
        FileImage file(*placement.sourceFile);
        file.keepOpenIn(options_.held);
        return copy(file, placement.sourceOffset);
    }
    return copy(source_, row.offset);
}

// The slot after the last file of a volume with a UDF anchor: zeros up to the next
// 32 KiB, ending with the anchor moved to the new last sector; the image ends there.
bool ImageWriter::writeAnchorRow(std::uint32_t index) {
    const std::uint64_t at = destOf(plan_.placement(index));
    end_ = roundUp(at + userDataSize, pspFileSlot);
    const auto size = static_cast<std::uint32_t>(end_ - at);
    Buffer& slot = work_;
    slot.resize(size);
    std::memset(slot.data(), 0, size);
    const std::uint32_t anchorAt = size - static_cast<std::uint32_t>(userDataSize);
    std::memcpy(slot.data() + anchorAt, volume_.udf.savedAnchor, sizeof volume_.udf.savedAnchor);
    const std::uint64_t oldLocation = slot.getU32LE(anchorAt + Udf::tagLocation);
    const std::uint64_t oldEnd = volume_.imageSize + shift_;
    slot.setU32LE(
        static_cast<std::uint32_t>((oldLocation * userDataSize + end_ - oldEnd) / userDataSize),
        anchorAt + Udf::tagLocation);
    anchorRow_ = index;
    return out_.write(at, slot, 0, slot.size());
}

// One row's content; the row after the last file keeps the UDF anchor when the
// image has one (not in place, where the anchor stays where it is).
bool ImageWriter::writeRow(std::uint32_t index, bool backward, bool anchor) {
    if (anchor && volume_.rows[index].isIsoEnd != 0 && volume_.udf.anchorPresent != 0)
        return writeAnchorRow(index);
    return writeEntry(index, backward);
}

// A block with the gap before it: a shared block as its sectors are, otherwise the
// gap's sectors and then its row's content (the other way round when backward).
bool ImageWriter::writeBlock(std::uint32_t index, bool backward, bool anchor) {
    const RowBlock& block = layout_.block(index);
    const std::uint64_t gapDest = destOf(block) - (block.start - block.gapStart);
    if (block.shared) return copyRange(block.gapStart, block.end, gapDest, backward, true);
    const bool hasRow = block.dataRow != BlockLayout::none;
    if (backward) {
        return (!hasRow || writeRow(block.dataRow, true, anchor)) &&
               copyRange(block.gapStart, block.start, gapDest, true, true);
    }
    return copyRange(block.gapStart, block.start, gapDest, false, true) &&
           (!hasRow || writeRow(block.dataRow, false, anchor));
}

// Every block after the system area and every row of its own, in the order of the
// table, with the progress after each row.
bool ImageWriter::writeRows() {
    std::uint64_t done = layout_.systemAreaEnd() - volume_.base;
    const std::uint64_t total = end_ - options_.newBase;
    for (std::uint32_t i = 0; i < volume_.rows.size(); ++i) {
        const std::uint32_t block = layout_.blockOf(i);
        bool ok = true;
        if (block == BlockLayout::none) {
            ok = writeEntry(i, false);
        } else {
            if (block != 0 && layout_.block(block).first == i) ok = writeBlock(block, false, true);
            if (ok && plan_.placement(i).detached) ok = writeRow(i, false, true);
        }
        if (!ok) return false;
        if (options_.progress && volume_.rows[i].isAbsent == 0) {
            const IsoPlacement& placement = plan_.placement(i);
            const std::uint64_t rowEnd =
                i == anchorRow_ ? end_ : destOf(placement) + placement.sizeInImage;
            done = std::max(done, rowEnd - options_.newBase);
            options_.progress(done, total);
        }
    }
    return true;
}

// One pass of the in-place rebuild over the blocks that move towards the end of the
// file (backward, from the last block) or towards its start (forward), so that no
// sector is written over before it is read.
bool ImageWriter::writeInPlace(bool backward) {
    const auto count = static_cast<std::uint32_t>(volume_.rows.size());
    for (std::uint32_t step = 0; step < count; ++step) {
        const std::uint32_t i = backward ? count - 1 - step : step;
        const std::uint32_t index = layout_.blockOf(i);
        if (index == BlockLayout::none) continue;
        const RowBlock& block = layout_.block(index);
        const IsoPlacement& placement = plan_.placement(i);
        const bool detachedMoves =
            placement.detached &&
            (static_cast<std::int64_t>(placement.destOffset - block.end) > 0) == backward;
        const auto shift = static_cast<std::int64_t>(block.destStart - block.start);
        const bool blockMoves =
            index != 0 && block.first == i && (backward ? shift > 0 : shift < 0);
        if (!backward && index != 0 && block.first == i && shift == 0 && !block.shared &&
            block.dataRow != BlockLayout::none && plan_.placement(block.dataRow).hasNewContent()) {
            if (!writeEntry(block.dataRow, false)) return false;
        }
        if (backward && detachedMoves && !writeEntry(i, true)) return false;
        if (blockMoves && !writeBlock(index, backward, false)) return false;
        if (!backward && detachedMoves && !writeEntry(i, false)) return false;
    }
    return true;
}

// The image's end and, for 2048-byte sectors, the volume space size in the primary
// descriptor, for the planned size. After a failure the writer went on past, the
// image is left as it is.
bool ImageWriter::finishImage() {
    if (failure_.failed()) return true;
    std::uint64_t size = 0;
    if (!out_.size(size)) return false;
    if (size != end_ && !out_.resize(end_)) return false;
    const std::uint64_t oldEnd = volume_.imageSize + shift_;
    if (volume_.kind != kImagePs1 && end_ != oldEnd) {
        // The rebuild copies the descriptor as it is: the source's field is the old one.
        Buffer& field = work_;
        if (!source_.read(volume_.base + Pvd::lba * userDataSize + Pvd::volumeSpaceSize, 8, field))
            return false;
        const std::uint64_t blocks =
            roundUp(std::uint64_t{field.getU32LE(0)} * userDataSize + end_ - oldEnd, userDataSize) /
            userDataSize;
        field.setU32LE(static_cast<std::uint32_t>(blocks), 0);
        field.setU32BE(static_cast<std::uint32_t>(blocks), 4);
        const std::uint64_t at = options_.newBase + Pvd::lba * userDataSize + Pvd::volumeSpaceSize;
        if (!out_.write(at, field, 0, 8)) return false;
    }
    return out_.commit();
}

WriteResult ImageWriter::write() {
    const auto boot = [this] {
        return writeBootCatalog(volume_.boot, plan_.bootRebuild(volume_), out_, shift_);
    };
    const bool written = options_.inPlace
                             ? writeSystemArea() && writeInPlace(true) && writeInPlace(false) &&
                                   boot() && finishImage()
                             : writeSystemArea() && writeRows() && boot() && finishImage();
    const bool wentOn = written && failure_.failed();
    if (!written) keep();
    return {failure_, wentOn};
}

}  // namespace

WriteResult writePlannedImage(const ImageSource& source, const Volume& volume,
                              const RebuildPlan& plan, ImageSink& out,
                              const WriteOptions& options) {
    return ImageWriter(source, volume, plan, out, options).write();
}

}  // namespace Ostrak
