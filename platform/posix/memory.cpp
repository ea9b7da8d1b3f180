// SPDX-License-Identifier: MIT
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Ostrak::Platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void preferLargePages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Only whole large pages inside the block: the advice covers whole pages, and
    // the bytes around the block may belong to others.
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + large - 1) & ~(large - 1);
    const std::uintptr_t end = (start + bytes) & ~(large - 1);
    if (end > first)
        madvise(static_cast<char*>(block) + (first - start), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace Ostrak::Platform
