// SPDX-License-Identifier: MIT
// What a program's run needs from the system beyond its files: one run at a time in
// a folder, the room its outputs will take, and the clean-up of a run the user
// interrupts. Paths follow the conventions of file.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrak::Platform {

// An exclusive hold on a lock file, kept until release or the end of the process
// (the system lets go of it when the process dies, however it dies). Another
// process's take of the same path meanwhile answers Busy. The file is removed when
// the hold is released: on POSIX while it is still held, a taker that opened the
// removed file sees that the path no longer names it and takes the new one; on Win32
// the system removes it with the last handle.
class RunLock {
public:
    enum class Outcome {
        Held,
        Busy,        // another process holds it
        Unavailable  // the file cannot be made (a read-only folder, for instance)
    };
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

    [[nodiscard]] Outcome take(const char* path);
    void release();

private:
    std::intptr_t handle_ = -1;
    std::string path_;
};

// The bytes this process may still write on the volume that holds folder (a quota
// or the space kept for the system left out). False when the system cannot tell.
[[nodiscard]] bool freeSpace(const char* folder, std::uint64_t& bytes);
// The largest file this process may write (POSIX RLIMIT_FSIZE; Win32 has none):
// UINT64_MAX without a limit.
[[nodiscard]] std::uint64_t fileSizeLimit();

// The files and then the (empty) folders to remove when the user interrupts the run:
// Ctrl+C, Ctrl+Break or the closing of the console window on Win32; SIGINT, SIGTERM
// and SIGHUP on POSIX. The first call installs the handlers; each call replaces the
// lists, and empty lists make an interrupt end the process without removing
// anything. After the removals the process ends as the interrupt would have ended it
// (POSIX: killed by the signal; Win32: status 0xC000013A). On Win32, where the
// handler runs beside the program, every file the program holds open is closed and
// no new one opens, so that the removals are not refused.
void removeOnInterrupt(const std::vector<std::string>& files,
                       const std::vector<std::string>& folders);

}  // namespace Ostrak::Platform
