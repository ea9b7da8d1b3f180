// SPDX-License-Identifier: MIT
#include "native/ravelin/filecopy.h"

#include <algorithm>

#include "core/byte_order.h"

namespace Ostrak::Ravelin {

bool copyBytes(Platform::File& from, Platform::File& to, std::uint64_t length) {
    constexpr std::uint64_t kBlock = 2048;
    std::uint8_t block[kBlock];
    while (length > 0) {
        // A length of 5000 moves in blocks of 2048, 2048 and 904 bytes; on a failure both files
        // stay advanced by the blocks already moved.
        std::size_t size = static_cast<std::size_t>(std::min(length, kBlock));
        if (!from.read(block, size) || !to.write(block, size)) return false;
        length -= size;
    }
    return true;
}

bool readWord(Platform::File& file, std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!file.read(bytes, sizeof bytes)) return false;
    // The word is stored little-endian in the file whatever the machine's byte order.
    value = readLe32(bytes);
    return true;
}

// Nothing is written unless all four bytes can be.
bool writeWord(Platform::File& file, std::uint32_t value) {
    std::uint8_t bytes[4];
    writeLe32(bytes, value);
    return file.write(bytes, sizeof bytes);
}

}  // namespace Ostrak::Ravelin
