// SPDX-License-Identifier: MIT
// One disc image holding an ISO 9660 volume (ECMA-119): raw 2352-byte CD-ROM XA
// sectors (PS1) or 2048-byte sectors (PS2, PSP), possibly described by a CUE sheet
// and followed by audio tracks. The façade over the library's units: opening reads
// the track layout and then the volume (volume_reader.h) into a file table sorted by
// position; extraction works from that table, replacements make a rebuild plan
// (rebuild_plan.h), and the writer (image_writer.h) carries the plan out into a
// file or any image sink.
//
// Every operation that fails returns false (or 0) with the global error record set:
// file errors in the Files domain, image errors in the Iso domain (1/2/3: not a
// valid PS1/PS2/PSP volume, 4: no valid UDF volume, 5: name not found, 6: index not
// found, 7 and 128-131: CUE sheet form, 8: a replaced file shares its UDF entry or
// Joliet record). Objects share no state; each is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/dir.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/open_files.h"
#include "core/string.h"
#include "discimage/cue_sheet.h"
#include "discimage/file_table.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"
#include "discimage/image_writer.h"
#include "discimage/rebuild_plan.h"
#include "discimage/sector.h"
#include "discimage/volume.h"

namespace Ostrak {

class FileIso {
public:
    // path: the image or its CUE sheet. volumeId, systemId: expected prefixes of the
    // volume and system identifiers (null: no volume check, default system
    // identifier of the kind). sizeLimit 0: the whole file. The caller tests the
    // error record afterwards; a failed object may only be destroyed.
    FileIso(const Dir& path, ImageKind kind, const char* volumeId = nullptr,
            std::uint64_t baseOffset = 0, std::uint32_t sizeLimit = 0, bool skipUdf = false,
            const char* systemId = nullptr, bool noTrailing = false);
    // The same over an image read from source: a bare image (no CUE sheet) in a
    // file or in memory. Writing an image in memory in place fails with kFileOpen.
    FileIso(std::unique_ptr<ImageSource> source, ImageKind kind, const char* volumeId = nullptr,
            std::uint64_t baseOffset = 0, std::uint32_t sizeLimit = 0, bool skipUdf = false,
            const char* systemId = nullptr, bool noTrailing = false);
    // Only the track layout of a PS1 image: the data file, where its data track ends
    // (isoEnd) and the audio tracks' starts, from the CUE sheet or, for a bare raw
    // image, up to its last sector with a sync. The volume is not read, so a damaged
    // one still opens; only the layout queries may be used afterwards.
    struct TrackLayoutOnly {};
    FileIso(const Dir& path, TrackLayoutOnly);
    FileIso(const FileIso&) = delete;
    FileIso& operator=(const FileIso&) = delete;
    virtual ~FileIso();

    // Path of the image data file (the file a CUE sheet names).
    [[nodiscard]] String path() const;
    [[nodiscard]] std::uint64_t isoEnd() const { return volume_.isoEnd; }
    [[nodiscard]] std::uint64_t imageFileSize() const { return volume_.imageSize; }
    [[nodiscard]] std::uint32_t entryCount() const {
        return static_cast<std::uint32_t>(volume_.rows.size());
    }
    [[nodiscard]] std::uint32_t fileCount() const { return volume_.fileCount; }
    [[nodiscard]] ImageKind kind() const { return volume_.kind; }
    [[nodiscard]] bool udfPresent() const { return volume_.udf.present != 0; }
    const IsoEntry& entry(std::uint32_t index) const { return volume_.rows[index]; }
    const IsoPlacement& placement(std::uint32_t index) const { return plan_.placement(index); }
    // The opened volume and the plan made so far.
    const Volume& volume() const { return volume_; }
    const RebuildPlan& plan() const { return plan_; }

    // Queries; they never set errors. Names compare exactly, case included.
    [[nodiscard]] bool fileName(std::uint32_t index, String& out) const;
    [[nodiscard]] std::uint32_t fileSize(std::uint32_t index) const;
    [[nodiscard]] std::uint32_t fileSize(const char* name) const;
    [[nodiscard]] std::uint32_t fileLba(std::uint32_t index) const;
    [[nodiscard]] std::uint32_t fileLba(const char* name) const;
    [[nodiscard]] bool hasFile(const char* name) const;
    // A name means the main file, never the associated file (ECMA-119 9.1.6) recorded
    // under the same name; this gives the row of that associated file, if any.
    [[nodiscard]] bool associatedFile(const char* name, std::uint32_t& index) const;

    // The listing of the file table (tab-separated, CR LF lines) into out.
    String& listFiles(String& out) const;

    // The CUE text without its FILE line; drivers may append track lines to it.
    FileTxt& cueText() { return cueText_; }
    [[nodiscard]] std::uint32_t trackCount() const {
        return static_cast<std::uint32_t>(tracks_.size());
    }
    const CueTrack& track(std::uint32_t index) const { return tracks_[index]; }
    // Saves the CUE sheet for the image just written at imagePath (PS1 only), at
    // cueSheetPath(imagePath).
    [[nodiscard]] bool writeCue(const Dir& imagePath);
    // imagePath with the extension "cue" in place of its own, or added when it has
    // none.
    [[nodiscard]] static Dir cueSheetPath(const Dir& imagePath);
    // The file a FILE line of the sheet at sheetPath names: name (which may hold
    // folders) taken from the sheet's folder.
    [[nodiscard]] static Dir cueFilePath(const Dir& sheetPath, const String& name);

    // From now on (PS1 images), the extraction of a file and the rebuild check the EDC
    // of every raw sector they take from the image (checkSectorRange): a sector whose
    // EDC fails and whose ECC mends it is used mended and told to corrected with its
    // LBA; one that cannot be mended fails the operation with Files 257 (read)
    // against the image. The system's copy of unchanged sectors then gives way to a
    // read and a write, so that each sector is seen once.
    void checkSectors(std::function<void(std::uint32_t)> corrected);

    // Extraction. A PS1 row's content is the user data of its sectors, cut at its
    // length, or its raw sectors (headers from sector 0) when it is an XA stream: its
    // first sector is streamed, or a later one is (a mixed row, listed as such; each
    // row is read once to know).
    [[nodiscard]] bool extractHeader(FileBin& out);
    [[nodiscard]] bool extractFile(FileBin& out, std::uint32_t index);
    [[nodiscard]] bool extractFile(FileBin& out, const char* name);
    // The content extractFile gives for the row name, written at pos of target
    // (created when missing, never truncated) in chunks, so that no more than a
    // chunk of it is held at a time; size receives its length. Errors as
    // extractFile's, and those of the write.
    [[nodiscard]] bool extractFileTo(const char* name, const Dir& target, std::uint64_t pos,
                                     std::uint32_t& size);
    // Appends to out the length bytes from pos of the content extractFile gives for
    // the row name, reading only the sectors that hold them (for rows of user data).
    // Errors as extractFile's; Files 258 against the image when the range passes the
    // content's end.
    [[nodiscard]] bool extractFileRange(const char* name, std::uint64_t pos, std::uint32_t length,
                                        Buffer& out);
    [[nodiscard]] bool extractAll(const Dir& folder);

    // Planned replacement; nothing is written until a rebuild. New content is what
    // extraction gives (raw sectors for XA and mixed rows). The name is turned
    // to upper case first. A memory block stays the caller's and must live until
    // the rebuild is done.
    [[nodiscard]] bool replaceFile(const char* name, const Dir& source, std::uint32_t offset,
                                   std::uint32_t size);
    [[nodiscard]] bool replaceFile(const char* name, const std::uint8_t* data, std::uint32_t offset,
                                   std::uint32_t size);
    void moveAbsentFile(const char* name, std::uint32_t lba);
    [[nodiscard]] std::int32_t sizeDelta() const;

    // Writes the planned image into out at byte newBase, then its CUE sheet.
    [[nodiscard]] bool rebuild(const Dir& out, std::uint64_t newBase, bool showProgress,
                               int percentFrom, int percentTo, const String& messageEn,
                               const String& messageFr);
    // Writes the planned image into the image's own file, then its CUE sheet.
    [[nodiscard]] bool rebuildInPlace();
    // Told the bytes of the new image written so far and its total size, after each
    // row of the file table.
    using RebuildProgress = Ostrak::RebuildProgress;
    // Writes the planned image into out at byte newBase and commits it; no CUE sheet.
    [[nodiscard]] bool rebuild(ImageSink& out, std::uint64_t newBase,
                               const RebuildProgress& progress = {});
    // From now on the reads of the image and of the files a rebuild takes content
    // from keep their files open in held (core/open_files.h) from one read to the
    // next; null: each read opens and closes its file. The caller keeps held alive
    // meanwhile. The rebuilds into a file (rebuild to a path, rebuildInPlace) give the
    // same object to the sink they write through, or, without one, hold their files
    // in one of their own until they return; a caller that hands rebuild a FileSink
    // of its own gives that sink the object it gives here, since a file held by one
    // object refuses the open of another.
    void keepFilesOpenIn(FileIo::OpenFiles* held) {
        held_ = held;
        source_->keepOpenIn(held);
    }

    // From now on a PS1 row's form is its first sector's, and no row is read to find
    // mixed ones: for callers that know the image's content (checked against known
    // checksums) and read it as files of that form.
    void formsByFirstSector() { formsByFirstSector_ = true; }

    // Gives the raw sectors in buffer consecutive headers from firstLba; false with
    // the kind's identification error at the first sector without sync.
    [[nodiscard]] bool renumberHeaders(Buffer& buffer, std::uint32_t firstLba);

private:
    bool open(const char* volumeId, std::uint64_t baseOffset, const char* systemId, bool skipUdf,
              bool noTrailing);
    bool parseCue();
    bool probeBareImage();
    bool parseCueSheet();
    bool openCueDataFile(const Dir& sheetPath, const String& name);
    // Refuses, before anything is written, a plan the writer cannot carry out, or an
    // output (out; null: a sink or the image itself) that is the image or its sheet.
    bool checkPlan(const Dir* out);
    // True, with Files 513 on the sheet, when the sheet of the PS1 image at imagePath
    // would be written over the image itself ("x.cue", in any letter case).
    bool sheetOverImage(const Dir& imagePath) const;
    bool failIdentification();
    // Checks the raw sectors of bytes read from the image at offset when checkSectors
    // asked for it; false with the read error set at a sector that cannot be mended.
    bool checkRead(Buffer& bytes, std::uint64_t offset);
    std::int64_t findRow(const char* name, bool stopAtAbsent, bool associated = false) const;
    // Whether a later sector of the ordinary PS1 row index is streamed (XA) though its
    // first is not: such a mixed row's content is its raw sectors, like an XA row's.
    // Each row is read once for it; false with the read error set when the read fails.
    bool scanMixed(std::uint32_t index, bool& mixed) const;
    // An ordinary PS1 row whose content is the user data of its sectors.
    bool userDataRow(std::uint32_t index, bool& userData) const;
    bool mixedRow(std::uint32_t index) const;
    bool replaceContent(const char* name, RowContent content);
    // Carries the plan out into out, the new image starting at newBase.
    WriteResult writePlan(ImageSink& out, std::uint64_t newBase, bool inPlace,
                          const RebuildProgress& progress);
    static bool passed(const WriteResult& result);
    bool writeFile(const Dir& out, std::uint64_t newBase, bool inPlace,
                   const RebuildProgress& progress);

    std::unique_ptr<ImageSource> source_;
    FileTxt cueText_;
    std::vector<CueTrack> tracks_;
    Volume volume_;
    RebuildPlan plan_;
    // Per row, once scanned: 1 a single form, 2 mixed (scanMixed).
    mutable std::vector<std::uint8_t> forms_;
    bool formsByFirstSector_ = false;
    bool checking_ = false;
    std::function<void(std::uint32_t)> corrected_;
    // Sectors on their way through a read; released when the call ends.
    Buffer work_;
    // The open files the reads use (keepFilesOpenIn); null: none.
    FileIo::OpenFiles* held_ = nullptr;
};

}  // namespace Ostrak
