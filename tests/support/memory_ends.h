// SPDX-License-Identifier: MIT
// The ends of a VCDIFF run held in memory: the delta handed over in chunks of a
// chosen size (the last one flagged), source blocks from a byte string, target blocks
// from the output kept so far. An output cap keeps runs on hostile deltas small.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "patching/vcdiff_run.h"

namespace Ostrak::Testing {

class MemoryEnds : public VcdiffEnds {
public:
    static constexpr std::int32_t kOutputCapReached = 1;

    MemoryEnds(std::span<const std::uint8_t> delta, std::span<const std::uint8_t> source,
               std::size_t chunkSize,
               std::size_t maxOutput = std::numeric_limits<std::size_t>::max())
        : delta_(delta, chunkSize), source_(source), maxOutput_(maxOutput) {}

    const std::vector<std::uint8_t>& output() const { return output_; }

    std::int32_t nextDelta(std::span<const std::uint8_t>& piece, bool& last) override {
        delta_.next(piece, last);
        return 0;
    }
    std::int32_t readBlock(VcdiffBlockOrigin origin, std::uint64_t start,
                           std::span<std::uint8_t> buffer, std::size_t& count) override {
        const std::span<const std::uint8_t> from =
            origin == VcdiffBlockOrigin::Source ? source_ : std::span<const std::uint8_t>(output_);
        if (start >= from.size()) return 0;
        count =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), from.size() - start));
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(start), count, buffer.begin());
        return 0;
    }
    std::int32_t writeWindow(std::span<const std::uint8_t> window) override {
        if (window.size() > maxOutput_ - output_.size()) return kOutputCapReached;
        output_.insert(output_.end(), window.begin(), window.end());
        return 0;
    }

private:
    DeltaPieces delta_;
    std::span<const std::uint8_t> source_;
    std::size_t maxOutput_;
    std::vector<std::uint8_t> output_;
};

}  // namespace Ostrak::Testing
