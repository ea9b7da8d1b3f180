// SPDX-License-Identifier: MIT
#include "tests/support/image_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/byte_order.h"
#include "discimage/cue_lines.h"
#include "discimage/ecc.h"
#include "discimage/edc.h"
#include "discimage/iso_layout.h"
#include "discimage/iso_writer.h"
#include "discimage/sector.h"

namespace Ostrak::Testing {

namespace {

// Sectors are counted in 2048-byte user blocks throughout; raw 2352-byte sectors are reached
// through BuiltImage::userOffset.
constexpr std::uint32_t sectorBytes = IsoWriter::blockSize;

// One ISO 9660 directory. Index 0 of folders_ is the root, pushed first by collect, and only the
// root keeps parent -1.
struct Folder {
    std::string name;  // identifier
    std::string path;  // "A/B" ("" for the root)
    int parent = -1;
    int number = 0;  // path table number, from 1
    std::uint32_t lba = 0;
    std::uint32_t sectors = 1;
    std::vector<int> folders;
    std::vector<int> files;  // indexes into layout.files
};

// Every record is dated 2026-01-01 00:00 UTC.
constexpr IsoWriter::RecordDate recordDate = {126, 1, 1, 0, 0, 0, 0};
// Single-byte identifiers 0 and 1 name a directory's own record and its parent's. The explicit
// length keeps the zero byte.
constexpr std::string_view selfId("\0", 1);
constexpr std::string_view parentId("\1", 1);

IsoWriter::RecordFields recordFields(std::string_view identifier, std::uint32_t extent,
                                     std::uint32_t size, bool isFolder) {
    return {identifier, extent, size, isFolder, recordDate, {}};
}

// Builds one image in a fixed order: collect, layOut, then the writers. layout_ is held by
// reference, so the layout must outlive the builder. fileLba_ and fileSectors_ run parallel to
// layout_.files.
class Builder {
public:
    explicit Builder(const ImageLayout& layout) : layout_(layout) {}
    BuiltImage build();

private:
    int folderFor(const std::string& folderPath);
    void collect();
    void layOut();
    std::vector<std::uint8_t> directoryBytes(const Folder& folder) const;
    std::vector<std::uint8_t> pathTable(bool bigEndian) const;
    void writeUserSector(std::uint32_t lba, const std::uint8_t* data, bool endMark);
    void writeVolume();
    void writeFiles();
    void writeUdf();
    void writeAudio();

    const ImageLayout& layout_;
    BuiltImage out_;
    std::vector<Folder> folders_;
    std::vector<std::uint32_t> fileLba_;
    std::vector<std::uint32_t> fileSectors_;
    std::uint32_t pathTableSize_ = 0;
    std::uint32_t udfPartition_ = 0;
    std::uint32_t udfEntries_ = 0;  // first file entry sector
};

// Finds a folder by path or creates it, creating missing ancestors first by recursion. The
// recursion ends at the root, whose path is empty and which collect adds before any call. Example:
// A/B with only the root present makes A at index 1, then A/B at index 2.
int Builder::folderFor(const std::string& folderPath) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i].path == folderPath) return static_cast<int>(i);
    }
    const std::size_t slash = folderPath.rfind('/');
    const std::string parentPath = slash == std::string::npos ? "" : folderPath.substr(0, slash);
    const int parent = folderFor(parentPath);
    Folder folder;
    folder.name = slash == std::string::npos ? folderPath : folderPath.substr(slash + 1);
    folder.path = folderPath;
    folder.parent = parent;
    folders_.push_back(folder);
    const int index = static_cast<int>(folders_.size()) - 1;
    // The parent is reached by index because push_back may have moved the vector's elements.
    folders_[parent].folders.push_back(index);
    return index;
}

void Builder::collect() {
    folders_.push_back(Folder{});
    for (std::size_t i = 0; i < layout_.files.size(); ++i) {
        const std::string& path = layout_.files[i].path;
        const std::size_t slash = path.rfind('/');
        // A file whose path has no slash belongs to the root.
        const int folder = folderFor(slash == std::string::npos ? "" : path.substr(0, slash));
        folders_[folder].files.push_back(static_cast<int>(i));
    }
    // Path table order: by level, then parent number, then name (ECMA-119 6.9.1).
    std::vector<int> order{0};
    // order grows while it is walked, which gives a breadth-first walk with each folder's children
    // appended sorted by name. Example: files B/X, A/Y and A/C/Z give the order root, A, B, A/C
    // and numbers 1 to 4.
    for (std::size_t at = 0; at < order.size(); ++at) {
        std::vector<int> children = folders_[order[at]].folders;
        std::sort(children.begin(), children.end(),
                  [&](int a, int b) { return folders_[a].name < folders_[b].name; });
        order.insert(order.end(), children.begin(), children.end());
    }
    for (std::size_t i = 0; i < order.size(); ++i)
        folders_[order[i]].number = static_cast<int>(i) + 1;
}

// Records for . and .. come first, then subfolders and files together, sorted by
// IsoWriter::identifierLess. The root's .. points at itself. LBAs and sizes come from folders_ and
// fileLba_, so the bytes are only final after layOut.
std::vector<std::uint8_t> Builder::directoryBytes(const Folder& folder) const {
    const Folder& parent = folders_[folder.parent < 0 ? 0 : folder.parent];
    IsoWriter::DirectoryArea area;
    area.add(IsoWriter::directoryRecord(
        recordFields(selfId, folder.lba, folder.sectors * sectorBytes, true)));
    area.add(IsoWriter::directoryRecord(
        recordFields(parentId, parent.lba, parent.sectors * sectorBytes, true)));
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> named;
    for (int f : folder.folders) {
        named.emplace_back(folders_[f].name, IsoWriter::directoryRecord(recordFields(
                                                 folders_[f].name, folders_[f].lba,
                                                 folders_[f].sectors * sectorBytes, true)));
    }
    for (int i : folder.files) {
        const LayoutFile& file = layout_.files[i];
        const std::string name = file.path.substr(file.path.rfind('/') + 1) + ";1";
        std::uint32_t size = static_cast<std::uint32_t>(file.data.size());
        // An XA file's recorded size counts whole 2048-byte sectors; for an absent file,
        // absentSize overrides both.
        if (file.xaSectors > 0) size = file.xaSectors * sectorBytes;
        if (file.absent) size = file.absentSize;
        named.emplace_back(
            name, IsoWriter::directoryRecord(recordFields(name, fileLba_[i], size, false)));
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return IsoWriter::identifierLess(a.first, b.first);
    });
    for (const auto& entry : named) area.add(entry.second);
    return area.bytes();
}

std::vector<std::uint8_t> Builder::pathTable(bool bigEndian) const {
    std::vector<const Folder*> ordered(folders_.size());
    // Folders are placed by their path table number, so the table follows collect's order.
    for (const Folder& folder : folders_) ordered[folder.number - 1] = &folder;
    std::vector<IsoWriter::PathEntry> entries;
    for (const Folder* folder : ordered) {
        // The root's parent number is 1, its own number.
        const int parentNumber = folder->parent < 0 ? 1 : folders_[folder->parent].number;
        // The root's empty name is written as the single zero byte.
        entries.push_back({folder->name.empty() ? selfId : std::string_view(folder->name),
                           folder->lba, static_cast<std::uint16_t>(parentNumber)});
    }
    return IsoWriter::pathTable(entries, bigEndian);
}

// Directory sizes are taken while the LBAs are still unset, which works because only the names
// decide the byte count.
void Builder::layOut() {
    // Sizes first: directory sizes depend only on names.
    fileLba_.assign(layout_.files.size(), 0);
    for (Folder& folder : folders_) {
        folder.sectors = static_cast<std::uint32_t>(directoryBytes(folder).size() / sectorBytes);
    }
    pathTableSize_ = static_cast<std::uint32_t>(pathTable(false).size());
    // Rounds up to whole sectors: a 30-byte table takes one sector, and 2049 bytes take two.
    const std::uint32_t tableSectors = (pathTableSize_ + sectorBytes - 1) / sectorBytes;
    // With UDF, sectors 18 to 20 hold the three recognition sectors written by writeUdf, so the
    // tables move to 21.
    out_.pathTableLba = 18 + (layout_.udf ? 3 : 0);
    // The L and M tables each take tableSectors. With one-sector tables and no UDF, L is at 18, M
    // at 19, and the first directory at 20.
    std::uint32_t next = out_.pathTableLba + 2 * tableSectors;
    if (layout_.udf) {
        // Main descriptor sequence at 32, anchor at 256, partition from 257 with one
        // file entry per file, then the ISO directories.
        udfPartition_ = 257;
        udfEntries_ = 258;  // partition block 0 holds the file set descriptor
        // File entries take sectors from 258 on, one per file, plus one more sector; with three
        // files, the directories start at 262.
        next = udfEntries_ + static_cast<std::uint32_t>(layout_.files.size()) + 1;
    }
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        folders_[i].lba = next;
        next += folders_[i].sectors;
    }
    const std::uint32_t slot = layout_.kind == 2 ? 16 : 1;  // PSP files start on 32 KiB
    fileSectors_.assign(layout_.files.size(), 0);
    std::vector<std::size_t> absent;
    for (std::size_t i = 0; i < layout_.files.size(); ++i) {
        const LayoutFile& file = layout_.files[i];
        if (file.absent) {
            absent.push_back(i);
            continue;
        }
        // Rounds next up to a multiple of slot. For kind 2, 37 becomes 48; with slot 1 nothing
        // changes.
        next = (next + slot - 1) / slot * slot;
        std::uint32_t sectors =
            file.xaSectors > 0
                ? file.xaSectors
                : static_cast<std::uint32_t>((file.data.size() + sectorBytes - 1) / sectorBytes);
        fileLba_[i] = next;
        fileSectors_[i] = sectors;
        // An empty file still takes one sector, so the next file gets a different LBA. Its
        // fileSectors_ stays 0, so no sector is written for it.
        next += std::max<std::uint32_t>(sectors, 1);
    }
    next = (next + slot - 1) / slot * slot;
    // Filler sectors follow the last file inside the data track.
    out_.dataSectors = next + layout_.fillerSectors;
    // Absent files get extents 1000 sectors plus their index beyond the end of the data track.
    for (std::size_t i : absent)
        fileLba_[i] = out_.dataSectors + 1000 + static_cast<std::uint32_t>(i);
}

// Copies a 2048-byte block into the sector's user data. For kind 0, the complete Form 1 sector is
// then built around it, with endMark on the last sector of a table, directory or file. For other
// kinds only the copy is made.
void Builder::writeUserSector(std::uint32_t lba, const std::uint8_t* data, bool endMark) {
    std::uint8_t* at = out_.bytes.data() + out_.userOffset(lba);
    std::memcpy(at, data, sectorBytes);
    if (layout_.kind == 0) {
        buildForm1Sector(at - RawSector::userData, lba, endMark);
    }
}

// Every data sector is first written as zero user data, so in raw images even unused sectors are
// complete Form 1 sectors. The descriptors, path tables and directories then overwrite their own
// sectors.
void Builder::writeVolume() {
    std::vector<std::uint8_t> zero(sectorBytes, 0);
    for (std::uint32_t lba = 0; lba < out_.dataSectors; ++lba)
        writeUserSector(lba, zero.data(), false);

    const std::uint32_t tableSectors = (pathTableSize_ + sectorBytes - 1) / sectorBytes;
    IsoWriter::VolumeFields volume;
    volume.systemId = layout_.systemId;
    volume.volumeId = layout_.volumeId;
    volume.volumeBlocks = out_.dataSectors;
    volume.pathTableSize = pathTableSize_;
    volume.pathTableL = out_.pathTableLba;
    // The big-endian M table directly follows the L table.
    volume.pathTableM = out_.pathTableLba + tableSectors;
    volume.root = recordFields(selfId, folders_[0].lba, folders_[0].sectors * sectorBytes, true);
    writeUserSector(Pvd::lba, IsoWriter::primaryVolumeDescriptor(volume).data(), false);
    writeUserSector(Pvd::lba + 1, IsoWriter::setTerminator().data(), true);

    for (int bigEndian = 0; bigEndian < 2; ++bigEndian) {
        std::vector<std::uint8_t> table = pathTable(bigEndian != 0);
        // The table is padded with zeros to whole sectors so that each per-sector copy reads a
        // full 2048 bytes.
        table.resize(tableSectors * sectorBytes, 0);
        for (std::uint32_t s = 0; s < tableSectors; ++s) {
            writeUserSector(out_.pathTableLba + bigEndian * tableSectors + s,
                            &table[s * sectorBytes], s + 1 == tableSectors);
        }
    }
    for (const Folder& folder : folders_) {
        const std::vector<std::uint8_t> bytes = directoryBytes(folder);
        for (std::uint32_t s = 0; s < folder.sectors; ++s) {
            writeUserSector(folder.lba + s, &bytes[s * sectorBytes], s + 1 == folder.sectors);
        }
        std::string path = folder.path;
        std::replace(path.begin(), path.end(), '/', '\\');
        // Folder paths use backslashes, as the library names them, and the root is stored under
        // the empty key.
        out_.folders[path] = folder.lba;
    }
}

void Builder::writeFiles() {
    for (std::size_t i = 0; i < layout_.files.size(); ++i) {
        const LayoutFile& file = layout_.files[i];
        std::string path = file.path;
        std::replace(path.begin(), path.end(), '/', '\\');
        // A trailing dot is dropped from the library-style name.
        if (!path.empty() && path.back() == '.') path.pop_back();
        PlacedFile placed{path, fileLba_[i], static_cast<std::uint32_t>(file.data.size()),
                          fileSectors_[i]};
        if (file.absent) {
            placed.dataLength = file.absentSize;
            placed.sectors = 0;
        } else if (file.xaSectors > 0) {
            placed.dataLength = file.xaSectors * sectorBytes;
            // XA sectors are written raw without writeUserSector: 2324 bytes of pattern payload
            // seeded from the LBA and the sector index, the subheader twice, a zeroed Form 2 EDC,
            // then the sync and header.
            for (std::uint32_t s = 0; s < file.xaSectors; ++s) {
                std::uint8_t* sector =
                    out_.bytes.data() + static_cast<std::size_t>(fileLba_[i] + s) * RawSector::size;
                const std::vector<std::uint8_t> payload = pattern(2324, fileLba_[i] * 31 + s);
                std::memcpy(sector + RawSector::userData, payload.data(), payload.size());
                const std::uint8_t submode = Submode::realTime | Submode::form2 | Submode::audio |
                                             (s + 1 == file.xaSectors ? Submode::endOfFile : 0);
                const std::uint8_t subheader[4] = {1, 1, submode, 0};
                std::memcpy(sector + RawSector::subheader, subheader, 4);
                std::memcpy(sector + RawSector::subheaderCopy, subheader, 4);
                // Bytes 2348 to 2351 stay zero, which checkSectors accepts as no Form 2 EDC.
                std::memset(sector + 2348, 0, 4);
                writeSyncHeader(sector, fileLba_[i] + s);
            }
        } else {
            std::vector<std::uint8_t> data = file.data;
            // Zero padding fills out the last sector: 5000 bytes take 3 sectors with 1144 zero
            // bytes.
            data.resize(std::size_t{fileSectors_[i]} * sectorBytes, 0);
            for (std::uint32_t s = 0; s < fileSectors_[i]; ++s) {
                writeUserSector(fileLba_[i] + s, &data[s * sectorBytes], s + 1 == fileSectors_[i]);
            }
        }
        out_.files.push_back(placed);
    }
}

// Overwrites zero sectors left by writeVolume: recognition sectors 18 to 20, descriptors at 32 and
// 33, the anchor at 256, and one file entry per file from udfEntries_. It reads out_.files, so it
// must run after writeFiles.
void Builder::writeUdf() {
    std::vector<std::uint8_t> sector(sectorBytes, 0);
    const char* recognition[3] = {"BEA01", "NSR02", "TEA01"};
    for (std::uint32_t k = 0; k < 3; ++k) {
        std::fill(sector.begin(), sector.end(), 0);
        std::memcpy(&sector[1], recognition[k], 5);
        sector[6] = 1;
        writeUserSector(18 + k, sector.data(), false);
    }
    // Clears the shared buffer and writes the tag: the identifier at byte 0, the value 2 at byte
    // 2, and the sector's own location at byte 12. Callers then fill in more fields in the same
    // buffer before writing it.
    auto tagged = [&](std::uint16_t tag, std::uint32_t location) {
        std::fill(sector.begin(), sector.end(), 0);
        writeLe16(&sector[0], tag);
        writeLe16(&sector[2], 2);
        writeLe32(&sector[12], location);
        return &sector[0];
    };
    tagged(5, 32);
    writeLe32(&sector[188], udfPartition_);
    writeUserSector(32, sector.data(), false);
    tagged(8, 33);
    writeUserSector(33, sector.data(), false);
    tagged(2, 256);
    // The anchor points at an extent of two sectors starting at 32, which are the two sectors
    // written just above.
    writeLe32(&sector[16], 2 * sectorBytes);
    writeLe32(&sector[20], 32);
    writeUserSector(256, sector.data(), false);
    for (std::size_t i = 0; i < layout_.files.size(); ++i) {
        const std::uint32_t lba = udfEntries_ + static_cast<std::uint32_t>(i);
        // File entry locations are relative to the partition start, 257.
        tagged(261, lba - udfPartition_);
        const PlacedFile& file = out_.files[i];
        writeLe32(&sector[56], file.dataLength);
        writeLe32(&sector[64], file.sectors);
        writeLe32(&sector[308], file.dataLength);
        // The file's extent is also written relative to the partition. Absent files keep their
        // out-of-volume LBA and zero sectors.
        writeLe32(&sector[312], file.lba - udfPartition_);
        writeUserSector(lba, sector.data(), false);
    }
    if (layout_.udfAnchorAtEnd) {
        // The end anchor takes the last sector of the data track, overwriting filler.
        const std::uint32_t last = out_.dataSectors - 1;
        tagged(2, last);
        writeLe32(&sector[20], 32);
        writeUserSector(last, sector.data(), false);
    }
}

// Audio tracks are appended after the data track, each starting where the previous one ends.
// Example: 30 data sectors with tracks of 10 and 5 sectors give starts 30 and 40, and 45 sectors
// in all.
void Builder::writeAudio() {
    std::uint32_t lba = out_.dataSectors;
    for (std::size_t t = 0; t < layout_.audioTracks.size(); ++t) {
        out_.trackStarts.push_back(lba);
        lba += layout_.audioTracks[t];
    }
    const std::size_t start = out_.bytes.size();
    out_.bytes.resize(std::size_t{lba} * RawSector::size, 0);
    // Audio is filled from a pattern seeded with 99, then the first byte of each sector is
    // overwritten.
    const std::vector<std::uint8_t> samples = pattern(out_.bytes.size() - start, 99);
    std::copy(samples.begin(), samples.end(),
              out_.bytes.begin() + static_cast<std::ptrdiff_t>(start));
    for (std::size_t at = start; at < out_.bytes.size(); at += RawSector::size) {
        out_.bytes[at] = 0xDD;  // never a sync pattern
    }
}

// The order matters: layOut needs the folders from collect, the writers need the LBAs from layOut,
// writeUdf reads out_.files from writeFiles, and writeAudio grows bytes past the data track last.
BuiltImage Builder::build() {
    out_.sectorSize = layout_.kind == 0 ? 2352 : 2048;
    collect();
    layOut();
    out_.bytes.assign(std::size_t{out_.dataSectors} * out_.sectorSize, 0);
    writeVolume();
    writeFiles();
    if (layout_.udf) writeUdf();
    if (layout_.kind == 0) writeAudio();
    return std::move(out_);
}

}  // namespace

std::size_t BuiltImage::userOffset(std::uint32_t lba) const {
    // In raw sectors the user data starts RawSector::userData bytes into the sector; in 2048-byte
    // images it is the whole sector.
    return std::size_t{lba} * sectorSize + (sectorSize == 2352 ? RawSector::userData : 0);
}

// Searches linearly by the backslash path and throws when no file matches.
const PlacedFile& BuiltImage::file(const std::string& path) const {
    for (const PlacedFile& placed : files) {
        if (placed.path == path) return placed;
    }
    throw std::runtime_error("no file " + path);
}

std::string BuiltImage::cueSheet(const std::string& binName) const {
    std::string cue;
    appendCueDataTrackLines(cue, binName);
    for (std::size_t t = 0; t < trackStarts.size(); ++t) {
        char number[8];
        // Audio tracks are numbered from 02, after the data track described by the first lines.
        std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(t + 2));
        cue += std::string("  TRACK ") + number + " AUDIO\r\n";
        char text[msfTextCapacity];
        // Only the first audio track gets a pregap.
        if (t == 0) cue += "    PREGAP 00:02:00\r\n";
        lbaToMsfText(trackStarts[t] - 150, text);
        cue += std::string("    INDEX 01 ") + text + "\r\n";
    }
    return cue;
}

BuiltImage buildImage(const ImageLayout& layout) { return Builder(layout).build(); }

std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(n);
    // The seed is mixed into the starting state (seed 0 starts at 1) before xorshift steps of 13,
    // 17 and 5. Each byte is the low eight bits of the state.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

// Walks only the records in the folder's first sector. Each record starts with its length byte,
// and a zero length ends the walk. The identifier length is at offset 32, with the identifier from
// offset 33.
std::size_t recordOf(const BuiltImage& image, std::uint32_t lba, const std::string& id) {
    const std::size_t base = image.userOffset(lba);
    for (std::size_t pos = 0; pos < 2048;) {
        const std::uint8_t length = image.bytes[base + pos];
        if (length == 0) break;
        if (std::string(reinterpret_cast<const char*>(&image.bytes[base + pos + 33]),
                        image.bytes[base + pos + 32]) == id) {
            return base + pos;
        }
        pos += length;
    }
    throw std::runtime_error("no record " + id);
}

void setU32Both(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    writeBoth32(&bytes[at], value);
}

// Checks the raw sectors in order and stops at the first fault.
std::string checkSectors(const std::vector<std::uint8_t>& bytes, std::uint32_t sectors) {
    if (bytes.size() < std::size_t{sectors} * 2352) return "image shorter than its sectors";
    for (std::uint32_t lba = 0; lba < sectors; ++lba) {
        const std::uint8_t* sector = bytes.data() + std::size_t{lba} * 2352;
        const std::string where = " in sector " + std::to_string(lba);
        if (!hasSync(sector)) return "no sync" + where;
        // Bit 0x20 of byte 18 selects the Form 2 check, where a stored EDC of zero passes.
        if ((sector[18] & 0x20) != 0) {
            const std::uint32_t stored = readLe32(sector + 2348);
            if (stored != 0 && stored != computeEdc(sector, 16, 2347)) return "Form 2 EDC" + where;
            continue;
        }
        // The Form 1 EDC at byte 2072 must match. Then P and Q are recomputed over a copy whose
        // four header bytes are zeroed, and compared with the 276 bytes from 2076 to the end of
        // the sector.
        if (readLe32(sector + 2072) != computeEdc(sector, 16, 2071)) return "EDC" + where;
        std::uint8_t copy[2352];
        std::memcpy(copy, sector, sizeof copy);
        std::memset(copy + 12, 0, 4);
        computeEccP(copy + 12);
        computeEccQ(copy + 12);
        if (std::memcmp(copy + 2076, sector + 2076, 276) != 0) return "ECC" + where;
    }
    return "";
}

}  // namespace Ostrak::Testing
