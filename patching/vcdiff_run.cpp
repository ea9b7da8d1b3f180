// SPDX-License-Identifier: MIT
#include "patching/vcdiff_run.h"

namespace Ostrak {

namespace {

// Feeds the decoder only when nextDelta succeeded. nextDelta sets fedLast through the reference,
// and runVcdiff reads it to stop at the InputNeeded that follows the final piece.
std::int32_t feedNext(VcdiffDecoder& decoder, VcdiffEnds& ends, bool& fedLast) {
    std::span<const std::uint8_t> piece;
    const std::int32_t failure = ends.nextDelta(piece, fedLast);
    if (failure == 0) decoder.feed(piece.data(), piece.size(), fedLast);
    return failure;
}

// The window is released from the decoder only after the end accepted it. On a failure it stays in
// place and the run stops.
std::int32_t deliverWindow(VcdiffDecoder& decoder, VcdiffEnds& ends) {
    const std::int32_t failure = ends.writeWindow(decoder.output());
    if (failure == 0) decoder.consumeOutput();
    return failure;
}

// The block number becomes a byte offset, so block 3 starts at byte 3 * kBlockSize. count, which
// is short or 0 at the end of the file, tells the decoder how many bytes are real.
std::int32_t loadBlock(VcdiffDecoder& decoder, VcdiffEnds& ends) {
    const VcdiffBlockRequest request = decoder.blockRequest();
    std::size_t count = 0;
    const std::int32_t failure = ends.readBlock(
        request.origin, request.number * VcdiffDecoder::kBlockSize, decoder.blockBuffer(), count);
    if (failure == 0) decoder.blockLoaded(count);
    return failure;
}

}  // namespace

std::int32_t runVcdiff(VcdiffDecoder& decoder, VcdiffEnds& ends) {
    bool fedLast = false;
    for (;;) {
        const VcdiffStatus status = decoder.decode();
        // observe sees each status before anything acts on it, so an end can stop the run even on
        // a success status.
        if (const std::int32_t failure = ends.observe(status, decoder); failure != 0)
            return failure;
        // Decoder errors come back as their negative status value, which keeps them apart from the
        // ends' codes above 0.
        if (isVcdiffError(status)) return static_cast<std::int32_t>(status);
        std::int32_t failure = 0;
        switch (status) {
            case VcdiffStatus::InputNeeded:
                // InputNeeded after the final piece means the delta is used up. The run returns 0,
                // and decoder.complete() tells whether the delta ended cleanly.
                if (fedLast) return 0;
                failure = feedNext(decoder, ends, fedLast);
                break;
            case VcdiffStatus::OutputReady:
                failure = deliverWindow(decoder, ends);
                break;
            case VcdiffStatus::BlockNeeded:
                failure = loadBlock(decoder, ends);
                break;
            // Any other status loops straight back to decode().
            default:
                break;
        }
        if (failure != 0) return failure;
    }
}

}  // namespace Ostrak
