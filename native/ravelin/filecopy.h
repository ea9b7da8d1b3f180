// SPDX-License-Identifier: MIT
// Small file helpers shared by the operations.
#pragma once

#include <cstdint>
#include <string>

#include "native/ravelin/result.h"
#include "platform/file.h"
#include "platform/folder_handle.h"

namespace Ostrak::Ravelin {

// Copies length bytes from the current position of from to the current position of
// to, through one 2048-byte block. False when either side fails.
[[nodiscard]] bool copyBytes(Platform::File& from, Platform::File& to, std::uint64_t length);

[[nodiscard]] bool readWord(Platform::File& file, std::uint32_t& value);
[[nodiscard]] bool writeWord(Platform::File& file, std::uint32_t value);

// Writes the file name of folder anew: fill(File&) writes the content into a new file
// under a free temporary name, which takes the name in one step once it is complete
// and on the storage device. A file under name is replaced, never written into, so
// its other hard links keep their data; a link there is replaced itself. Returns
// fill's result when it fails, FileNotOpened when the file cannot be written or put
// in place; on failure the temporary file goes and name is as it was.
template <typename Fill>
[[nodiscard]] Result writeAside(const Platform::FolderHandle& folder, const std::string& name,
                                Fill fill) {
    Platform::File file;
    std::string temporary;
    if (!folder.createTemporary(file, temporary)) return FileNotOpened;
    Result result = fill(file);
    if (result == Success && !file.flush()) result = FileNotOpened;
    file.close();
    if (result == Success && !folder.moveFile(temporary, folder, name)) result = FileNotOpened;
    if (result != Success) static_cast<void>(folder.removeFile(temporary));
    return result;
}

}  // namespace Ostrak::Ravelin
