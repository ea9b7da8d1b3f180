// SPDX-License-Identifier: MIT
// The browser side's files and folders: a volume that the page's script provides as
// Module.ostrakVolume, whose members are asynchronous (the page's files are read and
// written through promises). The build suspends the program at each call until the
// promise settles (Asyncify), so the program sees ordinary blocking calls.
//
// Paths given to the volume are absolute, "/" separated, without "." or ".."
// components; the root "/" is the folder the page was given. Handles are small
// positive numbers; negative answers are failures. Internal to the platform library.
#pragma once

#include <cstdint>
#include <string>

namespace Ostrak::Platform::Volume {

// Kinds of path.
constexpr int kMissing = 0;
constexpr int kFile = 1;
constexpr int kFolder = 2;

// The volume path of a library path (see file.h) taken from the current folder.
[[nodiscard]] std::string absolute(const char* path);
// The current folder as a volume path.
[[nodiscard]] const std::string& current();
void setCurrent(std::string folder);
// The volume path of name inside the volume folder folder.
[[nodiscard]] std::string child(const std::string& folder, const std::string& name);

// mode is OpenMode's value; exclusive: fail when the file exists.
[[nodiscard]] int open(const std::string& path, int mode, bool exclusive);
void close(int handle);
[[nodiscard]] double size(int handle);
// Bytes moved at position (0: the end of the file, for a read); negative on failure.
[[nodiscard]] int read(int handle, std::uint64_t position, void* data, std::size_t length);
[[nodiscard]] int write(int handle, std::uint64_t position, const void* data, std::size_t length);
[[nodiscard]] bool truncate(int handle, std::uint64_t length);
[[nodiscard]] bool flush(int handle);
[[nodiscard]] int kind(const std::string& path);
[[nodiscard]] bool remove(const std::string& path);
[[nodiscard]] bool rename(const std::string& from, const std::string& to);
[[nodiscard]] bool makeFolder(const std::string& path);
[[nodiscard]] bool removeFolder(const std::string& path);
// The entries of a folder, one a line, each "f" (file) or "d" (folder) then the name;
// false when it cannot be listed.
[[nodiscard]] bool list(const std::string& path, std::string& entries);
// The bytes the volume may still take; negative when it cannot tell.
[[nodiscard]] double freeBytes();
// True when the page's language is French.
[[nodiscard]] bool languageIsFrench();

}  // namespace Ostrak::Platform::Volume
