// SPDX-License-Identifier: MIT
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/folder_handle.h"
#include "platform/posix/path.h"

namespace Ostrak::Platform {

namespace {

std::string libraryPath(std::string folder) {
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    return folder;
}

}  // namespace

std::string currentFolder() {
    std::vector<char> name(4096);
    while (getcwd(name.data(), name.size()) == nullptr) {
        if (errno != ERANGE || name.size() >= (1u << 20)) return {};
        name.resize(name.size() * 2);
    }
    return libraryPath(name.data());
}

std::string absoluteFolder(const char* path) {
    const std::string systemName = systemPath(path);
    // Entering a folder takes the right to search it.
    if (systemName.empty() || access(systemName.c_str(), X_OK) != 0) return {};
    char* resolved = realpath(systemName.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string folder(resolved);
    free(resolved);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    return libraryPath(std::move(folder));
}

bool setCurrentFolder(const char* path) {
    const std::string systemName = systemPath(path);
    return !systemName.empty() && chdir(systemName.c_str()) == 0;
}

std::uint32_t processId() { return static_cast<std::uint32_t>(getpid()); }

bool makeFolder(const char* path) {
    const std::string systemName = systemPath(path);
    if (mkdir(systemName.c_str(), 0777) == 0) return true;
    return errno == EEXIST && isFolder(path);
}

bool removeFolder(const char* path) { return rmdir(systemPath(path).c_str()) == 0; }

bool isFolder(const char* path) {
    struct stat info {};
    return stat(systemPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool leadingSeparatorIsRoot() { return true; }

namespace {

// Regular files (symbolic links to them included) are files; real folders are
// folders; everything else is left out of the listing.
bool describeEntry(const std::string& folder, const char* name, FolderEntry& entry) {
    const std::string full = folder + "/" + name;
    struct stat own {};
    if (lstat(full.c_str(), &own) != 0) return false;
    if (S_ISDIR(own.st_mode)) {
        entry = {name, true};
        return true;
    }
    struct stat target {};
    if (stat(full.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
    entry = {name, false};
    return true;
}

}  // namespace

bool readFolderEntries(const char* path, std::vector<FolderEntry>& entries) {
    const std::string folder = path[0] == '\0' ? std::string(1, '.') : systemPath(path);
    DIR* handle = opendir(folder.c_str());
    if (handle == nullptr) return false;
    while (const dirent* found = readdir(handle)) {
        FolderEntry entry;
        if (describeEntry(folder, found->d_name, entry)) entries.push_back(std::move(entry));
    }
    closedir(handle);
    return true;
}

namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

bool isComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

template <typename Call>
int retried(Call call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

bool FolderHandle::open(const char* path) {
    close();
    const std::string systemName = systemPath(path);
    const int fd =
        retried([&] { return ::open(systemName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

bool FolderHandle::openChild(const FolderHandle& parent, const std::string& name) {
    close();
    if (!parent.isOpen() || !isComponent(name)) return false;
    const int fd = retried([&] {
        return ::openat(descriptor(parent.handle_), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

bool FolderHandle::isOpen() const { return handle_ >= 0; }

void FolderHandle::close() {
    if (handle_ >= 0) ::close(descriptor(handle_));
    handle_ = -1;
}

bool FolderHandle::makeFolder(const std::string& name) const {
    if (!isOpen() || !isComponent(name)) return false;
    if (::mkdirat(descriptor(handle_), name.c_str(), 0777) == 0) return true;
    struct stat info {};
    return errno == EEXIST &&
           fstatat(descriptor(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

bool FolderHandle::openFile(File& file, const std::string& name, OpenMode mode,
                            bool sequential) const {
    file.close();
    if (!isOpen() || !isComponent(name) || FileFaults::openFails(name.c_str())) return false;
    const int fd = retried([&] {
        return ::openat(descriptor(handle_), name.c_str(), openFlags(mode) | O_NOFOLLOW, 0666);
    });
    return fd >= 0 && file.take(fd, mode, sequential, name.c_str());
}

bool FolderHandle::createFile(File& file, const std::string& name) const {
    file.close();
    if (!isOpen() || !isComponent(name) || FileFaults::openFails(name.c_str())) return false;
    const int fd = retried([&] {
        return ::openat(descriptor(handle_), name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    });
    return fd >= 0 && file.take(fd, OpenMode::Write, false, name.c_str());
}

bool lastCreateFoundName() { return errno == EEXIST; }

bool FolderHandle::moveFile(const std::string& from, const FolderHandle& target,
                            const std::string& to) const {
    return isOpen() && target.isOpen() && isComponent(from) && isComponent(to) &&
           ::renameat(descriptor(handle_), from.c_str(), descriptor(target.handle_), to.c_str()) ==
               0;
}

bool FolderHandle::removeFile(const std::string& name) const {
    return isOpen() && isComponent(name) && ::unlinkat(descriptor(handle_), name.c_str(), 0) == 0;
}

bool FolderHandle::removeOpenFile(const std::string& name, File& file) const {
    struct stat named {};
    struct stat held {};
    const bool same =
        isOpen() && isComponent(name) && file.isOpen() &&
        fstatat(descriptor(handle_), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstat(descriptor(file.handle_), &held) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino;
    file.close();
    return same && ::unlinkat(descriptor(handle_), name.c_str(), 0) == 0;
}

bool FolderHandle::removeFolder(const std::string& name) const {
    return isOpen() && isComponent(name) &&
           ::unlinkat(descriptor(handle_), name.c_str(), AT_REMOVEDIR) == 0;
}

bool FolderHandle::isFree(const std::string& name) const {
    struct stat info {};
    return isOpen() && isComponent(name) &&
           fstatat(descriptor(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == ENOENT;
}

bool FolderHandle::nameFits(const std::string& name) const {
    if (!isOpen()) return false;
    const long limit = fpathconf(descriptor(handle_), _PC_NAME_MAX);
    return name.size() <= static_cast<std::size_t>(limit > 0 ? limit : 255);
}

}  // namespace Ostrak::Platform
