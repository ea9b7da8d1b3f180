// The heap.
#pragma once

namespace Ostrak::Platform {

// Gives the free memory the C heap still holds back to the system, where the heap
// allows it: glibc keeps freed blocks of some megabytes in its heap once it has
// raised its mapping threshold. Programs call it before their largest allocation.
void releaseFreeMemory();

}  // namespace Ostrak::Platform
