// SPDX-License-Identifier: MIT
// The file layer of the shipped programs: no operation is ever made to fail. This
// file defines nothing else, so that a test build's replacement takes its place at
// link time.
#include "platform/common/file_faults.h"

namespace Ostrak::Platform::FileFaults {

bool openFails(const char*) { return false; }
bool renameFails(const char*) { return false; }
bool freeSpaceOverride(std::uint64_t&) { return false; }
void opened(std::intptr_t, const char*) {}
void closed(std::intptr_t) {}
bool fails(std::intptr_t, Operation, std::size_t) { return false; }

}  // namespace Ostrak::Platform::FileFaults
