// SPDX-License-Identifier: MIT
// Files of the page's volume. A handle's position is kept here: the volume reads and
// writes at the position it is given.
#include "platform/file.h"

#include <map>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/web/volume.h"

namespace Ostrak::Platform {

namespace {

// Holds the current offset of each open volume handle, keyed by handle. take sets a handle's entry
// to 0 and close erases it.
std::map<std::intptr_t, std::uint64_t>& positions() {
    static std::map<std::intptr_t, std::uint64_t> table;
    return table;
}

// File keeps handles as intptr_t but the volume takes int; volume handles are small positive
// numbers, so the value survives the cast.
int volumeHandle(std::intptr_t handle) { return static_cast<int>(handle); }

// The volume moves at most this much per call, so that a call's bytes stay a small
// copy on the page's side.
constexpr std::size_t kLargestTransfer = std::size_t{4} << 20;

}  // namespace

bool File::open(const char* path, OpenMode mode, bool sequential) {
    close();
    if (FileFaults::openFails(path)) return false;
    const int handle = Volume::open(Volume::absolute(path), static_cast<int>(mode), false);
    // Volume::open gives a positive handle on success, and 0 or a negative answer means nothing
    // was opened, so nothing is taken.
    return handle > 0 && take(handle, mode, sequential, path);
}

bool File::take(std::intptr_t handle, OpenMode mode, bool sequential, const char* name) {
    close();
    (void)sequential;
    // Truncate mode empties the file here rather than in the volume's open. If that fails, the
    // handle is closed so it is not left open with no File owning it.
    if (mode == OpenMode::Truncate && !Volume::truncate(volumeHandle(handle), 0)) {
        Volume::close(volumeHandle(handle));
        return false;
    }
    handle_ = handle;
    // Every newly taken handle starts at offset 0, whatever the mode.
    positions()[handle] = 0;
    FileFaults::opened(handle_, name);
    return true;
}

bool File::isOpen() const { return handle_ >= 0; }

void File::close() {
    if (handle_ >= 0) {
        FileFaults::closed(handle_);
        Volume::close(volumeHandle(handle_));
        positions().erase(handle_);
        // A handle_ of -1 marks the File as closed; isOpen and the other members test it before
        // using the volume.
        handle_ = -1;
    }
}

bool File::size(std::uint64_t& bytes) const {
    if (handle_ < 0) return false;
    // The volume reports size as a double, exact up to 2^53 bytes; a negative answer means the
    // query failed.
    const double answer = Volume::size(volumeHandle(handle_));
    if (answer < 0) return false;
    bytes = static_cast<std::uint64_t>(answer);
    return true;
}

bool File::seek(std::uint64_t position) {
    if (handle_ < 0) return false;
    // Seeking only records the offset, with no check against the file's size, so a later read,
    // write or setEnd uses it as given.
    positions()[handle_] = position;
    return true;
}

bool File::seekToEnd() {
    std::uint64_t end = 0;
    // The end is the volume's size at this moment, so a 1000-byte file seeks to 1000.
    return size(end) && seek(end);
}

bool readSome(std::intptr_t handle, void* data, std::size_t length, std::size_t& done) {
    // operator[] would create an entry at 0 for a handle that has none.
    std::uint64_t& position = positions()[handle];
    // At most 4 MiB moves per call, so a 10 MiB request reports done as at most 4 MiB. The offset
    // advances only by the bytes actually moved, and a short count is not a failure.
    const int moved = Volume::read(volumeHandle(handle), position, data,
                                   length < kLargestTransfer ? length : kLargestTransfer);
    if (moved < 0) return false;
    done = static_cast<std::size_t>(moved);
    position += done;
    return true;
}

bool readSomeAt(std::intptr_t handle, std::uint64_t position, void* data, std::size_t length,
                std::size_t& done) {
    // Reads at the given offset and leaves the handle's stored offset untouched.
    const int moved = Volume::read(volumeHandle(handle), position, data,
                                   length < kLargestTransfer ? length : kLargestTransfer);
    if (moved < 0) return false;
    done = static_cast<std::size_t>(moved);
    return true;
}

bool writeSome(std::intptr_t handle, const void* data, std::size_t length, std::size_t& done) {
    std::uint64_t& position = positions()[handle];
    // Like readSome: at most 4 MiB per call, and the offset advances by the bytes the volume
    // reports written.
    const int moved = Volume::write(volumeHandle(handle), position, data,
                                    length < kLargestTransfer ? length : kLargestTransfer);
    if (moved < 0) return false;
    done = static_cast<std::size_t>(moved);
    position += done;
    return true;
}

std::uint64_t systemCopyAlignment() { return 1; }

// The page offers no copy of its own: every copy goes through the read and write loop.
SystemCopy copySome(std::intptr_t source, std::uint64_t from, std::intptr_t target,
                    std::uint64_t to, std::uint64_t length, std::uint64_t& done) {
    (void)source, (void)from, (void)target, (void)to, (void)length, (void)done;
    return SystemCopy::Refused;
}

bool File::setEnd() {
    if (handle_ < 0 || FileFaults::fails(handle_, FileFaults::Operation::Resize, 0)) return false;
    // Sets the file's length to the current offset, so seek(n) followed by setEnd leaves an n-byte
    // file. An injected Resize fault fails before the volume is asked.
    return Volume::truncate(volumeHandle(handle_), positions()[handle_]);
}

bool File::flush() { return handle_ >= 0 && Volume::flush(volumeHandle(handle_)); }

bool removeFile(const char* path) {
    const std::string name = Volume::absolute(path);
    // Only an existing file is removed; a folder or a missing path fails without calling the
    // volume.
    return Volume::kind(name) == Volume::kFile && Volume::remove(name);
}

bool replaceFile(const char* from, const char* to) {
    if (FileFaults::renameFails(to)) return false;
    return Volume::rename(Volume::absolute(from), Volume::absolute(to));
}

bool isFile(const char* path) { return Volume::kind(Volume::absolute(path)) == Volume::kFile; }

// The volume has no links: one file has one path.
bool sameFile(const char* first, const char* second) {
    const std::string a = Volume::absolute(first);
    // Both paths are resolved first. With the current folder at the root, "a/../b" and "/b" both
    // become "/b" and match, but only if that path is an existing file.
    return a == Volume::absolute(second) && Volume::kind(a) == Volume::kFile;
}

std::string displayPath(const char* path) {
    // Turns backslashes into forward slashes for display, so out\disc.iso becomes out/disc.iso.
    std::string converted(path);
    for (char& c : converted) {
        if (c == '\\') c = '/';
    }
    return converted;
}

}  // namespace Ostrak::Platform
