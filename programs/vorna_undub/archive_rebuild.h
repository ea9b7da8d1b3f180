// SPDX-License-Identifier: MIT
// The rebuild of the game archive VORNDATA.FIL around the undub's members, and the
// compact copy of its layout that the boot executable carries.
//
// Archive: 1024 records of 32 bytes (record 0 describes the archive; a record whose
// first byte is 0 ends the table), then the members on 2048-byte boundaries, each
// zero-filled to the next one; an archive this program writes is zero-filled to a
// multiple of 38,289,408 bytes. Executable table: entry 0 is 0x02570000, entry i the
// 16-bit first sector and 16-bit sector count of member i, the entry after the last
// member the member area's end in sectors and 0. All integers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/buffer.h"
#include "core/file.h"
#include "programs/vorna_undub/game_data.h"

namespace Ostrak::Undub {

namespace ArchiveRecord {
inline constexpr std::uint32_t size = 32;
inline constexpr std::uint32_t nameSize = 20;     // zero-terminated, zero-filled
inline constexpr std::uint32_t firstSector = 20;  // u32, 2048-byte sectors from the start
inline constexpr std::uint32_t length = 24;       // u32, bytes
}  // namespace ArchiveRecord

inline constexpr std::uint32_t archiveRecordCount = 1024;
inline constexpr std::uint32_t archiveTableSize = archiveRecordCount * ArchiveRecord::size;
inline constexpr std::uint32_t archiveSectorSize = 2048;
inline constexpr std::uint32_t archiveFillUnit = 38289408;
inline constexpr std::uint32_t exeTocFirstEntry = 0x02570000;
inline constexpr std::uint32_t exeTocOffset = 647428;  // in the boot executable
// The executable's table holds at most 664 entries before the closing one.
inline constexpr std::uint32_t exeTocMaxRecordBytes = 2656;
static_assert(archiveTableSize == 32768);

// Where rows find their bytes: the embedded package in memory and the package file.
struct RowSources {
    const std::uint8_t* embedded = nullptr;
    std::size_t embeddedSize = 0;
    FileBin* package = nullptr;  // "jap_data.dat"; its buffer carries each read
};

// Appends a row's size bytes to out. False when the range lies outside the embedded
// block or the package file cannot be read there.
bool appendRowData(const UndubEntry& row, RowSources& sources, Buffer& out);

// The archive the rebuild starts from, read a range at a time: only its table and
// the members it keeps are ever read, and never held all at once.
class OldArchive {
public:
    virtual ~OldArchive() = default;
    // Its length in bytes.
    virtual std::uint64_t size() const = 0;
    // Appends length bytes from pos to out; false when they cannot be read.
    virtual bool append(std::uint64_t pos, std::uint32_t length, Buffer& out) = 0;
};

// An old archive held in memory.
class ArchiveInMemory final : public OldArchive {
public:
    explicit ArchiveInMemory(const Buffer& bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool append(std::uint64_t pos, std::uint32_t length, Buffer& out) override;

private:
    const Buffer& bytes_;
};

enum class ArchiveResult {
    Ok,
    TocTooLarge,        // more than 663 members
    PackageUnreadable,  // a row's range of "jap_data.dat" could not be read
    Damaged,            // a record of the old archive points outside it
    OldUnreadable       // a range of the old archive could not be read
};

// Builds the new archive from the old one and the catalogue's archive rows: records
// with a catalogue row take the row's data (first match only, in catalogue order),
// the others keep their bytes; rows absent from the old archive follow as new
// records. progress receives each new whole percentage of the new archive written.
// The catalogue's done marks are 0 again on return.
ArchiveResult rebuildArchive(OldArchive& old, UndubEntry* catalogue, RowSources& sources,
                             Buffer& archive, Buffer& exeToc,
                             const std::function<void(unsigned)>& progress);

}  // namespace Ostrak::Undub
