// SPDX-License-Identifier: MIT
// Drives the project's own LZMA section decoder (the Windows build's; the Linux
// decoder passes LZMA sections to liblzma) over two sections of one stream. Input:
// the two output lengths less one and the length of the first section's input, each
// 2 bytes big-endian, then the two sections' bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_order.h"
#include "patching/vcdiff_secondary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    auto field = [data](std::size_t at) { return std::size_t{Ostrak::readBe16(data + at)}; };
    const std::size_t firstOutput = field(0) + 1;
    const std::size_t secondOutput = field(2) + 1;
    const std::size_t firstInput = std::min(field(4), size - 6);
    const std::uint8_t* input = data + 6;
    auto decoder = Ostrak::makeXzDecompressor();
    std::vector<std::uint8_t> output(firstOutput);
    if (decoder->decompress({input, firstInput}, output)) {
        output.resize(secondOutput);
        static_cast<void>(decoder->decompress({input + firstInput, size - 6 - firstInput}, output));
    }
    return 0;
}
