// SPDX-License-Identifier: MIT
#include "platform/folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/common/primitives.h"
#include "platform/posix/path.h"

namespace Ostrak::Platform {

std::string currentFolder() {
    std::vector<char> name(4096);
    while (getcwd(name.data(), name.size()) == nullptr) {
        if (errno != ERANGE || name.size() >= (1u << 20)) return {};
        name.resize(name.size() * 2);
    }
    std::string folder(name.data());
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    return folder;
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

}  // namespace Ostrak::Platform
