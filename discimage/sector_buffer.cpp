// SPDX-License-Identifier: MIT
#include "discimage/sector_buffer.h"

namespace Ostrak {

void rawToUserData(Buffer& buffer) {
    // The conversion shrinks the data in place; the resize then cuts the buffer to the user bytes
    // it returned.
    buffer.resize(static_cast<std::uint32_t>(rawToUserData(buffer.data(), buffer.size())));
}

void userDataToRaw(Buffer& buffer, std::uint32_t firstLba, bool markEnd) {
    const std::uint64_t count = buffer.size() / userDataSize;
    const std::uint32_t userBytes = static_cast<std::uint32_t>(count * userDataSize);
    // The buffer must grow before converting, because raw sectors are larger. For example, 5000
    // bytes gives count 2, userBytes 4096 and a buffer of 4704.
    buffer.resize(static_cast<std::uint32_t>(count * RawSector::size));
    userDataToRaw(buffer.data(), userBytes, firstLba, markEnd);
}

void writeSyncHeaders(Buffer& buffer, std::uint64_t offset, std::uint32_t firstLba,
                      std::uint32_t count) {
    // The 64-bit offset is checked before it is narrowed to size_t.
    if (offset > buffer.size()) {
        return;
    }
    writeSyncHeaders(buffer.data(), buffer.size(), static_cast<std::size_t>(offset), firstLba,
                     count);
}

void lbaToMsfText(std::uint32_t lba, String& out) {
    char text[msfTextCapacity];
    lbaToMsfText(lba, text);
    out = text;
}

std::uint32_t msfTextToLba(const String& text, bool noOffset) {
    return msfTextToLba(text.c_str(), text.size(), noOffset);
}

}  // namespace Ostrak
