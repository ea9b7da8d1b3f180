// SPDX-License-Identifier: MIT
// Reading a volume: the primary tree, the UDF side, the Joliet tree, the boot
// catalogue, then the file table sorted with its pseudo rows.
#include "discimage/volume_reader.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "discimage/iso_layout.h"
#include "discimage/joliet_tree.h"
#include "discimage/primary_tree.h"
#include "discimage/udf_tree.h"
#include "discimage/volume_reading.h"

namespace Ostrak {

namespace {

// A row with data (or attributes) inside the system area would be written over by the
// rebuild's copy of the directories, or would carry them away. One that overlaps the
// sectors before the primary descriptor or a structure of the volume makes it no
// volume; one that lies between the structures, as files of an earlier session lie
// before the newest directories, leaves it readable but not rebuildable.
bool checkSystemArea(const VolumeReading& reading) {
    Volume& volume = reading.volume;
    const std::uint64_t firstStructure =
        volume.base + std::uint64_t{Pvd::lba} * volume.sectorSize();
    for (const IsoEntry& row : volume.rows) {
        if (row.isAbsent != 0 || (row.sizeInImage == 0 && row.attributeBytes == 0) ||
            row.extentOffset() >= volume.minimalEnd) {
            continue;
        }
        const std::uint64_t start = row.extentOffset();
        const std::uint64_t end = row.offset + row.sizeInImage;
        bool overlaps = start < firstStructure;
        for (const auto& [from, to] : volume.structures)
            overlaps = overlaps || (start < to && from < end);
        if (overlaps) return reading.fail();
        volume.filesAmongStructures = true;
    }
    return true;
}

void addPseudoRow(Volume& volume, const char* name, std::uint64_t offset, std::uint64_t size,
                  bool isoEnd) {
    IsoEntry row;
    row.path = Dir(name, false, kPathFile);
    row.offset = offset;
    row.dataLength = row.sizeInImage =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
    row.isIsoEnd = isoEnd ? 1 : 0;
    row.isExtraData = isoEnd ? 0 : 1;
    volume.rows.push_back(std::move(row));
}

// The UDF anchor in the last sector of a 2048-byte volume, kept to be carried to the
// new last sector. An anchor that cannot be read is no anchor.
void saveAnchor(VolumeReading& reading) {
    UdfSide& udf = reading.volume.udf;
    const std::uint64_t isoEnd = reading.volume.isoEnd;
    if (reading.source.read(isoEnd - userDataSize, sizeof udf.savedAnchor, reading.work) &&
        reading.work.getU32LE(0) == Udf::anchorTagVersion) {
        std::memcpy(udf.savedAnchor, reading.work.data(), sizeof udf.savedAnchor);
        udf.anchorPresent = 1;
    }
    errorRecord.succeed();
}

void addPseudoRows(VolumeReading& reading, bool noTrailing) {
    Volume& volume = reading.volume;
    // The file data ends where the last sector of any row ends: rows may share
    // sectors, so the row that starts last need not end last.
    bool present = false;
    std::uint64_t lastEnd = volume.minimalEnd;
    for (const IsoEntry& row : volume.rows) {
        if (row.isAbsent == 0) {
            present = true;
            lastEnd = std::max(lastEnd, row.offset + row.sizeInImage);
        }
    }
    if (!present) {
        return;
    }
    if (noTrailing) {
        volume.isoEnd = volume.imageSize = lastEnd;
        return;
    }
    if (lastEnd < volume.isoEnd) {
        addPseudoRow(volume, "_iso_end", lastEnd, volume.isoEnd - lastEnd, true);
        if (volume.kind != kImagePs1 && volume.isoEnd >= userDataSize) saveAnchor(reading);
    }
    if (volume.isoEnd < volume.imageSize) {
        addPseudoRow(volume, "_extra_data", volume.isoEnd, volume.imageSize - volume.isoEnd, false);
    }
}

}  // namespace

bool readVolume(const ImageSource& source, const VolumeRequest& request, Volume& volume) {
    volume = Volume{};
    volume.kind = request.kind;
    volume.base = request.base;
    volume.isoEnd = request.isoEnd;
    volume.imageSize = request.imageSize;
    VolumeReading reading{source, volume, Buffer{}};
    std::uint64_t firstFile = 0;
    if (!readPrimaryTree(reading, request.volumeId, request.systemId, firstFile)) {
        return false;
    }
    if (request.kind != kImagePs1 && !request.skipUdf && !readUdfSide(reading, firstFile)) {
        return false;
    }
    if (!readJolietTree(reading) || !checkSystemArea(reading)) {
        return false;
    }
    readBootCatalog(source, {volume.base, volume.sectorSize(), volume.isoEnd}, volume.boot);
    addPseudoRows(reading, request.noTrailing);
    std::stable_sort(volume.rows.begin(), volume.rows.end(),
                     [](const IsoEntry& a, const IsoEntry& b) { return a.offset < b.offset; });
    matchJolietRecords(volume);
    for (std::uint32_t i = 0; i < volume.rows.size(); ++i) {
        if (volume.rows[i].isOrdinary()) volume.fileCount = i + 1;
    }
    return true;
}

}  // namespace Ostrak
