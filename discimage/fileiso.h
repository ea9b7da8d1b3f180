// SPDX-License-Identifier: MIT
// One disc image holding an ISO 9660 volume (ECMA-119): raw 2352-byte CD-ROM XA
// sectors (PS1) or 2048-byte sectors (PS2, PSP), possibly described by a CUE sheet
// and followed by audio tracks. Opening reads the volume's directory tree into a
// file table sorted by position; extraction, planned replacement of files and the
// rebuild of a complete new image work from that table.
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
#include "discimage/block_layout.h"
#include "discimage/cue_sheet.h"
#include "discimage/file_table.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"
#include "discimage/sector.h"
#include "discimage/volume_trees.h"

namespace Ostrak {

enum ImageKind : std::uint32_t {
    kImagePs1 = 0,  // raw 2352-byte sectors; files are Form 1 data or XA streams
    kImagePs2 = 1,  // 2048-byte sectors, files padded to 2048 bytes
    kImagePsp = 2,  // 2048-byte sectors, files padded to 32768 bytes
};

// The Iso code of an image that is no valid volume of its kind.
[[nodiscard]] constexpr IsoError notValidError(ImageKind kind) {
    if (kind == kImagePs2) return kIsoNotPs2;
    return kind == kImagePsp ? kIsoNotPsp : kIsoNotPs1;
}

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
    [[nodiscard]] std::uint64_t isoEnd() const { return isoEnd_; }
    [[nodiscard]] std::uint64_t imageFileSize() const { return imageFileSize_; }
    [[nodiscard]] std::uint32_t entryCount() const {
        return static_cast<std::uint32_t>(entries_.size());
    }
    [[nodiscard]] std::uint32_t fileCount() const { return fileCount_; }
    [[nodiscard]] ImageKind kind() const { return kind_; }
    [[nodiscard]] bool udfPresent() const { return udf_.present != 0; }
    const IsoEntry& entry(std::uint32_t index) const { return entries_[index]; }
    const IsoPlacement& placement(std::uint32_t index) const { return placements_[index]; }

    // Queries; they never set errors. Names compare exactly, case included.
    [[nodiscard]] bool fileName(std::uint32_t index, String& out) const;
    [[nodiscard]] std::uint32_t fileSize(std::uint32_t index) const;
    [[nodiscard]] std::uint32_t fileSize(const char* name) const;
    [[nodiscard]] std::uint32_t fileLba(std::uint32_t index) const;
    [[nodiscard]] std::uint32_t fileLba(const char* name) const;
    [[nodiscard]] bool hasFile(const char* name) const;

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

    // Extraction.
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

    // Planned replacement; nothing is written until a rebuild. The name is turned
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
    using RebuildProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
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

    // Gives the raw sectors in buffer consecutive headers from firstLba; false with
    // the kind's identification error at the first sector without sync.
    [[nodiscard]] bool renumberHeaders(Buffer& buffer, std::uint32_t firstLba);

private:
    bool open(const char* volumeId, std::uint64_t baseOffset, const char* systemId);
    bool parseCue();
    bool probeBareImage();
    bool parseCueSheet();
    bool openCueDataFile(const Dir& sheetPath, const String& name);
    bool identifyVolume(const char* volumeId, const char* systemId, std::uint32_t& pathTableSize,
                        std::uint32_t& pathTableLba, std::uint32_t& rootExtent);
    bool readPathTable(std::uint32_t size, std::uint32_t lba, std::uint32_t rootExtent,
                       std::uint32_t& maxDir);
    bool readDirectoryArea(Buffer& area, std::uint64_t areaOffset, std::uint32_t rootExtent,
                           std::uint32_t maxDir);
    // Calls onFile(folder, identifier, record position) for each file record of the
    // tree in area; wide: identifiers in UCS-2 (Joliet).
    template <class OnFile>
    bool walkDirectories(const Buffer& area, std::uint32_t rootExtent, bool wide, OnFile onFile);
    bool readJoliet(std::uint64_t& minimalEnd);
    void matchJolietRecords();
    bool addFileRow(const String& folder, const String& identifier, std::uint32_t recordPos);
    bool readUdf(std::uint64_t minOffset);
    enum class UdfProbe { None, Found, Failed };
    UdfProbe findUdfPartition(std::uint32_t& partitionLba);
    bool readUdfArea(std::uint64_t minOffset);
    void assignUdfEntries();
    void assignUdfEntry(std::uint32_t block,
                        const std::vector<std::pair<std::uint64_t, std::uint32_t>>& byOffset);
    bool checkSystemArea(std::uint64_t minimalEnd);
    void addPseudoRows(std::uint64_t minimalEnd);
    void sortRows();
    std::int64_t layOutRows();
    bool checkPlan(const Dir* out);
    // True, with Files 513 on the sheet, when the sheet of the PS1 image at imagePath
    // would be written over the image itself ("x.cue", in any letter case).
    bool sheetOverImage(const Dir& imagePath) const;
    bool failIdentification();
    // Checks the raw sectors of bytes read from the image at offset when checkSectors
    // asked for it; false with the read error set at a sector that cannot be mended.
    bool checkRead(Buffer& bytes, std::uint64_t offset);
    std::uint32_t sectorSize() const {
        return static_cast<std::uint32_t>(kind_ == kImagePs1 ? RawSector::size : userDataSize);
    }
    // Bytes a file of dataLength bytes takes in the image: whole sectors (PS1 raw,
    // PS2) or whole 32 KiB slots (PSP).
    std::uint64_t sizeInImageFor(std::uint32_t dataLength) const;
    std::int64_t findRow(const char* name, bool stopAtAbsent) const;
    bool replaceRow(std::uint32_t row, std::uint32_t size);
    bool replaceContent(const char* name, const Dir* file, const std::uint8_t* data,
                        std::uint32_t offset, std::uint32_t size);

    // One write of the planned image: where it goes, who hears of its progress, and
    // the first failure it went on past.
    struct WriteRun {
        ImageSink& out;
        const RebuildProgress& progress;
        ErrorRecord failure;
        // Keeps the failure in the error record, unless one is kept already.
        void keep();
    };
    struct WriteResult {
        ErrorRecord failure;  // the first failure; code 0: none
        bool wentOn = false;  // the writer went on past it to the image's end
    };
    WriteResult writePlanned(ImageSink& out, bool inPlace, const RebuildProgress& progress);
    bool writeFile(const Dir& out, bool inPlace, const RebuildProgress& progress);
    static bool passed(const WriteResult& result);
    bool writeSystemArea(WriteRun& run, bool inPlace);
    bool writeDirectoryArea(WriteRun& run, const Buffer& area, std::uint64_t offset);
    bool writeEntry(WriteRun& run, std::uint32_t index, bool backward);
    bool writeRow(WriteRun& run, std::uint32_t index, bool backward, bool anchor);
    bool copyRange(WriteRun& run, std::uint64_t from, std::uint64_t to, std::uint64_t dest,
                   bool backward, bool renumber);
    bool writeBlock(WriteRun& run, std::uint32_t block, bool backward, bool anchor);
    bool writeInPlace(WriteRun& run, bool backward);
    void moveToBase(std::uint64_t newBase);
    bool writeRows(WriteRun& run);
    bool copiedAsItIs(const IsoEntry& row, const IsoPlacement& placement, int mode) const;
    bool writeAnchorRow(WriteRun& run, std::uint32_t index);
    bool finishImage(WriteRun& run);

    // No row: a Joliet record that names none, a UDF entry not yet given.
    static constexpr std::uint32_t noRow = 0xFFFFFFFFu;

    std::unique_ptr<ImageSource> source_;
    // The primary directories as user data, from the root directory's first sector.
    Buffer directoryArea_;
    JolietTree joliet_;
    UdfSide udf_;
    FileTxt cueText_;
    std::vector<IsoEntry> entries_;
    std::vector<IsoPlacement> placements_;
    std::uint64_t isoEnd_ = 0;
    std::uint64_t imageFileSize_ = 0;
    std::uint64_t newImageEnd_ = 0;
    std::uint64_t baseOffset_ = 0;
    std::uint64_t newBaseOffset_ = 0;
    std::uint64_t rootDirOffset_ = 0;
    std::uint32_t fileCount_ = 0;
    BlockLayout layout_;
    std::int64_t planDelta_ = 0;  // bytes the planned rows add to the image
    std::vector<CueTrack> tracks_;
    ImageKind kind_;
    std::uint8_t noTrailing_ = 0;
    bool checking_ = false;
    std::function<void(std::uint32_t)> corrected_;
    // Sectors on their way through a read or a rebuild; released when the call ends.
    Buffer work_;
    // The open files the reads use (keepFilesOpenIn); null: none.
    FileIo::OpenFiles* held_ = nullptr;
};

}  // namespace Ostrak
