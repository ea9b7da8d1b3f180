// SPDX-License-Identifier: MIT
// What each system's side gives the sources in common/: the few calls that differ
// between systems, under the loops and bookkeeping both sides share. Internal to
// the platform library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/folder.h"

namespace Ostrak::Platform {

// Appends the entries of the folder at path ("" is the current folder) in any order,
// leaving out what folder.h says a listing leaves out. False when the folder cannot
// be listed.
[[nodiscard]] bool readFolderEntries(const char* path, std::vector<FolderEntry>& entries);

// One system transfer of at most length bytes with an open handle of File. done is
// what was moved: 0 at the end of the file for a read. False when the system
// refuses.
[[nodiscard]] bool readSome(std::intptr_t handle, void* data, std::size_t length,
                            std::size_t& done);
[[nodiscard]] bool writeSome(std::intptr_t handle, const void* data, std::size_t length,
                             std::size_t& done);
// As readSome, at position of the file, whatever the handle's position: two threads
// may read one handle at once this way.
[[nodiscard]] bool readSomeAt(std::intptr_t handle, std::uint64_t position, void* data,
                              std::size_t length, std::size_t& done);

// One attempt of the system's own copy of at most length bytes from position from of
// handle source to position to of handle target. done is what was moved: 0 when the
// source ends. Refused: the system offers no such copy for these files or this range,
// and the caller moves the bytes itself.
enum class SystemCopy { Moved, Refused, Failed };
[[nodiscard]] SystemCopy copySome(std::intptr_t source, std::uint64_t from, std::intptr_t target,
                                  std::uint64_t to, std::uint64_t length, std::uint64_t& done);
// True when the last failed FolderHandle::createFile failed because the name was
// taken.
[[nodiscard]] bool lastCreateFoundName();

// The alignment the system's copy asks of both positions and of the length (1: none).
[[nodiscard]] std::uint64_t systemCopyAlignment();

}  // namespace Ostrak::Platform
