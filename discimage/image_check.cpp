// SPDX-License-Identifier: MIT
#include "discimage/image_check.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/file_io.h"
#include "discimage/fileiso.h"
#include "discimage/image_io.h"
#include "discimage/sector.h"
#include "discimage/sector_check.h"
#include "platform/file.h"

namespace Ostrak {

namespace {

// 1024 sectors, about 2.3 MiB a chunk.
constexpr std::uint32_t chunkSectors = 1024;

// The CUE sheet beside a raw image, when it has the image's name and names it.
bool sheetBeside(const Dir& image, Dir& sheet) {
    String extension = image.fileExtension();
    extension.toLower();
    if (extension == "cue") return false;
    sheet = image;
    if (extension.empty()) {
        sheet.assign(String(image.text()).append(".cue"), kPathFile);
    } else if (!sheet.setExtension("cue")) {
        return false;
    }
    if (!Platform::isFile(sheet.c_str())) return false;
    FileIso layout(sheet, FileIso::TrackLayoutOnly{});
    const bool names =
        !errorRecord.failed() && Platform::sameFile(layout.path().c_str(), image.c_str());
    errorRecord.succeed();
    return names;
}

bool readLayout(const Dir& image, ImageCheckReport& report, std::uint64_t& trackEnd) {
    Dir sheet;
    const Dir& opened = sheetBeside(image, sheet) ? sheet : image;
    FileIso layout(opened, FileIso::TrackLayoutOnly{});
    if (errorRecord.failed()) return false;
    report.dataFile = layout.path();
    trackEnd = layout.isoEnd();
    report.dataSectors = static_cast<std::uint32_t>(trackEnd / RawSector::size);
    report.partialBytes = static_cast<std::uint32_t>(trackEnd % RawSector::size);
    report.audioBytes = layout.imageFileSize() - trackEnd;
    return true;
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

ImageCheckResult walk(const Dir& image, bool fix, std::uint32_t listLimit,
                      ImageCheckReport& report) {
    report = ImageCheckReport{};
    // A device or a pipe would block the reads or take writes meant for a file.
    if (!Platform::isFile(image.c_str())) return ImageCheckResult::NotRegularFile;
    std::uint64_t trackEnd = 0;
    if (!readLayout(image, report, trackEnd)) return ImageCheckResult::Failed;
    const Dir dataFile(report.dataFile, false, kPathFile);
    if (!Platform::isFile(dataFile.c_str())) return ImageCheckResult::NotRegularFile;
    FileIo::KeepFilesOpen keep;
    FileBin chunk(dataFile);
    std::uint32_t zeroRun = 0;
    for (std::uint32_t first = 0; first < report.dataSectors; first += chunkSectors) {
        const std::uint32_t sectors = std::min(chunkSectors, report.dataSectors - first);
        const std::uint64_t position = std::uint64_t{first} * RawSector::size;
        if (!readImage(chunk, position, sectors * static_cast<std::uint32_t>(RawSector::size))) {
            return ImageCheckResult::Failed;
        }
        bool changed = false;
        for (std::uint32_t k = 0; k < sectors; ++k) {
            std::uint8_t* sector = chunk.data() + std::size_t{k} * RawSector::size;
            if (allZero(sector)) {
                ++zeroRun;
                continue;
            }
            countZeroRun(first + k - zeroRun, zeroRun, listLimit, report);
            zeroRun = 0;
            if (fix && refreshSectorParity(sector)) {
                ++report.changedSectors;
                changed = true;
            }
            countSector(checkSector(sector, first + k), first + k, listLimit, report);
        }
        if (changed && !writeImage(chunk, dataFile, position, 0, chunk.bufferSize())) {
            return ImageCheckResult::Failed;
        }
    }
    report.gapSectors = zeroRun;
    errorRecord.succeed();
    return ImageCheckResult::Done;
}

}  // namespace

ImageCheckResult verifyImage(const Dir& image, std::uint32_t listLimit, ImageCheckReport& report) {
    return walk(image, false, listLimit, report);
}

ImageCheckResult fixImageParity(const Dir& image, std::uint32_t listLimit,
                                ImageCheckReport& report) {
    return walk(image, true, listLimit, report);
}

}  // namespace Ostrak
