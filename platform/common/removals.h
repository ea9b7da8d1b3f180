// SPDX-License-Identifier: MIT
// The files and folders an interrupt handler removes (removeOnInterrupt, run.h), as
// both sides keep them. A list once published is never freed, so that a handler
// reading it, on the program's thread (POSIX) or a thread of its own (Win32), never
// meets freed memory; a run publishes a few. Internal to the platform library.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace Ostrak::Platform {

struct Removals {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

inline std::atomic<const Removals*> currentRemovals{nullptr};

// Makes list the current one; returns the one before (null the first time). Every
// list stays reachable until the process ends.
inline const Removals* publishRemovals(Removals* list) {
    static auto* published = new std::vector<const Removals*>;
    published->push_back(list);
    return currentRemovals.exchange(list);
}

}  // namespace Ostrak::Platform
