// SPDX-License-Identifier: MIT
// Whether a file exists, named by a path whose last component may be a pattern.
#pragma once

namespace Ostrak::FileIo {

// True when the first entry matching path ("*" and "?" allowed in its last
// component, compared without regard to case) exists and is not a folder.
[[nodiscard]] bool exists(const char* path);

}  // namespace Ostrak::FileIo
