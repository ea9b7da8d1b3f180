// SPDX-License-Identifier: MIT
#include "platform/folder.h"

#include <utility>
#include <vector>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/folder_handle.h"
#include "platform/win32/windows_api.h"

namespace Ostrak::Platform {

// The first call returns the size needed with the terminator and the second the length without it;
// a length at or above that size means the folder changed between the calls, and the result is
// empty.
std::string currentFolder() {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return {};
    std::string folder(needed, '\0');
    const DWORD length = GetCurrentDirectoryA(needed, folder.data());
    if (length == 0 || length >= needed) return {};
    folder.resize(length);
    return folder;
}

// An empty path or one that is not a folder gives an empty result before any path is resolved.
std::string absoluteFolder(const char* path) {
    if (path[0] == '\0' || !isFolder(path)) return {};
    const DWORD needed = GetFullPathNameA(path, 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::string folder(needed, '\0');
    const DWORD length = GetFullPathNameA(path, needed, folder.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    folder.resize(length);
    // The current folder's form: no closing separator but on a drive's root (C:\).
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// An empty path is refused without asking the system.
bool setCurrentFolder(const char* path) {
    return path[0] != '\0' && SetCurrentDirectoryA(path) != 0;
}

std::uint32_t processId() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

// A folder already at the path counts as made; a file at the name fails.
bool makeFolder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && isFolder(path);
}

bool removeFolder(const char* path) { return RemoveDirectoryA(path) != 0; }

bool isFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool leadingSeparatorIsRoot() { return false; }

// Junctions and other reparse points to folders are left out, so a walk cannot loop.
bool readFolderEntries(const char* path, std::vector<FolderEntry>& entries) {
    // A separator is added only when missing, so "C:\games" and "C:\games\" both become
    // "C:\games\*"; an empty path gives "*", the current folder.
    std::string pattern(path);
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern.c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // The first entry comes from FindFirstFileA, so the loop handles it before any FindNextFileA;
    // entries is appended to, never cleared, and the names the search reports, "." and ".."
    // included, pass through.
    do {
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        entries.push_back({found.cFileName, folder});
    } while (FindNextFileA(handle, &found));
    FindClose(handle);
    return true;
}

// FolderHandle.
// Win32 has no calls relative to a folder handle; instead every folder on the way is
// held open without delete sharing, so that none of them can be renamed, removed or
// replaced by a link while held, and the calls by full path below it reach the same
// entries. Files are opened without following reparse points, and their attributes
// are checked on the handle. Full paths carry the "\\?\" prefix, so that they are not
// limited to MAX_PATH.

namespace {

// The access and disposition of CreateFile for each mode, as File::open uses them.
struct OpenRequest {
    DWORD access;
    DWORD disposition;
};

// WriteExisting leaves the switch and takes the final return, as does any value outside the
// enumeration.
OpenRequest openRequest(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
            return {GENERIC_READ, OPEN_EXISTING};
        case OpenMode::Write:
            return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS};
        case OpenMode::Truncate:
            return {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS};
        case OpenMode::WriteExisting:
            break;
    }
    return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
}

// The explicit length 4 keeps the NUL in the set, since a literal passed alone would end before
// it; the colon keeps out drive and stream names.
bool isComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

// MB_ERR_INVALID_CHARS makes bad input fail, and a failure returns empty just as empty input does;
// the first call only sizes the buffer.
std::wstring wide(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        converted.data(), length);
    return converted;
}

// A failed size query gives an empty string.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                        length, nullptr, nullptr);
    return converted;
}

// The absolute form of path with the prefix that lifts the length limit.
std::wstring longPath(const std::wstring& path) {
    // Relative paths resolve against the current folder; "C:\a" becomes "\\?\C:\a",
    // "\\host\share\a" becomes "\\?\UNC\host\share\a", and a path already prefixed is kept.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A folder held for listing and traversal, shared for reading and writing but not
// for deletion.
HANDLE holdFolder(const std::wstring& path, bool followLink) {
    // followLink is true only for FolderHandle::open; without it FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link itself, whose reparse attribute then fails the check below.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; FILE_SHARE_DELETE is left
    // out on purpose.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool folder = GetFileInformationByHandle(handle, &info) &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!folder) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// The identity of the entry name itself, links not followed.
bool identity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 with every sharing flag lets this open succeed even while File holds the entry with
    // share mode 0, as removeOpenFile needs.
    HANDLE handle = CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

bool FolderHandle::open(const char* path) {
    close();
    // The caller's path is read in the ANSI code page, while path_ keeps the long path as UTF-8,
    // the form entryPath reads back.
    const std::wstring full = longPath(wide(path, CP_ACP));
    if (full.empty()) return false;
    HANDLE handle = holdFolder(full, true);
    if (handle == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    path_ = utf8(full);
    return true;
}

namespace {

// The full path of the entry name of the folder held at folderPath (UTF-8); empty when
// name is no single component or no valid UTF-8.
std::wstring entryPath(const std::string& folderPath, const std::string& name) {
    // For folderPath "\\?\C:\save" and name "slot1" the result is "\\?\C:\save\slot1"; a closed
    // handle has an empty path_ and so gets an empty result.
    if (folderPath.empty() || !isComponent(name)) return {};
    const std::wstring converted = wide(name, CP_UTF8);
    return converted.empty() ? converted : wide(folderPath, CP_UTF8) + L"\\" + converted;
}

}  // namespace

// The child is held without following links, so a junction in place of the folder is refused.
bool FolderHandle::openChild(const FolderHandle& parent, const std::string& name) {
    close();
    const std::wstring full = entryPath(parent.path_, name);
    if (!parent.isOpen() || full.empty()) return false;
    HANDLE handle = holdFolder(full, false);
    if (handle == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    path_ = utf8(full);
    return true;
}

bool FolderHandle::isOpen() const { return handle_ != -1; }

// Clearing path_ makes entryPath fail for every later call on the closed handle.
void FolderHandle::close() {
    if (handle_ != -1) CloseHandle(handleOf(handle_));
    handle_ = -1;
    path_.clear();
}

// An existing entry counts as made only when it is a folder and no reparse point.
bool FolderHandle::makeFolder(const std::string& name) const {
    const std::wstring full = entryPath(path_, name);
    if (!isOpen() || full.empty()) return false;
    if (CreateDirectoryW(full.c_str(), nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attributes = GetFileAttributesW(full.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

// Opens the entry full of a held folder with the access and disposition given, never
// following a reparse point; INVALID_HANDLE_VALUE unless it is a file.
HANDLE openEntry(const std::wstring& full, OpenRequest request, bool sequential) {
    // Share mode 0 matches File::open, but the handle comes from CreateFileW directly and is not
    // listed in OpenFiles.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                        (sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    HANDLE handle =
        CreateFileW(full.c_str(), request.access, 0, nullptr, request.disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    BY_HANDLE_FILE_INFORMATION info{};
    // With the reparse point opened itself, its attribute shows here, so a link is refused as a
    // folder would be.
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

// file is closed first, so it ends closed on every failure; FileFaults sees the bare name, not the
// full path.
bool FolderHandle::openFile(File& file, const std::string& name, OpenMode mode,
                            bool sequential) const {
    file.close();
    const std::wstring full = entryPath(path_, name);
    if (!isOpen() || full.empty() || FileFaults::openFails(name.c_str())) return false;
    HANDLE handle = openEntry(full, openRequest(mode), sequential);
    return handle != INVALID_HANDLE_VALUE &&
           file.take(reinterpret_cast<std::intptr_t>(handle), mode, sequential, name.c_str());
}

// CREATE_NEW fails when the name exists, leaving the error that lastCreateFoundName reads.
bool FolderHandle::createFile(File& file, const std::string& name) const {
    file.close();
    const std::wstring full = entryPath(path_, name);
    if (!isOpen() || full.empty() || FileFaults::openFails(name.c_str())) return false;
    HANDLE handle = openEntry(full, {GENERIC_READ | GENERIC_WRITE, CREATE_NEW}, false);
    return handle != INVALID_HANDLE_VALUE &&
           file.take(reinterpret_cast<std::intptr_t>(handle), OpenMode::Write, false, name.c_str());
}

// Reads the thread's last error, so it must come right after the failed create, before another
// system call replaces it.
bool lastCreateFoundName() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// File's side of a handle opened here: the checks File::open makes after CreateFile.
bool File::take(std::intptr_t handle, OpenMode, bool, const char* name) {
    // Closing first drops any handle file held before.
    close();
    // A handle of any other type is closed here, so take owns the handle it is given whether or
    // not it succeeds.
    if (GetFileType(handleOf(handle)) != FILE_TYPE_DISK) {
        CloseHandle(handleOf(handle));
        return false;
    }
    handle_ = handle;
    FileFaults::opened(handle_, name);
    return true;
}

// from and to may lie in different held folders; an entry already at the destination is replaced.
bool FolderHandle::moveFile(const std::string& from, const FolderHandle& target,
                            const std::string& to) const {
    const std::wstring source = entryPath(path_, from);
    const std::wstring destination = entryPath(target.path_, to);
    return isOpen() && target.isOpen() && !source.empty() && !destination.empty() &&
           MoveFileExW(source.c_str(), destination.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FolderHandle::removeFile(const std::string& name) const {
    const std::wstring full = entryPath(path_, name);
    return isOpen() && !full.empty() && DeleteFileW(full.c_str()) != 0;
}

// The named entry and the open file are compared by volume serial and file index, so a different
// file put under that name is not deleted.
bool FolderHandle::removeOpenFile(const std::string& name, File& file) const {
    const std::wstring full = entryPath(path_, name);
    BY_HANDLE_FILE_INFORMATION named{};
    BY_HANDLE_FILE_INFORMATION held{};
    const bool same = isOpen() && !full.empty() && file.isOpen() && identity(full, named) &&
                      GetFileInformationByHandle(handleOf(file.handle_), &held) &&
                      named.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                      named.nFileIndexHigh == held.nFileIndexHigh &&
                      named.nFileIndexLow == held.nFileIndexLow;
    // file is closed in every case, and before the delete, since its share mode 0 would make
    // DeleteFileW fail while it is open.
    file.close();
    return same && DeleteFileW(full.c_str()) != 0;
}

bool FolderHandle::removeFolder(const std::string& name) const {
    const std::wstring full = entryPath(path_, name);
    return isOpen() && !full.empty() && RemoveDirectoryW(full.c_str()) != 0;
}

// Only a lookup that fails with not found counts as free; any other failure, such as denied
// access, does not.
bool FolderHandle::isFree(const std::string& name) const {
    const std::wstring full = entryPath(path_, name);
    if (!isOpen() || full.empty() || GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The volume's limit counts UTF-16 units, so the name is measured after conversion; 255 is used
// when the volume cannot be asked.
bool FolderHandle::nameFits(const std::string& name) const {
    DWORD limit = 0;
    if (!isOpen() || !GetVolumeInformationByHandleW(handleOf(handle_), nullptr, 0, nullptr, &limit,
                                                    nullptr, nullptr, 0)) {
        limit = 255;
    }
    return wide(name, CP_UTF8).size() <= limit;
}

}  // namespace Ostrak::Platform
