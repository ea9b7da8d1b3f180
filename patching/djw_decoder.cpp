// SPDX-License-Identifier: MIT
// The static Huffman coder (compressor ID 1). Its stream, after the section length:
//   3 bits    number of code tables − 1 (1 to 8 tables);
//   5 bits    with several tables: group size ÷ 5 − 1; the output is cut into groups
//             of that many bytes, each coded with one table (one table: one group);
//   4 bits    how many of 15 optional code-length codes are present (7 always are);
//   4 bits    each: the length of the Huffman code of each code-length code;
//   the code lengths of the 256 bytes in every table, move-to-front coded over the
//             lengths 0, 4 to 8, 9, 10, 3, 11, 2, 12, 13, 1, 14 to 20, zero runs as
//             "1-2 coding" of the run length in the codes RUN_0 and RUN_1; a byte
//             whose length is 0 in the previous table is 0 again and not coded;
//   with several tables: 3 bits each for the code lengths of the table selector
//             codes (RUN_0, RUN_1 and the move-to-front positions), then one selector
//             per group, coded the same way;
//   the bytes, group by group, each with the canonical Huffman code of its table.
// The codes are canonical: shorter codes first, equal lengths in symbol order.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "patching/secondary_bits.h"
#include "patching/vcdiff_secondary.h"

namespace Ostrak {

namespace {

using Secondary::BitReader;

constexpr unsigned kAlphabet = 256;
constexpr unsigned kMaxTables = 8;
constexpr unsigned kMaxCodeLength = 20;
constexpr unsigned kLengthSymbols = kMaxCodeLength + 2;  // RUN_0, RUN_1, 20 positions
constexpr unsigned kBasicLengthCodes = 7;
constexpr unsigned kGroupSizeUnit = 5;
constexpr unsigned kMaxLengthCodeLength = 15;
constexpr unsigned kMaxSelectorCodeLength = 7;

// The initial move-to-front order of the code lengths.
constexpr std::array<std::uint8_t, kMaxCodeLength + 1> kLengthOrder = {
    0, 4, 5, 6, 7, 8, 9, 10, 3, 11, 2, 12, 13, 1, 14, 15, 16, 17, 18, 19, 20};

// A canonical prefix code over up to 256 symbols.
class PrefixCode {
public:
    // False when the lengths over-subscribe the code space.
    bool build(const std::uint8_t* lengths, unsigned symbols, unsigned maxLength) {
        count_.fill(0);
        for (unsigned s = 0; s < symbols; ++s) {
            ++count_[lengths[s]];
        }
        count_[0] = 0;
        int left = 1;
        for (unsigned length = 1; length <= maxLength; ++length) {
            left = left * 2 - count_[length];
            if (left < 0) {
                return false;
            }
        }
        maxLength_ = maxLength;
        std::array<unsigned, kMaxCodeLength + 2> offset{};
        for (unsigned length = 1; length <= maxLength; ++length) {
            offset[length + 1] = offset[length] + count_[length];
        }
        for (unsigned s = 0; s < symbols; ++s) {
            if (lengths[s] != 0) {
                symbol_[offset[lengths[s]]++] = static_cast<std::uint8_t>(s);
            }
        }
        return true;
    }

    bool decode(BitReader& in, unsigned& symbol) const {
        unsigned code = 0;
        unsigned first = 0;
        unsigned index = 0;
        for (unsigned length = 1; length <= maxLength_; ++length) {
            unsigned b = 0;
            if (!in.bit(b)) {
                return false;
            }
            code |= b;
            const unsigned count = count_[length];
            if (code - first < count) {
                symbol = symbol_[index + code - first];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return false;
    }

private:
    std::array<unsigned, kMaxCodeLength + 1> count_{};
    std::array<std::uint8_t, kAlphabet> symbol_{};
    unsigned maxLength_ = 0;
};

// Move-to-front values with zero runs in 1-2 coding: symbols 0 and 1 are the binary
// digits (weights 1, 2, 4, …, offset by one) of a run of the front value, symbol k ≥ 2
// brings position k − 1 to the front. With skip, a value whose counterpart skip places
// back is 0 stays 0 and takes no code.
bool decodeMoveToFront(BitReader& in, const PrefixCode& code, std::uint8_t* order,
                       std::uint8_t* values, std::size_t count, std::size_t skip) {
    std::size_t repeat = 0;
    unsigned position = 0;
    unsigned shift = 0;
    for (std::size_t n = 0; n < count;) {
        if (skip != 0 && n >= skip && values[n - skip] == 0) {
            values[n++] = 0;
        } else if (repeat != 0) {
            values[n++] = order[0];
            --repeat;
        } else if (position != 0) {
            const std::uint8_t value = order[position];
            std::memmove(order + 1, order, position);
            order[0] = value;
            values[n++] = value;
            position = 0;
        } else {
            unsigned symbol = 0;
            if (!code.decode(in, symbol)) {
                return false;
            }
            if (symbol <= 1) {
                if (shift > 24) {
                    return false;
                }
                repeat = std::size_t{symbol + 1} << shift;
                ++shift;
                if (repeat > count) {
                    return false;
                }
            } else {
                position = symbol - 1;
                shift = 0;
            }
        }
    }
    return repeat == 0;
}

struct Tables {
    unsigned count = 1;
    std::size_t groupSize = 0;
    std::array<PrefixCode, kMaxTables> codes;
};

bool readTables(BitReader& in, Tables& tables) {
    unsigned extra = 0;
    if (!in.bits(4, extra)) {
        return false;
    }
    std::array<std::uint8_t, kLengthSymbols> lengthLengths{};
    for (unsigned i = 0; i < kBasicLengthCodes + extra; ++i) {
        unsigned length = 0;
        if (!in.bits(4, length)) {
            return false;
        }
        lengthLengths[i] = static_cast<std::uint8_t>(length);
    }
    PrefixCode lengthCode;
    if (!lengthCode.build(lengthLengths.data(), kLengthSymbols, kMaxLengthCodeLength)) {
        return false;
    }
    std::array<std::uint8_t, kMaxCodeLength + 1> order = kLengthOrder;
    std::vector<std::uint8_t> lengths(std::size_t{kAlphabet} * tables.count);
    if (!decodeMoveToFront(in, lengthCode, order.data(), lengths.data(), lengths.size(),
                           kAlphabet)) {
        return false;
    }
    for (unsigned t = 0; t < tables.count; ++t) {
        if (!tables.codes[t].build(lengths.data() + std::size_t{t} * kAlphabet, kAlphabet,
                                   kMaxCodeLength)) {
            return false;
        }
    }
    return true;
}

bool readSelectors(BitReader& in, unsigned tables, std::vector<std::uint8_t>& selectors) {
    std::array<std::uint8_t, kMaxTables + 1> lengths{};
    std::array<std::uint8_t, kMaxTables + 1> order{};
    for (unsigned i = 0; i <= tables; ++i) {
        unsigned length = 0;
        if (!in.bits(3, length)) {
            return false;
        }
        lengths[i] = static_cast<std::uint8_t>(length);
        order[i] = static_cast<std::uint8_t>(i);
    }
    PrefixCode code;
    if (!code.build(lengths.data(), tables + 1, kMaxSelectorCodeLength) ||
        !decodeMoveToFront(in, code, order.data(), selectors.data(), selectors.size(), 0)) {
        return false;
    }
    return std::all_of(selectors.begin(), selectors.end(),
                       [tables](std::uint8_t s) { return s < tables; });
}

}  // namespace

bool decodeDjwSection(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    if (output.empty()) {
        return false;
    }
    BitReader in(input);
    Tables tables;
    unsigned value = 0;
    if (!in.bits(3, value)) {
        return false;
    }
    tables.count = value + 1;
    tables.groupSize = output.size();
    if (tables.count > 1) {
        if (!in.bits(5, value)) {
            return false;
        }
        tables.groupSize = std::size_t{value + 1} * kGroupSizeUnit;
    }
    if (!readTables(in, tables)) {
        return false;
    }
    const std::size_t groups = 1 + (output.size() - 1) / tables.groupSize;
    std::vector<std::uint8_t> selectors(groups, 0);
    if (tables.count > 1 && !readSelectors(in, tables.count, selectors)) {
        return false;
    }
    std::size_t position = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const PrefixCode& code = tables.codes[selectors[g]];
        const std::size_t end = std::min(output.size(), position + tables.groupSize);
        for (; position < end; ++position) {
            unsigned symbol = 0;
            if (!code.decode(in, symbol)) {
                return false;
            }
            output[position] = static_cast<std::uint8_t>(symbol);
        }
    }
    return in.usedUp();
}

}  // namespace Ostrak
