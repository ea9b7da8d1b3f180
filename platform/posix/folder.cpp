#include "platform/folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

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

struct ListingState {
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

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

FolderListing::FolderListing(FolderListing&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

FolderListing::~FolderListing() { close(); }

bool FolderListing::start(const char* path) {
    close();
    const std::string folder = path[0] == '\0' ? std::string(1, '.') : systemPath(path);
    DIR* handle = opendir(folder.c_str());
    if (handle == nullptr) return false;
    auto* state = new ListingState;
    while (const dirent* found = readdir(handle)) {
        FolderEntry entry;
        if (describeEntry(folder, found->d_name, entry)) state->entries.push_back(std::move(entry));
    }
    closedir(handle);
    std::sort(state->entries.begin(), state->entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    state_ = state;
    return true;
}

bool FolderListing::next(FolderEntry& entry) {
    auto* state = static_cast<ListingState*>(state_);
    if (state == nullptr || state->next >= state->entries.size()) return false;
    entry = state->entries[state->next++];
    return true;
}

bool FolderListing::isOpen() const { return state_ != nullptr; }

void FolderListing::close() {
    delete static_cast<ListingState*>(state_);
    state_ = nullptr;
}

}  // namespace Ostrak::Platform
