#include "native/ravelin/filecopy.h"

#include <algorithm>

namespace Ostrak::Ravelin {

bool copyBytes(Platform::File& from, Platform::File& to, std::uint64_t length) {
    constexpr std::uint64_t kBlock = 2048;
    std::uint8_t block[kBlock];
    while (length > 0) {
        std::size_t size = static_cast<std::size_t>(std::min(length, kBlock));
        if (!from.read(block, size) || !to.write(block, size)) return false;
        length -= size;
    }
    return true;
}

std::uint32_t readLe32(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void writeLe32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool readWord(Platform::File& file, std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!file.read(bytes, sizeof bytes)) return false;
    value = readLe32(bytes);
    return true;
}

bool writeWord(Platform::File& file, std::uint32_t value) {
    std::uint8_t bytes[4];
    writeLe32(bytes, value);
    return file.write(bytes, sizeof bytes);
}

}  // namespace Ostrak::Ravelin
