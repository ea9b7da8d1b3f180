#include "tools/worldgen/disc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "discimage/sector.h"
#include "tools/worldgen/bytes.h"
#include "tools/worldgen/random.h"

namespace Ostrak::Worldgen {

namespace {

// Directory record (ECMA-119 9.1) followed by the 14-byte CD-ROM XA system use
// field that PS1 discs carry on every record.
namespace Record {
constexpr std::size_t length = 0;
constexpr std::size_t extent = 2;       // both-endian 32
constexpr std::size_t dataLength = 10;  // both-endian 32
constexpr std::size_t date = 18;        // 7 bytes
constexpr std::size_t flags = 25;
constexpr std::size_t volumeSequence = 28;  // both-endian 16
constexpr std::size_t identifierLength = 32;
constexpr std::size_t identifier = 33;
constexpr std::size_t fixedPart = 33;
constexpr std::size_t xaSize = 14;
// Inside the XA field: group and user ids (4), attributes (BE16), "XA", file number.
constexpr std::size_t xaAttributes = 4;
constexpr std::size_t xaSignature = 6;
constexpr std::size_t xaFileNumber = 8;
constexpr std::uint8_t directoryFlag = 0x02;
}  // namespace Record

// XA attribute bits: read and execute for owner, group and world, plus the form.
namespace XaAttribute {
constexpr std::uint16_t permissions = 0x0555;
constexpr std::uint16_t form1 = 0x0800;
constexpr std::uint16_t form2 = 0x1000;
constexpr std::uint16_t interleaved = 0x2000;
constexpr std::uint16_t cdda = 0x4000;
constexpr std::uint16_t directory = 0x8000;
}  // namespace XaAttribute

// Primary volume descriptor fields (ECMA-119 8.4).
namespace Pvd {
constexpr std::size_t type = 0;
constexpr std::size_t standardId = 1;
constexpr std::size_t version = 6;
constexpr std::size_t systemId = 8;
constexpr std::size_t volumeId = 40;
constexpr std::size_t volumeSpaceSize = 80;
constexpr std::size_t volumeSetSize = 120;
constexpr std::size_t volumeSequence = 124;
constexpr std::size_t blockSize = 128;
constexpr std::size_t pathTableSize = 132;
constexpr std::size_t pathTableL = 140;
constexpr std::size_t pathTableLCopy = 144;
constexpr std::size_t pathTableM = 148;
constexpr std::size_t pathTableMCopy = 152;
constexpr std::size_t rootRecord = 156;
constexpr std::size_t volumeSetId = 190;
constexpr std::size_t publisherId = 318;
constexpr std::size_t preparerId = 446;
constexpr std::size_t applicationId = 574;
constexpr std::size_t copyrightId = 702;   // 37 bytes each: copyright, abstract, bibliography
constexpr std::size_t creationDate = 813;  // four 17-byte dates
constexpr std::size_t fileStructureVersion = 881;
constexpr std::size_t xaMarker = 1024;  // "CD-XA001" inside the application use field
}  // namespace Pvd

// The path table holds the root alone: an 8-byte entry with a 1-byte identifier,
// padded to even (ECMA-119 9.4).
constexpr std::uint32_t pathTableSize = 10;

constexpr std::uint8_t recordDate[7] = {99, 9, 9, 12, 0, 0, 36};  // 1999-09-09 12:00 +09:00
constexpr char volumeDate[] = "1999090912000000";

// XA subheader bytes (file, channel, submode, coding).
constexpr std::uint8_t submodeVoice = Submode::realTime | Submode::form2 | Submode::audio;
constexpr std::uint8_t submodeVideo = Submode::realTime | Submode::data;
constexpr std::uint8_t submodeLast = Submode::endOfFile | Submode::endOfRecord;
constexpr std::uint8_t codingStereo37k = 0x01;
constexpr std::uint32_t voiceChannels = 8;
// Streamed movies interleave one audio sector after every seven video sectors.
constexpr std::uint32_t movieInterleave = 8;
constexpr std::size_t form2EdcLast = 2347;
constexpr std::size_t form2Edc = 2348;

std::string isoIdentifier(const DiscFile& file) { return file.name + ";1"; }

// ECMA-119 9.3: records sort by name, then extension, each blank-padded.
bool isoNameLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        const auto dot = s.find('.');
        return dot == std::string::npos ? std::pair{s, std::string()}
                                        : std::pair{s.substr(0, dot), s.substr(dot + 1)};
    };
    auto padLess = [](std::string x, std::string y) {
        const std::size_t n = std::max(x.size(), y.size());
        x.resize(n, ' ');
        y.resize(n, ' ');
        return x < y;
    };
    const auto [nameA, extA] = split(a);
    const auto [nameB, extB] = split(b);
    if (nameA != nameB) {
        return padLess(nameA, nameB);
    }
    return padLess(extA, extB);
}

std::vector<const DiscFile*> nameOrder(const DiscDescription& disc) {
    std::vector<const DiscFile*> files;
    for (const DiscFile& file : disc.files) {
        files.push_back(&file);
    }
    std::stable_sort(files.begin(), files.end(), [](const DiscFile* a, const DiscFile* b) {
        return isoNameLess(a->name, b->name);
    });
    return files;
}

std::size_t recordLength(std::size_t identifierLength) {
    const std::size_t padding = identifierLength % 2 == 0 ? 1 : 0;
    return Record::fixedPart + identifierLength + padding + Record::xaSize;
}

std::vector<std::uint8_t> makeRecord(const std::string& identifier, std::uint32_t extent,
                                     std::uint32_t length, bool directory, std::uint16_t attributes,
                                     std::uint8_t fileNumber) {
    std::vector<std::uint8_t> record(recordLength(identifier.size()), 0);
    std::uint8_t* r = record.data();
    r[Record::length] = static_cast<std::uint8_t>(record.size());
    writeBoth32(r + Record::extent, extent);
    writeBoth32(r + Record::dataLength, length);
    std::memcpy(r + Record::date, recordDate, sizeof recordDate);
    r[Record::flags] = directory ? Record::directoryFlag : 0;
    writeBoth16(r + Record::volumeSequence, 1);
    r[Record::identifierLength] = static_cast<std::uint8_t>(identifier.size());
    std::copy(identifier.begin(), identifier.end(), r + Record::identifier);
    std::uint8_t* xa = r + record.size() - Record::xaSize;
    writeBe16(xa + Record::xaAttributes, attributes);
    xa[Record::xaSignature] = 'X';
    xa[Record::xaSignature + 1] = 'A';
    xa[Record::xaFileNumber] = fileNumber;
    return record;
}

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

std::vector<std::uint8_t> selfRecord(std::uint32_t rootSectors, bool parent) {
    const std::string id(1, parent ? '\1' : '\0');
    return makeRecord(id, rootDirectorySector, rootSectors * userDataSize, true,
                      XaAttribute::permissions | XaAttribute::form1 | XaAttribute::directory, 0);
}

// Lays records into 2048-byte sectors; calls place(record, position) for each.
template <typename Place>
std::uint32_t layRecords(const DiscDescription& disc, std::uint32_t rootSectors, Place place) {
    std::size_t position = 0;
    auto put = [&](const std::vector<std::uint8_t>& record, const DiscFile* file) {
        if (position % userDataSize + record.size() > userDataSize) {
            position = roundUp(static_cast<std::uint32_t>(position), userDataSize);
        }
        place(record, position, file);
        position += record.size();
    };
    put(selfRecord(rootSectors, false), nullptr);
    put(selfRecord(rootSectors, true), nullptr);
    for (const DiscFile* file : nameOrder(disc)) {
        put(makeRecord(isoIdentifier(*file), file->extent, file->length, false,
                       attributesOf(file->kind),
                       file->kind == FileKind::Data ? 0 : file->xaFileNumber),
            file);
    }
    return sectorsFor(static_cast<std::uint32_t>(position), userDataSize);
}

std::vector<std::uint8_t> buildPvd(const DiscDescription& disc, std::uint32_t rootSectors) {
    std::vector<std::uint8_t> s(userDataSize, 0);
    std::uint8_t* p = s.data();
    p[Pvd::type] = 1;
    putText(p + Pvd::standardId, 5, "CD001", 0);
    p[Pvd::version] = 1;
    putText(p + Pvd::systemId, 32, "PLAYSTATION", ' ');
    putText(p + Pvd::volumeId, 32, disc.volumeId, ' ');
    writeBoth32(p + Pvd::volumeSpaceSize, disc.trackSectors);
    writeBoth16(p + Pvd::volumeSetSize, 1);
    writeBoth16(p + Pvd::volumeSequence, 1);
    writeBoth16(p + Pvd::blockSize, userDataSize);
    writeBoth32(p + Pvd::pathTableSize, pathTableSize);
    writeLe32(p + Pvd::pathTableL, pathTableLSector);
    writeLe32(p + Pvd::pathTableLCopy, pathTableLSector + 1);
    writeBe32(p + Pvd::pathTableM, pathTableMSector);
    writeBe32(p + Pvd::pathTableMCopy, pathTableMSector + 1);
    const auto root = selfRecord(rootSectors, false);
    std::memcpy(p + Pvd::rootRecord, root.data(), Record::fixedPart + 1);
    p[Pvd::rootRecord + Record::length] = Record::fixedPart + 1;
    putText(p + Pvd::volumeSetId, 128, "", ' ');
    putText(p + Pvd::publisherId, 128, "OSTRAK WORLDGEN", ' ');
    putText(p + Pvd::preparerId, 128, "OSTRAK WORLDGEN", ' ');
    putText(p + Pvd::applicationId, 128, "PLAYSTATION", ' ');
    putText(p + Pvd::copyrightId, std::size_t{3} * 37, "", ' ');
    for (std::size_t d = 0; d < 4; ++d) {
        std::uint8_t* date = p + Pvd::creationDate + 17 * d;
        if (d < 2) {
            putText(date, 16, volumeDate, '0');
            date[16] = 36;
        } else {
            std::memset(date, '0', 16);
        }
    }
    p[Pvd::fileStructureVersion] = 1;
    putText(p + Pvd::xaMarker, 8, "CD-XA001", 0);
    return s;
}

std::vector<std::uint8_t> buildTerminator() {
    std::vector<std::uint8_t> s(userDataSize, 0);
    s[0] = 255;
    putText(s.data() + 1, 5, "CD001", 0);
    s[6] = 1;
    return s;
}

// ECMA-119 9.4: one entry for the root, its own parent.
std::vector<std::uint8_t> buildPathTable(bool bigEndian) {
    std::vector<std::uint8_t> s(userDataSize, 0);
    s[0] = 1;  // identifier length
    if (bigEndian) {
        writeBe32(s.data() + 2, rootDirectorySector);
        writeBe16(s.data() + 6, 1);
    } else {
        writeLe32(s.data() + 2, rootDirectorySector);
        writeLe16(s.data() + 6, 1);
    }
    return s;
}

// Form 1 with a subheader of the caller's: the parity of XA Form 1 is computed over a
// zero header, and the sync lies outside it, so both are stamped last.
void finishForm1(std::uint8_t* sector, std::uint32_t lba, const std::uint8_t subheader[4]) {
    writeLe32(sector + RawSector::header, 0);
    std::memcpy(sector + RawSector::subheader, subheader, 4);
    std::memcpy(sector + RawSector::subheaderCopy, subheader, 4);
    writeLe32(sector + RawSector::edc, computeEdc(sector, RawSector::edcFirst, RawSector::edcLast));
    computeEccP(sector + RawSector::header);
    computeEccQ(sector + RawSector::header);
    writeSyncHeader(sector, lba);
}

// Form 2: 2324 bytes of data and an EDC over subheader and data; no parity.
void finishForm2(std::uint8_t* sector, std::uint32_t lba, const std::uint8_t subheader[4]) {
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
        for (int mark = 0; mark < 2; ++mark) {
            emptySector_[mark].fill(0);
            buildForm1Sector(emptySector_[mark].data(), 0, mark == 1);
        }
    }

    void run() {
        const std::uint32_t rootSectors = rootDirectorySectors(disc_);
        const auto root = buildRootDirectory(disc_);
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
        const auto terminator = buildTerminator();
        const auto pathL = buildPathTable(false);
        const auto pathM = buildPathTable(true);
        const std::uint32_t filesStart = rootDirectorySector + rootSectors;
        while (lba_ < pvdSector) {
            empty(false);
        }
        form1(pvd.data(), false);
        form1(terminator.data(), true);
        form1(pathL.data(), true);
        form1(pathL.data(), true);
        form1(pathM.data(), true);
        form1(pathM.data(), true);
        for (std::uint32_t i = 0; i < rootSectors; ++i) {
            form1(root.data() + std::size_t{i} * userDataSize, i + 1 == rootSectors);
        }
        for (const DiscFile* file : byExtent) {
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
        flush();
    }

private:
    static constexpr std::size_t chunkSectors = 256;

    // Sectors outside the requested range are counted, not built.
    bool skipped() {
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
    return layRecords(disc, 1, [](const auto&, std::size_t, const DiscFile*) {});
}

std::vector<std::uint8_t> buildRootDirectory(const DiscDescription& disc) {
    const std::uint32_t sectors = rootDirectorySectors(disc);
    std::vector<std::uint8_t> area(std::size_t{sectors} * userDataSize, 0);
    layRecords(disc, sectors,
               [&](const std::vector<std::uint8_t>& record, std::size_t at, const DiscFile*) {
                   std::memcpy(area.data() + at, record.data(), record.size());
               });
    return area;
}

long recordPosition(const DiscDescription& disc, const std::string& name) {
    long found = -1;
    layRecords(disc, 1, [&](const auto&, std::size_t at, const DiscFile* file) {
        if (file != nullptr && file->name == name) {
            found = static_cast<long>(at);
        }
    });
    return found;
}

void writeDataTrack(const DiscDescription& disc, ByteSink& sink, std::uint32_t firstSector,
                    std::uint32_t sectorCount) {
    TrackWriter(disc, sink, firstSector, sectorCount).run();
}

}  // namespace Ostrak::Worldgen
