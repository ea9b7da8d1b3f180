// SPDX-License-Identifier: MIT
// Disk files held in memory: FileBin (bytes in a Buffer) and FileTxt (text in a
// StringExp), each with its path and a resumable folder walk. Every operation opens
// the file, does one transfer and closes it (a FileBin may keep its files open in
// an OpenFiles object instead, keepOpenIn); failures fill the error record (domain
// Files) with the file concerned and return 0 or false; successes set code 0.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/dir.h"
#include "core/search.h"
#include "core/stringexp.h"

namespace Ostrak {

namespace FileIo {
class OpenFiles;
}

class FileBin : public Buffer, public Dir {
public:
    // load's result for the last, shorter piece.
    static constexpr std::int8_t kLastPiece = -1;
    // writeAt's and save's result for the last piece.
    static constexpr std::uint8_t kLastPieceWritten = 255;

    FileBin();
    explicit FileBin(const Dir& path);
    explicit FileBin(const String& path, std::uint8_t mode = kPathAuto);
    explicit FileBin(const char* path, bool lowerCase = false, std::uint8_t mode = kPathAuto);
    FileBin(const FileBin& other);
    FileBin& operator=(const FileBin& other);
    ~FileBin() override;

    // Reads [filePos, filePos + length) (length 0: to the end of the file) into the
    // buffer, replacing its content; at most 1 GiB. With piece > 0, each call reads
    // the next piece of the range: result 1 for a full piece, kLastPiece for the last
    // (shorter or equal) one, after which the next call starts again. 0 on failure
    // (codes 1, 257, 258, 259).
    [[nodiscard]] std::int8_t load(std::uint64_t filePos = 0, std::uint64_t length = 0,
                                   std::uint32_t piece = 0);
    // Reads like load (no pieces) behind the buffer's content; the whole must stay
    // within 1 GiB.
    [[nodiscard]] bool loadAppend(std::uint64_t filePos = 0, std::uint64_t length = 0);
    // The file's size; 0 (code 1) when it cannot be opened.
    [[nodiscard]] std::uint64_t size();
    // The buffer's size (Buffer::size, which the file's size hides).
    [[nodiscard]] std::uint32_t bufferSize() const { return Buffer::size(); }
    [[nodiscard]] bool exists() const;
    [[nodiscard]] static bool exists(const char* path);
    [[nodiscard]] static bool exists(const String& path);
    [[nodiscard]] static bool exists(const Dir& path);
    // Sets the file's length to newSize bytes (codes 1, 514, 5).
    [[nodiscard]] bool resize(std::uint32_t newSize);

    // Writes buffer bytes [bufPos, bufPos + length) (length 0: to the buffer's end)
    // into target at filePos without truncating it; missing folders are created.
    // Piece mode as load, with kLastPieceWritten. Codes 1, 2, 513, 514.
    [[nodiscard]] std::uint8_t writeAt(const Dir& target, std::uint64_t filePos = 0,
                                       std::uint32_t bufPos = 0, std::uint32_t length = 0,
                                       std::uint32_t piece = 0);
    [[nodiscard]] std::uint8_t writeAt(std::uint64_t filePos = 0, std::uint32_t bufPos = 0,
                                       std::uint32_t length = 0, std::uint32_t piece = 0);
    // As writeAt, but the target is created or emptied first (not between the pieces
    // of a piecewise save).
    [[nodiscard]] std::uint8_t save(const Dir& target, std::uint64_t filePos = 0,
                                    std::uint32_t bufPos = 0, std::uint32_t length = 0,
                                    std::uint32_t piece = 0);
    [[nodiscard]] std::uint8_t save(std::uint64_t filePos = 0, std::uint32_t bufPos = 0,
                                    std::uint32_t length = 0, std::uint32_t piece = 0);
    // Writes buffer bytes at the end of target (codes 1, 2, 513).
    [[nodiscard]] bool append(const Dir& target, std::uint32_t bufPos = 0,
                              std::uint32_t length = 0);
    [[nodiscard]] bool append(std::uint32_t bufPos = 0, std::uint32_t length = 0);
    // Copies this file on disk to target (a folder target gets this file's name) in
    // 10 MiB pieces; the buffer is not used. False with no error recorded when the
    // destination is this file's own path.
    [[nodiscard]] bool copyTo(const Dir& target) const;
    // copyTo this path followed by ".bak".
    [[nodiscard]] bool backup() const;
    [[nodiscard]] bool makeFolders() const;
    [[nodiscard]] static bool makeFolders(const Dir& path);
    // Deletes a folder with everything in it.
    [[nodiscard]] static bool deleteFolder(const Dir& path);

    // The next file of a folder walk becomes this object's path (see FolderSearch).
    [[nodiscard]] bool findNext(const char* pattern, std::uint8_t pathMode = kFoundAsGiven,
                                const char* folder = nullptr, bool noRecurse = false);
    void resetSearch();
    // Lists the matching files, lets the user pick one by number, points this object
    // at it and loads it whole. False with code -1 when the user answers 0.
    [[nodiscard]] bool choose(const char* pattern, std::uint8_t pathMode = kFoundAsGiven,
                              const char* folder = nullptr);

    // From now on this object's transfers take their files from held and leave them
    // open there (file_io.h); null: each transfer opens and closes its file. The
    // caller keeps held alive meanwhile. Copies of this object start without.
    void keepOpenIn(FileIo::OpenFiles* held) { held_ = held; }

    const Dir& path() const { return *this; }
    using Buffer::clear;
    using Buffer::data;
    using Buffer::insert;
    using Buffer::pointerAt;

    FileBin& operator=(const Dir& path);
    FileBin& operator=(const Buffer& bytes);
    FileBin& operator+=(const Dir& path);
    FileBin& operator+=(const Buffer& bytes);
    // Removes the last n path components.
    FileBin& operator-=(std::uint32_t n);
    bool operator==(const Dir& path) const { return Dir::operator==(path); }
    bool operator!=(const Dir& path) const { return !Dir::operator==(path); }
    bool operator==(const Buffer& bytes) const { return Buffer::operator==(bytes); }
    bool operator!=(const Buffer& bytes) const { return !Buffer::operator==(bytes); }
    friend Buffer operator+(const FileBin& file, const Buffer& bytes);

private:
    FolderSearch search_;
    std::uint64_t readCursor_ = 0;
    std::uint64_t writeCursor_ = 0;
    FileIo::OpenFiles* held_ = nullptr;
};

class FileTxt : public StringExp, public Dir {
public:
    FileTxt();
    explicit FileTxt(const Dir& path);
    explicit FileTxt(const String& path, std::uint8_t mode = kPathAuto);
    explicit FileTxt(const char* path, bool lowerCase = false, std::uint8_t mode = kPathAuto);
    FileTxt(const FileTxt& other);
    FileTxt& operator=(const FileTxt& other);
    ~FileTxt() override;

    // Reads [filePos, filePos + length) as the text (replacing it) or behind it;
    // a byte 0 among the bytes read fails with code 260. The cursor is not moved.
    [[nodiscard]] bool load(std::uint64_t filePos = 0, std::uint64_t length = 0);
    [[nodiscard]] bool loadAppend(std::uint64_t filePos = 0, std::uint64_t length = 0);
    [[nodiscard]] std::uint64_t size();
    [[nodiscard]] std::uint32_t textSize() const { return String::size(); }
    [[nodiscard]] bool exists() const;
    [[nodiscard]] bool resize(std::uint32_t newSize);
    // Checks the text range first (code 2, nothing touched); a filePos beyond the
    // file's current end fails with code 514.
    [[nodiscard]] bool writeAt(const Dir& target, std::uint64_t filePos = 0,
                               std::uint32_t bufPos = 0, std::uint32_t length = 0);
    [[nodiscard]] bool writeAt(std::uint64_t filePos = 0, std::uint32_t bufPos = 0,
                               std::uint32_t length = 0);
    // Writes from the start of a created or emptied file.
    [[nodiscard]] bool save(const Dir& target, std::uint32_t bufPos = 0, std::uint32_t length = 0);
    [[nodiscard]] bool save(std::uint32_t bufPos = 0, std::uint32_t length = 0);
    [[nodiscard]] bool append(const Dir& target, std::uint32_t bufPos = 0,
                              std::uint32_t length = 0);
    [[nodiscard]] bool append(std::uint32_t bufPos = 0, std::uint32_t length = 0);
    // Copies through text loads, so a file holding a byte 0 cannot be copied.
    [[nodiscard]] bool copyTo(const Dir& target) const;
    [[nodiscard]] bool backup() const;
    [[nodiscard]] bool makeFolders() const;
    // Appends blanks until the text length is a multiple of n.
    void padToMultiple(std::uint32_t n);

    [[nodiscard]] bool findNext(const char* pattern, std::uint8_t pathMode = kFoundAsGiven,
                                const char* folder = nullptr, bool noRecurse = false);
    void resetSearch();
    [[nodiscard]] bool choose(const char* pattern, std::uint8_t pathMode = kFoundAsGiven,
                              const char* folder = nullptr);

    const Dir& path() const { return *this; }
    using StringExp::c_str;
    using StringExp::clear;
    using StringExp::empty;
    using StringExp::insert;

    FileTxt& operator=(const Dir& path);
    FileTxt& operator=(const String& text);
    bool operator==(const Dir& path) const { return Dir::operator==(path); }
    bool operator!=(const Dir& path) const { return !Dir::operator==(path); }
    bool operator==(const String& text) const { return String::operator==(text); }
    bool operator!=(const String& text) const { return !String::operator==(text); }

protected:
    // Line patterns name this file in their errors.
    void patternFailed() override;

private:
    FolderSearch search_;
};

}  // namespace Ostrak
