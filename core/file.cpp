// SPDX-License-Identifier: MIT
#include "core/file.h"

#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_pattern.h"
#include "core/folders.h"

namespace Ostrak {

// ---- FileBin ----

FileBin::FileBin() = default;

// Copies only the path: both cursors start at 0 and held_ is null.
FileBin::FileBin(const Dir& path) : Dir(path) {}

FileBin::FileBin(const String& path, std::uint8_t mode) : Dir(path, false, mode) {}

FileBin::FileBin(const char* path, bool lowerCase, std::uint8_t mode)
    : Dir(path, lowerCase, mode) {}

// Copies bytes and path only; the folder walk, both cursors and held_ start fresh, so a copy
// neither resumes a piecewise transfer nor shares open files.
FileBin::FileBin(const FileBin& other) : Buffer(other), Dir(other) {}

// Keeps this object's own folder walk, cursors and held_.
FileBin& FileBin::operator=(const FileBin& other) {
    if (this != &other) {
        Buffer::operator=(other);
        Dir::operator=(other.path());
    }
    return *this;
}

FileBin::~FileBin() = default;

// readCursor_ carries the read position from one piecewise call on this object to the next.
std::int8_t FileBin::load(std::uint64_t filePos, std::uint64_t length, std::uint32_t piece) {
    return FileIo::read(path(), *this, filePos, length, piece, readCursor_, false, held_);
}

// A local cursor leaves any piecewise load in progress undisturbed; any nonzero read result counts
// as success.
bool FileBin::loadAppend(std::uint64_t filePos, std::uint64_t length) {
    std::uint64_t noCursor = 0;
    return FileIo::read(path(), *this, filePos, length, 0, noCursor, true, held_) != 0;
}

// Size of the file on disk, through held_ when set; bufferSize gives the buffer's size.
std::uint64_t FileBin::size() { return FileIo::size(path(), held_); }

bool FileBin::exists() const { return FileIo::exists(c_str()); }
bool FileBin::exists(const char* path) { return FileIo::exists(path); }
bool FileBin::exists(const String& path) { return FileIo::exists(path.c_str()); }
bool FileBin::exists(const Dir& path) { return FileIo::exists(path.c_str()); }

bool FileBin::resize(std::uint32_t newSize) { return FileIo::resize(path(), newSize, held_); }

// false: the target is not truncated. writeAt and save pass the same writeCursor_.
std::uint8_t FileBin::writeAt(const Dir& target, std::uint64_t filePos, std::uint32_t bufPos,
                              std::uint32_t length, std::uint32_t piece) {
    const Dir& destination = target;
    return FileIo::write(destination, *this, filePos, bufPos, length, piece, writeCursor_, false,
                         held_);
}

std::uint8_t FileBin::writeAt(std::uint64_t filePos, std::uint32_t bufPos, std::uint32_t length,
                              std::uint32_t piece) {
    return writeAt(path(), filePos, bufPos, length, piece);
}

// true: the target is created or emptied first.
std::uint8_t FileBin::save(const Dir& target, std::uint64_t filePos, std::uint32_t bufPos,
                           std::uint32_t length, std::uint32_t piece) {
    const Dir& destination = target;
    return FileIo::write(destination, *this, filePos, bufPos, length, piece, writeCursor_, true,
                         held_);
}

std::uint8_t FileBin::save(std::uint64_t filePos, std::uint32_t bufPos, std::uint32_t length,
                           std::uint32_t piece) {
    return save(path(), filePos, bufPos, length, piece);
}

bool FileBin::append(const Dir& target, std::uint32_t bufPos, std::uint32_t length) {
    const Dir& destination = target;
    return FileIo::append(destination, *this, bufPos, length, held_);
}

bool FileBin::append(std::uint32_t bufPos, std::uint32_t length) {
    return append(path(), bufPos, length);
}

// Works on a separate FileBin, so this object's buffer and cursors stay as they are. With 10 MiB
// pieces and a 25 MiB file, the loop copies [0, 10) and [10, 20) MiB and the tail branch copies
// the last 5 MiB; a file of exactly 10 MiB skips the loop; an empty file ends after the save.
bool FileBin::copyTo(const Dir& target) const {
    FileBin source(path());
    const Dir destination = FileIo::copyDestination(path(), target);
    // Copying onto itself would empty the source at the save below, so the copy stops here, with
    // no error raised.
    if (destination.text() == path().text()) return false;
    const std::uint64_t total = source.size();
    // size returns 0 both for an empty file and for one that cannot be opened; only the record
    // tells the two apart.
    if (errorRecord.code != 0) return false;
    // source has loaded nothing yet, so this save writes no bytes but creates or empties the
    // destination; the writeAt calls below do not truncate.
    if (source.save(destination) == 0) return false;
    std::uint64_t pos = 0;
    const std::uint32_t piece = FileIo::kCopyPiece;
    if (total > piece) {
        for (; pos < total - piece; pos += piece) {
            if (source.load(pos, piece) == 0 || source.writeAt(destination, pos, 0, piece) == 0) {
                return false;
            }
        }
    }
    if (pos != total) {
        // length 0: writes the whole tail just loaded.
        if (source.load(pos, total - pos) == 0 || source.writeAt(destination, pos) == 0) {
            return false;
        }
    }
    return true;
}

// The suffix goes after the whole name, so "C:\a\b.txt" becomes "C:\a\b.txt.bak"; kPathFile keeps
// it a file path.
bool FileBin::backup() const { return copyTo(Dir(path().text() + ".bak", false, kPathFile)); }

bool FileBin::makeFolders() const { return FileIo::makeFolders(path()); }

bool FileBin::makeFolders(const Dir& path) { return FileIo::makeFolders(path); }

bool FileBin::deleteFolder(const Dir& path) { return FileIo::deleteFolder(path); }

bool FileBin::findNext(const char* pattern, std::uint8_t pathMode, const char* folder,
                       bool noRecurse) {
    return search_.findNext(*this, pattern, pathMode, folder, noRecurse);
}

void FileBin::resetSearch() { search_.reset(); }

bool FileBin::choose(const char* pattern, std::uint8_t pathMode, const char* folder) {
    if (!chooseFile(search_, *this, pattern, pathMode, folder)) return false;
    return load(0, 0, 0) != 0;
}

// Changes the path only; the buffer keeps its bytes.
FileBin& FileBin::operator=(const Dir& path) {
    Dir::operator=(path);
    return *this;
}

FileBin& FileBin::operator=(const Buffer& bytes) {
    Buffer::operator=(bytes);
    return *this;
}

FileBin& FileBin::operator+=(const Dir& path) {
    // The bool that Dir::append returns is dropped, so an impossible append leaves the path
    // unchanged without notice.
    Dir::append(path);
    return *this;
}

FileBin& FileBin::operator+=(const Buffer& bytes) {
    Buffer::operator+=(bytes);
    return *this;
}

FileBin& FileBin::operator-=(std::uint32_t n) {
    Dir::removeLast(n);
    return *this;
}

Buffer operator+(const FileBin& file, const Buffer& bytes) {
    // Only the bytes take part; the result is a plain Buffer with no path.
    return static_cast<const Buffer&>(file) + bytes;
}

// ---- FileTxt ----

FileTxt::FileTxt() = default;

FileTxt::FileTxt(const Dir& path) : Dir(path) {}

FileTxt::FileTxt(const String& path, std::uint8_t mode) : Dir(path, false, mode) {}

FileTxt::FileTxt(const char* path, bool lowerCase, std::uint8_t mode)
    : Dir(path, lowerCase, mode) {}

// As with FileBin, text and path are copied and the folder walk starts fresh.
FileTxt::FileTxt(const FileTxt& other) : StringExp(other), Dir(other.path()) {}

FileTxt& FileTxt::operator=(const FileTxt& other) {
    if (this != &other) {
        StringExp::operator=(other);
        Dir::operator=(other.path());
    }
    return *this;
}

FileTxt::~FileTxt() = default;

namespace {

// Text may not hold a byte 0 in [from, to) of the just-read bytes.
bool textWithoutZero(const FileTxt& file, const Buffer& text, std::uint32_t from) {
    // Only bytes from from on are checked, so loadAppend tests just what it added; when from
    // equals the size the length is 0 and the test passes. On failure the text stays loaded.
    if (std::memchr(text.pointerAt(from), 0, text.size() - from) == nullptr) return true;
    errorRecord.raise(ErrorDomain::Files, kFileNotText, file.path());
    return false;
}

}  // namespace

bool FileTxt::load(std::uint64_t filePos, std::uint64_t length) {
    std::uint64_t noCursor = 0;
    // Text reads go through FileIo with no OpenFiles holder and no piece cursor.
    if (FileIo::read(path(), *this, filePos, length, 0, noCursor, false) == 0) return false;
    return textWithoutZero(*this, *this, 0);
}

bool FileTxt::loadAppend(std::uint64_t filePos, std::uint64_t length) {
    // The length before the read marks where the new bytes start for the byte-0 check.
    const std::uint32_t before = textSize();
    std::uint64_t noCursor = 0;
    if (FileIo::read(path(), *this, filePos, length, 0, noCursor, true) == 0) return false;
    return textWithoutZero(*this, *this, before);
}

std::uint64_t FileTxt::size() { return FileIo::size(path()); }

bool FileTxt::exists() const { return FileIo::exists(Dir::c_str()); }

bool FileTxt::resize(std::uint32_t newSize) { return FileIo::resize(path(), newSize); }

bool FileTxt::writeAt(const Dir& target, std::uint64_t filePos, std::uint32_t bufPos,
                      std::uint32_t length) {
    const Dir& destination = target;
    // length 0 means up to the text's end: bufPos 3 of a 10-character text gives count 7. bufPos
    // 12 gives count 0 and then fails just below, since 12 > 10.
    std::uint64_t count = length == 0 && bufPos <= textSize() ? textSize() - bufPos : length;
    if (std::uint64_t{bufPos} + count > textSize()) {
        errorRecord.raise(ErrorDomain::Files, kFileBufferPosition, destination);
        return false;
    }
    if (filePos > 0) {
        // Only an existing file can be written past its start, and not past its end.
        const std::uint64_t current = FileIo::size(destination);
        // A failed size call raises code 1, which 514 replaces here; filePos equal to the current
        // size is allowed and writes at the end.
        if (errorRecord.code != 0 || filePos > current) {
            errorRecord.raise(ErrorDomain::Files, kFileWritePosition, destination);
            return false;
        }
    }
    std::uint64_t noCursor = 0;
    return FileIo::write(destination, *this, filePos, bufPos, static_cast<std::uint32_t>(count), 0,
                         noCursor, false) != 0;
}

bool FileTxt::writeAt(std::uint64_t filePos, std::uint32_t bufPos, std::uint32_t length) {
    return writeAt(path(), filePos, bufPos, length);
}

// filePos is always 0: a text save rewrites the target from its start.
bool FileTxt::save(const Dir& target, std::uint32_t bufPos, std::uint32_t length) {
    const Dir& destination = target;
    std::uint64_t noCursor = 0;
    return FileIo::write(destination, *this, 0, bufPos, length, 0, noCursor, true) != 0;
}

bool FileTxt::save(std::uint32_t bufPos, std::uint32_t length) {
    return save(path(), bufPos, length);
}

bool FileTxt::append(const Dir& target, std::uint32_t bufPos, std::uint32_t length) {
    const Dir& destination = target;
    return FileIo::append(destination, *this, bufPos, length);
}

bool FileTxt::append(std::uint32_t bufPos, std::uint32_t length) {
    return append(path(), bufPos, length);
}

// Same piece walk as FileBin::copyTo, but every piece goes through a text load, so a byte 0 stops
// the copy with code 260 after the earlier pieces are already written.
bool FileTxt::copyTo(const Dir& target) const {
    FileTxt source(path());
    const Dir destination = FileIo::copyDestination(path(), target);
    if (destination.text() == path().text()) return false;
    const std::uint64_t total = source.size();
    if (errorRecord.code != 0) return false;
    if (!source.save(destination)) return false;
    std::uint64_t pos = 0;
    const std::uint32_t piece = FileIo::kCopyPiece;
    if (total > piece) {
        for (; pos < total - piece; pos += piece) {
            if (!source.load(pos, piece) || !source.writeAt(destination, pos)) return false;
        }
    }
    if (pos != total && (!source.load(pos, total - pos) || !source.writeAt(destination, pos))) {
        return false;
    }
    return true;
}

bool FileTxt::backup() const { return copyTo(Dir(path().text() + ".bak", false, kPathFile)); }

bool FileTxt::makeFolders() const { return FileIo::makeFolders(path()); }

void FileTxt::padToMultiple(std::uint32_t n) {
    // With n 0 the modulo below would divide by zero. With 10 characters and n 4, two blanks bring
    // the text to 12.
    if (n == 0) return;
    while (textSize() % n != 0) appendChar(' ');
}

bool FileTxt::findNext(const char* pattern, std::uint8_t pathMode, const char* folder,
                       bool noRecurse) {
    return search_.findNext(*this, pattern, pathMode, folder, noRecurse);
}

void FileTxt::resetSearch() { search_.reset(); }

bool FileTxt::choose(const char* pattern, std::uint8_t pathMode, const char* folder) {
    if (!chooseFile(search_, *this, pattern, pathMode, folder)) return false;
    return load(0, 0);
}

FileTxt& FileTxt::operator=(const Dir& path) {
    Dir::operator=(path);
    return *this;
}

// Replaces the text only; the path stays.
FileTxt& FileTxt::operator=(const String& text) {
    StringExp::operator=(text);
    return *this;
}

// Sets only the record's file; domain, code and the other fields are left untouched.
void FileTxt::patternFailed() { errorRecord.file = path(); }

}  // namespace Ostrak
