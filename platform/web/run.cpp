// SPDX-License-Identifier: MIT
// A run in the page: one program at a time, so a lock is only held against the same
// program's own second take. The page's Cancel removes the partial outputs itself.
#include "platform/run.h"

#include <set>

#include "platform/common/file_faults.h"
#include "platform/common/removals.h"
#include "platform/file.h"
#include "platform/web/volume.h"

namespace Ostrak::Platform {

namespace {

std::set<std::string>& heldLocks() {
    static std::set<std::string> held;
    return held;
}

}  // namespace

RunLock::~RunLock() { release(); }

RunLock::Outcome RunLock::take(const char* path) {
    release();
    const std::string name = Volume::absolute(path);
    if (heldLocks().count(name) != 0) return Outcome::Busy;
    const int handle = Volume::open(name, static_cast<int>(OpenMode::Write), false);
    if (handle <= 0) return Outcome::Unavailable;
    Volume::close(handle);
    heldLocks().insert(name);
    handle_ = 0;
    path_ = name;
    return Outcome::Held;
}

void RunLock::release() {
    if (handle_ < 0) return;
    (void)Volume::remove(path_);
    heldLocks().erase(path_);
    handle_ = -1;
}

bool freeSpace(const char* folder, std::uint64_t& bytes) {
    (void)folder;
    if (FileFaults::freeSpaceOverride(bytes)) return true;
    const double free = Volume::freeBytes();
    if (free < 0) return false;
    bytes = static_cast<std::uint64_t>(free);
    return true;
}

std::uint64_t fileSizeLimit() { return UINT64_MAX; }

// The lists are kept for the page, which ends a cancelled run and removes them.
void removeOnInterrupt(const std::vector<std::string>& files,
                       const std::vector<std::string>& folders) {
    auto* list = new Removals;
    for (const std::string& file : files) list->files.push_back(Volume::absolute(file.c_str()));
    for (const std::string& folder : folders) {
        list->folders.push_back(Volume::absolute(folder.c_str()));
    }
    (void)publishRemovals(list);
}

}  // namespace Ostrak::Platform
