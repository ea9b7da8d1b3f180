// SPDX-License-Identifier: MIT
// The seam through which a test build makes file operations fail. File asks it
// before each open, read, write and resize. The platform library's own side
// (file_faults.cpp beside this header) never fails anything; the test builds of the
// programs link platform/testing/file_faults.cpp in its place, which fails the
// operation a test names. Internal to the platform library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostrak::Platform::FileFaults {

enum class Operation { Open, Read, Write, Resize, Rename };

// True when the open of path is to fail.
[[nodiscard]] bool openFails(const char* path);
// True when the rename (replaceFile) onto the path to is to fail.
[[nodiscard]] bool renameFails(const char* to);
// True, with bytes set, when the free space of every volume is to read as bytes.
[[nodiscard]] bool freeSpaceOverride(std::uint64_t& bytes);
// Each handle File opens and closes, so that its later operations know the path.
void opened(std::intptr_t handle, const char* path);
void closed(std::intptr_t handle);
// True when this read or write of bytes, or resize (bytes 0), through handle is to
// fail.
[[nodiscard]] bool fails(std::intptr_t handle, Operation operation, std::size_t bytes);

}  // namespace Ostrak::Platform::FileFaults
