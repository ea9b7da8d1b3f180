// SPDX-License-Identifier: MIT
// Opening an image: identification, path table, directory area, directory walk,
// the Joliet tree and the sorted file table with its pseudo rows.
#include <algorithm>
#include <cstring>

#include "core/error_codes.h"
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

// Indexed by kind_ (PS1, PS2, PSP in that order), so the order must follow the ImageKind values;
// identifyVolume uses it when the caller passes no systemId.
const char* const defaultSystemIds[] = {"PLAYSTATION", "PLAYSTATION", "PSP GAME"};

// Only the first strlen(expected) bytes of the field are compared, so a field with trailing
// padding or further text still matches.
bool prefixMatches(const String& field, const char* expected) {
    const std::size_t length = std::strlen(expected);
    return field.size() >= length && std::memcmp(field.data(), expected, length) == 0;
}

}  // namespace

FileIso::FileIso(const Dir& path, ImageKind kind, const char* volumeId, std::uint64_t baseOffset,
                 std::uint32_t sizeLimit, bool skipUdf, const char* systemId, bool noTrailing)
    : FileIso(std::make_unique<FileImage>(path), kind, volumeId, baseOffset, sizeLimit, skipUdf,
              systemId, noTrailing) {}

// cueText_ starts out holding the image's name, which parseCueSheet reads back as the sheet path
// before it loads the sheet text into the same member.
FileIso::FileIso(std::unique_ptr<ImageSource> source, ImageKind kind, const char* volumeId,
                 std::uint64_t baseOffset, std::uint32_t sizeLimit, bool skipUdf,
                 const char* systemId, bool noTrailing)
    : source_(std::move(source)), cueText_(source_->name()), kind_(kind) {
    // Here udf_.present is a request: nonzero lets open read the UDF side. open clears it for PS1,
    // and the UDF reading sets it again from what the volume holds.
    udf_.present = skipUdf ? 0 : 1;
    noTrailing_ = noTrailing ? 1 : 0;
    // The constructor reports failure only through errorRecord, so it is reset first; every later
    // return leaves the first raised error in place.
    errorRecord.succeed();
    if (kind_ > kImagePsp) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNotPs1, source_->name());
        return;
    }
    // The size is taken before parseCue. For a CUE sheet, parseCue swaps source_ for the data file
    // it names; for a bare PS1 image it finds the end of the data track.
    if (!source_->size(imageFileSize_) || !parseCue()) {
        return;
    }
    // A nonzero sizeLimit caps the bytes used after baseOffset. For example, base 0x100000, limit
    // 0x800000 and a 0x2000000-byte file give imageFileSize_ 0x900000, and isoEnd_ is clipped to
    // that.
    if (sizeLimit != 0) {
        if (sizeLimit < imageFileSize_) {
            imageFileSize_ = baseOffset + sizeLimit;
        }
        isoEnd_ = std::min(isoEnd_, imageFileSize_);
    }
    // open's result is not checked here: a failure stays in errorRecord. The read buffer is
    // released afterwards, whatever the outcome.
    open(volumeId, baseOffset, systemId);
    newImageEnd_ = imageFileSize_;
    work_.release();
}

// Reads only the track layout of a PS1 image; no volume is identified or walked.
FileIso::FileIso(const Dir& path, TrackLayoutOnly)
    : source_(std::make_unique<FileImage>(path)), cueText_(path), kind_(kImagePs1) {
    udf_.present = 0;
    errorRecord.succeed();
    if (source_->size(imageFileSize_) && parseCue()) errorRecord.succeed();
}

FileIso::~FileIso() = default;

// Returns false so that callers can write return failIdentification() directly.
bool FileIso::failIdentification() {
    errorRecord.raise(ErrorDomain::Iso, notValidError(kind_), source_->name());
    return false;
}

// For example, 3000 bytes round up to 4096, which is two sectors: 4704 bytes in a raw PS1 image,
// 4096 for PS2, and one 32 KiB slot for PSP. A length of 0 takes 0 bytes.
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

// The order matters. The path table gives the highest directory extent. The directory area spans
// from the root to that extent. The walk adds the rows. The UDF area is read up to the first file.
// Joliet then widens minimalEnd before the system-area check. Pseudo rows are added before
// sorting, and sorting must precede matchJolietRecords.
bool FileIso::open(const char* volumeId, std::uint64_t baseOffset, const char* systemId) {
    baseOffset_ = baseOffset;
    if (kind_ == kImagePs1) {
        udf_.present = 0;
    }
    std::uint32_t pathTableSize = 0;
    std::uint32_t pathTableLba = 0;
    std::uint32_t rootExtent = 0;
    if (!identifyVolume(volumeId, systemId, pathTableSize, pathTableLba, rootExtent)) {
        return false;
    }
    rootDirOffset_ = baseOffset_ + std::uint64_t{rootExtent} * sectorSize();
    std::uint32_t maxDir = rootExtent;
    // This starts at the largest value so that the first present row sets it; absent rows never
    // lower it.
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
    // assignUdfEntries sorts its own index list, so it does not depend on sortRows, which runs
    // later.
    if (udf_.present != 0 && !readUdf(minOffset)) {
        return false;
    }
    // The descriptors, the path tables and the directories of both trees stay in the
    // system area, whatever extents the records give.
    const std::uint64_t tableSectors = roundUp(pathTableSize, userDataSize) / userDataSize;
    const std::uint64_t areaSectors = roundUp(directoryArea_.size(), userDataSize) / userDataSize;
    // This is the largest of three ends: the PVD sector, the path table and the directory area.
    // For example, a 100-byte table at sector 18 ends at sector 19, and a 4096-byte area from root
    // 22 ends at sector 24. So minimalEnd is base plus 24 sectors, unless the PVD ends later.
    std::uint64_t minimalEnd =
        std::max({baseOffset_ + std::uint64_t{Pvd::lba + 1} * sectorSize(),
                  baseOffset_ + (std::uint64_t{pathTableLba} + tableSectors) * sectorSize(),
                  rootDirOffset_ + areaSectors * sectorSize()});
    // readJoliet runs before checkSystemArea, so rows that point into the Joliet directories or
    // its path table are refused too.
    if (!readJoliet(minimalEnd) || !checkSystemArea(minimalEnd)) {
        return false;
    }
    addPseudoRows(minimalEnd);
    sortRows();
    matchJolietRecords();
    layout_.form(entries_, baseOffset_, minimalEnd, isoEnd_);
    planDelta_ = layOutRows();
    // fileCount_ becomes one past the last ordinary row in sorted order. It is 0 when no row is
    // ordinary.
    fileCount_ = 0;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].isOrdinary()) {
            fileCount_ = i + 1;
        }
    }
    // This clears errors from tolerated failures, such as an unreadable anchor sector in
    // addPseudoRows.
    errorRecord.succeed();
    return true;
}

// User data of sector lba of the volume starts here in the image file.
static std::uint64_t userDataOffset(std::uint64_t base, std::uint32_t sectorSize,
                                    std::uint64_t lba) {
    // A raw sector is recognised by its size. For example, lba 16 of a raw image gives base + 16 *
    // 2352 + RawSector::userData.
    return base + lba * sectorSize + (sectorSize == RawSector::size ? RawSector::userData : 0);
}

// A null volumeId skips the volume check, and a null systemId uses the kind's default. On success
// the outputs hold the size and location of the little-endian path table and the root's extent.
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

// A size of 0 or above 4 MiB is taken as no volume. On success, maxDir is the highest directory
// extent named by any path record, and at least rootExtent.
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
        // The read starts at the raw sector itself, not at its user data, because rawToUserData
        // strips the headers afterwards. For example, a 3000-byte table reads two raw sectors,
        // 4704 bytes.
        if (!source_->read(baseOffset_ + std::uint64_t{lba} * RawSector::size,
                           sectors * static_cast<std::uint32_t>(RawSector::size), table)) {
            return false;
        }
        rawToUserData(table);
    } else if (!source_->read(baseOffset_ + std::uint64_t{lba} * userDataSize, size, table)) {
        return false;
    }
    maxDir = rootExtent;
    // Each record's length follows from its first byte, the identifier length.
    for (std::uint32_t pos = 0; pos < size; pos += PathRecord::length(table.getU8(pos))) {
        maxDir = std::max(maxDir, table.getU32LE(pos + PathRecord::extent));
    }
    return true;
}

// The directories are taken to lie contiguously from rootExtent to maxDir. The last one's length
// comes from the first record of its first sector.
bool FileIso::readDirectoryArea(Buffer& area, std::uint64_t areaOffset, std::uint32_t rootExtent,
                                std::uint32_t maxDir) {
    if (!source_->read(userDataOffset(baseOffset_, sectorSize(), maxDir), userDataSize, work_)) {
        return false;
    }
    const std::uint64_t lastLength = work_.getU32LE(DirRecord::dataLength);
    // For example, root 22, maxDir 25 and a last length of 2048 give 3 * 2048 + 2048 = 8192 bytes;
    // for PS1 that is four raw sectors, 9408 bytes.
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
    // wide is true for the Joliet tree. onFile receives the current folder, the identifier and the
    // record's position in area; if onFile returns false, the walk stops with false.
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
    // These are cleared first, so that a volume without Joliet ends with an empty tree.
    joliet_.records.clear();
    joliet_.area.clear();
    Buffer& descriptor = work_;
    std::uint32_t found = 0;
    // The loop stops as soon as a Joliet descriptor is found, so work_ still holds that descriptor
    // when its fields are read below.
    for (std::uint32_t lba = Pvd::lba + 1; lba < Pvd::lba + Svd::maxDescriptors && found == 0;
         ++lba) {
        const std::uint64_t at = userDataOffset(baseOffset_, sectorSize(), lba);
        // A descriptor that would cross the end of the image ends the search without an error.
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
    // A volume without Joliet is still valid.
    if (found == 0) return true;
    const std::uint32_t tableSize = descriptor.getU32LE(Pvd::pathTableSize);
    const std::uint32_t tableLba = descriptor.getU32LE(Pvd::pathTableL);
    const std::uint32_t rootExtent = descriptor.getU32LE(Pvd::rootRecord + DirRecord::extent);
    std::uint32_t maxDir = rootExtent;
    joliet_.dirOffset = baseOffset_ + std::uint64_t{rootExtent} * sectorSize();
    if (!readPathTable(tableSize, tableLba, rootExtent, maxDir) ||
        !readDirectoryArea(joliet_.area, joliet_.dirOffset, rootExtent, maxDir)) {
        return false;
    }
    auto onFile = [this](const String&, const String&, std::uint32_t pos) {
        // The row and sharer fields are filled by matchJolietRecords, once the rows are sorted.
        joliet_.records.push_back({pos, noRow, 0});
        return true;
    };
    if (!walkDirectories(joliet_.area, rootExtent, true, onFile)) return false;
    const std::uint64_t sectors = roundUp(joliet_.area.size(), userDataSize) / userDataSize;
    const std::uint64_t end = joliet_.dirOffset + sectors * sectorSize();
    const std::uint64_t primarySectors =
        roundUp(directoryArea_.size(), userDataSize) / userDataSize;
    const std::uint64_t primaryEnd = rootDirOffset_ + primarySectors * sectorSize();
    // Refused when the Joliet directories start inside or before the Joliet descriptor's own
    // sector, or when their byte range overlaps the primary directory area.
    if (joliet_.dirOffset < baseOffset_ + std::uint64_t{found + 1} * sectorSize() ||
        (joliet_.dirOffset < primaryEnd && rootDirOffset_ < end)) {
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
    // lower_bound needs entries_ sorted by offset, so this must run after sortRows.
    for (JolietTree::Record& record : joliet_.records) {
        const std::uint64_t offset =
            baseOffset_ +
            std::uint64_t{joliet_.area.getU32LE(record.recordPos + DirRecord::extent)} *
                sectorSize();
        const std::uint32_t length =
            joliet_.area.getU32LE(record.recordPos + DirRecord::dataLength);
        const auto first =
            std::lower_bound(entries_.begin(), entries_.end(), offset,
                             [](const IsoEntry& row, std::uint64_t at) { return row.offset < at; });
        for (auto it = first; it != entries_.end() && it->offset == offset; ++it) {
            // Pseudo rows and rows of another length are skipped. The first match becomes
            // record.row, and sharers counts every match, so 0 means the record names no row.
            if (it->isIsoEnd != 0 || it->isExtraData != 0 || it->dataLength != length) continue;
            if (record.sharers == 0) record.row = static_cast<std::uint32_t>(it - entries_.begin());
            record.sharers += 1;
        }
    }
}

bool FileIso::addFileRow(const String& folder, const String& identifier, std::uint32_t recordPos) {
    String name = identifier;
    // Only a ";1" version is stripped, then one trailing dot. For example, "DATA.;1" becomes
    // "DATA" and "README.TXT;1" becomes "README.TXT".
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
    // A row whose data would run past the data track's end is kept, but marked absent.
    row.isAbsent = row.offset + size > isoEnd_ ? 1 : 0;
    // The submode of a file's first sector marks an XA stream. It is read only for a present row
    // whose first sector's header lies inside the image file.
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

// A row with data inside the system area would be written over by the rebuild's
// copy of the directories, or would carry them away: such a volume is refused.
bool FileIso::checkSystemArea(std::uint64_t minimalEnd) {
    for (const IsoEntry& row : entries_) {
        // Absent rows and rows that take no bytes may point anywhere; only data inside the system
        // area refuses the volume.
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
    // With no present row, neither pseudo rows nor trimming are applied.
    if (!present) {
        return;
    }
    // With noTrailing, the image is cut at the end of the file data instead of keeping the
    // trailing bytes as pseudo rows.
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
    // For example, lastEnd 0x100000, isoEnd_ 0x180000 and a 0x200000-byte file give an _iso_end
    // row at 0x100000 and an _extra_data row at 0x180000, each 0x80000 bytes.
    if (lastEnd < isoEnd_) {
        addRow("_iso_end", lastEnd, isoEnd_ - lastEnd, true);
        // For PS2 and PSP, the last sector before the track end is checked for a UDF anchor, which
        // is saved when its tag matches. The following succeed keeps a failed read from failing
        // open.
        if (kind_ != kImagePs1 && isoEnd_ >= userDataSize) {
            if (source_->read(isoEnd_ - userDataSize, sizeof udf_.savedAnchor, work_) &&
                work_.getU32LE(0) == Udf::anchorTagVersion) {
                std::memcpy(udf_.savedAnchor, work_.data(), sizeof udf_.savedAnchor);
                udf_.anchorPresent = 1;
            }
            errorRecord.succeed();
        }
    }
    if (isoEnd_ < imageFileSize_) {
        addRow("_extra_data", isoEnd_, imageFileSize_ - isoEnd_, false);
    }
}

void FileIso::sortRows() {
    // The sort is stable, so rows at the same offset keep their walk order, with pseudo rows after
    // them. Each placement starts at its row's current position.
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

}  // namespace Ostrak
