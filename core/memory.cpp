// SPDX-License-Identifier: MIT
#include "core/memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/memory.h"

namespace Ostrak {

namespace {

// Blocks from this size on are the buffers that hold whole files and images; the
// small pages of such a block would each cost a fault on first use.
constexpr std::size_t largeBlock = std::size_t{4} << 20;

void* adviseIfLarge(void* block, std::size_t bytes) {
    if (bytes >= largeBlock) Platform::preferLargePages(block, bytes);
    return block;
}

}  // namespace

void OutOfMemory() {
    // Plain ASCII so that no conversion (which would need memory) is involved.
    static const char kReport[] = "\nError: out of memory. / Erreur : memoire insuffisante.\n";
    Platform::consoleWrite(kReport, std::strlen(kReport));
    std::exit(1);
}

void* allocateBytes(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) OutOfMemory();
    return adviseIfLarge(block, bytes);
}

void* reallocateBytes(void* block, std::size_t bytes) {
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved == nullptr) OutOfMemory();
    return adviseIfLarge(moved, bytes);
}

}  // namespace Ostrak
