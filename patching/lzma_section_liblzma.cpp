// SPDX-License-Identifier: MIT
// LZMA sections through the system's liblzma.
#include <lzma.h>

#include "patching/vcdiff_secondary.h"

namespace Ostrak {

namespace {

// Enough for every preset of the encoder (the largest dictionary is 64 MiB); a
// stream that asks for more is refused rather than allocated.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{96} << 20;

class LibLzmaDecompressor final : public SectionDecompressor {
public:
    LibLzmaDecompressor() { ready_ = lzma_stream_decoder(&stream_, kMemoryLimit, 0) == LZMA_OK; }
    LibLzmaDecompressor(const LibLzmaDecompressor&) = delete;
    LibLzmaDecompressor& operator=(const LibLzmaDecompressor&) = delete;
    ~LibLzmaDecompressor() override { lzma_end(&stream_); }

    // The stream is flushed, not finished, at the end of each section: the decoder
    // reports no end, and the section is whole when both buffers are used up.
    bool decompress(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override {
        if (!ready_ || output.empty()) {
            return false;
        }
        stream_.next_in = input.data();
        stream_.avail_in = input.size();
        stream_.next_out = output.data();
        stream_.avail_out = output.size();
        lzma_ret status = LZMA_OK;
        while (status == LZMA_OK && (stream_.avail_out > 0 || stream_.avail_in > 0)) {
            const std::size_t before = stream_.avail_in + stream_.avail_out;
            status = lzma_code(&stream_, LZMA_RUN);
            if (stream_.avail_in + stream_.avail_out == before) {
                break;
            }
        }
        // After a failure the stream's state is unknown: no later section may use it.
        ready_ = status == LZMA_OK && stream_.avail_out == 0 && stream_.avail_in == 0;
        return ready_;
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<SectionDecompressor> makeLzmaDecompressor() {
    return std::make_unique<LibLzmaDecompressor>();
}

}  // namespace Ostrak
