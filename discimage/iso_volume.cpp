// Opening an image: identification, path table, directory area, directory walk,
// UDF file entries and the sorted file table. Queries on the table.
#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/image_io.h"
#include "discimage/iso_layout.h"
#include "discimage/sector_buffer.h"

namespace Ostrak {

namespace {

// Deeper nesting than any disc uses (ECMA-119 allows eight levels); also bounds the
// walk's stack.
constexpr std::uint32_t maxDirectoryDepth = 256;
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
    : image_(path), udfArea_(path), jolietArea_(path), cueText_(path), kind_(kind) {
    udfPresent_ = skipUdf ? 0 : 1;
    noTrailing_ = noTrailing ? 1 : 0;
    errorRecord.succeed();
    if (kind_ > kImagePsp) {
        errorRecord.raise(ErrorDomain::Iso, 1, path);
        return;
    }
    if (!imageSize(path, imageFileSize_) || !parseCue()) {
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
}

FileIso::FileIso(const Dir& path, TrackLayoutOnly)
    : image_(path), udfArea_(path), jolietArea_(path), cueText_(path), kind_(kImagePs1) {
    udfPresent_ = 0;
    errorRecord.succeed();
    if (imageSize(path, imageFileSize_) && parseCue()) errorRecord.succeed();
}

FileIso::~FileIso() = default;

bool FileIso::failIdentification() {
    errorRecord.raise(ErrorDomain::Iso, static_cast<std::uint32_t>(kind_) + 1, image_);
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
        !readDirectoryArea(image_, rootDirOffset_, rootExtent, maxDir) ||
        !walkDirectories(image_, rootExtent, false, onFile)) {
        return false;
    }
    if (udfPresent_ != 0 && !readUdf(minOffset)) {
        return false;
    }
    // The descriptors, the path tables and the directories of both trees stay in the
    // system area, whatever extents the records give.
    const std::uint64_t tableSectors = roundUp(pathTableSize, userDataSize) / userDataSize;
    const std::uint64_t areaSectors = roundUp(image_.bufferSize(), userDataSize) / userDataSize;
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
    FileBin& scratch = scratchFile();
    scratch = static_cast<const Dir&>(image_);
    if (!readImage(scratch, userDataOffset(baseOffset_, sectorSize(), Pvd::lba), Pvd::readSize)) {
        return false;
    }
    const String volume = scratch.textAt(Pvd::volumeId, Pvd::idFieldSize);
    const String system = scratch.textAt(Pvd::systemId, Pvd::idFieldSize);
    if (volumeId != nullptr && !prefixMatches(volume, volumeId)) {
        return failIdentification();
    }
    if (!prefixMatches(system, systemId != nullptr ? systemId : defaultSystemIds[kind_])) {
        return failIdentification();
    }
    pathTableSize = scratch.getU32LE(Pvd::pathTableSize);
    pathTableLba = scratch.getU32LE(Pvd::pathTableL);
    rootExtent = scratch.getU32LE(Pvd::rootRecord + DirRecord::extent);
    return true;
}

bool FileIso::readPathTable(std::uint32_t size, std::uint32_t lba, std::uint32_t rootExtent,
                            std::uint32_t& maxDir) {
    if (size == 0 || size > maxPathTableSize) {
        return failIdentification();
    }
    FileBin& scratch = scratchFile();
    if (kind_ == kImagePs1) {
        // A table longer than one sector continues in the user data of the next raw
        // sectors, so it is gathered sector by sector.
        const std::uint32_t sectors =
            static_cast<std::uint32_t>(roundUp(size, userDataSize) / userDataSize);
        if (!readImage(scratch, baseOffset_ + std::uint64_t{lba} * RawSector::size,
                       sectors * static_cast<std::uint32_t>(RawSector::size))) {
            return false;
        }
        rawToUserData(scratch);
    } else if (!readImage(scratch, baseOffset_ + std::uint64_t{lba} * userDataSize, size)) {
        return false;
    }
    maxDir = rootExtent;
    for (std::uint32_t pos = 0; pos < size; pos += PathRecord::length(scratch.getU8(pos))) {
        maxDir = std::max(maxDir, scratch.getU32LE(pos + PathRecord::extent));
    }
    return true;
}

bool FileIso::readDirectoryArea(FileBin& area, std::uint64_t areaOffset, std::uint32_t rootExtent,
                                std::uint32_t maxDir) {
    FileBin& scratch = scratchFile();
    if (!readImage(scratch, userDataOffset(baseOffset_, sectorSize(), maxDir), userDataSize)) {
        return false;
    }
    const std::uint64_t lastLength = scratch.getU32LE(DirRecord::dataLength);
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
    if (!readImage(area, areaOffset, static_cast<std::uint32_t>(bytes))) {
        return false;
    }
    if (kind_ == kImagePs1) {
        rawToUserData(area);
    }
    return true;
}

template <class OnFile>
bool FileIso::walkDirectories(const FileBin& area, std::uint32_t rootExtent, bool wide,
                              OnFile onFile) {
    struct Level {
        std::uint32_t position;
        std::uint32_t end;
        std::uint32_t start;
        std::uint32_t folderLength;  // length of the folder path of the parent
    };
    const std::uint32_t areaSize = area.bufferSize();
    // Each directory is walked once: a second visit means a loop or a shared
    // directory, neither of which a volume has.
    std::vector<bool> visited(roundUp(areaSize, userDataSize) / userDataSize, false);
    std::vector<Level> levels;
    levels.push_back({0, std::min<std::uint32_t>(userDataSize, areaSize), 0, 0});
    visited[0] = true;
    String folder;
    while (!levels.empty()) {
        Level& level = levels.back();
        const std::uint32_t pos = level.position;
        const std::uint8_t length = pos < level.end ? area.getU8(pos + DirRecord::length) : 0;
        if (length == 0) {
            // Records never cross a sector: the rest of this sector is padding.
            const std::uint64_t next = roundUp(std::uint64_t{pos} + 1, userDataSize);
            if (pos < level.end && next < level.end) {
                level.position = static_cast<std::uint32_t>(next);
                continue;
            }
            folder.resize(level.folderLength);
            levels.pop_back();
            continue;
        }
        if (length < DirRecord::identifier + 1 || std::uint64_t{pos} + length > areaSize) {
            return failIdentification();
        }
        level.position = pos + length;
        // The records of the directory itself and of its parent have a one-byte
        // identifier, 0 and 1; a UCS-2 name may start with either byte.
        const std::uint32_t idLength = area.getU8(pos + DirRecord::identifierLength);
        const std::uint8_t firstId =
            wide && idLength != 1 ? 0xFF : area.getU8(pos + DirRecord::identifier);
        if (firstId == 0) {
            const std::uint64_t end =
                std::uint64_t{level.start} + area.getU32LE(pos + DirRecord::dataLength);
            level.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, areaSize));
            continue;
        }
        if (firstId == 1) {
            continue;
        }
        // The identifier is as long as its length byte says; System Use data (Rock
        // Ridge) may follow it without a zero byte between.
        const std::uint32_t room = length - DirRecord::identifier;
        const String identifier = area.textAt(pos + DirRecord::identifier,
                                              idLength != 0 && idLength <= room ? idLength : room);
        const std::uint32_t extent = area.getU32LE(pos + DirRecord::extent);
        if ((area.getU8(pos + DirRecord::flags) & DirRecord::flagDirectory) == 0) {
            if (!onFile(folder, identifier, pos)) {
                return false;
            }
            continue;
        }
        const std::uint64_t start = (std::uint64_t{extent} - rootExtent) * userDataSize;
        if (extent < rootExtent || start >= areaSize || visited[start / userDataSize] ||
            levels.size() >= maxDirectoryDepth) {
            return failIdentification();
        }
        visited[start / userDataSize] = true;
        const std::uint32_t parentLength = folder.size();
        folder.append(identifier).appendChar('\\');
        levels.push_back(
            {static_cast<std::uint32_t>(start),
             static_cast<std::uint32_t>(std::min<std::uint64_t>(start + userDataSize, areaSize)),
             static_cast<std::uint32_t>(start), parentLength});
    }
    return true;
}

// A supplementary volume descriptor with the escape sequences of UCS-2 level 1, 2 or
// 3 describes a second tree (Joliet) over the same file data. Its directories are
// read like the primary ones and must lie apart from them, inside the system area,
// which never moves; minimalEnd grows to cover them and their path table.
bool FileIso::readJoliet(std::uint64_t& minimalEnd) {
    jolietRecords_.clear();
    static_cast<Buffer&>(jolietArea_).clear();
    FileBin& scratch = scratchFile();
    std::uint32_t found = 0;
    for (std::uint32_t lba = Pvd::lba + 1; lba < Pvd::lba + Svd::maxDescriptors && found == 0;
         ++lba) {
        const std::uint64_t at = userDataOffset(baseOffset_, sectorSize(), lba);
        if (at + Pvd::readSize > imageFileSize_) break;
        scratch = static_cast<const Dir&>(image_);
        if (!readImage(scratch, at, Pvd::readSize)) return false;
        const std::uint8_t type = scratch.getU8(0);
        if (std::memcmp(scratch.data() + 1, "CD001", 5) != 0 || type == Svd::typeTerminator) break;
        const std::uint8_t* escape = scratch.data() + Svd::escapeSequences;
        if (type == Svd::typeSupplementary && escape[0] == '%' && escape[1] == '/' &&
            (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E')) {
            found = lba;
        }
    }
    if (found == 0) return true;
    const std::uint32_t tableSize = scratch.getU32LE(Pvd::pathTableSize);
    const std::uint32_t tableLba = scratch.getU32LE(Pvd::pathTableL);
    const std::uint32_t rootExtent = scratch.getU32LE(Pvd::rootRecord + DirRecord::extent);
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
    const std::uint64_t sectors = roundUp(jolietArea_.bufferSize(), userDataSize) / userDataSize;
    const std::uint64_t end = jolietDirOffset_ + sectors * sectorSize();
    const std::uint64_t primarySectors = roundUp(image_.bufferSize(), userDataSize) / userDataSize;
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
    const std::uint32_t extent = image_.getU32LE(recordPos + DirRecord::extent);
    IsoEntry row;
    row.path = Dir(folder + name, false, kPathFile);
    row.offset = baseOffset_ + std::uint64_t{extent} * sectorSize();
    row.dataLength = image_.getU32LE(recordPos + DirRecord::dataLength);
    const std::uint64_t size = sizeInImageFor(row.dataLength);
    row.sizeInImage = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
    row.recordPos = recordPos;
    row.isAbsent = row.offset + size > isoEnd_ ? 1 : 0;
    if (kind_ == kImagePs1 && row.isAbsent == 0 &&
        row.offset + RawSector::userData <= imageFileSize_) {
        FileBin& scratch = scratchFile();
        scratch = static_cast<const Dir&>(image_);
        if (!readImage(scratch, row.offset + RawSector::header, 7)) {
            return false;
        }
        row.isXa = (scratch.getU8(6) & Submode::streamed) != 0 ? 1 : 0;
    }
    entries_.push_back(std::move(row));
    return true;
}

bool FileIso::readUdf(std::uint64_t minOffset) {
    udfPresent_ = 0;
    udfPartitionOffset_ = 0;
    if (rootDirOffset_ < baseOffset_ + Udf::firstAfterReserved * userDataSize) {
        return true;
    }
    FileBin& scratch = scratchFile();
    scratch = static_cast<const Dir&>(image_);
    if (!readImage(scratch, baseOffset_ + Udf::firstLoaded * userDataSize,
                   (Udf::anchor + 1 - Udf::firstLoaded) * userDataSize)) {
        return false;
    }
    auto at = [](std::uint32_t lba) { return (lba - Udf::firstLoaded) * userDataSize; };
    bool recognised = false;
    for (std::uint32_t lba = Udf::firstLoaded; lba < Udf::anchor && !recognised; ++lba) {
        const std::uint8_t* id = scratch.data() + at(lba) + 1;
        recognised = std::memcmp(id, "NSR02", 5) == 0 || std::memcmp(id, "NSR03", 5) == 0;
    }
    if (!recognised) {
        return true;
    }
    udfPresent_ = 1;
    const std::uint32_t sequence = scratch.getU32LE(at(Udf::anchor) + Udf::anchorSequenceLocation);
    bool partitionFound = false;
    std::uint32_t partitionLba = 0;
    // The sequence is searched only inside the loaded sectors.
    for (std::uint32_t lba = sequence;
         lba >= Udf::firstLoaded && lba <= Udf::anchor && !partitionFound; ++lba) {
        const std::uint16_t tag = scratch.getU16LE(at(lba));
        if (tag == Udf::tagTerminating) {
            break;
        }
        if (tag == Udf::tagPartition) {
            partitionLba = scratch.getU32LE(at(lba) + Udf::partitionStart);
            partitionFound = true;
        }
    }
    if (!partitionFound) {
        errorRecord.raise(ErrorDomain::Iso, 4, image_);
        return false;
    }
    udfPartitionOffset_ = baseOffset_ + std::uint64_t{partitionLba} * userDataSize;
    if (entries_.empty()) {
        return true;
    }
    if (minOffset <= udfPartitionOffset_ || minOffset - udfPartitionOffset_ > maxDirectoryArea ||
        !readImage(udfArea_, udfPartitionOffset_,
                   static_cast<std::uint32_t>(minOffset - udfPartitionOffset_))) {
        if (!errorRecord.failed()) {
            errorRecord.raise(ErrorDomain::Iso, 4, image_);
        }
        return false;
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byOffset;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        byOffset.emplace_back(entries_[i].offset, i);
    }
    std::sort(byOffset.begin(), byOffset.end());
    for (std::uint32_t block = 0; block + userDataSize <= udfArea_.bufferSize();
         block += userDataSize) {
        if (udfArea_.getU16LE(block) != Udf::tagFileEntry) {
            continue;
        }
        // The allocation descriptor follows the extended attributes (ECMA-167
        // 14.9); entries with 132 bytes of them put it at the fixed position.
        const std::uint64_t afterAttributes =
            std::uint64_t{Udf::entryAttributes} + udfArea_.getU32LE(block + Udf::attributesLength);
        for (const std::uint64_t place : {afterAttributes, std::uint64_t{Udf::entryExtentLength}}) {
            if (place > userDataSize - Udf::shortAllocation) continue;
            const auto at = static_cast<std::uint32_t>(place);
            const std::uint64_t target =
                udfPartitionOffset_ +
                std::uint64_t{udfArea_.getU32LE(block + at + 4)} * userDataSize;
            const auto first =
                std::lower_bound(byOffset.begin(), byOffset.end(), std::make_pair(target, 0u));
            if (first == byOffset.end() || first->first != target) continue;
            // Hard links and empty files share an extent, each with an entry of its
            // own: the entry goes to a row of its length that has none yet.
            const std::uint32_t length = udfArea_.getU32LE(block + Udf::informationLength);
            std::uint32_t chosen = noBlock;
            for (int pass = 0; pass < 2 && chosen == noBlock; ++pass) {
                for (auto it = first;
                     it != byOffset.end() && it->first == target && chosen == noBlock; ++it) {
                    const IsoEntry& row = entries_[it->second];
                    if (row.udfEntryPos == 0 && (pass == 1 || row.dataLength == length))
                        chosen = it->second;
                }
            }
            if (chosen != noBlock) {
                entries_[chosen].udfEntryPos = block;
                entries_[chosen].udfExtentPos = at;
            }
            break;
        }
    }
    // Rows left without an entry share one of a row at their extent.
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
    for (const IsoEntry& row : entries_) {
        if (row.udfEntryPos == 0) {
            errorRecord.raise(ErrorDomain::Iso, 4, image_);
            return false;
        }
    }
    return true;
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
            FileBin& scratch = scratchFile();
            scratch = static_cast<const Dir&>(image_);
            if (readImage(scratch, isoEnd_ - userDataSize, sizeof savedAnchor_) &&
                scratch.getU32LE(0) == Udf::anchorTagVersion) {
                std::memcpy(savedAnchor_, scratch.data(), sizeof savedAnchor_);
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

String FileIso::path() const { return image_.text(); }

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
