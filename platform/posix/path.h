// SPDX-License-Identifier: MIT
// The library's paths ("\" separators) as POSIX system paths ("/" separators).
#pragma once

#include <string>

namespace Ostrak::Platform {

inline std::string systemPath(const char* path) {
    std::string converted(path);
    for (char& c : converted) {
        if (c == '\\') c = '/';
    }
    return converted;
}

}  // namespace Ostrak::Platform
