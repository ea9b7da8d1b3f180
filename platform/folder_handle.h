// SPDX-License-Identifier: MIT
// A folder held open, and the entries directly inside it reached by name relative to
// the handle: once a folder is held, what lies below it is never looked up again by
// a path from the top, so swapping a folder on the way for a link cannot redirect a
// later call.
//
// Names given to the members are one component in UTF-8 (no "\" or "/", not "." or
// ".."). Below the handle, no call follows a symbolic link (on Win32 any reparse
// point): opening a link as a file or a folder fails. On Win32 a held folder is open
// without delete sharing, so it cannot be renamed or removed while held.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace Ostrak::Platform {

class FolderHandle {
public:
    FolderHandle() = default;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    ~FolderHandle();

    // Holds the folder path (the library's path form, as file.h; the path itself may
    // pass through links: it is the user's choice of folder).
    [[nodiscard]] bool open(const char* path);
    // Holds the folder name inside parent; fails when it is missing or a link.
    [[nodiscard]] bool openChild(const FolderHandle& parent, const std::string& name);
    [[nodiscard]] bool isOpen() const;
    void close();

    // Creates the folder name; an existing folder (not a link) counts as success.
    [[nodiscard]] bool makeFolder(const std::string& name) const;
    // Opens the regular file name as File::open does (exclusive use, regular files
    // only), without following a link.
    [[nodiscard]] bool openFile(File& file, const std::string& name, OpenMode mode,
                                bool sequential) const;
    // Creates the new file name, open for reading and writing; fails when name exists,
    // a link included.
    [[nodiscard]] bool createFile(File& file, const std::string& name) const;
    // Creates a new file under a name that was free, chosen here ("~ravelin-" and
    // hexadecimal digits, ".tmp"): no existing file is ever opened or replaced.
    [[nodiscard]] bool createTemporary(File& file, std::string& name) const;
    // Renames from (inside this folder) to to inside target, replacing an existing
    // file to in one step; to never follows a link, it is replaced itself.
    [[nodiscard]] bool moveFile(const std::string& from, const FolderHandle& target,
                                const std::string& to) const;
    // Removes the name (a file or a link, never what a link leads to); the data of
    // other hard links to the file stays. False when it is missing too.
    [[nodiscard]] bool removeFile(const std::string& name) const;
    // Removes name only while it still names the open file, not a file put in its
    // place since it was opened. Closes file.
    [[nodiscard]] bool removeOpenFile(const std::string& name, File& file) const;
    // Removes the empty folder name.
    [[nodiscard]] bool removeFolder(const std::string& name) const;
    // True when name is free: no file, folder or link has it.
    [[nodiscard]] bool isFree(const std::string& name) const;
    // True when name is short enough for a component of this folder's file system.
    [[nodiscard]] bool nameFits(const std::string& name) const;

private:
    std::intptr_t handle_ = -1;
    std::string path_;  // Win32: the held folder's full path (UTF-8), for the calls by name
};

}  // namespace Ostrak::Platform
