// SPDX-License-Identifier: MIT
// The handles File holds open, so that the clean-up of an interrupted run, which
// runs on a thread of its own, can close them before it removes their files (a file
// opened with share mode 0 cannot be removed while open). Internal to the Win32 side.
#pragma once

#include "platform/win32/windows_api.h"

namespace Ostrak::Platform::OpenFiles {

// CreateFileA with share mode 0, the handle listed; once closeAll has begun, waits
// for the end of the process.
[[nodiscard]] HANDLE open(const char* path, DWORD access, DWORD disposition, DWORD flags);
void remove(HANDLE handle);
// Waits for the opens under way, closes every listed handle and holds every later
// open back.
void closeAll();

}  // namespace Ostrak::Platform::OpenFiles
