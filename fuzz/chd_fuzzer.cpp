// SPDX-License-Identifier: MIT
// Opening a hostile CHD image from memory (header, map, track metadata), then reading
// pieces spread over the image it describes, which decompresses the hunks they fall in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/errors.h"
#include "discimage/chd_image.h"

namespace {

// Reads per input: a few hunks' worth, wherever the image claims its bytes are.
constexpr std::uint64_t kPieces = 8;
constexpr std::uint32_t kPieceBytes = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1U << 22) return 0;
    auto container = std::make_unique<Ostrak::MemoryImage>(Ostrak::Dir("fuzz.chd"), data, size);
    const std::unique_ptr<Ostrak::ChdImage> image = Ostrak::ChdImage::open(std::move(container));
    if (image == nullptr) {
        if (!Ostrak::errorRecord.failed()) std::abort();
        return 0;
    }
    std::uint64_t total = 0;
    if (!image->size(total) || total == 0) return 0;
    Ostrak::Buffer out;
    for (std::uint64_t i = 0; i < kPieces; ++i) {
        const std::uint64_t pos = total / kPieces * i;
        const auto length =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceBytes, total - pos));
        if (image->read(pos, length, out) && out.size() != length) std::abort();
    }
    return 0;
}
