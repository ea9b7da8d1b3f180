// SPDX-License-Identifier: MIT
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/posix/path.h"

namespace Ostrak::Platform {

// O_NONBLOCK keeps the open of a named pipe from waiting for its other end; take()
// refuses it with every other file that is not regular.
int openFlags(OpenMode mode) {
    int flags = O_RDONLY;
    switch (mode) {
        case OpenMode::Read:
            break;
        case OpenMode::Write:
        case OpenMode::Truncate:  // emptied once the lock is held
            flags = O_RDWR | O_CREAT;
            break;
        case OpenMode::WriteExisting:
            flags = O_RDWR;
            break;
    }
    return flags | O_CLOEXEC | O_NONBLOCK;
}

namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// One read or write call (call returns its ssize_t result), made again when a
// signal cut it short before it moved anything.
template <typename Call>
bool transferOnce(Call call, std::size_t& done) {
    ssize_t moved;
    do {
        moved = call();
    } while (moved < 0 && errno == EINTR);
    if (moved < 0) return false;
    done = static_cast<std::size_t>(moved);
    return true;
}

}  // namespace

bool File::open(const char* path, OpenMode mode, bool sequential) {
    close();
    if (FileFaults::openFails(path)) return false;
    const std::string systemName = systemPath(path);
    int fd;
    do {
        fd = ::open(systemName.c_str(), openFlags(mode), 0666);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 && take(fd, mode, sequential, path);
}

bool File::take(std::intptr_t handle, OpenMode mode, bool sequential, const char* name) {
    close();
    const int fd = descriptor(handle);
    struct stat info {};
    // Exclusive use is an advisory lock that every File of every process of the suite
    // takes.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    if (mode == OpenMode::Truncate && ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    if (sequential) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
    (void)sequential;
#endif
    handle_ = handle;
    FileFaults::opened(handle_, name);
    return true;
}

bool File::isOpen() const { return handle_ >= 0; }

void File::close() {
    if (handle_ >= 0) {
        FileFaults::closed(handle_);
        ::close(descriptor(handle_));  // also releases the lock
        handle_ = -1;
    }
}

bool File::size(std::uint64_t& bytes) const {
    struct stat info {};
    if (handle_ < 0 || fstat(descriptor(handle_), &info) != 0) return false;
    bytes = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool File::seek(std::uint64_t position) {
    if (handle_ < 0 || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return lseek(descriptor(handle_), static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool File::seekToEnd() { return handle_ >= 0 && lseek(descriptor(handle_), 0, SEEK_END) >= 0; }

bool readSome(std::intptr_t handle, void* data, std::size_t length, std::size_t& done) {
    return transferOnce([&] { return ::read(descriptor(handle), data, length); }, done);
}

bool writeSome(std::intptr_t handle, const void* data, std::size_t length, std::size_t& done) {
    return transferOnce([&] { return ::write(descriptor(handle), data, length); }, done);
}

bool readSomeAt(std::intptr_t handle, std::uint64_t position, void* data, std::size_t length,
                std::size_t& done) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return transferOnce(
        [&] { return ::pread(descriptor(handle), data, length, static_cast<off_t>(position)); },
        done);
}

std::uint64_t systemCopyAlignment() { return 1; }

SystemCopy copySome(std::intptr_t source, std::uint64_t from, std::intptr_t target,
                    std::uint64_t to, std::uint64_t length, std::uint64_t& done) {
#ifdef __linux__
    // The kernel moves at most about 2 GiB per call; this keeps each call well inside.
    constexpr std::uint64_t step = 0x40000000;
    if (from > static_cast<std::uint64_t>(INT64_MAX) ||
        to > static_cast<std::uint64_t>(INT64_MAX)) {
        return SystemCopy::Refused;
    }
    // The kernel's copy moves 64 KiB at a time; from a position inside such a block
    // every one of its steps straddles two, a third slower. A first call that ends at
    // the source's next 64 KiB boundary lets the caller's later calls start on one.
    constexpr std::uint64_t kernelStep = std::uint64_t{64} * 1024;
    std::uint64_t count = length < step ? length : step;
    if (from % kernelStep != 0 && count > kernelStep - from % kernelStep) {
        count = kernelStep - from % kernelStep;
    }
    auto in = static_cast<off_t>(from);
    auto out = static_cast<off_t>(to);
    ssize_t moved;
    do {
        moved = copy_file_range(descriptor(source), &in, descriptor(target), &out,
                                static_cast<std::size_t>(count), 0);
    } while (moved < 0 && errno == EINTR);
    if (moved >= 0) {
        done = static_cast<std::uint64_t>(moved);
        return SystemCopy::Moved;
    }
    switch (errno) {
        // No copy between these files or file systems, none in this kernel, or
        // overlapping ranges of one file: the bytes go through the process instead.
        case EXDEV:
        case ENOSYS:
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
        case EINVAL:
        case EBADF:
        case ETXTBSY:
        case EOVERFLOW:
        case EPERM:
            return SystemCopy::Refused;
        default:
            return SystemCopy::Failed;
    }
#else
    (void)source, (void)from, (void)target, (void)to, (void)length, (void)done;
    return SystemCopy::Refused;
#endif
}

bool File::setEnd() {
    if (handle_ < 0 || FileFaults::fails(handle_, FileFaults::Operation::Resize, 0)) return false;
    const off_t position = lseek(descriptor(handle_), 0, SEEK_CUR);
    return position >= 0 && ftruncate(descriptor(handle_), position) == 0;
}

bool File::flush() { return handle_ >= 0 && fsync(descriptor(handle_)) == 0; }

bool removeFile(const char* path) { return ::unlink(systemPath(path).c_str()) == 0; }

bool replaceFile(const char* from, const char* to) {
    if (FileFaults::renameFails(to)) return false;
    return ::rename(systemPath(from).c_str(), systemPath(to).c_str()) == 0;
}

bool isFile(const char* path) {
    struct stat info {};
    return stat(systemPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool sameFile(const char* first, const char* second) {
    struct stat a {};
    struct stat b {};
    return stat(systemPath(first).c_str(), &a) == 0 && stat(systemPath(second).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string displayPath(const char* path) { return systemPath(path); }

}  // namespace Ostrak::Platform
