// SPDX-License-Identifier: MIT
// The track layout of a PS1 image: from its CUE sheet, or for a bare raw image up to
// its last sector with a sync; and the sheet written beside a rebuilt image, its
// audio INDEX times moved with the tracks.
#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "discimage/cue_sheet.h"
#include "discimage/fileiso.h"
#include "discimage/image_io.h"
#include "discimage/sector_buffer.h"

namespace Ostrak {

namespace {

constexpr std::uint32_t probeChunkSectors = 4096;

}  // namespace

bool FileIso::parseCue() {
    if (volume_.kind != kImagePs1) {
        volume_.isoEnd = volume_.imageSize;
        return true;
    }
    String extension = source_->name().fileExtension();
    extension.toLower();
    return extension == "cue" && source_->file() != nullptr ? parseCueSheet() : probeBareImage();
}

bool FileIso::probeBareImage() {
    const std::uint64_t whole = volume_.imageSize / RawSector::size;
    if (whole == 0) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNotPs1, source_->name());
        return false;
    }
    // Backwards from the last whole sector, a chunk at a time.
    std::uint64_t end = whole;
    while (end > 0) {
        const std::uint64_t count = std::min<std::uint64_t>(end, probeChunkSectors);
        const std::uint64_t first = end - count;
        if (!source_->read(first * RawSector::size,
                           static_cast<std::uint32_t>(count * RawSector::size), work_)) {
            return false;
        }
        for (std::uint64_t k = count; k-- > 0;) {
            if (hasSync(work_.data() + k * RawSector::size)) {
                volume_.isoEnd = (first + k + 1) * RawSector::size;
                static_cast<String&>(cueText_) = cueDataTrack;
                // The probe's chunk is not kept: an open image holds no read buffer.
                work_.release();
                return true;
            }
        }
        end = first;
    }
    work_.release();
    errorRecord.raise(ErrorDomain::Iso, kIsoNotPs1, source_->name());
    return false;
}

bool FileIso::parseCueSheet() {
    const Dir sheetPath = static_cast<const Dir&>(cueText_);
    tracks_.clear();
    static_cast<String&>(cueText_).clear();
    if (!loadText(cueText_)) return false;
    CueSheet sheet = Ostrak::parseCueSheet(cueText_);
    cueText_.erase(0, sheet.storedFrom);
    if (sheet.error == kCueHeaderForm || !openCueDataFile(sheetPath, sheet.dataFile)) {
        errorRecord.raise(ErrorDomain::Iso, kCueHeaderForm, sheetPath);
        return false;
    }
    if (!source_->size(volume_.imageSize)) return false;
    if (sheet.error != kCueOk) {
        errorRecord.raise(ErrorDomain::Iso, sheet.error, sheetPath);
        errorRecord.line = sheet.errorLine;
        return false;
    }
    volume_.isoEnd = volume_.imageSize;
    if (sheet.dataTrackEndKnown) {
        volume_.isoEnd = std::min<std::uint64_t>(
            std::uint64_t{sheet.dataTrackEnd} * RawSector::size, volume_.imageSize);
    }
    tracks_ = std::move(sheet.tracks);
    return true;
}

// The data file is looked for in the sheet's folder.
bool FileIso::openCueDataFile(const Dir& sheetPath, const String& name) {
    Dir dataFile = sheetPath;
    if (!dataFile.dropFileName() || !dataFile.setFileName(name)) return false;
    source_ = std::make_unique<FileImage>(dataFile);
    return true;
}

Dir FileIso::cueSheetPath(const Dir& imagePath) {
    // The extension is replaced only when the file name has one; otherwise the last
    // "." of the path could lie in a folder name.
    const bool hasExtension = std::strchr(imagePath.fileNamePart().c_str(), '.') != nullptr;
    Dir sheetPath = imagePath;
    if (hasExtension) {
        sheetPath.setExtension("cue");
    } else {
        sheetPath.assign(String(imagePath.text()).append(".cue"), kPathFile);
    }
    return sheetPath;
}

Dir FileIso::cueFilePath(const Dir& sheetPath, const String& name) {
    Dir folder = sheetPath;
    folder.dropFileName();
    String path(folder.text());
    return Dir(path.append(name), false, kPathFile);
}

bool FileIso::sheetOverImage(const Dir& imagePath) const {
    if (volume_.kind != kImagePs1) return false;
    const Dir sheetPath = cueSheetPath(imagePath);
    String extension = imagePath.fileExtension();
    extension.toLower();
    if (extension != "cue" && !sameImageFile(sheetPath, imagePath)) return false;
    errorRecord.raise(ErrorDomain::Files, kFileWrite, sheetPath);
    return true;
}

bool FileIso::writeCue(const Dir& imagePath) {
    if (volume_.kind != kImagePs1) {
        return true;
    }
    if (sheetOverImage(imagePath)) return false;
    const Dir sheetPath = cueSheetPath(imagePath);
    rewriteCueTimes(cueText_, tracks_);
    String sheet;
    appendCueFileLine(sheet, imagePath.fileNamePart().text()).append(cueText_);
    return writeWhole(sheet, sheetPath);
}

}  // namespace Ostrak
