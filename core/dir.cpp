// SPDX-License-Identifier: MIT
#include "core/dir.h"

#include <cstring>

#include "platform/folder.h"

namespace Ostrak {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The mode that keeps what a path is across an edit.
std::uint8_t keepingMode(bool isFile) { return isFile ? kPathFile : kPathFolder; }

}  // namespace

Dir::Dir() = default;

Dir::Dir(const char* path, bool lowerCase, std::uint8_t mode) : path_(path, lowerCase) {
    normalise(mode);
}

Dir::Dir(const String& path, bool lowerCase, std::uint8_t mode) : path_(path) {
    if (lowerCase) path_.toLower();
    normalise(mode);
}

void Dir::assign(const char* path, std::uint8_t mode) {
    path_ = path;
    normalise(mode);
}

void Dir::assign(const String& path, std::uint8_t mode) {
    path_ = path;
    normalise(mode);
}

void Dir::assign(const Dir& path, std::uint8_t mode) {
    if (&path == this) {
        normalise(mode);
        return;
    }
    assign(path.path_, mode);
}

bool Dir::hasRoot() const { return !path_.empty() && path_.at(0) == '\\'; }

void Dir::normalise(std::uint8_t mode) {
    depth_ = 0;
    bool rooted = false;
    if (!path_.empty() && isSeparator(path_.at(0))) {
        if (Platform::leadingSeparatorIsRoot()) {
            rooted = true;
        } else {
            path_.erase(0, 1);
        }
    }
    bool noDot = true;
    std::uint8_t* text = path_.data();
    for (std::uint32_t i = 0; i < path_.size(); ++i) {
        if (text[i] == '.' && mode != kPathFolder) noDot = false;
        if (text[i] == '/') text[i] = '\\';
        if (text[i] == '\\') {
            noDot = true;
            ++depth_;
        }
    }
    const bool endsWithSeparator = !path_.empty() && path_.at(path_.size() - 1) == '\\';
    if (mode == kPathFile || !noDot) {
        // A rooted path keeps its root even in file mode.
        if (endsWithSeparator && !(rooted && path_.size() == 1)) {
            path_.truncateBy(1);
        } else if (!endsWithSeparator) {
            ++depth_;
        }
        isFile_ = 1;
    } else {
        if (!endsWithSeparator) {
            path_.appendChar('\\');
            ++depth_;
        }
        isFile_ = 0;
    }
    if (!rooted && !path_.empty() && path_.at(0) == '\\') {
        path_.erase(0, 1);
        --depth_;
    }
}

bool Dir::componentStart(std::uint32_t index, std::uint32_t& pos) const {
    if (index > depth_) return false;
    if (index == depth_) {
        pos = path_.size();
        return true;
    }
    pos = 0;
    for (std::uint32_t found = 0; found < index; ++pos) {
        if (pos >= path_.size()) return false;
        if (path_.at(pos) == '\\') ++found;
    }
    return true;
}

bool Dir::insert(const char* path, std::uint32_t index, std::uint8_t mode) {
    std::uint32_t pos = 0;
    if (path == nullptr || !componentStart(index, pos)) return false;
    // A root is kept where the system has one and the text goes in front.
    const bool keepRoot = index == 0 && Platform::leadingSeparatorIsRoot();
    String inserted(isSeparator(path[0]) && !keepRoot ? path + 1 : path);
    const bool endsWithSeparator =
        !inserted.empty() && isSeparator(inserted.at(inserted.size() - 1));
    if (!endsWithSeparator) {
        const char* lastSeparator = nullptr;
        for (const char* c = inserted.c_str(); *c != '\0'; ++c) {
            if (isSeparator(*c)) lastSeparator = c;
        }
        const char* lastComponent = lastSeparator ? lastSeparator + 1 : inserted.c_str();
        const bool endsPath = mode == kPathFile || (mode == kPathAuto && index == depth_ &&
                                                    std::strchr(lastComponent, '.') != nullptr);
        if (!endsPath) inserted.appendChar('\\');
    }
    path_.insert(pos, inserted);
    normalise(mode);
    return true;
}

bool Dir::insert(const String& path, std::uint32_t index, std::uint8_t mode) {
    return insert(path.c_str(), index, mode);
}

bool Dir::append(const char* path) {
    const bool wasFile = isFile();
    if (!insert(path, depth_ - isFile_, kPathAuto)) return false;
    // A file name without "." stays a file name.
    if (wasFile && !isFile()) normalise(kPathFile);
    return true;
}

bool Dir::append(const String& path) { return append(path.c_str()); }

bool Dir::append(const Dir& path) {
    const String copy(path.path_);  // path may be this Dir
    return append(copy.c_str());
}

bool Dir::removeComponents(std::uint32_t from, std::uint32_t count) {
    if (from >= depth_) return false;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    const bool toEnd = std::uint64_t{from} + count >= depth_;
    componentStart(from, start);
    if (toEnd) {
        end = path_.size();
    } else {
        componentStart(from + count, end);
    }
    const bool fileRemains = isFile() && !toEnd;
    path_.erase(start, end - start);
    normalise(keepingMode(fileRemains));
    return true;
}

void Dir::removeLast(std::uint32_t n) {
    if (n > depth_) n = depth_;
    if (n > 0) removeComponents(depth_ - n, n);
}

bool Dir::up() {
    if (depth_ == 0) return false;
    removeLast(1);
    return true;
}

bool Dir::dropFileName() {
    if (!isFile()) return false;
    return removeComponents(depth_ - 1, 1);
}

bool Dir::setFileName(const char* name) {
    if (name == nullptr || name[0] == '\0' || std::strpbrk(name, "\\/") != nullptr ||
        name[std::strlen(name) - 1] == '.') {
        return false;
    }
    if (isFile()) dropFileName();
    path_.append(name);
    normalise(kPathFile);
    return true;
}

namespace {

// Position of the file name's first character in a file path.
std::uint32_t fileNameStart(const String& path) {
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i < path.size(); ++i) {
        if (path.at(i) == '\\') start = i + 1;
    }
    return start;
}

// Position of the last "." of the file name, or the path's end without one.
std::uint32_t extensionStart(const String& path) {
    const std::uint32_t nameStart = fileNameStart(path);
    std::uint32_t dot = path.size();
    for (std::uint32_t i = nameStart; i < path.size(); ++i) {
        if (path.at(i) == '.') dot = i;
    }
    return dot;
}

}  // namespace

bool Dir::setExtension(const char* ext) {
    if (!isFile() || ext == nullptr || std::strpbrk(ext, "./\\") != nullptr) return false;
    const std::uint32_t dot = extensionStart(path_);
    if (dot == fileNameStart(path_) && ext[0] == '\0') return false;  // nothing would remain
    path_.erase(dot, path_.size());
    if (ext[0] != '\0') path_.appendChar('.').append(ext);
    normalise(kPathFile);
    return true;
}

bool Dir::insertBeforeExtension(const char* text) {
    if (!isFile() || text == nullptr || std::strpbrk(text, "/\\") != nullptr) return false;
    path_.insert(extensionStart(path_), text);
    normalise(kPathFile);
    return true;
}

Dir Dir::fileNamePart() const {
    if (!isFile()) return Dir();
    String name;
    path_.substring(fileNameStart(path_), 0, name);
    return Dir(name, false, kPathFile);
}

Dir Dir::subPath(std::uint32_t from, std::uint32_t count) const {
    if (from >= depth_ || count == 0) return Dir();
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    const bool toEnd = std::uint64_t{from} + count >= depth_;
    componentStart(from, start);
    if (toEnd) {
        end = path_.size();
    } else {
        componentStart(from + count, end);
    }
    String part;
    if (end > start) path_.substring(start, end - start, part);
    return Dir(part, false, keepingMode(toEnd && isFile()));
}

String Dir::fileExtension() const {
    String ext;
    if (!isFile()) return ext;
    const std::uint32_t nameStart = fileNameStart(path_);
    for (std::uint32_t i = nameStart; i < path_.size(); ++i) {
        if (path_.at(i) == '.') {
            if (i + 1 < path_.size()) path_.substring(i + 1, 0, ext);
            break;
        }
    }
    return ext;
}

bool Dir::operator==(const Dir& other) const {
    return isFile_ == other.isFile_ && path_.size() == other.path_.size() &&
           std::memcmp(path_.data(), other.path_.data(), path_.size()) == 0;
}

Dir operator+(const Dir& a, const Dir& b) {
    Dir sum(a);
    sum.append(b);
    return sum;
}

Dir operator+(const Dir& a, const String& b) {
    Dir sum(a);
    sum.append(b);
    return sum;
}

Dir operator+(const Dir& a, const char* b) {
    Dir sum(a);
    sum.append(b);
    return sum;
}

}  // namespace Ostrak
