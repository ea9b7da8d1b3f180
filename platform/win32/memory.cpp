// SPDX-License-Identifier: MIT
#include "platform/memory.h"

namespace Ostrak::Platform {

// The Windows heap hands large freed blocks back to the system by itself.
void releaseFreeMemory() {}

// Large pages need a privilege that programs run by players do not hold.
void preferLargePages(void*, std::size_t) {}

}  // namespace Ostrak::Platform
