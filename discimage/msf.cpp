// SPDX-License-Identifier: MIT
#include "discimage/msf.h"

#include <cstdio>

namespace Ostrak {

namespace {

// Valid for values below 100: 59 becomes 5 * 16 + 9 = 0x59.
std::uint32_t toBcd(std::uint32_t value) { return (value / 10) * 16 + value % 10; }

// The nibbles are not checked, so 0x5A decodes to 60.
std::uint32_t fromBcd(std::uint32_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// A two-character hexadecimal field; -1 when a character is not a hex digit.
int hexField(const char* text) {
    // Reads exactly two characters; msfTextToLba has already checked the length.
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::uint32_t lbaToHeader(std::uint32_t lba) {
    // For lba 0 the time is 150 frames, 00:02:00, so the bytes are 00 02 00 02 and the value is
    // 0x02000200; lba 16 gives frame 0x16 and 0x02160200.
    const std::uint32_t time = lba + leadInFrames;
    const std::uint32_t minute = toBcd(time / framesPerMinute);
    const std::uint32_t second = toBcd((time / framesPerSecond) % 60);
    const std::uint32_t frame = toBcd(time % framesPerSecond);
    // minute is masked to one byte, so it cannot spill into the seconds byte.
    return (minute & 0xFF) | second << 8 | frame << 16 | 2u << 24;
}

std::uint32_t headerToLba(std::uint32_t header, bool noOffset) {
    const std::uint32_t minute = fromBcd(header & 0xFF);
    const std::uint32_t second = fromBcd((header >> 8) & 0xFF);
    const std::uint32_t frame = fromBcd((header >> 16) & 0xFF);
    const std::uint32_t frames = frame + framesPerSecond * second + framesPerMinute * minute;
    // Without noOffset the lead-in is subtracted modulo 2^32, so 00:00:00 gives 0xFFFFFF6A.
    return noOffset ? frames : frames - leadInFrames;
}

std::size_t lbaToMsfText(std::uint32_t lba, char* text) {
    const std::uint32_t time = lba + leadInFrames;
    const int length = std::snprintf(text, msfTextCapacity, "%02u:%02u:%02u",
                                     static_cast<unsigned>(time / framesPerMinute),
                                     static_cast<unsigned>((time / framesPerSecond) % 60),
                                     static_cast<unsigned>(time % framesPerSecond));
    // snprintf reports a negative length on an encoding error, and that is returned as 0.
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

std::uint32_t msfTextToLba(const char* text, std::size_t length, bool noOffset) {
    if (text == nullptr || length != 8 || text[2] != ':' || text[5] != ':') {
        return 0;
    }
    // Fields are read as hexadecimal so that their digits become the BCD bytes headerToLba
    // expects: "00:02:16" gives frame byte 0x16, which decodes as 16.
    const int minute = hexField(text);
    const int second = hexField(text + 3);
    const int frame = hexField(text + 6);
    // The bounds are checked on the raw byte values.
    if (minute < 0 || second < 0 || frame < 0 || second > 0x5F || frame > 0x74) {
        return 0;
    }
    const std::uint32_t header = static_cast<std::uint32_t>(minute) |
                                 static_cast<std::uint32_t>(second) << 8 |
                                 static_cast<std::uint32_t>(frame) << 16;
    return headerToLba(header, noOffset);
}

}  // namespace Ostrak
