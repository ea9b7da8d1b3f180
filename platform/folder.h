// SPDX-License-Identifier: MIT
// Folders: the process's current folder, creation, removal and listing; and the
// process's id, which names folders of a process's own.
// Paths follow the conventions of file.h.
#pragma once

#include <cstdint>
#include <string>

namespace Ostrak::Platform {

// The absolute current folder in the library's path form ("\" separators; on POSIX
// "/home/a" reads "\home\a"). Empty on failure.
[[nodiscard]] std::string currentFolder();
[[nodiscard]] bool setCurrentFolder(const char* path);
// The absolute form of the folder path, in the same form, resolved against the
// current folder as entering it would resolve it (POSIX: symbolic links and ".."
// resolved); empty when path names no folder that could be entered. The current
// folder stays as it is.
[[nodiscard]] std::string absoluteFolder(const char* path);
// The system's number of the running process, unique among the processes that run
// at the same time.
[[nodiscard]] std::uint32_t processId();
// Creates one folder; an existing folder counts as success.
[[nodiscard]] bool makeFolder(const char* path);
// Removes one empty folder.
[[nodiscard]] bool removeFolder(const char* path);
[[nodiscard]] bool isFolder(const char* path);

// True when a path that starts with "\" names the root of the file system (POSIX,
// where "\home\a" is "/home/a"); false where such a path has no meaning of its own
// (Win32, where paths start with a drive such as "C:").
[[nodiscard]] bool leadingSeparatorIsRoot();

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

// One listing of a folder's entries ("." and ".." included, as on Windows), taken
// first/next. The POSIX side snapshots the folder when the listing starts and hands
// the names out in byte order, so walks are repeatable; it lists regular files and
// folders only (no devices, pipes or sockets, whose opening could block) and skips
// symbolic links to folders, so a walk cannot loop.
class FolderListing {
public:
    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&& other) noexcept;
    ~FolderListing();

    // Starts listing the folder path; false when it cannot be listed.
    [[nodiscard]] bool start(const char* path);
    // The next entry; false when the listing is over.
    [[nodiscard]] bool next(FolderEntry& entry);
    [[nodiscard]] bool isOpen() const;
    void close();

private:
    void* state_ = nullptr;
};

}  // namespace Ostrak::Platform
