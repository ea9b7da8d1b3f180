// Opening an image: identification, path table, directory area, directory walk,
// UDF file entries and the sorted file table. Queries on the table.
#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "discimage/directory_walk.h"
#include "discimage/fileiso.h"
#include "discimage/image_source.h"
#include "discimage/iso_layout.h"
#include "discimage/sector_buffer.h"

namespace Ostrak {

namespace {

// Path tables of real discs take a few sectors; a larger one is not a volume.
constexpr std::uint32_t maxPathTableSize = 4u << 20;

const char* const defaultSystemIds[] = {"PLAYSTATION", "PLAYSTATION", "PSP GAME"};

bool prefixMatches(const String& field, const char* expected) {
    const std::size_t length = std::strlen(expected);
    return field.size() >= length && std::memcmp(field.data(), expected, length) == 0;
}

}  // namespace

FileIso::FileIso(const Dir& path, ImageKind kind, const char* volumeId, std::uint64_t baseOffset,
                 std::uint32_t sizeLimit, bool skipUdf, const char* systemId, bool noTrailing)
    : FileIso(std::make_unique<FileImage>(path), kind, volumeId, baseOffset, sizeLimit, skipUdf,
              systemId, noTrailing) {}

FileIso::FileIso(std::unique_ptr<ImageSource> source, ImageKind kind, const char* volumeId,
                 std::uint64_t baseOffset, std::uint32_t sizeLimit, bool skipUdf,
                 const char* systemId, bool noTrailing)
    : source_(std::move(source)), cueText_(source_->name()), kind_(kind) {
    udfPresent_ = skipUdf ? 0 : 1;
    noTrailing_ = noTrailing ? 1 : 0;
    errorRecord.succeed();
    if (kind_ > kImagePsp) {
        errorRecord.raise(ErrorDomain::Iso, 1, source_->name());
        return;
    }
    if (!source_->size(imageFileSize_) || !parseCue()) {
        return;
    }
    if (sizeLimit != 0) {
        if (sizeLimit < imageFileSize_) {
            imageFileSize_ = baseOffset + sizeLimit;
        }
        isoEnd_ = std::min(isoEnd_, imageFileSize_);
    }
    open(volumeId, baseOffset, systemId);
    newImageEnd_ = imageFileSize_;
    work_.release();
}

FileIso::FileIso(const Dir& path, TrackLayoutOnly)
    : source_(std::make_unique<FileImage>(path)), cueText_(path), kind_(kImagePs1) {
    udfPresent_ = 0;
    errorRecord.succeed();
    if (source_->size(imageFileSize_) && parseCue()) errorRecord.succeed();
}

FileIso::~FileIso() = default;

bool FileIso::failIdentification() {
    errorRecord.raise(ErrorDomain::Iso, static_cast<std::uint32_t>(kind_) + 1, source_->name());
    return false;
}

std::uint64_t FileIso::sizeInImageFor(std::uint32_t dataLength) const {
    switch (kind_) {
        case kImagePs1:
            return roundUp(dataLength, userDataSize) / userDataSize * RawSector::size;
        case kImagePs2:
            return roundUp(dataLength, userDataSize);
        default:
            return roundUp(dataLength, pspFileSlot);
    }
}

bool FileIso::open(const char* volumeId, std::uint64_t baseOffset, const char* systemId) {
    baseOffset_ = baseOffset;
    if (kind_ == kImagePs1) {
        udfPresent_ = 0;
    }
    std::uint32_t pathTableSize = 0;
    std::uint32_t pathTableLba = 0;
    std::uint32_t rootExtent = 0;
    if (!identifyVolume(volumeId, systemId, pathTableSize, pathTableLba, rootExtent)) {
        return false;
    }
    rootDirOffset_ = baseOffset_ + std::uint64_t{rootExtent} * sectorSize();
    std::uint32_t maxDir = rootExtent;
    std::uint64_t minOffset = ~std::uint64_t{0};
    auto onFile = [this, &minOffset](const String& folder, const String& identifier,
                                     std::uint32_t pos) {
        if (!addFileRow(folder, identifier, pos)) return false;
        if (!entries_.back().isAbsent) minOffset = std::min(minOffset, entries_.back().offset);
        return true;
    };
    if (!readPathTable(pathTableSize, pathTableLba, rootExtent, maxDir) ||
        !readDirectoryArea(directoryArea_, rootDirOffset_, rootExtent, maxDir) ||
        !walkDirectories(directoryArea_, rootExtent, false, onFile)) {
        return false;
    }
    if (udfPresent_ != 0 && !readUdf(minOffset)) {
        return false;
    }
    // The descriptors, the path tables and the directories of both trees stay in the
    // system area, whatever extents the records give.
    const std::uint64_t tableSectors = roundUp(pathTableSize, userDataSize) / userDataSize;
    const std::uint64_t areaSectors = roundUp(directoryArea_.size(), userDataSize) / userDataSize;
    std::uint64_t minimalEnd =
        std::max({baseOffset_ + std::uint64_t{Pvd::lba + 1} * sectorSize(),
                  baseOffset_ + (std::uint64_t{pathTableLba} + tableSectors) * sectorSize(),
                  rootDirOffset_ + areaSectors * sectorSize()});
    if (!readJoliet(minimalEnd) || !checkSystemArea(minimalEnd)) {
        return false;
    }
    addPseudoRows(minimalEnd);
    sortRows();
    matchJolietRecords();
    formBlocks(minimalEnd);
    fileCount_ = 0;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].isOrdinary()) {
            fileCount_ = i + 1;
        }
    }
    errorRecord.succeed();
    return true;
}

// User data of sector lba of the volume starts here in the image file.
static std::uint64_t userDataOffset(std::uint64_t base, std::uint32_t sectorSize,
                                    std::uint64_t lba) {
    return base + lba * sectorSize + (sectorSize == RawSector::size ? RawSector::userData : 0);
}

bool FileIso::identifyVolume(const char* volumeId, const char* systemId,
                             std::uint32_t& pathTableSize, std::uint32_t& pathTableLba,
                             std::uint32_t& rootExtent) {
    if (!source_->read(userDataOffset(baseOffset_, sectorSize(), Pvd::lba), Pvd::readSize, work_)) {
        return false;
    }
    const String volume = work_.textAt(Pvd::volumeId, Pvd::idFieldSize);
    const String system = work_.textAt(Pvd::systemId, Pvd::idFieldSize);
    if (volumeId != nullptr && !prefixMatches(volume, volumeId)) {
        return failIdentification();
    }
    if (!prefixMatches(system, systemId != nullptr ? systemId : defaultSystemIds[kind_])) {
        return failIdentification();
    }
    pathTableSize = work_.getU32LE(Pvd::pathTableSize);
    pathTableLba = work_.getU32LE(Pvd::pathTableL);
    rootExtent = work_.getU32LE(Pvd::rootRecord + DirRecord::extent);
    return true;
}

bool FileIso::readPathTable(std::uint32_t size, std::uint32_t lba, std::uint32_t rootExtent,
                            std::uint32_t& maxDir) {
    if (size == 0 || size > maxPathTableSize) {
        return failIdentification();
    }
    Buffer& table = work_;
    if (kind_ == kImagePs1) {
        // A table longer than one sector continues in the user data of the next raw
        // sectors, so it is gathered sector by sector.
        const std::uint32_t sectors =
            static_cast<std::uint32_t>(roundUp(size, userDataSize) / userDataSize);
        if (!source_->read(baseOffset_ + std::uint64_t{lba} * RawSector::size,
                           sectors * static_cast<std::uint32_t>(RawSector::size), table)) {
            return false;
        }
        rawToUserData(table);
    } else if (!source_->read(baseOffset_ + std::uint64_t{lba} * userDataSize, size, table)) {
        return false;
    }
    maxDir = rootExtent;
    for (std::uint32_t pos = 0; pos < size; pos += PathRecord::length(table.getU8(pos))) {
        maxDir = std::max(maxDir, table.getU32LE(pos + PathRecord::extent));
    }
    return true;
}

bool FileIso::readDirectoryArea(Buffer& area, std::uint64_t areaOffset, std::uint32_t rootExtent,
                                std::uint32_t maxDir) {
    if (!source_->read(userDataOffset(baseOffset_, sectorSize(), maxDir), userDataSize, work_)) {
        return false;
    }
    const std::uint64_t lastLength = work_.getU32LE(DirRecord::dataLength);
    const std::uint64_t leading = std::uint64_t{maxDir - rootExtent} * userDataSize;
    std::uint64_t bytes = leading + lastLength;
    if (kind_ == kImagePs1) {
        // Whole raw sectors; a last directory shorter than a sector still takes one.
        const std::uint64_t sectors = roundUp(bytes, userDataSize) / userDataSize;
        bytes = sectors * RawSector::size;
    }
    if (bytes == 0 || bytes > maxDirectoryArea) {
        return failIdentification();
    }
    if (!source_->read(areaOffset, static_cast<std::uint32_t>(bytes), area)) {
        return false;
    }
    if (kind_ == kImagePs1) {
        rawToUserData(area);
    }
    return true;
}

template <class OnFile>
bool FileIso::walkDirectories(const Buffer& area, std::uint32_t rootExtent, bool wide,
                              OnFile onFile) {
    DirectoryWalk walk(area, rootExtent, wide);
    std::uint32_t pos = 0;
    String identifier;
    for (;;) {
        switch (walk.next(pos, identifier)) {
            case DirectoryWalk::Step::File:
                if (!onFile(walk.folder(), identifier, pos)) return false;
                break;
            case DirectoryWalk::Step::End:
                return true;
            case DirectoryWalk::Step::Malformed:
                return failIdentification();
        }
    }
}

// A supplementary volume descriptor with the escape sequences of UCS-2 level 1, 2 or
// 3 describes a second tree (Joliet) over the same file data. Its directories are
// read like the primary ones and must lie apart from them, inside the system area,
// which never moves; minimalEnd grows to cover them and their path table.
bool FileIso::readJoliet(std::uint64_t& minimalEnd) {
    jolietRecords_.clear();
    jolietArea_.clear();
    Buffer& descriptor = work_;
    std::uint32_t found = 0;
    for (std::uint32_t lba = Pvd::lba + 1; lba < Pvd::lba + Svd::maxDescriptors && found == 0;
         ++lba) {
        const std::uint64_t at = userDataOffset(baseOffset_, sectorSize(), lba);
        if (at + Pvd::readSize > imageFileSize_) break;
        if (!source_->read(at, Pvd::readSize, descriptor)) return false;
        const std::uint8_t type = descriptor.getU8(0);
        if (std::memcmp(descriptor.data() + 1, "CD001", 5) != 0 || type == Svd::typeTerminator)
            break;
        const std::uint8_t* escape = descriptor.data() + Svd::escapeSequences;
        if (type == Svd::typeSupplementary && escape[0] == '%' && escape[1] == '/' &&
            (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E')) {
            found = lba;
        }
    }
    if (found == 0) return true;
    const std::uint32_t tableSize = descriptor.getU32LE(Pvd::pathTableSize);
    const std::uint32_t tableLba = descriptor.getU32LE(Pvd::pathTableL);
    const std::uint32_t rootExtent = descriptor.getU32LE(Pvd::rootRecord + DirRecord::extent);
    std::uint32_t maxDir = rootExtent;
    jolietDirOffset_ = baseOffset_ + std::uint64_t{rootExtent} * sectorSize();
    if (!readPathTable(tableSize, tableLba, rootExtent, maxDir) ||
        !readDirectoryArea(jolietArea_, jolietDirOffset_, rootExtent, maxDir)) {
        return false;
    }
    auto onFile = [this](const String&, const String&, std::uint32_t pos) {
        jolietRecords_.push_back({pos, noBlock, 0});
        return true;
    };
    if (!walkDirectories(jolietArea_, rootExtent, true, onFile)) return false;
    const std::uint64_t sectors = roundUp(jolietArea_.size(), userDataSize) / userDataSize;
    const std::uint64_t end = jolietDirOffset_ + sectors * sectorSize();
    const std::uint64_t primarySectors =
        roundUp(directoryArea_.size(), userDataSize) / userDataSize;
    const std::uint64_t primaryEnd = rootDirOffset_ + primarySectors * sectorSize();
    if (jolietDirOffset_ < baseOffset_ + std::uint64_t{found + 1} * sectorSize() ||
        (jolietDirOffset_ < primaryEnd && rootDirOffset_ < end)) {
        return failIdentification();
    }
    const std::uint64_t tableSectors = roundUp(tableSize, userDataSize) / userDataSize;
    minimalEnd = std::max(
        {minimalEnd, end, baseOffset_ + (std::uint64_t{tableLba} + tableSectors) * sectorSize()});
    return true;
}

// Each Joliet file record names the rows with its extent and its length; a record
// that names none is refused by the rebuild.
void FileIso::matchJolietRecords() {
    for (JolietRecord& record : jolietRecords_) {
        const std::uint64_t offset =
            baseOffset_ +
            std::uint64_t{jolietArea_.getU32LE(record.recordPos + DirRecord::extent)} *
                sectorSize();
        const std::uint32_t length = jolietArea_.getU32LE(record.recordPos + DirRecord::dataLength);
        const auto first =
            std::lower_bound(entries_.begin(), entries_.end(), offset,
                             [](const IsoEntry& row, std::uint64_t at) { return row.offset < at; });
        for (auto it = first; it != entries_.end() && it->offset == offset; ++it) {
            if (it->isIsoEnd != 0 || it->isExtraData != 0 || it->dataLength != length) continue;
            if (record.sharers == 0) record.row = static_cast<std::uint32_t>(it - entries_.begin());
            record.sharers += 1;
        }
    }
}

bool FileIso::addFileRow(const String& folder, const String& identifier, std::uint32_t recordPos) {
    String name = identifier;
    if (name.size() >= 2 && name.at(name.size() - 2) == ';' && name.at(name.size() - 1) == '1') {
        name.truncateBy(2);
    }
    if (!name.empty() && name.at(name.size() - 1) == '.') {
        name.truncateBy(1);
    }
    const std::uint32_t extent = directoryArea_.getU32LE(recordPos + DirRecord::extent);
    IsoEntry row;
    row.path = Dir(folder + name, false, kPathFile);
    row.offset = baseOffset_ + std::uint64_t{extent} * sectorSize();
    row.dataLength = directoryArea_.getU32LE(recordPos + DirRecord::dataLength);
    const std::uint64_t size = sizeInImageFor(row.dataLength);
    row.sizeInImage = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
    row.recordPos = recordPos;
    row.isAbsent = row.offset + size > isoEnd_ ? 1 : 0;
    if (kind_ == kImagePs1 && row.isAbsent == 0 &&
        row.offset + RawSector::userData <= imageFileSize_) {
        if (!source_->read(row.offset + RawSector::header, 7, work_)) {
            return false;
        }
        row.isXa = (work_.getU8(6) & Submode::streamed) != 0 ? 1 : 0;
    }
    entries_.push_back(std::move(row));
    return true;
}

// A UDF bridge volume (PS2, PSP) describes the same files again: each row gets its
// UDF file entry, so that the rebuild can keep both descriptions in step.
bool FileIso::readUdf(std::uint64_t minOffset) {
    udfPresent_ = 0;
    udfPartitionOffset_ = 0;
    if (rootDirOffset_ < baseOffset_ + Udf::firstAfterReserved * userDataSize) {
        return true;
    }
    std::uint32_t partitionLba = 0;
    const UdfProbe probe = findUdfPartition(partitionLba);
    if (probe != UdfProbe::Found) {
        return probe == UdfProbe::None;
    }
    udfPartitionOffset_ = baseOffset_ + std::uint64_t{partitionLba} * userDataSize;
    if (entries_.empty()) {
        return true;
    }
    if (!readUdfArea(minOffset)) {
        return false;
    }
    assignUdfEntries();
    for (const IsoEntry& row : entries_) {
        if (row.udfEntryPos == 0) {
            errorRecord.raise(ErrorDomain::Iso, 4, source_->name());
            return false;
        }
    }
    return true;
}

// Looks for an NSR descriptor in the volume recognition sequence and, when there is
// one, for the partition descriptor of the sequence the anchor names (searched only
// inside the loaded sectors). Failed on a read error, or with Iso code 4 for a UDF
// volume without a partition.
FileIso::UdfProbe FileIso::findUdfPartition(std::uint32_t& partitionLba) {
    Buffer& sectors = work_;
    if (!source_->read(baseOffset_ + Udf::firstLoaded * userDataSize,
                       (Udf::anchor + 1 - Udf::firstLoaded) * userDataSize, sectors)) {
        return UdfProbe::Failed;
    }
    bool recognised = false;
    auto at = [](std::uint32_t lba) { return (lba - Udf::firstLoaded) * userDataSize; };
    for (std::uint32_t lba = Udf::firstLoaded; lba < Udf::anchor && !recognised; ++lba) {
        const std::uint8_t* id = sectors.data() + at(lba) + 1;
        recognised = std::memcmp(id, "NSR02", 5) == 0 || std::memcmp(id, "NSR03", 5) == 0;
    }
    if (!recognised) {
        return UdfProbe::None;
    }
    udfPresent_ = 1;
    const std::uint32_t sequence = sectors.getU32LE(at(Udf::anchor) + Udf::anchorSequenceLocation);
    for (std::uint32_t lba = sequence; lba >= Udf::firstLoaded && lba <= Udf::anchor; ++lba) {
        const std::uint16_t tag = sectors.getU16LE(at(lba));
        if (tag == Udf::tagTerminating) {
            break;
        }
        if (tag == Udf::tagPartition) {
            partitionLba = sectors.getU32LE(at(lba) + Udf::partitionStart);
            return UdfProbe::Found;
        }
    }
    errorRecord.raise(ErrorDomain::Iso, 4, source_->name());
    return UdfProbe::Failed;
}

// The UDF area: from the partition start up to the first file, where the file
// entries lie.
bool FileIso::readUdfArea(std::uint64_t minOffset) {
    if (minOffset <= udfPartitionOffset_ || minOffset - udfPartitionOffset_ > maxDirectoryArea ||
        !source_->read(udfPartitionOffset_,
                       static_cast<std::uint32_t>(minOffset - udfPartitionOffset_), udfArea_)) {
        if (!errorRecord.failed()) {
            errorRecord.raise(ErrorDomain::Iso, 4, source_->name());
        }
        return false;
    }
    return true;
}

// Gives each row the file entry whose allocation descriptor points at its extent;
// rows left without one share the entry of a row at their extent.
void FileIso::assignUdfEntries() {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byOffset;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        byOffset.emplace_back(entries_[i].offset, i);
    }
    std::sort(byOffset.begin(), byOffset.end());
    for (std::uint32_t block = 0; block + userDataSize <= udfArea_.size(); block += userDataSize) {
        if (udfArea_.getU16LE(block) == Udf::tagFileEntry) {
            assignUdfEntry(block, byOffset);
        }
    }
    for (std::size_t k = 0; k < byOffset.size(); ++k) {
        IsoEntry& row = entries_[byOffset[k].second];
        for (std::size_t j = 0; j < byOffset.size() && row.udfEntryPos == 0; ++j) {
            const IsoEntry& other = entries_[byOffset[j].second];
            if (other.offset == row.offset && other.udfEntryPos != 0) {
                row.udfEntryPos = other.udfEntryPos;
                row.udfExtentPos = other.udfExtentPos;
            }
        }
    }
}

// The file entry at block of the UDF area goes to a row at the extent it points at.
// byOffset: the rows' offsets and indices, sorted.
void FileIso::assignUdfEntry(std::uint32_t block,
                             const std::vector<std::pair<std::uint64_t, std::uint32_t>>& byOffset) {
    // The allocation descriptor follows the extended attributes (ECMA-167 14.9);
    // entries with 132 bytes of them put it at the fixed position.
    const std::uint64_t afterAttributes =
        std::uint64_t{Udf::entryAttributes} + udfArea_.getU32LE(block + Udf::attributesLength);
    for (const std::uint64_t place : {afterAttributes, std::uint64_t{Udf::entryExtentLength}}) {
        if (place > userDataSize - Udf::shortAllocation) continue;
        const auto at = static_cast<std::uint32_t>(place);
        const std::uint64_t target =
            udfPartitionOffset_ + std::uint64_t{udfArea_.getU32LE(block + at + 4)} * userDataSize;
        const auto first =
            std::lower_bound(byOffset.begin(), byOffset.end(), std::make_pair(target, 0u));
        if (first == byOffset.end() || first->first != target) continue;
        // Hard links and empty files share an extent, each with an entry of its own:
        // the entry goes to a row of its length that has none yet.
        const std::uint32_t length = udfArea_.getU32LE(block + Udf::informationLength);
        std::uint32_t chosen = noBlock;
        for (int pass = 0; pass < 2 && chosen == noBlock; ++pass) {
            for (auto it = first; it != byOffset.end() && it->first == target && chosen == noBlock;
                 ++it) {
                const IsoEntry& row = entries_[it->second];
                if (row.udfEntryPos == 0 && (pass == 1 || row.dataLength == length))
                    chosen = it->second;
            }
        }
        if (chosen != noBlock) {
            entries_[chosen].udfEntryPos = block;
            entries_[chosen].udfExtentPos = at;
        }
        return;
    }
}

// A row with data inside the system area would be written over by the rebuild's
// copy of the directories, or would carry them away: such a volume is refused.
bool FileIso::checkSystemArea(std::uint64_t minimalEnd) {
    for (const IsoEntry& row : entries_) {
        if (row.isAbsent == 0 && row.sizeInImage != 0 && row.offset < minimalEnd) {
            return failIdentification();
        }
    }
    return true;
}

void FileIso::addPseudoRows(std::uint64_t minimalEnd) {
    // The file data ends where the last sector of any row ends: rows may share
    // sectors, so the row that starts last need not end last.
    bool present = false;
    std::uint64_t lastEnd = minimalEnd;
    for (const IsoEntry& row : entries_) {
        if (row.isAbsent == 0) {
            present = true;
            lastEnd = std::max(lastEnd, row.offset + row.sizeInImage);
        }
    }
    if (!present) {
        return;
    }
    if (noTrailing_ != 0) {
        isoEnd_ = imageFileSize_ = lastEnd;
        return;
    }
    auto addRow = [this](const char* name, std::uint64_t offset, std::uint64_t size, bool isoEnd) {
        IsoEntry row;
        row.path = Dir(name, false, kPathFile);
        row.offset = offset;
        row.dataLength = row.sizeInImage =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
        row.isIsoEnd = isoEnd ? 1 : 0;
        row.isExtraData = isoEnd ? 0 : 1;
        entries_.push_back(std::move(row));
    };
    if (lastEnd < isoEnd_) {
        addRow("_iso_end", lastEnd, isoEnd_ - lastEnd, true);
        if (kind_ != kImagePs1 && isoEnd_ >= userDataSize) {
            if (source_->read(isoEnd_ - userDataSize, sizeof savedAnchor_, work_) &&
                work_.getU32LE(0) == Udf::anchorTagVersion) {
                std::memcpy(savedAnchor_, work_.data(), sizeof savedAnchor_);
                anchorPresent_ = 1;
            }
            errorRecord.succeed();
        }
    }
    if (isoEnd_ < imageFileSize_) {
        addRow("_extra_data", isoEnd_, imageFileSize_ - isoEnd_, false);
    }
}

void FileIso::sortRows() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const IsoEntry& a, const IsoEntry& b) { return a.offset < b.offset; });
    placements_.clear();
    placements_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        IsoPlacement& placement = placements_[i];
        placement.destOffset = entries_[i].offset;
        placement.destRelative = entries_[i].offset - baseOffset_;
        placement.dataLength = entries_[i].dataLength;
        placement.sizeInImage = entries_[i].sizeInImage;
    }
}

void FileIso::formBlocks(std::uint64_t minimalEnd) {
    // The system area runs to the first row past the directories; the rows before
    // that are empty (checkSystemArea) and belong to block 0.
    systemAreaEnd_ = std::max(minimalEnd, isoEnd_);
    for (const IsoEntry& row : entries_) {
        if (row.isAbsent == 0 && row.offset >= minimalEnd) {
            systemAreaEnd_ = row.offset;
            break;
        }
    }
    blocks_.assign(1, Block{noBlock, noBlock, 0, baseOffset_, baseOffset_, systemAreaEnd_});
    blockOf_.assign(entries_.size(), noBlock);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const IsoEntry& row = entries_[i];
        if (row.isAbsent != 0) continue;
        Block* block = &blocks_.back();
        const std::uint64_t end = row.offset + row.sizeInImage;
        // Rows join the block they overlap, or whose first sector they share; the
        // bytes after the data track never join one.
        const bool joins =
            blocks_.size() == 1
                ? row.offset < systemAreaEnd_
                : (row.offset < block->end || row.offset == block->start) && row.isExtraData == 0;
        if (!joins) {
            const std::uint64_t previousEnd = block->end;
            blocks_.push_back(Block{i, i, 0, std::min(previousEnd, row.offset), row.offset, end});
            block = &blocks_.back();
        }
        if (block->first == noBlock) block->first = i;
        block->last = i;
        block->count += 1;
        if (blocks_.size() > 1) block->end = std::max(block->end, end);
        blockOf_[i] = static_cast<std::uint32_t>(blocks_.size() - 1);
    }
    planDelta_ = layOutRows();
}

std::int64_t FileIso::layOutRows() {
    std::int64_t running = 0;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const std::uint32_t block = blockOf_[i];
        if (block == noBlock) {
            placements_[i].destOffset = entries_[i].offset + running + placements_[i].absentShift;
        } else if (blocks_[block].first == i) {
            layOutBlock(block, running);
        }
    }
    for (IsoPlacement& placement : placements_)
        placement.destRelative = placement.destOffset - baseOffset_;
    return running;
}

// Places the rows of one block: running is what the blocks before it added to the
// image, and grows by what this one adds.
void FileIso::layOutBlock(std::uint32_t index, std::int64_t& running) {
    Block& block = blocks_[index];
    std::uint32_t holders = 0;  // rows whose planned content takes sectors here
    block.dataRow = noBlock;
    for (std::uint32_t i = block.first; i <= block.last; ++i) {
        if (blockOf_[i] != index) continue;
        if (placements_[i].hasNewContent() || entries_[i].sizeInImage != 0) {
            holders += 1;
            block.dataRow = i;
        }
    }
    block.shared = index == 0 || holders > 1;
    const std::int64_t shift = running;
    block.destStart = block.start + shift + placements_[block.first].absentShift;
    std::uint64_t tail = block.end + shift;
    for (std::uint32_t i = block.first; i <= block.last; ++i) {
        if (blockOf_[i] != index) continue;
        IsoPlacement& placement = placements_[i];
        placement.detached = block.shared && placement.hasNewContent();
        if (placement.detached) {
            placement.destOffset = tail + placement.absentShift;
            tail += placement.sizeInImage;
            running += placement.sizeInImage;
        } else {
            placement.destOffset = entries_[i].offset + shift + placement.absentShift;
        }
    }
    if (!block.shared && block.dataRow != noBlock) {
        running += std::int64_t{placements_[block.dataRow].sizeInImage} -
                   entries_[block.dataRow].sizeInImage;
    }
}

String FileIso::path() const { return source_->name().text(); }

bool FileIso::fileName(std::uint32_t index, String& out) const {
    if (index >= fileCount_) {
        return false;
    }
    out = entries_[index].path.text();
    return true;
}

std::uint32_t FileIso::fileSize(std::uint32_t index) const {
    if (index >= entries_.size() || entries_[index].isAbsent != 0) {
        return 0;
    }
    return entries_[index].dataLength;
}

std::int64_t FileIso::findRow(const char* name, bool stopAtAbsent) const {
    // Row paths are relative to the volume's root: a leading separator names the
    // same row on every system.
    if (name[0] == '\\' || name[0] == '/') ++name;
    const Dir wanted(name, false, kPathFile);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (stopAtAbsent && entries_[i].isAbsent != 0) {
            return -1;
        }
        if (entries_[i].path.text() == wanted.text()) {
            return i;
        }
    }
    return -1;
}

std::uint32_t FileIso::fileSize(const char* name) const {
    const std::int64_t row = findRow(name, true);
    return row < 0 || entries_[row].isAbsent != 0 ? 0 : entries_[row].dataLength;
}

std::uint32_t FileIso::fileLba(std::uint32_t index) const {
    if (index >= placements_.size()) {
        return 0;
    }
    return static_cast<std::uint32_t>(placements_[index].destRelative / sectorSize());
}

std::uint32_t FileIso::fileLba(const char* name) const {
    const std::int64_t row = findRow(name, false);
    return row < 0 ? 0 : fileLba(static_cast<std::uint32_t>(row));
}

bool FileIso::hasFile(const char* name) const { return findRow(name, false) >= 0; }

}  // namespace Ostrak
