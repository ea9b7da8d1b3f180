// SPDX-License-Identifier: MIT
// The library's paths ("\" separators) as POSIX system paths ("/" separators), and
// the open flags of each mode of File. Internal to the platform library.
#pragma once

#include <string>

#include "platform/file.h"

namespace Ostrak::Platform {

[[nodiscard]] int openFlags(OpenMode mode);

[[nodiscard]] inline std::string systemPath(const char* path) {
    std::string converted(path);
    for (char& c : converted) {
        if (c == '\\') c = '/';
    }
    return converted;
}

}  // namespace Ostrak::Platform
