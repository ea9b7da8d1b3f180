// SPDX-License-Identifier: MIT
// Names of the files that the library reads and writes for the host.
//
// Paths use "\" as separator, as the platform layer expects; on POSIX it becomes "/".
// Below the work folder, names are reached one component at a time from held folders
// (reachName), so only each component's own length is limited.
#pragma once

#include <string>

#include "platform/folder_handle.h"

namespace Ostrak::Ravelin {

// The work folder, relative to the host process's current folder.
inline constexpr const char* kWorkFolder = ".\\Patch";

// True when a name given by the host stays inside the work folder: not empty, not
// absolute ("\x", "/x", "x:"), with no ".." component and no Win32 device name
// ("NUL", "com1.txt"). "\" and "/" both separate components, so sub-folders
// ("a\b", "a/b") are allowed.
[[nodiscard]] bool isNameInsideFolder(const std::string& name);

// Where a name given by the host lies: the folder that holds it, held open, and its
// last component.
struct Place {
    Platform::FolderHandle folder;
    std::string leaf;
};

// Holds the folder of name, reached from folder down one component at a time without
// following a link, so that no later call on it can be led outside folder. False when
// name does not stay inside folder, or a folder on the way is missing or a link.
[[nodiscard]] bool reachName(const std::string& folder, const std::string& name, Place& place);

// "0042": index written with at least four digits, the name of a part or dump file.
[[nodiscard]] std::string numberedName(int index);

// folder + "\" + index written with at least four digits ("0042").
[[nodiscard]] std::string numberedPath(const std::string& folder, int index);

}  // namespace Ostrak::Ravelin
