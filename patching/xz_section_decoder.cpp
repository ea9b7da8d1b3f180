// SPDX-License-Identifier: MIT
// The project's own decoder for LZMA sections, for builds without the system's
// liblzma. It reads the subset of the XZ format that these sections use: the stream
// header and one block header with the LZMA2 filter alone at the start of the first
// section, then LZMA2 chunks, each section ending at a chunk boundary (the encoder
// flushes the stream after each section but never ends it, so no index or footer
// follows). The dictionary is the end of the output so far, kept from one section
// to the next.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/byte_order.h"
#include "patching/vcdiff_secondary.h"

namespace Ostrak {

namespace {

// The six bytes an XZ stream header must start with. kStreamHeaderSize adds the two stream flag
// bytes and their four-byte CRC32.
constexpr std::array<std::uint8_t, 6> kStreamMagic = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::size_t kStreamHeaderSize = 12;
// The XZ filter ID of LZMA2, the only filter a block header may name.
constexpr std::uint64_t kLzma2FilterId = 0x21;
// The largest dictionary of the encoder's presets; a stream asking for more is refused.
constexpr std::uint32_t kMaxDictionary = std::uint32_t{64} << 20;

// CRC32 through zlib over length bytes, compared with the little-endian 32-bit value at stored,
// which is how XZ stores its header checks.
bool crcMatches(const std::uint8_t* bytes, std::size_t length, const std::uint8_t* stored) {
    return crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(length)) == readLe32(stored);
}

// The input as a sequence of bytes with bounds checks.
struct Cursor {
    const std::uint8_t* data;
    std::size_t length;
    // Index of the next unread byte. byte() never moves it past length.
    std::size_t position = 0;

    std::size_t left() const { return length - position; }
    bool byte(std::uint8_t& value) {
        if (position == length) {
            return false;
        }
        value = data[position++];
        return true;
    }
    // XZ's variable-length integer: 7 bits a byte, least significant first.
    bool integer(std::uint64_t& value) {
        value = 0;
        for (unsigned i = 0; i < 9; ++i) {
            std::uint8_t b = 0;
            if (!byte(b)) {
                return false;
            }
            value |= std::uint64_t{b & 0x7Fu} << (7 * i);
            // A byte with the high bit clear ends the number. A zero there after the first byte
            // would be a padded encoding and is refused: 0x80 0x00 fails, while a lone 0x00 gives
            // 0.
            if ((b & 0x80) == 0) {
                return b != 0 || i == 0;
            }
        }
        // Nine bytes all with the continuation bit set are refused.
        return false;
    }
};

bool readStreamHeader(Cursor& in) {
    // Checks from data[0], not from position, and sets position absolutely, so this must be the
    // first read of the first section.
    if (in.left() < kStreamHeaderSize ||
        std::memcmp(in.data, kStreamMagic.data(), kStreamMagic.size()) != 0) {
        return false;
    }
    const std::uint8_t* flags = in.data + kStreamMagic.size();
    // The first flag byte and the high nibble of the second must be zero. The low nibble, the
    // check type, passes as it is, and the CRC32 of the two flags follows them.
    if (flags[0] != 0 || (flags[1] & 0xF0) != 0 || !crcMatches(flags, 2, flags + 2)) {
        return false;
    }
    in.position = kStreamHeaderSize;
    return true;
}

// The block header: one filter, LZMA2; gives its dictionary size.
bool readBlockHeader(Cursor& in, std::uint32_t& dictionarySize) {
    // A zero size byte is refused.
    if (in.left() < 1 || in.data[in.position] == 0) {
        return false;
    }
    // The header size is (byte + 1) * 4, so 0x02 gives 12 bytes, the last four being the CRC32 of
    // the rest.
    const std::size_t size = (std::size_t{in.data[in.position]} + 1) * 4;
    if (in.left() < size ||
        !crcMatches(in.data + in.position, size - 4, in.data + in.position + size - 4)) {
        return false;
    }
    // A cursor over the header without its CRC, starting just past the size byte.
    Cursor header{in.data + in.position, size - 4, 1};
    std::uint8_t flags = 0;
    std::uint64_t value = 0;
    std::uint64_t filter = 0;
    std::uint64_t propertiesSize = 0;
    std::uint8_t dictionary = 0;
    // The low two bits hold the filter count minus one, so zero means exactly one filter, and the
    // reserved bits 2 to 5 must be clear as well.
    if (!header.byte(flags) || (flags & 0x3F) != 0) {
        return false;
    }
    // The compressed and uncompressed sizes, when flagged, are read only to step over them.
    if (((flags & 0x40) != 0 && !header.integer(value)) ||
        ((flags & 0x80) != 0 && !header.integer(value))) {
        return false;
    }
    // The one filter must be LZMA2 with a single property byte, the dictionary code, which may be
    // at most 40.
    if (!header.integer(filter) || filter != kLzma2FilterId || !header.integer(propertiesSize) ||
        propertiesSize != 1 || !header.byte(dictionary) || dictionary > 40) {
        return false;
    }
    // The padding between the filter and the CRC must be all zero.
    for (std::size_t i = header.position; i < header.length; ++i) {
        if (header.data[i] != 0) {
            return false;
        }
    }
    // 40 stands for 4 GiB − 1; below, 2 or 3 times a power of two.
    if (dictionary >= 40 || ((2u | (dictionary & 1u)) << (dictionary / 2 + 11)) > kMaxDictionary) {
        return false;
    }
    dictionarySize = (2u | (dictionary & 1u)) << (dictionary / 2 + 11);
    in.position += size;
    return true;
}

// The binary range decoder of LZMA.
class RangeDecoder {
public:
    bool start(const std::uint8_t* data, std::size_t length) {
        // A chunk's range coder begins with a zero byte and a big-endian 32-bit code. Fewer than 5
        // bytes, or a code equal to the full range, is refused.
        if (length < 5 || data[0] != 0) {
            return false;
        }
        next_ = data + 5;
        end_ = data + length;
        range_ = 0xFFFFFFFFu;
        code_ = readBe32(data + 1);
        return code_ != range_;
    }
    unsigned bit(std::uint16_t& probability) {
        normalize();
        // Probabilities are out of 2048. After a 0 the probability rises by 1/32 of its distance
        // to 2048, and after a 1 it falls by 1/32 of itself, so 1024 becomes 1056 or 992.
        const std::uint32_t bound = (range_ >> 11) * probability;
        if (code_ < bound) {
            range_ = bound;
            probability = static_cast<std::uint16_t>(probability + ((2048 - probability) >> 5));
            return 0;
        }
        range_ -= bound;
        code_ -= bound;
        probability = static_cast<std::uint16_t>(probability - (probability >> 5));
        return 1;
    }
    // Bits of even odds. The range is halved, and the mask 0 - b subtracts that half from code
    // only when the bit is 1.
    std::uint32_t direct(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            normalize();
            range_ >>= 1;
            const std::uint32_t b = code_ >= range_ ? 1 : 0;
            code_ -= range_ & (0u - b);
            value = (value << 1) | b;
        }
        return value;
    }
    // A symbol of count bits, most significant first, over a tree of probabilities.
    unsigned tree(std::uint16_t* probabilities, unsigned count) {
        // symbol starts at the root 1 and gains one bit per step. Subtracting 1 << count drops
        // that leading 1, so count 3 ending at 0b1101 yields 5.
        unsigned symbol = 1;
        for (unsigned i = 0; i < count; ++i) {
            symbol = (symbol << 1) | bit(probabilities[symbol]);
        }
        return symbol - (1u << count);
    }
    // The same, least significant bit first; node n uses probabilities[n + bias].
    unsigned reverseTree(std::uint16_t* probabilities, unsigned count, int bias = 0) {
        unsigned symbol = 1;
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i) {
            // The bias lets a slice of a shared array act as the tree, which distance() uses to
            // place each slot's tree inside special.
            const unsigned b = bit(probabilities[static_cast<int>(symbol) + bias]);
            symbol = (symbol << 1) | b;
            value |= b << i;
        }
        return value;
    }
    // The chunk ends cleanly when its last byte was read and the code is zero.
    bool finish() {
        // Normalizing first pulls in any byte still due, so a packed size that is even one byte
        // too long or too short fails.
        normalize();
        return !overrun_ && next_ == end_ && code_ == 0;
    }
    bool overrun() const { return overrun_; }

private:
    void normalize() {
        // Keeps range at or above 2^24 by shifting in one input byte. Past the end a zero is
        // shifted in and overrun_ is set, so reads never leave the chunk.
        if (range_ < (1u << 24)) {
            range_ <<= 8;
            std::uint8_t b = 0;
            if (next_ < end_) {
                b = *next_++;
            } else {
                overrun_ = true;
            }
            code_ = (code_ << 8) | b;
        }
    }
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint32_t range_ = 0;
    std::uint32_t code_ = 0;
    bool overrun_ = false;
};

constexpr unsigned kStates = 12;
constexpr unsigned kMaxPositionStates = 16;
// LengthModel yields lengths from 0, and the copied length is kMinMatch more.
constexpr unsigned kMinMatch = 2;
// Slots below kEndPositionModel code all their low bits through special, whose size is
// kFullDistances - kEndPositionModel.
constexpr unsigned kEndPositionModel = 14;
constexpr unsigned kFullDistances = 128;
// Probability one half of 2048, the start value of every probability.
constexpr std::uint16_t kInitialProbability = 1024;

struct LengthModel {
    std::uint16_t choice;
    std::uint16_t choice2;
    std::uint16_t low[kMaxPositionStates][8];
    std::uint16_t middle[kMaxPositionStates][8];
    std::uint16_t high[256];

    // Three ranges: 0 to 7 through low and 8 to 15 through middle, both per position state, then
    // 16 to 271 through the shared high tree. For example, choice 1, choice2 0 and tree value 5
    // give 13.
    unsigned decode(RangeDecoder& rc, unsigned positionState) {
        if (rc.bit(choice) == 0) {
            return rc.tree(low[positionState], 3);
        }
        if (rc.bit(choice2) == 0) {
            return 8 + rc.tree(middle[positionState], 3);
        }
        return 16 + rc.tree(high, 8);
    }
};

// The probabilities of LZMA (all of them reset together) and its state.
struct LzmaModel {
    std::uint16_t isMatch[kStates][kMaxPositionStates];
    std::uint16_t isRep[kStates];
    std::uint16_t isRepG0[kStates];
    std::uint16_t isRepG1[kStates];
    std::uint16_t isRepG2[kStates];
    std::uint16_t isRep0Long[kStates][kMaxPositionStates];
    std::uint16_t slot[4][64];
    std::uint16_t special[kFullDistances - kEndPositionModel];
    std::uint16_t align[16];
    LengthModel matchLength;
    LengthModel repLength;
    std::uint16_t literal[0x300 << 4];  // lc + lp ≤ 4 in LZMA2
};

class Lzma2Decoder {
public:
    explicit Lzma2Decoder(std::uint32_t dictionarySize) : dictionarySize_(dictionarySize) {}

    // Decodes the chunks of one section, which fill output exactly.
    bool decode(Cursor& in, std::span<std::uint8_t> output) {
        // The dictionary kept from earlier sections stays at the front of out_, and this section
        // decodes right after it.
        keepDictionary(output.size());
        // Each chunk is checked against the room left, so the chunks must fill out_ exactly and
        // the section ends on a chunk boundary.
        while (position_ < out_.size()) {
            std::uint8_t control = 0;
            if (!in.byte(control)) {
                return false;
            }
            // A control byte of 0x80 or above starts an LZMA chunk, and a lower one starts a
            // stored chunk. storedChunk refuses control 0.
            const bool ok = control >= 0x80 ? lzmaChunk(in, control) : storedChunk(in, control);
            if (!ok) {
                return false;
            }
        }
        // The section is the tail of out_. Input left over after the last chunk fails the section.
        std::memcpy(output.data(), out_.data() + out_.size() - output.size(), output.size());
        return in.left() == 0;
    }

private:
    // Keeps the last dictionarySize_ bytes of the output so far and makes room for
    // the next section.
    void keepDictionary(std::size_t next) {
        // With dictionarySize_ 4096 and position_ 10000, kept is 4096 and dropped is 5904. The
        // last 4096 bytes move to the front, and base_ grows by 5904, so streamPosition() does not
        // change.
        const std::size_t kept = std::min<std::size_t>(position_, dictionarySize_);
        const std::size_t dropped = position_ - kept;
        if (dropped != 0 && kept != 0) {
            std::memmove(out_.data(), out_.data() + dropped, kept);
        }
        // The reset point moves with the data and is clamped at 0 once it has been dropped.
        dictionaryStart_ = dictionaryStart_ > dropped ? dictionaryStart_ - dropped : 0;
        base_ += dropped;
        position_ = kept;
        out_.resize(kept + next);
    }

    void resetDictionary() {
        dictionaryStart_ = position_;
        // Unsigned wraparound makes base_ + position_ exactly 0 at the reset point, and
        // dictionaryStart_ hides every earlier byte from matches and literal contexts.
        base_ = 0 - static_cast<std::uint64_t>(position_);
    }

    // The position counted from the last dictionary reset, as the contexts use it.
    std::uint64_t streamPosition() const { return base_ + position_; }

    bool storedChunk(Cursor& in, std::uint8_t control) {
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        // Control 1 resets the dictionary before copying and control 2 does not. Control 2 is
        // allowed only after the first reset, stored or LZMA.
        if ((control != 1 && control != 2) || (control == 2 && !started_) || !in.byte(high) ||
            !in.byte(low)) {
            return false;
        }
        // A 16-bit big-endian size plus one, so 1 to 65536 bytes.
        const std::size_t size = (std::size_t{high} << 8 | low) + 1;
        // The chunk must lie within the input and fit in the room left in the section.
        if (size > in.left() || size > out_.size() - position_) {
            return false;
        }
        if (control == 1) {
            resetDictionary();
        }
        started_ = true;
        std::memcpy(out_.data() + position_, in.data + in.position, size);
        in.position += size;
        position_ += size;
        return true;
    }

    bool lzmaChunk(Cursor& in, std::uint8_t control) {
        std::uint8_t bytes[4] = {};
        for (std::uint8_t& b : bytes) {
            if (!in.byte(b)) {
                return false;
            }
        }
        // The unpacked size is 21 bits, the low five control bits above a big-endian 16-bit field,
        // plus one. The packed size is 16 bits plus one. Control 0xE0 with bytes 00 FF gives 256
        // unpacked bytes.
        const std::size_t unpacked =
            (std::size_t{control & 0x1Fu} << 16 | std::size_t{readBe16(bytes)}) + 1;
        const std::size_t packed = std::size_t{readBe16(bytes + 2)} + 1;
        // Bits 5 and 6 of control: 0 continues, 1 resets the state, 2 also reads new properties,
        // and 3 also resets the dictionary.
        const unsigned reset = (control >> 5) & 3;
        if (reset == 3) {
            resetDictionary();
            started_ = true;
        }
        // Nothing decodes before the first dictionary reset, and only resets 2 and 3 may come
        // without earlier properties.
        if (!started_ || (reset < 2 && !haveProperties_)) {
            return false;
        }
        if (reset >= 2) {
            std::uint8_t properties = 0;
            if (!in.byte(properties) || !setProperties(properties)) {
                return false;
            }
        }
        if (reset >= 1) {
            resetState();
        }
        if (unpacked > out_.size() - position_ || packed > in.left()) {
            return false;
        }
        RangeDecoder rc;
        if (!rc.start(in.data + in.position, packed)) {
            return false;
        }
        in.position += packed;
        // Decoding stops at the unpacked size, and finish() then requires that the packed bytes
        // were used exactly.
        return decodeSymbols(rc, position_ + unpacked) && rc.finish();
    }

    bool setProperties(std::uint8_t properties) {
        // The byte packs (pb * 5 + lp) * 9 + lc. For example, 93 gives lc 3, lp 0 and pb 2.
        if (properties >= 9 * 5 * 5) {
            return false;
        }
        lc_ = properties % 9;
        lp_ = (properties / 9) % 5;
        pb_ = properties / 45;
        haveProperties_ = true;
        return lc_ + lp_ <= 4;
    }

    void resetState() {
        std::uint16_t* first = &model_.isMatch[0][0];
        // Fills the model as one flat array of uint16_t, so every member of LzmaModel and
        // LengthModel must stay a uint16_t or an array of them.
        std::fill(first, first + sizeof(LzmaModel) / sizeof(std::uint16_t), kInitialProbability);
        // State 0 means the last symbols were literals.
        state_ = 0;
        // Every recent distance is reset to 0, which means distance 1.
        reps_ = {0, 0, 0, 0};
    }

    bool decodeSymbols(RangeDecoder& rc, std::size_t end) {
        // The low pb bits of the stream position pick the position state. With pb 2 the mask is 3,
        // and positions cycle through 0 to 3.
        const std::uint64_t positionMask = (std::uint64_t{1} << pb_) - 1;
        while (position_ < end) {
            const auto positionState = static_cast<unsigned>(streamPosition() & positionMask);
            if (rc.bit(model_.isMatch[state_][positionState]) == 0) {
                literal(rc);
            } else if (!match(rc, positionState, end)) {
                return false;
            }
            // An overrun means the chunk ran out mid-symbol, and the zeros shifted in would decode
            // garbage.
            if (rc.overrun()) {
                return false;
            }
        }
        return true;
    }

    void literal(RangeDecoder& rc) {
        // The context is the top lc bits of the previous byte plus the low lp bits of the position
        // shifted past them. At a reset point the previous byte counts as 0, so lc 3, lp 0 and
        // previous 0xE5 give context 7.
        const unsigned previous = position_ > dictionaryStart_ ? out_[position_ - 1] : 0;
        const auto context =
            static_cast<unsigned>(((streamPosition() & ((std::uint64_t{1} << lp_) - 1)) << lc_) +
                                  (previous >> (8 - lc_)));
        std::uint16_t* probabilities = model_.literal + std::size_t{0x300} * context;
        unsigned symbol = 1;
        // States below 7 follow a literal, so the byte is a plain 8-bit tree.
        if (state_ < 7) {
            while (symbol < 0x100) {
                symbol = (symbol << 1) | rc.bit(probabilities[symbol]);
            }
        } else {
            // After a match the byte at rep0 steers the first bits, as long as they agree.
            unsigned matchByte =
                position_ - dictionaryStart_ > reps_[0] ? out_[position_ - reps_[0] - 1] : 0;
            unsigned offset = 0x100;
            while (symbol < 0x100) {
                matchByte <<= 1;
                // While decoded bits agree with matchByte, offset stays 0x100 and selects the
                // match-aware probabilities. The first disagreement zeroes offset, and the
                // remaining bits use the plain tree.
                const unsigned matchBit = matchByte & offset;
                const unsigned b = rc.bit(probabilities[offset + matchBit + symbol]);
                symbol = (symbol << 1) | b;
                offset &= b != 0 ? matchBit : ~matchBit;
            }
        }
        out_[position_++] = static_cast<std::uint8_t>(symbol);
        // After a literal, states 0 to 3 go to 0, 4 to 9 drop by 3, and 10 and 11 drop by 6.
        state_ = state_ < 4 ? 0 : (state_ < 10 ? state_ - 3 : state_ - 6);
    }

    bool match(RangeDecoder& rc, unsigned positionState, std::size_t end) {
        unsigned length = 0;
        // A new match shifts the recent distances down and reads a fresh one. Otherwise a recent
        // distance is reused and moved to the front.
        if (rc.bit(model_.isRep[state_]) == 0) {
            reps_ = {0, reps_[0], reps_[1], reps_[2]};
            length = model_.matchLength.decode(rc, positionState);
            state_ = state_ < 7 ? 7 : 10;
            if (!distance(rc, length)) {
                return false;
            }
        } else if (rc.bit(model_.isRepG0[state_]) == 0) {
            // A short rep copies one byte from rep0 and reads no length.
            if (rc.bit(model_.isRep0Long[state_][positionState]) == 0) {
                state_ = state_ < 7 ? 9 : 11;
                return copy(1, end);
            }
            length = model_.repLength.decode(rc, positionState);
            state_ = state_ < 7 ? 8 : 11;
        } else {
            std::uint32_t chosen = 0;
            if (rc.bit(model_.isRepG1[state_]) == 0) {
                chosen = reps_[1];
            } else {
                if (rc.bit(model_.isRepG2[state_]) == 0) {
                    chosen = reps_[2];
                } else {
                    chosen = reps_[3];
                    reps_[3] = reps_[2];
                }
                reps_[2] = reps_[1];
            }
            reps_[1] = reps_[0];
            reps_[0] = chosen;
            length = model_.repLength.decode(rc, positionState);
            state_ = state_ < 7 ? 8 : 11;
        }
        return copy(length + kMinMatch, end);
    }

    bool distance(RangeDecoder& rc, unsigned length) {
        // The slot tree is picked by the decoded length, capped at 3. Slots 0 to 3 are the
        // distance itself.
        const unsigned slot = rc.tree(model_.slot[length < 3 ? length : 3], 6);
        if (slot < 4) {
            reps_[0] = slot;
            return true;
        }
        // Above that, the slot gives the top two bits and how many bits follow. Slot 9 means 3 <<
        // 3 = 24 plus three bits from special, so distances 24 to 31. From slot 14 up, the low
        // four bits come from align and the rest are direct bits.
        const unsigned directBits = (slot >> 1) - 1;
        std::uint32_t value = (2 | (slot & 1)) << directBits;
        if (slot < kEndPositionModel) {
            value += rc.reverseTree(model_.special, directBits, static_cast<int>(value - slot) - 1);
        } else {
            value += rc.direct(directBits - 4) << 4;
            value += rc.reverseTree(model_.align, 4);
        }
        reps_[0] = value;
        return value != 0xFFFFFFFFu;  // the end marker has no place in LZMA2
    }

    bool copy(std::size_t length, std::size_t end) {
        const std::size_t distance = std::size_t{reps_[0]} + 1;
        // The distance is reps_[0] + 1 and may reach back neither past the last reset nor past
        // dictionarySize_. Copying byte by byte lets the ranges overlap, so distance 1 and length
        // 5 repeat the last byte five times.
        if (distance > position_ - dictionaryStart_ || distance > dictionarySize_ ||
            length > end - position_) {
            return false;
        }
        std::uint8_t* to = out_.data() + position_;
        const std::uint8_t* from = to - distance;
        for (std::size_t i = 0; i < length; ++i) {
            to[i] = from[i];
        }
        position_ += length;
        return true;
    }

    std::uint32_t dictionarySize_;
    std::vector<std::uint8_t> out_;  // the dictionary, then the section being decoded
    std::uint64_t base_ = 0;         // streamPosition() of out_[0]
    // The next index of out_ to write.
    std::size_t position_ = 0;
    // Index in out_ of the last dictionary reset. Matches and literal contexts never look before
    // it.
    std::size_t dictionaryStart_ = 0;
    bool started_ = false;
    bool haveProperties_ = false;
    unsigned lc_ = 0;
    unsigned lp_ = 0;
    unsigned pb_ = 0;
    unsigned state_ = 0;
    std::array<std::uint32_t, 4> reps_{};
    LzmaModel model_{};
};

class XzDecompressor final : public SectionDecompressor {
public:
    bool decompress(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override {
        // Empty output is refused. Only the first section carries the XZ headers, and later ones
        // start directly with chunks.
        if (failed_ || output.empty()) {
            return false;
        }
        Cursor in{input.data(), input.size()};
        if (!decoder_) {
            std::uint32_t dictionarySize = 0;
            if (!readStreamHeader(in) || !readBlockHeader(in, dictionarySize)) {
                failed_ = true;
                return false;
            }
            decoder_ = std::make_unique<Lzma2Decoder>(dictionarySize);
        }
        // After a failure the state is unknown: no later section may use it.
        failed_ = !decoder_->decode(in, output);
        return !failed_;
    }

private:
    std::unique_ptr<Lzma2Decoder> decoder_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<SectionDecompressor> makeXzDecompressor() {
    return std::make_unique<XzDecompressor>();
}

}  // namespace Ostrak
