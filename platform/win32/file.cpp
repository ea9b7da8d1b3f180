// SPDX-License-Identifier: MIT
#include "platform/file.h"

#include <vector>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/win32/open_files.h"
#include "platform/win32/windows_api.h"

namespace Ostrak::Platform {

namespace {

// ReadFile and WriteFile take 32-bit counts; larger transfers go in these steps.
constexpr std::size_t kTransferStep = 0x40000000;

DWORD step(std::size_t length) {
    return static_cast<DWORD>(length < kTransferStep ? length : kTransferStep);
}

}  // namespace

namespace OpenFiles {

namespace {

// Held shared by each open from before the file is made until its handle is listed,
// and for good by closeAll, so that no open slips between closeAll and the removals.
SRWLOCK opening = SRWLOCK_INIT;
SRWLOCK listing = SRWLOCK_INIT;
// Few files are open at once: a short list.
std::vector<HANDLE>& handles() {
    static std::vector<HANDLE> open;
    return open;
}

}  // namespace

HANDLE open(const char* path, DWORD access, DWORD disposition, DWORD flags) {
    AcquireSRWLockShared(&opening);
    HANDLE handle = CreateFileA(path, access, 0, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        AcquireSRWLockExclusive(&listing);
        handles().push_back(handle);
        ReleaseSRWLockExclusive(&listing);
    }
    ReleaseSRWLockShared(&opening);
    return handle;
}

void remove(HANDLE handle) {
    AcquireSRWLockExclusive(&listing);
    std::vector<HANDLE>& open = handles();
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (open[i] == handle) {
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    ReleaseSRWLockExclusive(&listing);
}

void closeAll() {
    AcquireSRWLockExclusive(&opening);  // never released: the process is ending
    AcquireSRWLockExclusive(&listing);
    for (HANDLE handle : handles()) CloseHandle(handle);
    handles().clear();
    ReleaseSRWLockExclusive(&listing);
}

}  // namespace OpenFiles

bool File::open(const char* path, OpenMode mode, bool sequential) {
    close();
    if (FileFaults::openFails(path)) return false;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case OpenMode::Read:
            access = GENERIC_READ;
            break;
        case OpenMode::Write:
            disposition = OPEN_ALWAYS;
            break;
        case OpenMode::Truncate:
            disposition = CREATE_ALWAYS;
            break;
        case OpenMode::WriteExisting:
            break;
    }
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    // Share mode 0: no other handle may use the file while this one is open.
    HANDLE handle = OpenFiles::open(path, access, disposition, flags);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        OpenFiles::remove(handle);
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    FileFaults::opened(handle_, path);
    return true;
}

bool File::isOpen() const { return handle_ != -1; }

void File::close() {
    if (handle_ != -1) {
        FileFaults::closed(handle_);
        OpenFiles::remove(handleOf(handle_));
        CloseHandle(handleOf(handle_));
        handle_ = -1;
    }
}

bool File::size(std::uint64_t& bytes) const {
    LARGE_INTEGER size;
    if (handle_ == -1 || !GetFileSizeEx(handleOf(handle_), &size)) return false;
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

bool File::seek(std::uint64_t position) {
    if (handle_ == -1 || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(handleOf(handle_), distance, nullptr, FILE_BEGIN) != 0;
}

bool File::seekToEnd() {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return handle_ != -1 && SetFilePointerEx(handleOf(handle_), zero, nullptr, FILE_END) != 0;
}

bool readSome(std::intptr_t handle, void* data, std::size_t length, std::size_t& done) {
    DWORD moved = 0;
    if (!ReadFile(handleOf(handle), data, step(length), &moved, nullptr)) return false;
    done = moved;
    return true;
}

bool writeSome(std::intptr_t handle, const void* data, std::size_t length, std::size_t& done) {
    DWORD moved = 0;
    if (!WriteFile(handleOf(handle), data, step(length), &moved, nullptr)) return false;
    done = moved;
    return true;
}

bool readSomeAt(std::intptr_t handle, std::uint64_t position, void* data, std::size_t length,
                std::size_t& done) {
    // On a handle opened without overlapped I/O, the offset given here is where the
    // read takes place; the end of the file reads as nothing moved.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD moved = 0;
    if (!ReadFile(handleOf(handle), data, step(length), &moved, &at)) {
        if (GetLastError() != ERROR_HANDLE_EOF) return false;
        moved = 0;
    }
    done = moved;
    return true;
}

namespace {

// The duplication of extents (a file system control of Windows Server 2016 and
// later, on ReFS volumes): the target's range comes to share the source's clusters.
// Defined here from its documented control code and input layout.
constexpr DWORD kDuplicateExtentsToFile = 0x00098344;
struct DuplicateExtents {
    HANDLE source;
    LARGE_INTEGER sourceOffset;
    LARGE_INTEGER targetOffset;
    LARGE_INTEGER byteCount;
};

// Positions and lengths of a duplication must be whole clusters; 64 KiB is a whole
// number of clusters for every cluster size ReFS uses.
constexpr std::uint64_t kClusterAlignment = 0x10000;
// Bytes duplicated per call, well under the control's 4 GiB limit.
constexpr std::uint64_t kDuplicateStep = 0x40000000;

bool setSize(HANDLE file, std::uint64_t size) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
}

}  // namespace

std::uint64_t systemCopyAlignment() { return kClusterAlignment; }

SystemCopy copySome(std::intptr_t source, std::uint64_t from, std::intptr_t target,
                    std::uint64_t to, std::uint64_t length, std::uint64_t& done) {
    const std::uint64_t count = length < kDuplicateStep ? length : kDuplicateStep;
    LARGE_INTEGER sourceSize;
    LARGE_INTEGER targetSize;
    if (!GetFileSizeEx(handleOf(source), &sourceSize) ||
        !GetFileSizeEx(handleOf(target), &targetSize)) {
        return SystemCopy::Failed;
    }
    if (from + count > static_cast<std::uint64_t>(sourceSize.QuadPart)) return SystemCopy::Refused;
    // The target range must exist before clusters can be shared into it; a refusal
    // gives the file back its size.
    const auto oldSize = static_cast<std::uint64_t>(targetSize.QuadPart);
    if (to + count > oldSize && !setSize(handleOf(target), to + count)) return SystemCopy::Refused;
    DuplicateExtents request{};
    request.source = handleOf(source);
    request.sourceOffset.QuadPart = static_cast<LONGLONG>(from);
    request.targetOffset.QuadPart = static_cast<LONGLONG>(to);
    request.byteCount.QuadPart = static_cast<LONGLONG>(count);
    DWORD returned = 0;
    if (!DeviceIoControl(handleOf(target), kDuplicateExtentsToFile, &request, sizeof request,
                         nullptr, 0, &returned, nullptr)) {
        if (to + count > oldSize) setSize(handleOf(target), oldSize);
        return SystemCopy::Refused;
    }
    done = count;
    return SystemCopy::Moved;
}

bool File::setEnd() {
    return handle_ != -1 && !FileFaults::fails(handle_, FileFaults::Operation::Resize, 0) &&
           SetEndOfFile(handleOf(handle_)) != 0;
}

bool File::flush() { return handle_ != -1 && FlushFileBuffers(handleOf(handle_)) != 0; }

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }

bool replaceFile(const char* from, const char* to) {
    if (FileFaults::renameFails(to)) return false;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool isFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The file's identity, read through a handle that asks for no data access, so that
// a file another handle holds exclusively can still be identified.
bool fileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

bool sameFile(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return fileIdentity(first, a) && fileIdentity(second, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

std::string displayPath(const char* path) { return path; }

}  // namespace Ostrak::Platform
