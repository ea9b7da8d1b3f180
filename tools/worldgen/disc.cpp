// SPDX-License-Identifier: MIT
#include "tools/worldgen/disc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "discimage/iso_layout.h"
#include "discimage/iso_writer.h"
#include "discimage/sector.h"
#include "tools/worldgen/bytes.h"
#include "tools/worldgen/random.h"

namespace Ostrak::Worldgen {

namespace {

// The volume's fixed choices: every record dated 1999-09-09 12:00 +09:00, the path
// table holding the root alone.
constexpr IsoWriter::RecordDate recordDate = {99, 9, 9, 12, 0, 0, 36};
constexpr std::string_view volumeDate = "1999090912000000";
constexpr std::uint8_t volumeDateZone = 36;
// The identifier is a single zero byte built with an explicit length, because string_view("\0")
// alone would be empty. Parent number 1 makes the root its own parent.
const IsoWriter::PathEntry rootPathEntry = {std::string_view("\0", 1), rootDirectorySector, 1};

// XA subheader bytes (file, channel, submode, coding).
constexpr std::uint8_t submodeVoice = Submode::realTime | Submode::form2 | Submode::audio;
constexpr std::uint8_t submodeVideo = Submode::realTime | Submode::data;
constexpr std::uint8_t submodeLast = Submode::endOfFile | Submode::endOfRecord;
constexpr std::uint8_t codingStereo37k = 0x01;
// Voice sectors cycle through the channels by index, so sector k plays on channel k % 8. For
// example, sector 10 is on channel 2.
constexpr std::uint32_t voiceChannels = 8;
// Streamed movies interleave one audio sector after every seven video sectors.
constexpr std::uint32_t movieInterleave = 8;
// The Form 2 EDC occupies the last four bytes of the raw sector, 2348 to 2351, and the checked
// range ends at byte 2347.
constexpr std::size_t form2EdcLast = 2347;
constexpr std::size_t form2Edc = 2348;

// Sorting and the records both use the versioned form, so the sort order matches the identifiers
// actually written.
std::string isoIdentifier(const DiscFile& file) { return file.name + ";1"; }

// Pointers are sorted so disc.files stays untouched. The stable sort keeps files with equal
// identifiers in description order.
std::vector<const DiscFile*> nameOrder(const DiscDescription& disc) {
    std::vector<const DiscFile*> files;
    for (const DiscFile& file : disc.files) {
        files.push_back(&file);
    }
    std::stable_sort(files.begin(), files.end(), [](const DiscFile* a, const DiscFile* b) {
        return IsoWriter::identifierLess(isoIdentifier(*a), isoIdentifier(*b));
    });
    return files;
}

// Voice and movie files get the Form 2 and interleaved flags, and Absent files get the CD-DA flag.
// The final return covers values outside the listed enumerators.
std::uint16_t attributesOf(FileKind kind) {
    switch (kind) {
        case FileKind::Data:
            return XaAttribute::permissions | XaAttribute::form1;
        case FileKind::Voice:
        case FileKind::Movie:
            return XaAttribute::permissions | XaAttribute::form2 | XaAttribute::interleaved;
        case FileKind::Absent:
            return XaAttribute::permissions | XaAttribute::cdda;
    }
    return XaAttribute::permissions;
}

// The root's own record (parent false) or its parent's, which is the root too.
IsoWriter::RecordFields selfFields(std::uint32_t rootSectors, bool parent) {
    // Static storage keeps these bytes alive after the function returns, because the returned
    // string_view points into them. Byte 0 names the root itself and byte 1 names its parent.
    static constexpr char ids[2] = {'\0', '\1'};
    return {std::string_view(&ids[parent ? 1 : 0], 1),
            rootDirectorySector,
            rootSectors * static_cast<std::uint32_t>(userDataSize),
            true,
            recordDate,
            {}};
}

std::vector<std::uint8_t> xaRecord(IsoWriter::RecordFields fields, std::uint16_t attributes,
                                   std::uint8_t fileNumber) {
    const auto systemUse = IsoWriter::xaSystemUse(attributes, fileNumber);
    fields.systemUse = systemUse;
    return IsoWriter::directoryRecord(fields);
}

// Lays the root's records into its directory area (sized rootSectors for the
// records of the root itself); calls place(position, file) for each, file null
// for the root's own two.
template <typename Place>
IsoWriter::DirectoryArea layRecords(const DiscDescription& disc, std::uint32_t rootSectors,
                                    Place place) {
    constexpr std::uint16_t rootAttributes =
        XaAttribute::permissions | XaAttribute::form1 | XaAttribute::directory;
    IsoWriter::DirectoryArea area;
    for (bool parent : {false, true}) {
        place(area.add(xaRecord(selfFields(rootSectors, parent), rootAttributes, 0)), nullptr);
    }
    // Files follow in identifier order. Absent files are included here: they get a record even
    // though they take no track sectors.
    for (const DiscFile* file : nameOrder(disc)) {
        const std::string identifier = isoIdentifier(*file);
        const IsoWriter::RecordFields fields = {identifier, file->extent, file->length,
                                                false,      recordDate,   {}};
        // Data records always carry XA file number 0. Voice and movie records carry the file's own
        // number, the same one their sector subheaders are written with.
        const std::uint8_t fileNumber = file->kind == FileKind::Data ? 0 : file->xaFileNumber;
        place(area.add(xaRecord(fields, attributesOf(file->kind), fileNumber)), file);
    }
    return area;
}

std::vector<std::uint8_t> buildPvd(const DiscDescription& disc, std::uint32_t rootSectors) {
    IsoWriter::VolumeFields fields;
    fields.systemId = "PLAYSTATION";
    fields.volumeId = disc.volumeId;
    fields.volumeBlocks = disc.trackSectors;
    // The path table holds one entry, so its size is one record's length. Each type has its copy
    // in the sector after it.
    fields.pathTableSize = static_cast<std::uint32_t>(PathRecord::length(1));
    fields.pathTableL = pathTableLSector;
    fields.pathTableLCopy = pathTableLSector + 1;
    fields.pathTableM = pathTableMSector;
    fields.pathTableMCopy = pathTableMSector + 1;
    fields.root = selfFields(rootSectors, false);
    fields.publisherId = "OSTRAK WORLDGEN";
    fields.preparerId = "OSTRAK WORLDGEN";
    fields.applicationId = "PLAYSTATION";
    fields.date = volumeDate;
    fields.dateZone = volumeDateZone;
    fields.xaMarker = true;
    return IsoWriter::primaryVolumeDescriptor(fields);
}

// ECMA-119 9.4: one entry for the root, its own parent, in a block of its own.
std::vector<std::uint8_t> buildPathTable(bool bigEndian) {
    std::vector<std::uint8_t> block = IsoWriter::pathTable({&rootPathEntry, 1}, bigEndian);
    // The block is padded to a full sector, because form1 copies exactly userDataSize bytes from
    // it.
    block.resize(userDataSize, 0);
    return block;
}

// Form 1 with a subheader of the caller's: the parity of XA Form 1 is computed over a
// zero header, and the sync lies outside it, so both are stamped last.
void finishForm1(std::uint8_t* sector, std::uint32_t lba, const std::uint8_t subheader[4]) {
    writeLe32(sector + RawSector::header, 0);
    // Both subheader copies must be in place before the EDC, because the EDC range covers them.
    std::memcpy(sector + RawSector::subheader, subheader, 4);
    std::memcpy(sector + RawSector::subheaderCopy, subheader, 4);
    writeLe32(sector + RawSector::edc, computeEdc(sector, RawSector::edcFirst, RawSector::edcLast));
    computeEccP(sector + RawSector::header);
    computeEccQ(sector + RawSector::header);
    writeSyncHeader(sector, lba);
}

// Form 2: 2324 bytes of data and an EDC over subheader and data; no parity.
void finishForm2(std::uint8_t* sector, std::uint32_t lba, const std::uint8_t subheader[4]) {
    // Form 2 has no parity, so the sync and address can be stamped first.
    writeSyncHeader(sector, lba);
    std::memcpy(sector + RawSector::subheader, subheader, 4);
    std::memcpy(sector + RawSector::subheaderCopy, subheader, 4);
    writeLe32(sector + form2Edc, computeEdc(sector, RawSector::edcFirst, form2EdcLast));
}

// Produces the track's sectors in order into a chunk buffer.
class TrackWriter {
public:
    TrackWriter(const DiscDescription& disc, ByteSink& sink, std::uint32_t first,
                std::uint32_t count)
        : disc_(disc),
          sink_(sink),
          first_(first),
          end_(count > disc.trackSectors - std::min(first, disc.trackSectors) ? disc.trackSectors
                                                                              : first + count) {
        chunk_.resize(chunkSectors * RawSector::size);
        // Two template sectors are built at address 0: index 0 without the end mark and index 1
        // with it. empty() copies one of them and rewrites only its header.
        for (int mark = 0; mark < 2; ++mark) {
            emptySector_[mark].fill(0);
            buildForm1Sector(emptySector_[mark].data(), 0, mark == 1);
        }
    }

    void run() {
        const std::uint32_t rootSectors = rootDirectorySectors(disc_);
        const auto root = buildRootDirectory(disc_);
        // Absent files take no track sectors and are left out. Sorting the rest by extent lets a
        // single forward pass fill the gaps with empty sectors.
        std::vector<const DiscFile*> byExtent;
        for (const DiscFile& file : disc_.files) {
            if (file.kind != FileKind::Absent) {
                byExtent.push_back(&file);
            }
        }
        std::stable_sort(
            byExtent.begin(), byExtent.end(),
            [](const DiscFile* a, const DiscFile* b) { return a->extent < b->extent; });

        const auto pvd = buildPvd(disc_, rootSectors);
        const auto terminator = IsoWriter::setTerminator();
        const auto pathL = buildPathTable(false);
        const auto pathM = buildPathTable(true);
        const std::uint32_t filesStart = rootDirectorySector + rootSectors;
        // Every address from 0 is visited in order, even outside the requested range, so lba_
        // always holds the true sector address.
        while (lba_ < Pvd::lba) {
            empty(false);
        }
        form1(pvd.data(), false);
        // Only the volume descriptor goes without the end mark. The terminator, every path table
        // copy and the root's last sector carry it.
        form1(terminator.data(), true);
        form1(pathL.data(), true);
        form1(pathL.data(), true);
        form1(pathM.data(), true);
        form1(pathM.data(), true);
        for (std::uint32_t i = 0; i < rootSectors; ++i) {
            form1(root.data() + std::size_t{i} * userDataSize, i + 1 == rootSectors);
        }
        for (const DiscFile* file : byExtent) {
            // A file is refused if it starts before the current address (overlapping the previous
            // file), starts inside the root directory area, or runs past the track end. For
            // example, a file at 30 after an 8-sector file at 25 fails because lba_ is already 33.
            if (file->extent < lba_ || file->extent < filesStart ||
                file->extent + file->sectors > disc_.trackSectors) {
                throw std::logic_error("file " + file->name + " overlaps or leaves the track");
            }
            while (lba_ < file->extent) {
                empty(false);
            }
            writeFile(*file);
        }
        while (lba_ < disc_.trackSectors) {
            empty(false);
        }
        // This writes the partly filled last chunk; with used_ at zero it passes zero bytes.
        flush();
    }

private:
    // Sectors are gathered into chunks, so the sink receives writes of at most 256 raw sectors
    // each.
    static constexpr std::size_t chunkSectors = 256;

    // Sectors outside the requested range are counted, not built.
    bool skipped() {
        // Every sector writer calls this first. An out-of-range sector still advances lba_, so
        // later addresses stay right without building bytes.
        if (lba_ >= first_ && lba_ < end_) {
            return false;
        }
        ++lba_;
        return true;
    }

    std::uint8_t* next() {
        if (used_ == chunkSectors) {
            flush();
        }
        return chunk_.data() + (used_++) * RawSector::size;
    }

    void flush() {
        sink_.write(chunk_.data(), used_ * RawSector::size);
        used_ = 0;
    }

    void empty(bool endMark) {
        if (skipped()) {
            return;
        }
        std::uint8_t* sector = next();
        std::memcpy(sector, emptySector_[endMark ? 1 : 0].data(), RawSector::size);
        // The copied template holds address 0, so only the header is rewritten here with the
        // current address.
        writeLe32(sector + RawSector::header, lbaToHeader(lba_++));
    }

    void form1(const std::uint8_t* user, bool endMark) {
        if (skipped()) {
            return;
        }
        std::uint8_t* sector = next();
        std::memcpy(sector + RawSector::userData, user, userDataSize);
        buildForm1Sector(sector, lba_++, endMark);
    }

    void writeFile(const DiscFile& file) {
        for (std::uint32_t k = 0; k < file.sectors; ++k) {
            const bool last = k + 1 == file.sectors;
            switch (file.kind) {
                case FileKind::Data:
                    dataSector(file, k, last);
                    break;
                case FileKind::Voice:
                    voiceSector(file, k, k % voiceChannels, last);
                    break;
                case FileKind::Movie:
                    // In a movie, sectors with k % 8 == 7 are Form 2 audio on channel 1, and the
                    // rest are Form 1 video. For example, sectors 0 to 6 are video, 7 is audio, 8
                    // to 14 are video and 15 is audio.
                    if (k % movieInterleave == movieInterleave - 1) {
                        voiceSector(file, k, 1, last);
                    } else {
                        videoSector(file, k, last);
                    }
                    break;
                case FileKind::Absent:
                    break;
            }
        }
    }

    void dataSector(const DiscFile& file, std::uint32_t k, bool last) {
        if (skipped()) {
            return;
        }
        const std::vector<std::uint8_t>& data = *file.data;
        const std::size_t from = std::size_t{k} * userDataSize;
        // Sectors past the end of the data become empty sectors that keep the end mark when last.
        // A partial final sector is zero-padded after its bytes.
        const std::size_t count =
            from < data.size() ? std::min<std::size_t>(userDataSize, data.size() - from) : 0;
        if (count == 0) {
            empty(last);
            return;
        }
        std::uint8_t* sector = next();
        std::memcpy(sector + RawSector::userData, data.data() + from, count);
        std::memset(sector + RawSector::userData + count, 0, userDataSize - count);
        buildForm1Sector(sector, lba_++, last);
    }

    void voiceSector(const DiscFile& file, std::uint32_t k, std::uint32_t channel, bool last) {
        if (skipped()) {
            return;
        }
        std::uint8_t* sector = next();
        // The sector's index within the file is passed with the seed. Form 2 fills 2324 data bytes
        // here, while the Form 1 video sector below fills userDataSize.
        Random::forPart(file.streamSeed, k).fill(sector + RawSector::userData, xaForm2DataSize);
        const std::uint8_t subheader[4] = {
            file.xaFileNumber, static_cast<std::uint8_t>(channel),
            static_cast<std::uint8_t>(submodeVoice | (last ? submodeLast : 0)), codingStereo37k};
        finishForm2(sector, lba_++, subheader);
    }

    void videoSector(const DiscFile& file, std::uint32_t k, bool last) {
        if (skipped()) {
            return;
        }
        std::uint8_t* sector = next();
        Random::forPart(file.streamSeed, k).fill(sector + RawSector::userData, userDataSize);
        const std::uint8_t subheader[4] = {
            file.xaFileNumber, 1,
            static_cast<std::uint8_t>(submodeVideo | (last ? submodeLast : 0)), 0};
        finishForm1(sector, lba_++, subheader);
    }

    const DiscDescription& disc_;
    ByteSink& sink_;
    std::uint32_t first_;
    std::uint32_t end_;
    std::vector<std::uint8_t> chunk_;
    std::size_t used_ = 0;
    std::uint32_t lba_ = 0;
    std::array<std::array<std::uint8_t, RawSector::size>, 2> emptySector_{};
};

}  // namespace

std::uint32_t rootDirectorySectors(const DiscDescription& disc) {
    // The root's own records do not depend on their extent fields' values.
    return layRecords(disc, 1, [](std::size_t, const DiscFile*) {}).blocks();
}

std::vector<std::uint8_t> buildRootDirectory(const DiscDescription& disc) {
    // A second layout with the real sector count makes the root's own two records state its actual
    // length.
    return layRecords(disc, rootDirectorySectors(disc), [](std::size_t, const DiscFile*) {})
        .bytes();
}

long recordPosition(const DiscDescription& disc, const std::string& name) {
    long found = -1;
    // The file's own name is compared, without ";1". If several files share a name, the last match
    // in record order wins; the root's own records never match.
    layRecords(disc, 1, [&](std::size_t at, const DiscFile* file) {
        if (file != nullptr && file->name == name) {
            found = static_cast<long>(at);
        }
    });
    return found;
}

void writeDataTrack(const DiscDescription& disc, ByteSink& sink, std::uint32_t firstSector,
                    std::uint32_t sectorCount) {
    // The writer is a temporary: run() builds every sector and flushes the last chunk before
    // returning.
    TrackWriter(disc, sink, firstSector, sectorCount).run();
}

}  // namespace Ostrak::Worldgen
