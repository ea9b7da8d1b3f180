// SPDX-License-Identifier: MIT
#include "platform/run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/common/file_faults.h"
#include "platform/common/removals.h"
#include "platform/posix/path.h"

namespace Ostrak::Platform {

namespace {

// Attempts before a lock file that keeps being removed under the taker is given up.
constexpr int kLockAttempts = 16;

bool sameInode(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

extern "C" void onInterruptSignal(int signal) {
    if (const Removals* list = currentRemovals.load()) {
        for (const std::string& file : list->files) ::unlink(file.c_str());
        for (const std::string& folder : list->folders) ::rmdir(folder.c_str());
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

RunLock::~RunLock() { release(); }

RunLock::Outcome RunLock::take(const char* path) {
    release();
    const std::string name = systemPath(path);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        int fd;
        do {
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return Outcome::Unavailable;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Outcome::Busy : Outcome::Unavailable;
        }
        if (sameInode(fd, name)) {
            handle_ = fd;
            path_ = name;
            return Outcome::Held;
        }
        ::close(fd);  // released and removed by its holder meanwhile: take the new file
    }
    return Outcome::Unavailable;
}

void RunLock::release() {
    if (handle_ < 0) return;
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool freeSpace(const char* folder, std::uint64_t& bytes) {
    if (FileFaults::freeSpaceOverride(bytes)) return true;
    struct statvfs info {};
    if (statvfs(systemPath(folder).c_str(), &info) != 0) return false;
    bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

std::uint64_t fileSizeLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

void removeOnInterrupt(const std::vector<std::string>& files,
                       const std::vector<std::string>& folders) {
    auto* list = new Removals;
    for (const std::string& file : files) list->files.push_back(systemPath(file.c_str()));
    for (const std::string& folder : folders) list->folders.push_back(systemPath(folder.c_str()));
    if (publishRemovals(list) != nullptr) return;
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the starting process chose to ignore (nohup, a background job)
        // stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace Ostrak::Platform
