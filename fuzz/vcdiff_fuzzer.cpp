// Drives the VCDIFF decoder over an arbitrary delta, as the patch application does:
// input fed in chunks (their size taken from the first byte, so chunk boundaries fall
// everywhere), source blocks served from a synthetic 40000-byte source, target blocks
// from the output kept so far. Small limits keep each run fast; any crash, sanitizer
// report or endless loop is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "patching/vcdiff_decoder.h"

namespace {

using Ostrak::VcdiffBlockOrigin;
using Ostrak::VcdiffDecoder;
using Ostrak::VcdiffStatus;

constexpr std::size_t kSourceSize = 40000;
constexpr std::size_t kMaxOutput = std::size_t{1} << 24;

std::uint8_t sourceByte(std::uint64_t position) {
    return static_cast<std::uint8_t>((position * 2654435761u) >> 13);
}

void loadBlock(VcdiffDecoder& decoder, const std::vector<std::uint8_t>& written) {
    const auto request = decoder.blockRequest();
    const auto buffer = decoder.blockBuffer();
    const std::uint64_t start = request.number * VcdiffDecoder::kBlockSize;
    const std::uint64_t size =
        request.origin == VcdiffBlockOrigin::Source ? kSourceSize : written.size();
    const std::size_t count =
        start >= size
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - start));
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = request.origin == VcdiffBlockOrigin::Source ? sourceByte(start + i)
                                                                : written[start + i];
    }
    decoder.blockLoaded(count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t chunkSize = 1 + (data[0] % 64) * 97;
    ++data;
    --size;
    Ostrak::VcdiffLimits limits;
    limits.maxTargetWindow = std::size_t{1} << 20;
    limits.maxDeltaEncoding = std::size_t{1} << 20;
    limits.maxApplicationHeader = 4096;
    limits.cachedBlocks = 3;
    VcdiffDecoder decoder(limits);
    std::vector<std::uint8_t> written;
    std::size_t fed = 0;
    bool flushed = false;
    for (;;) {
        const VcdiffStatus status = decoder.decode();
        if (Ostrak::isVcdiffError(status)) {
            return 0;
        }
        switch (status) {
            case VcdiffStatus::InputNeeded: {
                if (flushed) {
                    return 0;
                }
                const std::size_t length = std::min(chunkSize, size - fed);
                flushed = fed + length == size;
                decoder.feed(data + fed, length, flushed);
                fed += length;
                break;
            }
            case VcdiffStatus::OutputReady: {
                const auto output = decoder.output();
                if (written.size() + output.size() > kMaxOutput) {
                    return 0;
                }
                written.insert(written.end(), output.begin(), output.end());
                decoder.consumeOutput();
                break;
            }
            case VcdiffStatus::BlockNeeded:
                loadBlock(decoder, written);
                break;
            default:
                break;
        }
    }
}
