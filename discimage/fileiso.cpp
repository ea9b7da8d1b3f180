// SPDX-License-Identifier: MIT
// FileIso: opening (the track layout, then the volume), planned replacements, and
// the rebuilds that hand the plan to the writer.
#include "discimage/fileiso.h"

#include <algorithm>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/progress_line.h"
#include "discimage/image_io.h"
#include "discimage/volume_reader.h"

namespace Ostrak {

FileIso::FileIso(const Dir& path, ImageKind kind, const char* volumeId, std::uint64_t baseOffset,
                 std::uint32_t sizeLimit, bool skipUdf, const char* systemId, bool noTrailing)
    : FileIso(std::make_unique<FileImage>(path), kind, volumeId, baseOffset, sizeLimit, skipUdf,
              systemId, noTrailing) {}

FileIso::FileIso(std::unique_ptr<ImageSource> source, ImageKind kind, const char* volumeId,
                 std::uint64_t baseOffset, std::uint32_t sizeLimit, bool skipUdf,
                 const char* systemId, bool noTrailing)
    : source_(std::move(source)), cueText_(source_->name()) {
    volume_.kind = kind;
    errorRecord.succeed();
    if (kind > kImagePsp) {
        volume_.kind = kImagePs1;
        errorRecord.raise(ErrorDomain::Iso, kIsoNotPs1, source_->name());
        return;
    }
    if (!source_->size(volume_.imageSize) || !parseCue()) {
        return;
    }
    if (sizeLimit != 0) {
        if (sizeLimit < volume_.imageSize) {
            volume_.imageSize = baseOffset + sizeLimit;
        }
        volume_.isoEnd = std::min(volume_.isoEnd, volume_.imageSize);
    }
    static_cast<void>(open(volumeId, baseOffset, systemId, skipUdf, noTrailing));
}

FileIso::FileIso(const Dir& path, TrackLayoutOnly)
    : source_(std::make_unique<FileImage>(path)), cueText_(path) {
    errorRecord.succeed();
    if (source_->size(volume_.imageSize) && parseCue()) errorRecord.succeed();
}

FileIso::~FileIso() = default;

bool FileIso::failIdentification() {
    errorRecord.raise(ErrorDomain::Iso, notValidError(volume_.kind), source_->name());
    return false;
}

bool FileIso::open(const char* volumeId, std::uint64_t baseOffset, const char* systemId,
                   bool skipUdf, bool noTrailing) {
    const VolumeRequest request{volume_.kind,   volumeId,          systemId, baseOffset,
                                volume_.isoEnd, volume_.imageSize, skipUdf,  noTrailing};
    if (!readVolume(*source_, request, volume_)) return false;
    plan_ = RebuildPlan(volume_);
    errorRecord.succeed();
    return true;
}

// The row a replacement names: the name is taken in upper case (a-z only), as the
// drivers pass names in either case.
static String upperCaseName(const char* name) {
    String upper(name);
    for (std::uint32_t i = 0; i < upper.size(); ++i) {
        const char c = upper.at(i);
        if (c >= 'a' && c <= 'z') upper.setU8(static_cast<std::uint8_t>(c - 'a' + 'A'), i);
    }
    return upper;
}

bool FileIso::replaceFile(const char* name, const Dir& source, std::uint32_t offset,
                          std::uint32_t size) {
    return replaceContent(name, {&source, nullptr, offset, size});
}

bool FileIso::replaceFile(const char* name, const std::uint8_t* data, std::uint32_t offset,
                          std::uint32_t size) {
    return replaceContent(name, {nullptr, data, offset, size});
}

bool FileIso::replaceContent(const char* name, RowContent content) {
    const std::int64_t row = findRow(upperCaseName(name).c_str(), false);
    if (row < 0) {
        errorRecord.raise(ErrorDomain::Iso, kIsoNoSuchName);
        errorRecord.text = name;
        return false;
    }
    // A mixed row's content goes in as it comes out: raw sectors.
    if (!scanMixed(static_cast<std::uint32_t>(row), content.raw)) return false;
    errorRecord.succeed();
    const auto delta =
        static_cast<std::int32_t>(plan_.replace(volume_, static_cast<std::uint32_t>(row), content));
    // The tracks after the data track move with it.
    for (CueTrack& track : tracks_) {
        track.lba += static_cast<std::uint32_t>(delta / static_cast<std::int32_t>(RawSector::size));
    }
    return true;
}

void FileIso::moveAbsentFile(const char* name, std::uint32_t lba) {
    if (volume_.kind != kImagePs1) return;
    const std::int64_t row = findRow(name, false);
    if (row < 0 || volume_.rows[static_cast<std::size_t>(row)].isAbsent == 0) return;
    plan_.moveAbsent(volume_, static_cast<std::uint32_t>(row), lba);
}

std::int32_t FileIso::sizeDelta() const {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(plan_.imageEnd() - volume_.imageSize));
}

// Refuses, before anything is written, a plan the writer cannot carry out, or an
// output that is the image itself (or its sheet) under another name.
bool FileIso::checkPlan(const Dir* out) {
    const Dir* image = source_->file();
    if (out != nullptr &&
        ((image != nullptr && sameImageFile(*out, *image)) || sameImageFile(*out, cueText_))) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, *out);
        return false;
    }
    if (out != nullptr && sheetOverImage(*out)) return false;
    return plan_.check(volume_, source_->name());
}

WriteResult FileIso::writePlan(ImageSink& out, std::uint64_t newBase, bool inPlace,
                               const RebuildProgress& progress) {
    WriteOptions options;
    options.newBase = newBase;
    options.inPlace = inPlace;
    if (checking_)
        options.check = [this](Buffer& bytes, std::uint64_t at) { return checkRead(bytes, at); };
    options.held = held_;
    options.progress = progress;
    WriteResult result = writePlannedImage(*source_, volume_, plan_, out, options);
    work_.release();
    return result;
}

// Puts a write's failure in the error record. One the writer went on past is also
// reported to the user at once, as the write ran to its end.
bool FileIso::passed(const WriteResult& result) {
    if (result.ok()) return true;
    errorRecord = result.failure;
    if (result.wentOn) static_cast<void>(ReportError());  // only the report: the failure is known
    return false;
}

// Writes the plan into the file out with the run's files held open from one
// transfer to the next: in the object the caller gave (keepFilesOpenIn), or in one
// of this call's own. The image's reads and the sink's writes share it, so that an
// image rewritten in place is one held file.
bool FileIso::writeFile(const Dir& out, std::uint64_t newBase, bool inPlace,
                        const RebuildProgress& progress) {
    FileIo::OpenFiles own;
    FileIo::OpenFiles* const outer = held_;
    keepFilesOpenIn(outer != nullptr ? outer : &own);
    FileSink sink(out, held_);
    const WriteResult result = writePlan(sink, newBase, inPlace, progress);
    keepFilesOpenIn(outer);
    own.closeAll();  // before a report that waits for the user
    return passed(result);
}

bool FileIso::rebuild(const Dir& out, std::uint64_t newBase, bool showProgress, int percentFrom,
                      int percentTo, const String& messageEn, const String& messageFr) {
    errorRecord.succeed();
    if (!checkPlan(&out)) return false;
    String english(messageEn);
    String french(messageFr);
    ProgressLine line(english.appendChar('('), french.appendChar('('), percentFrom, percentTo);
    RebuildProgress progress;
    if (showProgress) {
        progress = [&line](std::uint64_t done, std::uint64_t total) {
            if (total != 0) line.update(done, total);
        };
    }
    return writeFile(out, newBase, false, progress) && writeCue(out);
}

bool FileIso::rebuild(ImageSink& out, std::uint64_t newBase, const RebuildProgress& progress) {
    errorRecord.succeed();
    return checkPlan(nullptr) && passed(writePlan(out, newBase, false, progress));
}

bool FileIso::rebuildInPlace() {
    errorRecord.succeed();
    if (source_->file() == nullptr) {
        // An image in memory has no file to write.
        errorRecord.raise(ErrorDomain::Files, kFileOpen, source_->name());
        return false;
    }
    if (!checkPlan(nullptr)) return false;
    const Dir self = *source_->file();
    return writeFile(self, volume_.base, true, RebuildProgress{}) && writeCue(self);
}

}  // namespace Ostrak
