// SPDX-License-Identifier: MIT
// ravelin_sector_check <image> <first sector> <count>
// Exit status 0 when each of the sectors is a complete Mode 2 Form 1 sector for its
// own address: byte for byte what the sector layer builds from its user data and
// end-of-file mark. Otherwise prints the first sector that differs and exits with 1.
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "discimage/sector.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ravelin_sector_check <image> <first> <count>\n");
        return 2;
    }
    std::ifstream image(argv[1], std::ios::binary);
    long first = std::stol(argv[2]);
    long count = std::stol(argv[3]);
    image.seekg(first * static_cast<long>(Ostrak::RawSector::size));
    for (long s = first; s < first + count; ++s) {
        std::array<std::uint8_t, Ostrak::RawSector::size> actual{};
        std::array<std::uint8_t, Ostrak::RawSector::size> expected{};
        if (!image.read(reinterpret_cast<char*>(actual.data()), actual.size())) {
            std::printf("sector %ld: cannot be read\n", s);
            return 1;
        }
        std::memcpy(expected.data() + Ostrak::RawSector::userData,
                    actual.data() + Ostrak::RawSector::userData, Ostrak::userDataSize);
        bool endMark = actual[Ostrak::RawSector::subheader + 2] == Ostrak::Submode::lastOfFile;
        Ostrak::buildForm1Sector(expected.data(), static_cast<std::uint32_t>(s), endMark);
        if (actual != expected) {
            std::size_t at = 0;
            while (actual[at] == expected[at]) ++at;
            std::printf("sector %ld: byte %zu differs\n", s, at);
            return 1;
        }
    }
    return 0;
}
