// SPDX-License-Identifier: MIT
// Folders on disk: made along a path, deleted with their content; where a copy
// into a folder lands.
#pragma once

#include "core/dir.h"

namespace Ostrak::FileIo {

// Creates every missing folder of path (its file name left out).
[[nodiscard]] bool makeFolders(const Dir& path);
// Deletes folder path with everything in it.
[[nodiscard]] bool deleteFolder(const Dir& path);
// The destination of a copy of source to target (a folder target gets source's
// file name).
[[nodiscard]] Dir copyDestination(const Dir& source, const Dir& target);

}  // namespace Ostrak::FileIo
