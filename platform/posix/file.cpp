#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/path.h"

namespace Ostrak::Platform {

namespace {

int openFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
            return O_RDONLY;
        case OpenMode::Write:
            return O_RDWR | O_CREAT;
        case OpenMode::Truncate:
            return O_RDWR | O_CREAT;  // emptied once the lock is held
        case OpenMode::WriteExisting:
            return O_RDWR;
    }
    return O_RDONLY;
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() { close(); }

bool File::open(const char* path, OpenMode mode, bool sequential) {
    close();
    const std::string systemName = systemPath(path);
    int fd;
    do {
        fd = ::open(systemName.c_str(), openFlags(mode) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat info {};
    // A folder opens on POSIX but is no file; exclusive use is an advisory lock that
    // every File of every process of the suite takes.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
    handle_ = fd;
    return true;
}

bool File::isOpen() const { return handle_ >= 0; }

void File::close() {
    if (handle_ >= 0) {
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

bool File::read(void* data, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (length > 0) {
        const ssize_t done = ::read(descriptor(handle_), bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}

bool File::write(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t done = ::write(descriptor(handle_), bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}

bool File::setEnd() {
    if (handle_ < 0) return false;
    const off_t position = lseek(descriptor(handle_), 0, SEEK_CUR);
    return position >= 0 && ftruncate(descriptor(handle_), position) == 0;
}

bool removeFile(const char* path) { return ::unlink(systemPath(path).c_str()) == 0; }

bool isFile(const char* path) {
    struct stat info {};
    return stat(systemPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace Ostrak::Platform
