// SPDX-License-Identifier: MIT
// One run of the VCDIFF decoder from the first byte of a delta to its end.
//
// The decoder only reports what it needs; a run answers it through three ends: where
// the delta comes from, where the blocks a COPY reads come from (the source file, or
// the target written so far for a VCD_TARGET window), and where finished target
// windows go. The patch step of the programs, vcdapply, the tests, the fuzz target
// and the benchmark each supply their own ends and share this loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "patching/vcdiff_decoder.h"

namespace Ostrak {

// Each callback returns 0 to go on, or a failure code above 0 that ends the run.
class VcdiffEnds {
public:
    virtual ~VcdiffEnds() = default;

    // The next piece of the delta into piece; last marks the final piece, which may
    // be empty. The bytes must stay valid until the next call.
    [[nodiscard]] virtual std::int32_t nextDelta(std::span<const std::uint8_t>& piece,
                                                 bool& last) = 0;

    // Fills buffer from byte start of the source (origin Source) or of the target
    // written so far (origin Target) and sets count to the bytes there were: fewer
    // than buffer.size() only where that file ends, 0 when start lies past its end.
    [[nodiscard]] virtual std::int32_t readBlock(VcdiffBlockOrigin origin, std::uint64_t start,
                                                 std::span<std::uint8_t> buffer,
                                                 std::size_t& count) = 0;

    // A finished target window, verified by its checksum when the delta has one.
    [[nodiscard]] virtual std::int32_t writeWindow(std::span<const std::uint8_t> window) = 0;

    // Every status decode() reports, errors and the final InputNeeded included,
    // before the run acts on it.
    [[nodiscard]] virtual std::int32_t observe(VcdiffStatus status, const VcdiffDecoder& decoder) {
        static_cast<void>(status);
        static_cast<void>(decoder);
        return 0;
    }
};

// A delta held whole in memory, handed out in pieces of at most chunk bytes. The last
// piece always carries the flag, even when it is a full one, so that a delta cut short
// is an error and not an early success.
class DeltaPieces {
public:
    DeltaPieces(std::span<const std::uint8_t> delta, std::size_t chunk)
        : delta_(delta), chunk_(chunk) {}

    void next(std::span<const std::uint8_t>& piece, bool& last) {
        piece = delta_.subspan(fed_, std::min(chunk_, delta_.size() - fed_));
        fed_ += piece.size();
        last = fed_ == delta_.size();
    }

private:
    std::span<const std::uint8_t> delta_;
    std::size_t chunk_;
    std::size_t fed_ = 0;
};

// Runs decoder until the last piece of the delta has been used up (0; then
// decoder.complete() tells whether the delta ended cleanly), the decoder reports an
// error (its negative VcdiffStatus), or an end fails (its code above 0).
[[nodiscard]] std::int32_t runVcdiff(VcdiffDecoder& decoder, VcdiffEnds& ends);

}  // namespace Ostrak
