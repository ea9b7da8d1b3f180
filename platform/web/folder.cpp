// SPDX-License-Identifier: MIT
// Folders of the page's volume. The volume has no links and no other process works
// in it, so a held folder is its path.
#include "platform/folder.h"

#include <cerrno>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/folder_handle.h"
#include "platform/web/volume.h"

namespace Ostrak::Platform {

namespace {

std::string libraryPath(const std::string& volumePath) {
    // Turns a volume path back into backslash-separated form, so "/out/cd" becomes "\out\cd" and
    // the root "/" becomes "\".
    std::string converted = volumePath;
    for (char& c : converted) {
        if (c == '/') c = '\\';
    }
    return converted;
}

bool isComponent(const std::string& name) {
    // A name is accepted only as a single component: non-empty, not "." or "..", and free of
    // either separator and of NUL. Because of this, Volume::child on a held folder never leaves
    // that folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// createFile sets this when it refuses because something already exists at the name, and
// lastCreateFoundName reads it back. Each createFile call resets it first.
bool lastCreateFound = false;

}  // namespace

std::string currentFolder() { return libraryPath(Volume::current()); }

std::string absoluteFolder(const char* path) {
    // An empty path is refused here, because Volume::absolute would otherwise resolve it to the
    // current folder.
    if (path[0] == '\0') return {};
    const std::string folder = Volume::absolute(path);
    // An empty string means the path is not an existing folder.
    return Volume::kind(folder) == Volume::kFolder ? libraryPath(folder) : std::string();
}

bool setCurrentFolder(const char* path) {
    if (path[0] == '\0') return false;
    const std::string folder = Volume::absolute(path);
    if (Volume::kind(folder) != Volume::kFolder) return false;
    Volume::setCurrent(folder);
    return true;
}

// One program runs in the page at a time.
std::uint32_t processId() { return 1; }

bool makeFolder(const char* path) {
    const std::string folder = Volume::absolute(path);
    // An existing folder counts as success, so making the same folder twice is not an error.
    return Volume::kind(folder) == Volume::kFolder || Volume::makeFolder(folder);
}

bool removeFolder(const char* path) { return Volume::removeFolder(Volume::absolute(path)); }

bool isFolder(const char* path) { return Volume::kind(Volume::absolute(path)) == Volume::kFolder; }

bool leadingSeparatorIsRoot() { return true; }

bool readFolderEntries(const char* path, std::vector<FolderEntry>& entries) {
    std::string text;
    if (!Volume::list(Volume::absolute(path), text)) return false;
    // Entries are appended to whatever the vector already holds, and "." and ".." always come
    // first.
    entries.push_back({".", true});
    entries.push_back({"..", true});
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // Each line is a kind letter followed by the name: "dsub" gives folder "sub" and "fa.txt"
        // gives file "a.txt". A line with nothing after the letter is skipped.
        if (line.size() > 1) entries.push_back({line.substr(1), line[0] == 'd'});
        // npos means the last line had no newline, and substr has already taken it to the end of
        // the text.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

bool FolderHandle::open(const char* path) {
    close();
    if (path[0] == '\0') return false;
    const std::string folder = Volume::absolute(path);
    if (Volume::kind(folder) != Volume::kFolder) return false;
    path_ = folder;
    // handle_ 0 only marks the handle as open; the folder itself is held as its absolute volume
    // path.
    handle_ = 0;
    return true;
}

bool FolderHandle::openChild(const FolderHandle& parent, const std::string& name) {
    close();
    if (!parent.isOpen() || !isComponent(name)) return false;
    const std::string folder = Volume::child(parent.path_, name);
    if (Volume::kind(folder) != Volume::kFolder) return false;
    path_ = folder;
    handle_ = 0;
    return true;
}

bool FolderHandle::isOpen() const { return handle_ >= 0; }

void FolderHandle::close() {
    handle_ = -1;
    path_.clear();
}

bool FolderHandle::makeFolder(const std::string& name) const {
    if (!isOpen() || !isComponent(name)) return false;
    const std::string folder = Volume::child(path_, name);
    return Volume::kind(folder) == Volume::kFolder || Volume::makeFolder(folder);
}

bool FolderHandle::openFile(File& file, const std::string& name, OpenMode mode,
                            bool sequential) const {
    file.close();
    if (!isOpen() || !isComponent(name) || FileFaults::openFails(name.c_str())) return false;
    const int handle = Volume::open(Volume::child(path_, name), static_cast<int>(mode), false);
    // Both openFile and createFile pass the bare name, not the full path, to take, so FileFaults
    // tracks files by name.
    return handle > 0 && file.take(handle, mode, sequential, name.c_str());
}

bool FolderHandle::createFile(File& file, const std::string& name) const {
    file.close();
    lastCreateFound = false;
    if (!isOpen() || !isComponent(name) || FileFaults::openFails(name.c_str())) return false;
    const std::string path = Volume::child(path_, name);
    // Anything already at the name, file or folder, refuses creation and records that in
    // lastCreateFound. The exclusive open below also fails if the name is taken.
    if (Volume::kind(path) != Volume::kMissing) {
        lastCreateFound = true;
        return false;
    }
    const int handle = Volume::open(path, static_cast<int>(OpenMode::Write), true);
    return handle > 0 && file.take(handle, OpenMode::Write, false, name.c_str());
}

bool lastCreateFoundName() { return lastCreateFound; }

bool FolderHandle::moveFile(const std::string& from, const FolderHandle& target,
                            const std::string& to) const {
    // Both handles must be open and both names single components before the volume is asked to
    // rename.
    return isOpen() && target.isOpen() && isComponent(from) && isComponent(to) &&
           Volume::rename(Volume::child(path_, from), Volume::child(target.path_, to));
}

bool FolderHandle::removeFile(const std::string& name) const {
    if (!isOpen() || !isComponent(name)) return false;
    const std::string path = Volume::child(path_, name);
    return Volume::kind(path) == Volume::kFile && Volume::remove(path);
}

// Nothing but the program can put another file in the name's place.
bool FolderHandle::removeOpenFile(const std::string& name, File& file) const {
    // The file is closed before removal. If it was not open, nothing is removed and the result is
    // false.
    const bool held = file.isOpen();
    file.close();
    return held && removeFile(name);
}

bool FolderHandle::removeFolder(const std::string& name) const {
    return isOpen() && isComponent(name) && Volume::removeFolder(Volume::child(path_, name));
}

bool FolderHandle::isFree(const std::string& name) const {
    return isOpen() && isComponent(name) &&
           Volume::kind(Volume::child(path_, name)) == Volume::kMissing;
}

bool FolderHandle::nameFits(const std::string& name) const {
    // Only the length is checked: any name of up to 255 bytes fits, and the components are not
    // validated here.
    return isOpen() && name.size() <= 255;
}

}  // namespace Ostrak::Platform
