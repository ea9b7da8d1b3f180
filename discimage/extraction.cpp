// SPDX-License-Identifier: MIT
// Extraction of the image's header, of one row into memory or a file, and of every
// file into a folder.
#include <algorithm>
#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/image_io.h"
#include "discimage/iso_layout.h"
#include "discimage/sector_buffer.h"
#include "discimage/sector_check.h"

namespace Ostrak {

namespace {

// A row path from the image that would leave the folder it is extracted into, or
// that names a file with control characters.
bool leavesFolder(const Dir& path) {
    const String& text = path.text();
    // An empty path, or one that starts at a root with a backslash, counts as leaving the folder.
    if (text.empty() || text.at(0) == '\\') return true;
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        // Control characters make names no system shows or keeps as given.
        const auto c = static_cast<std::uint8_t>(text.at(i));
        // Bytes are read unsigned, so bytes of 0x80 and above pass; only 0x00 to 0x1F and 0x7F
        // fail.
        if (c < 0x20 || c == 0x7F) return true;
    }
    // Splits the path at each backslash. The loop runs to i == size, so the last part is checked
    // too. For example, "A\..\B" yields the parts "A", ".." and "B", and fails at "..".
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == '\\') {
            String part;
            text.substring(start, i - start, part);
            // An empty part comes from a doubled or trailing backslash. A colon could name a drive
            // or a stream rather than a file.
            if (i == start || part == "." || part == ".." ||
                std::strchr(part.c_str(), ':') != nullptr) {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}

}  // namespace

bool FileIso::renumberHeaders(Buffer& buffer, std::uint32_t firstLba) {
    // Only whole raw sectors count. A trailing partial sector is neither renumbered nor required.
    const std::size_t whole = buffer.size() / RawSector::size;
    // renumberSectors returns how many sectors it renumbered. Fewer than whole means it stopped at
    // a sector without sync.
    if (renumberSectors(buffer.data(), buffer.size(), firstLba) == whole) {
        return true;
    }
    errorRecord.raise(ErrorDomain::Iso, notValidError(volume_.kind), source_->name());
    return false;
}

void FileIso::checkSectors(std::function<void(std::uint32_t)> corrected) {
    // Only sets the flag and keeps the callback. The checks themselves happen in checkRead, on
    // each later read.
    checking_ = true;
    corrected_ = std::move(corrected);
}

bool FileIso::checkRead(Buffer& bytes, std::uint64_t offset) {
    // Reads are passed through unchecked unless checking was asked for, the image is PS1, and the
    // read starts at or after the volume's base.
    if (!checking_ || volume_.kind != kImagePs1 || offset < volume_.base) return true;
    // Only whole sectors are checked: a read that starts inside one skips it.
    const std::uint64_t relative = offset - volume_.base;
    // Bytes up to the next sector boundary. For example, relative = size + 100 gives skip = size -
    // 100, and relative = 2 × size gives 0.
    const std::uint64_t skip = (RawSector::size - relative % RawSector::size) % RawSector::size;
    // No whole sector starts in the buffer, so there is nothing to check.
    if (skip >= bytes.size()) return true;
    // A trailing partial sector is dropped from the count.
    const std::size_t count = (bytes.size() - skip) / RawSector::size;
    // The LBA counts from the volume's base, not from the start of the file.
    const auto lba = static_cast<std::uint32_t>((relative + skip) / RawSector::size);
    // checkSectorRange returns the number of sectors that were good or mended; any fewer is a read
    // failure.
    if (checkSectorRange(bytes.data() + skip, count, lba, corrected_) == count) return true;
    errorRecord.raise(ErrorDomain::Files, kFileRead, source_->name());
    return false;
}

bool FileIso::extractHeader(FileBin& out) {
    // The header is the system area, from byte 0 of the image up to the end the layout gives.
    const std::uint64_t end = plan_.layout().systemAreaEnd();
    static_cast<Dir&>(out) = source_->name();
    // The end is tested against maxDirectoryArea before it is narrowed to 32 bits.
    if (end > maxDirectoryArea || !source_->read(0, static_cast<std::uint32_t>(end), out)) {
        // A failed read may already have set its own error; that error is kept.
        if (!errorRecord.failed())
            errorRecord.raise(ErrorDomain::Iso, notValidError(volume_.kind), source_->name());
        return false;
    }
    Dir headerPath = source_->name();
    // The header takes the image's name with "_header" before its extension.
    headerPath.insertBeforeExtension("_header");
    static_cast<Dir&>(out) = headerPath;
    return true;
}

namespace {

// Reads the raw sectors [first, last) of such a row in chunks, has check (raw, offset)
// look at each chunk, and hands take (piece, sector) the user data of each, with the
// number of its first sector.
template <typename Check, typename Take>
bool streamUserSectors(const ImageSource& image, const IsoEntry& row, std::uint64_t first,
                       std::uint64_t last, Check check, Take take) {
    Buffer piece;
    for (std::uint64_t sector = first; sector < last; sector += chunkSectors) {
        // The last chunk holds whatever sectors remain.
        const std::uint64_t count = std::min<std::uint64_t>(chunkSectors, last - sector);
        // Sector numbers count from the row's first sector, so an offset is always relative to
        // row.offset.
        const std::uint64_t offset = row.offset + sector * RawSector::size;
        if (!image.read(offset, static_cast<std::uint32_t>(count * RawSector::size), piece) ||
            !check(piece, offset)) {
            return false;
        }
        // The piece is turned into user data in place after check has seen the raw bytes. Any
        // mending that check does is therefore in the data that take receives.
        rawToUserData(piece);
        if (!take(piece, sector)) return false;
    }
    return true;
}

// All of such a row's sectors: take (piece, count) receives the user data of each
// chunk, cut so that all the counts add up to the row's data length (or to all its
// user data, when that is shorter).
template <typename Check, typename Take>
bool streamUserData(const ImageSource& image, const IsoEntry& row, Check check, Take take) {
    std::uint32_t left = row.dataLength;
    // Dividing by the raw sector size drops a trailing partial sector.
    return streamUserSectors(image, row, 0, row.sizeInImage / RawSector::size, check,
                             [&](const Buffer& piece, std::uint64_t) {
                                 // For example, a dataLength of 5000 with a chunk of three sectors
                                 // gives count 5000 from the first chunk. Later chunks still get
                                 // read, but they give count 0 and take skips them.
                                 const std::uint32_t count = std::min(piece.size(), left);
                                 if (count > 0 && !take(piece, count)) return false;
                                 left -= count;
                                 return true;
                             });
}

}  // namespace

bool FileIso::scanMixed(std::uint32_t index, bool& mixed) const {
    const IsoEntry& row = volume_.rows[index];
    mixed = false;
    // Without a read, mixed is false for each of these: first-sector forms, non-PS1 images, rows
    // that are not ordinary, rows whose first sector is XA, and rows of one sector or less.
    if (formsByFirstSector_ || volume_.kind != kImagePs1 || !row.isOrdinary() || row.isXa != 0 ||
        row.sizeInImage <= RawSector::size) {
        return true;
    }
    // The cache is sized lazily. resize keeps the values already scanned.
    forms_.resize(volume_.rows.size());
    if (forms_[index] == 0) {
        Buffer piece;
        const std::uint64_t sectors = row.sizeInImage / RawSector::size;
        // The scan starts at sector 1, since sector 0 is known not to be XA, and it stops at the
        // first streamed sector.
        for (std::uint64_t sector = 1; sector < sectors && !mixed; sector += chunkSectors) {
            const std::uint64_t count = std::min<std::uint64_t>(chunkSectors, sectors - sector);
            const std::uint64_t offset = row.offset + sector * RawSector::size;
            // A chunk that would run past the image's end ends the scan. The result found so far
            // is still cached.
            if (offset + count * RawSector::size > volume_.imageSize) break;
            if (!source_->read(offset, static_cast<std::uint32_t>(count * RawSector::size),
                               piece)) {
                return false;
            }
            for (std::uint64_t k = 0; k < count && !mixed; ++k) {
                const std::uint8_t submode = piece.getU8(
                    static_cast<std::uint32_t>(k * RawSector::size) + RawSector::subheader + 2);
                mixed = (submode & Submode::streamed) != 0;
            }
        }
        // 0 means not yet scanned, so the value cached is 1 or 2.
        forms_[index] = mixed ? 2 : 1;
    }
    mixed = forms_[index] == 2;
    return true;
}

bool FileIso::userDataRow(std::uint32_t index, bool& userData) const {
    const IsoEntry& row = volume_.rows[index];
    bool mixed = false;
    if (!scanMixed(index, mixed)) return false;
    userData = volume_.kind == kImagePs1 && row.isOrdinary() && row.isXa == 0 && !mixed &&
               row.sizeInImage % RawSector::size == 0;
    return true;
}

bool FileIso::extractFile(FileBin& out, std::uint32_t index) {
    // Absent rows have no content in the image and are reported as unknown indices.
    if (index >= volume_.rows.size() || volume_.rows[index].isAbsent != 0) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNoSuchId);
        errorRecord.argument = index;
        return false;
    }
    const IsoEntry& row = volume_.rows[index];
    bool userData = false;
    bool mixed = false;
    // The second scanMixed is answered from forms_ or by an early return, without another read.
    if (!userDataRow(index, userData) || !scanMixed(index, mixed)) return false;
    if (userData) {
        // The buffer grows once, to the file's length: no raw copy of it is held.
        Buffer& bytes = out;
        bytes.clear();
        // The reserve is the same total that streamUserData hands out: the data length, capped at
        // the row's whole sectors' user data.
        bytes.reserve(
            std::min(row.dataLength, row.sizeInImage / static_cast<std::uint32_t>(RawSector::size) *
                                         static_cast<std::uint32_t>(userDataSize)));
        const bool read = streamUserData(
            *source_, row, [this](Buffer& raw, std::uint64_t at) { return checkRead(raw, at); },
            [&bytes](const Buffer& piece, std::uint32_t count) {
                // Writing at the buffer's current size appends the piece.
                bytes.overwrite(piece.data(), bytes.size(), count);
                return true;
            });
        if (!read) return false;
        static_cast<Dir&>(out) = row.path;
        errorRecord.succeed();
        return true;
    }
    // Until the read succeeds, out carries the image's name.
    static_cast<Dir&>(out) = source_->name();
    // A PS1 row is read as its whole raw extent; other kinds read only the data length.
    const std::uint32_t amount = volume_.kind == kImagePs1 ? row.sizeInImage : row.dataLength;
    // A zero-length row gives an empty buffer without a read.
    if (amount == 0) {
        static_cast<Buffer&>(out).clear();
    } else if (!source_->read(row.offset, amount, out) || !checkRead(out, row.offset)) {
        return false;
    }
    if (volume_.kind == kImagePs1) {
        // XA, filler and mixed rows stay raw sectors, with headers renumbered from 0 as if the
        // file started at LBA 0.
        if (row.isXa != 0 || row.isIsoEnd != 0 || mixed) {
            if (!renumberHeaders(out, 0)) return false;
        } else if (row.isExtraData == 0) {
            rawToUserData(out);
            static_cast<Buffer&>(out).resize(std::min(out.bufferSize(), row.dataLength));
        }
    }
    static_cast<Dir&>(out) = row.path;
    errorRecord.succeed();
    return true;
}

bool FileIso::extractFile(FileBin& out, const char* name) {
    // A negative row means no match; the index otherwise fits in 32 bits.
    const std::int64_t row = findRow(name, true);
    if (row < 0) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNoSuchName);
        errorRecord.text = name;
        return false;
    }
    return extractFile(out, static_cast<std::uint32_t>(row));
}

bool FileIso::extractFileTo(const char* name, const Dir& target, std::uint64_t pos,
                            std::uint32_t& size) {
    const std::int64_t found = findRow(name, true);
    if (found < 0) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNoSuchName);
        errorRecord.text = name;
        return false;
    }
    // Set here so that size counts only what this call writes.
    size = 0;
    const IsoEntry& row = volume_.rows[static_cast<std::size_t>(found)];
    bool userData = false;
    if (!userDataRow(static_cast<std::uint32_t>(found), userData)) return false;
    // Raw-sector rows are built whole in memory and written in one piece.
    if (!userData) {
        FileBin whole;
        if (!extractFile(whole, static_cast<std::uint32_t>(found))) return false;
        size = whole.bufferSize();
        return writeImage(whole, target, pos, 0, size);
    }
    const bool written = streamUserData(
        *source_, row, [this](Buffer& raw, std::uint64_t at) { return checkRead(raw, at); },
        [&](const Buffer& piece, std::uint32_t count) {
            // Each chunk goes right after the last one. With chunks of 4096 and 904 bytes at pos
            // 10, they land at 10 and 4106, and size ends at 5000.
            if (!writeImage(piece, target, pos + size, 0, count)) return false;
            size += count;
            return true;
        });
    if (written) errorRecord.succeed();
    return written;
}

bool FileIso::extractFileRange(const char* name, std::uint64_t pos, std::uint32_t length,
                               Buffer& out) {
    const std::int64_t found = findRow(name, true);
    if (found < 0) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNoSuchName);
        errorRecord.text = name;
        return false;
    }
    const IsoEntry& row = volume_.rows[static_cast<std::size_t>(found)];
    const auto outside = [&](std::uint64_t content) {
        // Written so that pos + length cannot overflow. For example, content 5000, pos 4000 and
        // length 1500 fail, since 1500 > 1000.
        if (pos <= content && length <= content - pos) return false;
        errorRecord.raise(ErrorDomain::Files, kFileReadPosition, source_->name());
        return true;
    };
    bool userData = false;
    if (!userDataRow(static_cast<std::uint32_t>(found), userData)) return false;
    if (!userData) {
        FileBin whole;
        if (!extractFile(whole, static_cast<std::uint32_t>(found)) || outside(whole.bufferSize()))
            return false;
        // Copies length bytes from pos of the whole content onto the end of out.
        out.overwrite(whole.data(), out.size(), length, static_cast<std::uint32_t>(pos));
        errorRecord.succeed();
        return true;
    }
    const std::uint64_t sectors = row.sizeInImage / RawSector::size;
    // Checked against the same length that extractFile would give.
    if (outside(std::min<std::uint64_t>(row.dataLength, sectors * userDataSize))) return false;
    // Each piece holds the bytes from its first sector on: only those of the range go.
    const std::uint64_t end = pos + length;
    // With U = userDataSize, pos = U + 100 and length = U give the sectors from 1 up to 3, since
    // the end 2U + 100 rounds up to 3U.
    const bool read = streamUserSectors(
        *source_, row, pos / userDataSize, roundUp(end, userDataSize) / userDataSize,
        [this](Buffer& raw, std::uint64_t at) { return checkRead(raw, at); },
        [&](const Buffer& piece, std::uint64_t sector) {
            const std::uint64_t start = sector * userDataSize;
            // from and to are offsets within the piece. The first piece may start before pos, and
            // the last may run past end.
            const std::uint64_t from = std::max(pos, start) - start;
            const std::uint64_t to = std::min(end, start + piece.size()) - start;
            out.overwrite(piece.data(), out.size(), static_cast<std::uint32_t>(to - from),
                          static_cast<std::uint32_t>(from));
            return true;
        });
    if (!read) return false;
    errorRecord.succeed();
    return true;
}

bool FileIso::extractAll(const Dir& folder) {
    FileBin file;
    for (std::uint32_t i = 0; i < volume_.rows.size(); ++i) {
        // An associated file would take its main file's place in the folder.
        if (!volume_.rows[i].isOrdinary() || volume_.rows[i].isAssociated != 0) continue;
        // One unsafe path fails the whole extraction with the identification error. Files already
        // written stay in place.
        if (leavesFolder(volume_.rows[i].path)) {
            return failIdentification();
        }
        if (!extractFile(file, i)) return false;
        // Joined as text: a name without "." (README) is still a file here.
        String joined = Dir(folder.text(), false, kPathFolder).text();
        joined.append(volume_.rows[i].path.text());
        const Dir target(joined, false, kPathFile);
        if (!writeWhole(file, target)) return false;
    }
    return true;
}

}  // namespace Ostrak
