#include "core/memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace Ostrak {

void OutOfMemory() {
    // Plain ASCII so that no conversion (which would need memory) is involved.
    static const char kReport[] = "\nError: out of memory. / Erreur : memoire insuffisante.\n";
    Platform::consoleWrite(kReport, std::strlen(kReport));
    std::exit(1);
}

void* allocateBytes(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) OutOfMemory();
    return block;
}

void* reallocateBytes(void* block, std::size_t bytes) {
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved == nullptr) OutOfMemory();
    return moved;
}

}  // namespace Ostrak
