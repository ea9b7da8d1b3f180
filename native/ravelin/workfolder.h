// SPDX-License-Identifier: MIT
// Names of the files that the library reads and writes for the host.
//
// Paths use "\" as separator, as the platform layer expects; on POSIX it becomes "/".
// Names are built in std::string, so they have no length limit of their own: a path
// the system refuses simply fails to open.
#pragma once

#include <string>

namespace Ostrak::Ravelin {

// The work folder, relative to the host process's current folder.
inline constexpr const char* kWorkFolder = ".\\Patch";

// True when a name given by the host stays inside the work folder: not empty, not
// absolute ("\x", "/x", "x:"), with no ".." component and no Win32 device name
// ("NUL", "com1.txt"). "\" and "/" both separate components, so sub-folders
// ("a\b", "a/b") are allowed.
bool isNameInsideFolder(const std::string& name);

// True when a component of name, read from folder down, is a symbolic link (or on
// Win32 a junction): writing there could reach outside the work folder. Components
// that do not exist yet are no links.
bool passesThroughLink(const std::string& folder, const std::string& name);

// name with "/" read as "\", so that two spellings of one path compare equal.
std::string normalisedName(const std::string& name);

// folder + "\" + name.
std::string childPath(const std::string& folder, const std::string& name);
// The folder that receives a container's parts: the container's path + "_".
std::string partsFolder(const std::string& containerPath);
// folder + "\" + index written with at least four digits ("0042").
std::string numberedPath(const std::string& folder, int index);
// The folder that holds path ("." when path has no separator).
std::string parentFolder(const std::string& path);

}  // namespace Ostrak::Ravelin
