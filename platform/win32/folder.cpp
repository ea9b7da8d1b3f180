#include "platform/folder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win32/windows_api.h"

namespace Ostrak::Platform {

std::string currentFolder() {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return {};
    std::string folder(needed, '\0');
    const DWORD length = GetCurrentDirectoryA(needed, folder.data());
    if (length == 0 || length >= needed) return {};
    folder.resize(length);
    return folder;
}

bool setCurrentFolder(const char* path) {
    return path[0] != '\0' && SetCurrentDirectoryA(path) != 0;
}

bool makeFolder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && isFolder(path);
}

bool removeFolder(const char* path) { return RemoveDirectoryA(path) != 0; }

bool isFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool leadingSeparatorIsRoot() { return false; }

namespace {

struct ListingState {
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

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

// The listing is taken whole with FindFirstFileA/FindNextFileA and handed out in byte
// order, as on POSIX, so that walks are the same on every system. Junctions and other
// reparse points to folders are left out, so a walk cannot loop.
bool FolderListing::start(const char* path) {
    close();
    std::string pattern(path);
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern.c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return false;
    auto* state = new ListingState;
    do {
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        state->entries.push_back({found.cFileName, folder});
    } while (FindNextFileA(handle, &found));
    FindClose(handle);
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
