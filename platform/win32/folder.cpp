// SPDX-License-Identifier: MIT
#include "platform/folder.h"

#include <vector>

#include "platform/common/primitives.h"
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

std::uint32_t processId() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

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

// Junctions and other reparse points to folders are left out, so a walk cannot loop.
bool readFolderEntries(const char* path, std::vector<FolderEntry>& entries) {
    std::string pattern(path);
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern.c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return false;
    do {
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        entries.push_back({found.cFileName, folder});
    } while (FindNextFileA(handle, &found));
    FindClose(handle);
    return true;
}

}  // namespace Ostrak::Platform
