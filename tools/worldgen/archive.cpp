// SPDX-License-Identifier: MIT
#include "tools/worldgen/archive.h"

#include <cstring>
#include <stdexcept>

#include "tools/worldgen/bytes.h"

namespace Ostrak::Worldgen {

namespace {

constexpr std::size_t exeTocEntrySize = 4;

// Fills one 32-byte table record. The name must leave room for at least one zero byte, so a
// 20-character name throws while 19 characters fit. putText zero-fills the rest of the name field.
void writeRecord(std::uint8_t* record, const std::string& name, std::uint32_t firstSector,
                 std::uint32_t length, std::uint32_t tag) {
    if (name.size() >= ArchiveRecord::nameSize) {
        throw std::length_error("archive member name too long: " + name);
    }
    putText(record + ArchiveRecord::name, ArchiveRecord::nameSize, name, 0);
    writeLe32(record + ArchiveRecord::firstSector, firstSector);
    writeLe32(record + ArchiveRecord::length, length);
    writeLe32(record + ArchiveRecord::tag, tag);
}

void putTocEntry(std::vector<std::uint8_t>& toc, std::size_t index, std::uint32_t first,
                 std::uint32_t count) {
    // Both halves are 16 bits wide. A member that starts past sector 65535 or spans more than
    // 65535 sectors cannot be described, and the casts below would otherwise cut such values down
    // without notice.
    if (first > 0xFFFF || count > 0xFFFF) {
        throw std::length_error("archive too large for the executable table");
    }
    writeLe16(toc.data() + index * exeTocEntrySize, static_cast<std::uint16_t>(first));
    writeLe16(toc.data() + index * exeTocEntrySize + 2, static_cast<std::uint16_t>(count));
}

}  // namespace

BuiltArchive buildArchive(const std::string& headerName, std::uint32_t headerTag,
                          const std::vector<ArchiveMember>& members) {
    const std::size_t count = members.size();
    // Record 0 plus the members use count + 1 records. With >= this allows at most 1022 members,
    // so at least one zero record follows the last member. The executable table needs entry 0, one
    // entry per member and the end entry, which is count + 2 entries.
    if (count + 1 >= archiveRecordCount || (count + 2) * exeTocEntrySize > exeTocCapacity) {
        throw std::length_error("too many archive members");
    }
    BuiltArchive built;
    // The archive starts as its whole fixed length of zeros, so unused records, sector padding and
    // the tail need no further writes.
    built.bytes.assign(archiveFileSize, 0);
    built.exeToc.assign((count + 2) * exeTocEntrySize, 0);
    // Member entries start at index 1, so executable entry i lines up with table record i.
    writeLe32(built.exeToc.data(), exeTocFirstEntry);

    // Members are packed from the first sector after the table. For example, the 32768-byte table
    // fills 16 sectors, so the first member starts at sector 16. A 5000-byte member takes 3
    // sectors, so the next member starts at sector 19.
    std::size_t end = archiveTableSize;
    for (std::size_t i = 0; i < count; ++i) {
        const ArchiveMember& member = members[i];
        const std::size_t sectors =
            sectorsFor(static_cast<std::uint32_t>(member.data.size()), archiveSectorSize);
        // The check comes before the memcpy, which keeps the copy inside the buffer because the
        // data never exceeds its rounded sector span.
        if (end + sectors * archiveSectorSize > archiveFileSize) {
            throw std::length_error("archive members exceed the archive length");
        }
        const auto first = static_cast<std::uint32_t>(end / archiveSectorSize);
        std::memcpy(built.bytes.data() + end, member.data.data(), member.data.size());
        writeRecord(built.bytes.data() + (i + 1) * ArchiveRecord::size, member.name, first,
                    static_cast<std::uint32_t>(member.data.size()), member.tag);
        putTocEntry(built.exeToc, i + 1, first, static_cast<std::uint32_t>(sectors));
        end += sectors * archiveSectorSize;
    }
    const auto endSector = static_cast<std::uint32_t>(end / archiveSectorSize);
    putTocEntry(built.exeToc, count + 1, endSector, 0);
    // Record 0 is written last because it needs the final end sector. Its firstSector slot carries
    // the member count, and its length slot carries the end sector.
    writeRecord(built.bytes.data(), headerName, static_cast<std::uint32_t>(count), endSector,
                headerTag);
    return built;
}

std::optional<std::vector<ArchiveEntry>> readArchiveTable(
    const std::vector<std::uint8_t>& archive) {
    if (archive.size() < archiveTableSize) {
        return std::nullopt;
    }
    std::vector<ArchiveEntry> entries;
    // Record 0 is skipped. Reading stops at the first record whose name begins with a zero byte,
    // or after record 1023.
    for (std::size_t i = 1; i < archiveRecordCount; ++i) {
        const std::uint8_t* record = archive.data() + i * ArchiveRecord::size;
        if (record[ArchiveRecord::name] == 0) {
            break;
        }
        ArchiveEntry entry;
        std::size_t nameLength = 0;
        // The scan is bounded by the 20-byte field, so a record with no zero terminator still
        // yields a name of at most 20 characters.
        while (nameLength < ArchiveRecord::nameSize && record[nameLength] != 0) {
            ++nameLength;
        }
        entry.name.assign(reinterpret_cast<const char*>(record), nameLength);
        entry.firstSector = readLe32(record + ArchiveRecord::firstSector);
        entry.length = readLe32(record + ArchiveRecord::length);
        entry.tag = readLe32(record + ArchiveRecord::tag);
        // This is computed in 64 bits, so a large firstSector times 2048, plus the length, cannot
        // wrap before it is compared with the archive size.
        const std::uint64_t start = std::uint64_t{entry.firstSector} * archiveSectorSize;
        // A single bad member makes the whole read fail; the entries already read are not
        // returned.
        if (start < archiveTableSize || start + entry.length > archive.size()) {
            return std::nullopt;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace Ostrak::Worldgen
