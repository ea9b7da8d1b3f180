// SPDX-License-Identifier: MIT
// The Windows API for the Win32 side only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace Ostrak::Platform {

// The HANDLE that the portable classes hold as a std::intptr_t (a descriptor on
// POSIX). A HANDLE is an opaque value that the system hands out and takes back,
// never dereferenced, so the cast loses no pointer provenance that could matter.
inline HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace Ostrak::Platform
