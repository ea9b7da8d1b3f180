#include "core/file_io.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak::FileIo {

namespace {

using Platform::OpenMode;

// Files opened to be written get no read-ahead hint: on Linux the sequential hint
// also slows down writing a new file (about a tenth of a large copy's time).
bool openWithFolders(Platform::File& file, const Dir& target, OpenMode mode) {
    if (file.open(target.c_str(), mode, false)) return true;
    makeFolders(target);
    return file.open(target.c_str(), mode, false);
}

// The end of [pos, pos + length) within total, with length 0 meaning "to the end";
// false when the range leaves [0, total].
bool rangeWithin(std::uint64_t total, std::uint64_t pos, std::uint64_t& length) {
    if (pos > total) return false;
    if (length == 0) length = total - pos;
    return length <= total - pos;
}

bool readInto(Platform::File& file, const Dir& path, Buffer& buffer, std::uint64_t filePos,
              std::uint64_t length, bool append) {
    const std::uint64_t start = append ? buffer.size() : 0;
    if (start + length > Buffer::kMaxSize) {
        errorRecord.raise(ErrorDomain::Files, 259, path);
        return false;
    }
    if (filePos != 0 && !file.seek(filePos)) {
        errorRecord.raise(ErrorDomain::Files, 258, path);
        return false;
    }
    const std::uint32_t oldSize = buffer.size();
    buffer.resize(static_cast<std::uint32_t>(start + length));  // exact growth, once
    if (!file.read(buffer.pointerAt(static_cast<std::uint32_t>(start)), length)) {
        buffer.resize(oldSize);
        errorRecord.raise(ErrorDomain::Files, 257, path);
        return false;
    }
    return true;
}

}  // namespace

std::int8_t read(const Dir& path, Buffer& buffer, std::uint64_t filePos, std::uint64_t length,
                 std::uint32_t piece, std::uint64_t& readCursor, bool append) {
    Platform::File file;
    if (!file.open(path.c_str(), OpenMode::Read, true)) {
        errorRecord.raise(ErrorDomain::Files, 1, path);
        return 0;
    }
    std::uint64_t size = 0;
    if (!file.size(size) || filePos > size) {
        readCursor = 0;
        errorRecord.raise(ErrorDomain::Files, 258, path);
        return 0;
    }
    if (length == 0) length = size - filePos;
    std::int8_t result = 1;
    if (piece != 0) {
        filePos += readCursor;
        length = length > readCursor ? length - readCursor : 0;
        if (length > piece) {
            length = piece;
            readCursor += piece;
            if (filePos + piece > size) {
                readCursor = 0;
                errorRecord.raise(ErrorDomain::Files, 258, path);
                return 0;
            }
        } else {
            readCursor = 0;
            result = kLoadLastPiece;
        }
    }
    if ((piece == 0 || result == kLoadLastPiece) && (filePos + length > size || length == 0)) {
        errorRecord.raise(ErrorDomain::Files, 258, path);
        return 0;
    }
    const std::uint64_t total = (append ? buffer.size() : 0) + length;
    if (length > kMaxRead || (append && total > kMaxRead)) {
        readCursor = 0;
        errorRecord.raise(ErrorDomain::Files, 259, path);
        return 0;
    }
    if (!readInto(file, path, buffer, filePos, length, append)) {
        readCursor = 0;
        return 0;
    }
    errorRecord.succeed();
    return result;
}

std::uint8_t write(const Dir& target, const Buffer& buffer, std::uint64_t filePos,
                   std::uint32_t bufPos, std::uint32_t length, std::uint32_t piece,
                   std::uint64_t& writeCursor, bool truncate) {
    Platform::File file;
    const OpenMode mode = truncate && writeCursor == 0 ? OpenMode::Truncate : OpenMode::Write;
    if (!openWithFolders(file, target, mode)) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, 1, target);
        return 0;
    }
    std::uint64_t count = length;
    if (count == 0) count = bufPos <= buffer.size() ? buffer.size() - bufPos : 0;
    std::uint8_t result = 1;
    if (piece != 0) {
        filePos += writeCursor;
        if (count >= writeCursor && count - writeCursor >= piece) {
            count = piece;
            writeCursor += piece;
        } else {
            count = count > writeCursor ? count - writeCursor : 0;
            writeCursor = 0;
            result = kWriteLastPiece;
        }
    }
    if (std::uint64_t{bufPos} + count > buffer.size()) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, 2, target);
        return 0;
    }
    if (filePos != 0 && !file.seek(filePos)) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, 514, target);
        return 0;
    }
    if (count > 0 && !file.write(buffer.pointerAt(bufPos), count)) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, 513, target);
        return 0;
    }
    errorRecord.succeed();
    return result;
}

bool append(const Dir& target, const Buffer& buffer, std::uint32_t bufPos, std::uint32_t length) {
    std::uint64_t count = length;
    if (!rangeWithin(buffer.size(), bufPos, count)) {
        errorRecord.raise(ErrorDomain::Files, 2, target);
        return false;
    }
    Platform::File file;
    if (!openWithFolders(file, target, OpenMode::Write)) {
        errorRecord.raise(ErrorDomain::Files, 1, target);
        return false;
    }
    if (!file.seekToEnd() || (count > 0 && !file.write(buffer.pointerAt(bufPos), count))) {
        errorRecord.raise(ErrorDomain::Files, 513, target);
        return false;
    }
    errorRecord.succeed();
    return true;
}

std::uint64_t size(const Dir& path) {
    Platform::File file;
    std::uint64_t bytes = 0;
    if (!file.open(path.c_str(), OpenMode::Read, false) || !file.size(bytes)) {
        errorRecord.raise(ErrorDomain::Files, 1, path);
        return 0;
    }
    errorRecord.succeed();
    return bytes;
}

bool resize(const Dir& path, std::uint32_t newSize) {
    Platform::File file;
    if (!file.open(path.c_str(), OpenMode::WriteExisting, false)) {
        errorRecord.raise(ErrorDomain::Files, 1, path);
        return false;
    }
    if (!file.seek(newSize)) {
        errorRecord.raise(ErrorDomain::Files, 514, path);
        return false;
    }
    if (!file.setEnd()) {
        errorRecord.raise(ErrorDomain::Files, 5, path);
        return false;
    }
    errorRecord.succeed();
    return true;
}

namespace {

// "*" any run, "?" any one character; letters compare without regard to case.
bool wildcardMatch(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
        for (const char* rest = name;; ++rest) {
            if (wildcardMatch(pattern + 1, rest)) return true;
            if (*rest == '\0') return false;
        }
    }
    if (*name == '\0') return false;
    const bool same = *pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                             std::tolower(static_cast<unsigned char>(*name));
    return same && wildcardMatch(pattern + 1, name + 1);
}

}  // namespace

bool exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    const char* lastSeparator = nullptr;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') lastSeparator = c;
    }
    const char* name = lastSeparator ? lastSeparator + 1 : path;
    if (std::strpbrk(name, "*?") == nullptr) return Platform::isFile(path);
    // Patterns are bounded by the wildcard matcher's recursion: a name part this long
    // is no pattern any caller writes.
    if (std::strlen(name) > 255) return false;
    const std::string folder = lastSeparator ? std::string(path, lastSeparator + 1) : std::string();
    Platform::FolderListing listing;
    if (!listing.start(folder.empty() ? "." : folder.c_str())) return false;
    Platform::FolderEntry entry;
    while (listing.next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        if (wildcardMatch(name, entry.name.c_str())) return !entry.isFolder;
    }
    return false;
}

namespace {

bool isDrive(const String& component) {
    return component.size() == 2 && std::isalpha(static_cast<unsigned char>(component.at(0))) &&
           component.at(1) == ':';
}

}  // namespace

bool makeFolders(const Dir& path) {
    Dir folders(path);
    if (folders.isFile()) folders.dropFileName();
    const String& text = folders.text();
    bool made = true;
    // Each prefix up to a "\" is one folder to create; the root, drives, "." and ".."
    // already exist.
    String component;
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\\') {
            component.appendChar(text.at(i));
            continue;
        }
        const bool existing =
            component.empty() || isDrive(component) || component == "." || component == "..";
        if (!existing) {
            String prefix;
            text.substring(0, i, prefix);
            made = Platform::makeFolder(prefix.c_str()) && made;
        }
        component.clear();
    }
    return made;
}

namespace {

constexpr std::uint32_t kMaxFolderDepth = 255;

bool deleteTree(const std::string& folder, std::uint32_t level) {
    if (level >= kMaxFolderDepth) return false;
    Platform::FolderListing listing;
    if (!listing.start(folder.c_str())) return false;
    Platform::FolderEntry entry;
    bool removedAll = true;
    while (listing.next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string child = folder + "\\" + entry.name;
        if (entry.isFolder) {
            if (entry.name.find('?') != std::string::npos) continue;
            if (!deleteTree(child, level + 1)) return false;
            removedAll = Platform::removeFolder(child.c_str()) && removedAll;
        } else {
            removedAll = Platform::removeFile(child.c_str()) && removedAll;
        }
    }
    return removedAll;
}

}  // namespace

bool deleteFolder(const Dir& path) {
    std::string folder(path.c_str());
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    if (folder.empty() || !Platform::isFolder(folder.c_str())) return false;
    const bool emptied = deleteTree(folder, 0);
    return Platform::removeFolder(folder.c_str()) && emptied;
}

Dir copyDestination(const Dir& source, const Dir& target) {
    Dir destination(target);
    if (!destination.isFile()) destination.append(source.fileNamePart());
    return destination;
}

}  // namespace Ostrak::FileIo
