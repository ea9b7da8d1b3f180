// SPDX-License-Identifier: MIT
// What the library does when the heap refuses a block.
#pragma once

#include <cstddef>

namespace Ostrak {

// Prints a one-line report and ends the process with exit status 1 (the programs'
// failure status). A half-grown buffer or string would break every invariant its
// users rely on, so no operation goes on without its memory.
[[noreturn]] void OutOfMemory();

// malloc/realloc that never return null: OutOfMemory() instead.
[[nodiscard]] void* allocateBytes(std::size_t bytes);
[[nodiscard]] void* reallocateBytes(void* block, std::size_t bytes);

}  // namespace Ostrak
