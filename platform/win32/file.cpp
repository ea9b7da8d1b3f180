#include "platform/file.h"

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/win32/windows_api.h"

namespace Ostrak::Platform {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile and WriteFile take 32-bit counts; larger transfers go in these steps.
constexpr std::size_t kTransferStep = 0x40000000;

DWORD step(std::size_t length) {
    return static_cast<DWORD>(length < kTransferStep ? length : kTransferStep);
}

}  // namespace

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
    HANDLE handle = CreateFileA(path, access, 0, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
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

bool File::setEnd() {
    return handle_ != -1 && !FileFaults::fails(handle_, FileFaults::Operation::Resize, 0) &&
           SetEndOfFile(handleOf(handle_)) != 0;
}

bool File::flush() { return handle_ != -1 && FlushFileBuffers(handleOf(handle_)) != 0; }

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }

bool replaceFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool isLink(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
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

}  // namespace Ostrak::Platform
