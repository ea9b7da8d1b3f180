// SPDX-License-Identifier: MIT
#include "platform/run.h"

#include <atomic>

#include "platform/common/file_faults.h"
#include "platform/common/removals.h"
#include "platform/win32/open_files.h"
#include "platform/win32/windows_api.h"

namespace Ostrak::Platform {

namespace {

// The status of a process that Ctrl+C ended (STATUS_CONTROL_C_EXIT).
constexpr UINT kInterruptedStatus = 0xC000013A;

// The RunLock's handle while one is held: closed by the handler, so that its file is
// gone once the process is (the system would close it too, but not before the end is
// reported).
std::atomic<HANDLE> heldLock{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            break;
        default:
            return FALSE;
    }
    OpenFiles::closeAll();
    if (HANDLE lock = heldLock.exchange(nullptr)) CloseHandle(lock);
    if (const Removals* list = currentRemovals.load()) {
        for (const std::string& file : list->files) DeleteFileA(file.c_str());
        for (const std::string& folder : list->folders) RemoveDirectoryA(folder.c_str());
    }
    // Nothing else of the program runs: no exit handler, no destructor.
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    return TRUE;
}

}  // namespace

RunLock::~RunLock() { release(); }

RunLock::Outcome RunLock::take(const char* path) {
    release();
    // Share mode 0 makes every other open fail; the system removes the file with
    // the handle, when the process ends too.
    HANDLE handle =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::Busy : Outcome::Unavailable;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    path_ = path;
    heldLock = handle;
    return Outcome::Held;
}

void RunLock::release() {
    if (handle_ == -1) return;
    HANDLE handle = handleOf(handle_);
    HANDLE listed = handle;
    heldLock.compare_exchange_strong(listed, nullptr);
    CloseHandle(handle);
    handle_ = -1;
}

bool freeSpace(const char* folder, std::uint64_t& bytes) {
    if (FileFaults::freeSpaceOverride(bytes)) return true;
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExA(folder, &available, nullptr, nullptr) == 0) return false;
    bytes = available.QuadPart;
    return true;
}

std::uint64_t fileSizeLimit() { return UINT64_MAX; }

void removeOnInterrupt(const std::vector<std::string>& files,
                       const std::vector<std::string>& folders) {
    if (publishRemovals(new Removals{files, folders}) == nullptr) {
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
}

}  // namespace Ostrak::Platform
