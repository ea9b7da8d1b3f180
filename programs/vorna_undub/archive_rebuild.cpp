// SPDX-License-Identifier: MIT
#include "programs/vorna_undub/archive_rebuild.h"

#include <algorithm>
#include <cstring>

namespace Ostrak::Undub {

namespace {

// An archive larger than this is no game archive (and would not fit a disc).
constexpr std::uint64_t archiveLimit = 1u << 30;

std::uint64_t sectorRound(std::uint64_t bytes) {
    return (bytes + archiveSectorSize - 1) / archiveSectorSize * archiveSectorSize;
}

bool hasRecord(const Buffer& table, std::uint32_t i) {
    return i < archiveRecordCount && table.getU8(i * ArchiveRecord::size) != 0;
}

// The record's name: at most nameSize bytes, shorter at its first zero byte.
void recordName(const Buffer& table, std::uint32_t i, char (&name)[ArchiveRecord::nameSize + 1]) {
    std::memset(name, 0, sizeof name);
    table.readCString(name, i * ArchiveRecord::size, ArchiveRecord::nameSize);
    name[ArchiveRecord::nameSize] = '\0';
}

UndubEntry* findRow(UndubEntry* catalogue, const char* name) {
    for (UndubEntry* row = catalogue; row->name != nullptr; ++row) {
        if (row->done == 0 && row->inArchive == 1 && std::strcmp(row->name, name) == 0) {
            return row;
        }
    }
    return nullptr;
}

struct Plan {
    std::uint64_t total = archiveTableSize;  // length before the final fill
    std::uint32_t count = 1;                 // records including the header
};

// The new archive's length and record count; false when an old record lies
// outside the old archive, whose table is table.
bool planArchive(const Buffer& table, std::uint64_t oldSize, UndubEntry* catalogue, Plan& plan) {
    char name[ArchiveRecord::nameSize + 1];
    for (std::uint32_t i = 1; hasRecord(table, i); ++i) {
        recordName(table, i, name);
        if (UndubEntry* row = findRow(catalogue, name)) {
            plan.total += sectorRound(row->size);
            row->done = 1;
        } else {
            const std::uint64_t first =
                table.getU32LE(i * ArchiveRecord::size + ArchiveRecord::firstSector);
            const std::uint64_t size =
                table.getU32LE(i * ArchiveRecord::size + ArchiveRecord::length);
            if (first * archiveSectorSize + size > oldSize) return false;
            plan.total += sectorRound(size);
        }
        ++plan.count;
    }
    for (UndubEntry* row = catalogue; row->name != nullptr; ++row) {
        if (row->done != 0) {
            row->done = 0;
        } else if (row->inArchive == 1) {
            plan.total += sectorRound(row->size);
            ++plan.count;
        }
    }
    return plan.total <= archiveLimit;
}

class ArchiveWriter {
public:
    ArchiveWriter(Buffer& archive, Buffer& exeToc, std::uint64_t total,
                  const std::function<void(unsigned)>& progress)
        : archive_(archive), exeToc_(exeToc), total_(total), progress_(progress) {}

    // Appends one member for record i and notes it in the executable's table.
    template <typename Append>
    bool member(std::uint32_t i, std::uint32_t size, Append append) {
        const std::uint32_t start = archive_.size() / archiveSectorSize;
        if (!append()) return false;
        archive_.padToMultiple(archiveSectorSize);
        archive_.setU32LE(start, i * ArchiveRecord::size + ArchiveRecord::firstSector);
        archive_.setU32LE(size, i * ArchiveRecord::size + ArchiveRecord::length);
        const std::uint32_t sectors =
            static_cast<std::uint32_t>(sectorRound(size) / archiveSectorSize);
        exeToc_.setU16LE(static_cast<std::uint16_t>(start), 4 * i);
        exeToc_.setU16LE(static_cast<std::uint16_t>(sectors), 4 * i + 2);
        showProgress();
        return true;
    }

private:
    void showProgress() {
        const auto pct = static_cast<unsigned>(static_cast<double>(archive_.size()) /
                                               static_cast<double>(total_) * 100.0);
        if (pct != last_) {
            last_ = pct;
            if (progress_) progress_(pct);
        }
    }

    Buffer& archive_;
    Buffer& exeToc_;
    std::uint64_t total_;
    const std::function<void(unsigned)>& progress_;
    unsigned last_ = 0;
};

}  // namespace

bool ArchiveInMemory::append(std::uint64_t pos, std::uint32_t length, Buffer& out) {
    if (pos > bytes_.size() || length > bytes_.size() - pos) return false;
    out.overwrite(bytes_.data(), out.size(), length, static_cast<std::uint32_t>(pos));
    return true;
}

bool appendRowData(const UndubEntry& row, RowSources& sources, Buffer& out) {
    if (row.fromEmbedded != 0) {
        if (std::uint64_t{row.sourceOffset} + row.size > sources.embeddedSize) return false;
        // Appending always grows the buffer, which overwrite reports as false.
        out.overwrite(sources.embedded, out.size(), row.size, row.sourceOffset);
        return true;
    }
    if (sources.package == nullptr || sources.package->load(row.sourceOffset, row.size) == 0 ||
        sources.package->bufferSize() != row.size) {
        return false;
    }
    const Buffer& read = *sources.package;
    out.overwrite(read, out.size(), row.size);
    return true;
}

ArchiveResult rebuildArchive(OldArchive& old, UndubEntry* catalogue, RowSources& sources,
                             Buffer& archive, Buffer& exeToc,
                             const std::function<void(unsigned)>& progress) {
    if (old.size() < archiveTableSize) return ArchiveResult::Damaged;
    Buffer table;
    if (!old.append(0, archiveTableSize, table)) return ArchiveResult::OldUnreadable;
    Plan plan;
    if (!planArchive(table, old.size(), catalogue, plan)) return ArchiveResult::Damaged;
    if (4 * plan.count > exeTocMaxRecordBytes) return ArchiveResult::TocTooLarge;

    archive.clear();
    archive.reserve(static_cast<std::uint32_t>((plan.total + archiveFillUnit - 1) /
                                               archiveFillUnit * archiveFillUnit));
    archive.overwrite(table, 0, archiveTableSize);
    archive.setU32LE(0, ArchiveRecord::firstSector);
    archive.setU32LE(0, ArchiveRecord::length);
    exeToc.clear();
    exeToc.resize(4 * plan.count + 4);
    std::memset(exeToc.data(), 0, exeToc.size());
    exeToc.setU32LE(exeTocFirstEntry, 0);

    ArchiveWriter writer(archive, exeToc, plan.total, progress);
    char name[ArchiveRecord::nameSize + 1];
    std::uint32_t i = 1;
    ArchiveResult failure = ArchiveResult::Ok;
    for (; hasRecord(table, i); ++i) {
        recordName(table, i, name);
        UndubEntry* row = findRow(catalogue, name);
        if (row != nullptr) {
            row->done = 1;
            if (!writer.member(i, row->size,
                               [&] { return appendRowData(*row, sources, archive); })) {
                failure = ArchiveResult::PackageUnreadable;
                break;
            }
            continue;
        }
        const std::uint32_t first =
            table.getU32LE(i * ArchiveRecord::size + ArchiveRecord::firstSector);
        const std::uint32_t size = table.getU32LE(i * ArchiveRecord::size + ArchiveRecord::length);
        if (!writer.member(i, size, [&] {
                return old.append(std::uint64_t{first} * archiveSectorSize, size, archive);
            })) {
            failure = ArchiveResult::OldUnreadable;
            break;
        }
    }
    for (UndubEntry* row = catalogue; failure == ArchiveResult::Ok && row->name != nullptr; ++row) {
        if (row->done != 0 || row->inArchive != 1) continue;
        std::memset(archive.pointerAt(i * ArchiveRecord::size), 0, ArchiveRecord::nameSize);
        std::memcpy(archive.pointerAt(i * ArchiveRecord::size), row->name,
                    std::min<std::size_t>(std::strlen(row->name), ArchiveRecord::nameSize));
        if (!writer.member(i, row->size, [&] { return appendRowData(*row, sources, archive); })) {
            failure = ArchiveResult::PackageUnreadable;
        }
        ++i;
    }
    for (UndubEntry* row = catalogue; row->name != nullptr; ++row) row->done = 0;
    if (failure != ArchiveResult::Ok) return failure;

    exeToc.setU16LE(static_cast<std::uint16_t>(archive.size() / archiveSectorSize), 4 * i);
    exeToc.setU16LE(0, 4 * i + 2);
    archive.padToMultiple(archiveFillUnit);
    return ArchiveResult::Ok;
}

}  // namespace Ostrak::Undub
