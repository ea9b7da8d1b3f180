#include "core/file_io.h"

#include <cctype>
#include <cstring>
#include <iterator>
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

// Read opens never create; the write modes create missing folders as a plain write
// does.
bool openFor(Platform::File& file, const Dir& path, OpenMode mode, bool sequential) {
    const bool create = mode == OpenMode::Write || mode == OpenMode::Truncate;
    return create ? openWithFolders(file, path, mode) : file.open(path.c_str(), mode, sequential);
}

// The files kept open inside KeepFilesOpen scopes, reused in turn.
struct HeldFile {
    std::string path;
    Platform::File file;
    bool writable = false;
};
struct HeldFiles {
    int depth = 0;
    HeldFile slots[3];
    unsigned next = 0;

    void closeAll() {
        for (HeldFile& slot : slots) slot.file.close();
    }
};
HeldFiles held;

// The file of one transfer: a held one inside a KeepFilesOpen scope, otherwise
// opened for this transfer and closed with this object.
class Access {
public:
    // keep: a file another Access of the same transfer uses, whose slot must not be
    // taken over.
    bool open(const Dir& path, OpenMode mode, bool sequential = true,
              const Platform::File* keep = nullptr) {
        if (held.depth == 0) {
            used_ = &own_;
            return openFor(own_, path, mode, sequential);
        }
        const bool write = mode != OpenMode::Read;
        HeldFile* slot = nullptr;
        for (HeldFile& candidate : held.slots) {
            if (candidate.file.isOpen() && candidate.path == path.c_str()) slot = &candidate;
        }
        if (slot != nullptr && (slot->writable || !write)) {
            used_ = &slot->file;
            if (mode == OpenMode::Truncate && !(slot->file.seek(0) && slot->file.setEnd()))
                return false;
            return true;
        }
        if (slot == nullptr) {
            // A file held under another spelling of its name keeps its lock, which
            // refuses this open; letting the held file go would throw that away.
            for (const HeldFile& candidate : held.slots) {
                if (candidate.file.isOpen() &&
                    Platform::sameFile(candidate.path.c_str(), path.c_str()))
                    return false;
            }
            if (&held.slots[held.next].file == keep) {
                held.next = (held.next + 1) % std::size(held.slots);
            }
            slot = &held.slots[held.next];
            held.next = (held.next + 1) % std::size(held.slots);
        }
        if (&slot->file == keep) return false;
        slot->file.close();
        if (!openFor(slot->file, path, mode, sequential)) return false;
        slot->path = path.c_str();
        slot->writable = write;
        used_ = &slot->file;
        return true;
    }
    Platform::File& file() { return *used_; }

private:
    Platform::File own_;
    Platform::File* used_ = &own_;
};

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
    if (!file.seek(filePos)) {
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
    Access access;
    if (!access.open(path, OpenMode::Read)) {
        errorRecord.raise(ErrorDomain::Files, 1, path);
        return 0;
    }
    Platform::File& file = access.file();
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
    Access access;
    const OpenMode mode = truncate && writeCursor == 0 ? OpenMode::Truncate : OpenMode::Write;
    if (!access.open(target, mode)) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, 1, target);
        return 0;
    }
    Platform::File& file = access.file();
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
    if (!file.seek(filePos)) {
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
    Access access;
    if (!access.open(target, OpenMode::Write)) {
        errorRecord.raise(ErrorDomain::Files, 1, target);
        return false;
    }
    Platform::File& file = access.file();
    if (!file.seekToEnd() || (count > 0 && !file.write(buffer.pointerAt(bufPos), count))) {
        errorRecord.raise(ErrorDomain::Files, 513, target);
        return false;
    }
    errorRecord.succeed();
    return true;
}

std::uint64_t size(const Dir& path) {
    Access access;
    std::uint64_t bytes = 0;
    if (!access.open(path, OpenMode::Read, false) || !access.file().size(bytes)) {
        errorRecord.raise(ErrorDomain::Files, 1, path);
        return 0;
    }
    errorRecord.succeed();
    return bytes;
}

bool resize(const Dir& path, std::uint64_t newSize) {
    Access access;
    if (!access.open(path, OpenMode::WriteExisting, false)) {
        errorRecord.raise(ErrorDomain::Files, 1, path);
        return false;
    }
    Platform::File& file = access.file();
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

bool copy(const Dir& source, std::uint64_t sourcePos, const Dir& target, std::uint64_t targetPos,
          std::uint64_t length) {
    Access from;
    if (!from.open(source, OpenMode::Read)) {
        errorRecord.raise(ErrorDomain::Files, 1, source);
        return false;
    }
    Access to;
    if (!to.open(target, OpenMode::Write, false, &from.file())) {
        errorRecord.raise(ErrorDomain::Files, 1, target);
        return false;
    }
    if (!from.file().copyRangeTo(sourcePos, to.file(), targetPos, length)) {
        errorRecord.raise(ErrorDomain::Files, 257, source);
        return false;
    }
    errorRecord.succeed();
    return true;
}

KeepFilesOpen::KeepFilesOpen() { ++held.depth; }

KeepFilesOpen::~KeepFilesOpen() {
    if (--held.depth == 0) held.closeAll();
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
