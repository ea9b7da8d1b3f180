// SPDX-License-Identifier: MIT
// Files on disk, opened for one transfer at a time.
//
// Paths are the library's own: 8-bit Windows Latin-1 text in which "\" separates
// components. The POSIX side turns "\" into "/" at the system call; the Win32 side
// passes the text unchanged to the ANSI file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ostrak::Platform {

enum class OpenMode {
    Read,          // existing file only
    Write,         // create when missing, keep the content when present
    Truncate,      // create, or empty an existing file
    WriteExisting  // existing file only, content kept
};

class FolderHandle;

// An open file. Not copyable; closing twice is harmless.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Opens exclusively: no other handle, of this process or another, may hold the
    // file while this one is open (Win32 share mode 0; POSIX an flock held until
    // close). sequential is a read-ahead hint only. Only regular files open: a folder,
    // named pipe, socket or device is refused at once, without waiting for a peer.
    [[nodiscard]] bool open(const char* path, OpenMode mode, bool sequential);
    [[nodiscard]] bool isOpen() const;
    void close();

    [[nodiscard]] bool size(std::uint64_t& bytes) const;
    [[nodiscard]] bool seek(std::uint64_t position);
    [[nodiscard]] bool seekToEnd();
    // Transfers exactly length bytes (looping over short transfers); false when the
    // system refuses or, for a read, the end of the file comes first.
    [[nodiscard]] bool read(void* data, std::size_t length);
    [[nodiscard]] bool write(const void* data, std::size_t length);
    // Reads exactly length bytes at position, neither using nor moving the file's
    // position, so that two threads may read one open file at once; false as read.
    [[nodiscard]] bool readAt(std::uint64_t position, void* data, std::size_t length);
    // Cuts or extends the file at the current position.
    [[nodiscard]] bool setEnd();
    // Waits until the data written so far is on the storage device.
    [[nodiscard]] bool flush();

    // Copies length bytes at position from of this file to position to of target,
    // a file open for writing (the same file only when the two ranges do not
    // overlap). The system's own copy moves what it can without passing the bytes
    // through the process: copy_file_range on Linux, which also shares extents where
    // the file system can; the duplication of extents on Windows volumes that
    // support it. A read and write loop through a buffer moves the rest, and all of
    // it wherever the system refuses. Both files' positions are unspecified
    // afterwards. False when a transfer fails or this file ends before the range.
    [[nodiscard]] bool copyRangeTo(std::uint64_t from, File& target, std::uint64_t to,
                                   std::uint64_t length);

private:
    friend class FolderHandle;
    // Takes an open system handle as open does once the system has opened the file:
    // checks, locks and truncates it as mode asks; closes it on failure. name is for
    // the fault seam.
    [[nodiscard]] bool take(std::intptr_t handle, OpenMode mode, bool sequential, const char* name);

    std::intptr_t handle_ = -1;
};

// Tests: with true, every copyRangeTo takes its read and write loop, as on a system
// that refuses its own copy.
void forceCopyLoop(bool on);

[[nodiscard]] bool removeFile(const char* path);
// Renames from to to, replacing an existing file to in one step: to names either its
// old content or the new one, never a missing or partial file. Both paths lie in one
// folder (or at least one volume).
[[nodiscard]] bool replaceFile(const char* from, const char* to);
// True when path names an existing file that is not a folder.
[[nodiscard]] bool isFile(const char* path);
// True when both paths name one existing file, whatever their spelling: the same
// device and inode on POSIX (hard links included), the same volume and file index on
// Win32. False when either is missing.
[[nodiscard]] bool sameFile(const char* first, const char* second);
// The path as the system writes it, for messages: "\" becomes "/" on POSIX; Win32
// gives it back unchanged.
[[nodiscard]] std::string displayPath(const char* path);

}  // namespace Ostrak::Platform
