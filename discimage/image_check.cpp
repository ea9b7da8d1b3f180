// SPDX-License-Identifier: MIT
#include "discimage/image_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/open_files.h"
#include "core/read_ahead.h"
#include "discimage/fileiso.h"
#include "discimage/image_io.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"
#include "discimage/sector_check.h"
#include "platform/file.h"

namespace Ostrak {

namespace {

// 1024 sectors, about 2.3 MiB a chunk.
constexpr std::uint32_t chunkSectors = 1024;

// The CUE sheet beside a raw image, when it has the image's name and names it.
bool sheetBeside(const Dir& image, Dir& sheet) {
    sheet = FileIso::cueSheetPath(image);
    if (!Platform::isFile(sheet.c_str())) return false;
    FileIso layout(sheet, FileIso::TrackLayoutOnly{});
    const bool names =
        !errorRecord.failed() && Platform::sameFile(layout.path().c_str(), image.c_str());
    errorRecord.succeed();
    return names;
}

// The FILE lines of the sheet whose files are missing or shorter than the sheet says.
bool checkTrackFiles(const Dir& sheet, ImageCheckReport& report) {
    FileTxt text(sheet);
    if (!loadText(text)) return false;
    for (const CueFileLine& line : listCueFiles(text)) {
        const Dir path = FileIso::cueFilePath(sheet, line.name);
        TrackFileFault fault;
        fault.path = path.text();
        fault.needed = (std::uint64_t{line.indexed ? line.lastIndex : 0} + 1) * RawSector::size;
        fault.missing = !Platform::isFile(path.c_str());
        if (!fault.missing && !imageSize(path, fault.size)) return false;
        if (fault.missing || fault.size < fault.needed) report.trackFiles.push_back(fault);
    }
    return true;
}

bool readLayout(const Dir& image, ImageCheckReport& report, std::uint64_t& trackEnd) {
    Dir sheet;
    String extension = image.fileExtension();
    extension.toLower();
    report.fromSheet = extension == "cue" || sheetBeside(image, sheet);
    const Dir& opened = report.fromSheet && extension != "cue" ? sheet : image;
    if (report.fromSheet && !checkTrackFiles(opened, report)) return false;
    FileIso layout(opened, FileIso::TrackLayoutOnly{});
    if (errorRecord.failed()) return false;
    report.dataFile = layout.path();
    trackEnd = layout.isoEnd();
    report.dataSectors = static_cast<std::uint32_t>(trackEnd / RawSector::size);
    report.partialBytes = static_cast<std::uint32_t>(trackEnd % RawSector::size);
    report.audioBytes = layout.imageFileSize() - trackEnd;
    // Without a sheet, the bytes of a last partial sector after the last data sector
    // are an image cut short too.
    if (!report.fromSheet && report.partialBytes == 0) {
        report.partialBytes = static_cast<std::uint32_t>(layout.imageFileSize() % RawSector::size);
        report.audioBytes -= report.partialBytes;
    }
    return true;
}

// The volume space size when sector holds a primary volume descriptor.
std::uint32_t volumeSpaceOf(const std::uint8_t* sector) {
    const std::uint8_t* pvd = sector + RawSector::userData;
    if (!hasSync(sector) || pvd[Pvd::type] != 1 ||
        std::memcmp(pvd + Pvd::standardId, "CD001", 5) != 0)
        return 0;
    return readLe32(pvd + Pvd::volumeSpaceSize);
}

void countSector(const SectorCheck& check, std::uint32_t lba, std::uint32_t listLimit,
                 ImageCheckReport& report) {
    switch (check.form) {
        case SectorForm::Form1:
            ++report.form1;
            break;
        case SectorForm::Form2:
            ++report.form2;
            break;
        case SectorForm::Form2Bare:
            ++report.form2Bare;
            break;
        case SectorForm::None:
            break;
    }
    if (check.faults == 0) return;
    ++report.badSectors;
    if (report.firstBad.size() < listLimit) report.firstBad.push_back({lba, check.faults});
}

// Repairs a sector whose parity fields or subheader copies are wrong; check then
// holds what is left. True when the sector changed.
bool mendSector(std::uint8_t* sector, std::uint32_t lba, SectorCheck& check,
                std::uint32_t listLimit, ImageCheckReport& report) {
    constexpr std::uint32_t mendable =
        SectorFault::edc | SectorFault::eccP | SectorFault::eccQ | SectorFault::subheader;
    constexpr std::uint32_t unreadable = SectorFault::sync | SectorFault::mode;
    if ((check.faults & mendable) == 0 || (check.faults & unreadable) != 0) return false;
    std::uint32_t corrected = 0;
    const SectorRepair repair = repairSector(sector, corrected);
    if (repair == SectorRepair::Refused) {
        ++report.refusedSectors;
        return false;
    }
    ++(repair == SectorRepair::Corrected ? report.correctedSectors : report.reparitySectors);
    if (report.firstMended.size() < listLimit) report.firstMended.push_back({lba, check.faults});
    check = checkSector(sector, lba);
    return true;
}

bool allZero(const std::uint8_t* sector) {
    return sector[0] == 0 && std::memcmp(sector, sector + 1, RawSector::size - 1) == 0;
}

// A run of all-zero sectors that ends the data track is a gap before the next track;
// one that data sectors follow is a run of bad sectors.
void countZeroRun(std::uint32_t firstLba, std::uint32_t count, std::uint32_t listLimit,
                  ImageCheckReport& report) {
    const SectorCheck blank{SectorFault::sync | SectorFault::mode, SectorForm::None};
    for (std::uint32_t i = 0; i < count; ++i) countSector(blank, firstLba + i, listLimit, report);
}

// Counts sector lba of the data track, all zero or with its check; zeroRun counts the
// all-zero sectors just before it, which a data sector shows to be bad.
void takeSector(const std::uint8_t* sector, std::uint32_t lba, bool zero, const SectorCheck& check,
                std::uint32_t& zeroRun, std::uint32_t listLimit, ImageCheckReport& report) {
    if (lba == Pvd::lba) report.volumeSectors = volumeSpaceOf(sector);
    if (zero) {
        ++zeroRun;
        return;
    }
    countZeroRun(lba - zeroRun, zeroRun, listLimit, report);
    zeroRun = 0;
    countSector(check, lba, listLimit, report);
}

// Mends and counts the data track one chunk at a time, writing back each chunk it
// changed.
bool mendTrack(const Dir& dataFile, std::uint32_t listLimit, ImageCheckReport& report,
               std::uint32_t& zeroRun) {
    // The image stays open from one chunk to the next.
    FileIo::OpenFiles held;
    FileBin chunk(dataFile);
    chunk.keepOpenIn(&held);
    for (std::uint32_t first = 0; first < report.dataSectors; first += chunkSectors) {
        const std::uint32_t sectors = std::min(chunkSectors, report.dataSectors - first);
        const std::uint64_t position = std::uint64_t{first} * RawSector::size;
        if (!readImage(chunk, position, sectors * static_cast<std::uint32_t>(RawSector::size))) {
            return false;
        }
        bool changed = false;
        for (std::uint32_t k = 0; k < sectors; ++k) {
            std::uint8_t* sector = chunk.data() + std::size_t{k} * RawSector::size;
            const bool zero = allZero(sector);
            SectorCheck check;
            if (!zero) {
                check = checkSector(sector, first + k);
                if (mendSector(sector, first + k, check, listLimit, report)) changed = true;
            }
            takeSector(sector, first + k, zero, check, zeroRun, listLimit, report);
        }
        if (changed && !writeImage(chunk, dataFile, position, 0, chunk.bufferSize(), &held)) {
            return false;
        }
    }
    return true;
}

// Checks and counts the data track: chunks are read ahead and checked on both cores,
// then counted in order.
bool checkTrack(const Dir& dataFile, std::uint32_t listLimit, ImageCheckReport& report,
                std::uint32_t& zeroRun) {
    struct Checked {
        std::vector<SectorCheck> checks = std::vector<SectorCheck>(chunkSectors);
        std::vector<std::uint8_t> zero = std::vector<std::uint8_t>(chunkSectors);
    };
    std::vector<Checked> slots(ReadAhead::kBlocks);
    const auto checkChunk = [&slots](std::uint32_t slot, std::uint64_t at, const std::uint8_t* data,
                                     std::uint32_t size) {
        Checked& checked = slots[slot];
        const auto first = static_cast<std::uint32_t>(at / RawSector::size);
        for (std::uint32_t k = 0; k < size / RawSector::size; ++k) {
            const std::uint8_t* sector = data + std::size_t{k} * RawSector::size;
            checked.zero[k] = allZero(sector) ? 1 : 0;
            if (checked.zero[k] == 0) checked.checks[k] = checkSector(sector, first + k);
        }
    };
    constexpr auto chunkBytes = static_cast<std::uint32_t>(chunkSectors * RawSector::size);
    ReadAhead reader(dataFile, 0, std::uint64_t{report.dataSectors} * RawSector::size, chunkBytes,
                     checkChunk);
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t slot = 0;
    for (std::uint32_t first = 0; reader.nextInSlot(data, size, slot); first += chunkSectors) {
        const Checked& checked = slots[slot];
        for (std::uint32_t k = 0; k < size / RawSector::size; ++k) {
            takeSector(data + std::size_t{k} * RawSector::size, first + k, checked.zero[k] != 0,
                       checked.checks[k], zeroRun, listLimit, report);
        }
    }
    if (reader.failed()) {
        errorRecord.raise(ErrorDomain::Files, kFileRead, dataFile);
        return false;
    }
    return true;
}

ImageCheckResult walk(const Dir& image, bool fix, std::uint32_t listLimit,
                      ImageCheckReport& report) {
    report = ImageCheckReport{};
    // A device or a pipe would block the reads or take writes meant for a file.
    if (!Platform::isFile(image.c_str())) return ImageCheckResult::NotRegularFile;
    std::uint64_t trackEnd = 0;
    if (!readLayout(image, report, trackEnd)) return ImageCheckResult::Failed;
    const Dir dataFile(report.dataFile, false, kPathFile);
    if (!Platform::isFile(dataFile.c_str())) return ImageCheckResult::NotRegularFile;
    std::uint32_t zeroRun = 0;
    if (!(fix ? mendTrack : checkTrack)(dataFile, listLimit, report, zeroRun)) {
        return ImageCheckResult::Failed;
    }
    // Zero sectors inside the volume are sectors lost; past it, a gap.
    const std::uint32_t runStart = report.dataSectors - zeroRun;
    const std::uint32_t lost =
        report.volumeSectors > runStart ? std::min(zeroRun, report.volumeSectors - runStart) : 0;
    countZeroRun(runStart, lost, listLimit, report);
    report.gapSectors = zeroRun - lost;
    if (report.volumeSectors > report.dataSectors)
        report.missingSectors = report.volumeSectors - report.dataSectors;
    errorRecord.succeed();
    return ImageCheckResult::Done;
}

}  // namespace

bool imageIsSound(const ImageCheckReport& report) {
    return report.badSectors == 0 && report.partialBytes == 0 && report.missingSectors == 0 &&
           report.trackFiles.empty();
}

ImageCheckResult verifyImage(const Dir& image, std::uint32_t listLimit, ImageCheckReport& report) {
    return walk(image, false, listLimit, report);
}

ImageCheckResult fixImageParity(const Dir& image, std::uint32_t listLimit,
                                ImageCheckReport& report) {
    return walk(image, true, listLimit, report);
}

}  // namespace Ostrak
