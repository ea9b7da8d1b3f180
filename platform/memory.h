// SPDX-License-Identifier: MIT
// The heap.
#pragma once

#include <cstddef>

namespace Ostrak::Platform {

// Gives the free memory the C heap still holds back to the system, where the heap
// allows it: glibc keeps freed blocks of some megabytes in its heap once it has
// raised its mapping threshold. Programs call it before their largest allocation.
void releaseFreeMemory();

// Asks the system to back the untouched pages of a large block with large pages
// where it offers them, so that its first use costs one fault per large page
// instead of one per small page. A hint: the block works the same either way.
void preferLargePages(void* block, std::size_t bytes);

}  // namespace Ostrak::Platform
