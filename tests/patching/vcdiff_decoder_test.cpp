// SPDX-License-Identifier: MIT
// The VCDIFF decoder on deltas built here, byte by byte, so that every instruction
// form and every refusal is shown by a small fixture. These run in every build,
// the Windows one under wine included.
#include "patching/vcdiff_decoder.h"

#include <gtest/gtest.h>

#include "tests/patching/delta_support.h"

namespace Ostrak::Testing {
namespace {

// Opcodes of the default code table (RFC 3284 section 5.6).
constexpr std::uint8_t kRunSized = 0;
// An ADD opcode is 1 + size, so add(3) gives 4 and the ADD reads three bytes from the data
// section. Sizes above 17 do not fit this formula and go through add(0) with the size written
// after it.
constexpr std::uint8_t add(std::uint8_t size) {
    return static_cast<std::uint8_t>(1 + size);
}  // 0: sized
// A COPY opcode starts at 19, with 16 opcodes per address mode, and the first slot is sized.
// copy(7, 0) gives 19 + 0 + 4 = 23, and copy(4, 1) gives 19 + 16 + 1 = 36.
constexpr std::uint8_t copy(std::uint8_t size, std::uint8_t mode) {  // size 0: sized
    return static_cast<std::uint8_t>(19 + 16 * mode + (size == 0 ? 0 : size - 3));
}
// The combined ADD+COPY opcodes start at 163 and take 12 per mode. The add size steps by 3 and the
// copy size by 1 from 4. addCopy(1, 4, 0) is 163: it adds one byte, then copies four.
constexpr std::uint8_t addCopy(std::uint8_t addSize, std::uint8_t copySize, std::uint8_t mode) {
    return static_cast<std::uint8_t>(163 + 12 * mode + 3 * (addSize - 1) + (copySize - 4));
}
// The COPY 4 + ADD 1 opcodes take one per mode from 247, so copy4Add1(0) is 247.
constexpr std::uint8_t copy4Add1(std::uint8_t mode) {
    return static_cast<std::uint8_t>(247 + mode);
}

// Twenty distinct letters, so every copied byte shows exactly which source offset it came from.
const Bytes kSource = bytesOf("ABCDEFGHIJKLMNOPQRST");

// Indicator 0x01 takes the segment from the source, `length` bytes at `position`. COPY addresses
// below `length` fall in that segment, and higher ones fall in the target written so far.
Window sourceWindow(std::uint64_t length, std::uint64_t position, std::uint64_t targetLength,
                    Bytes data, Bytes instructions, Bytes addresses) {
    return {0x01,
            length,
            position,
            targetLength,
            std::move(data),
            std::move(instructions),
            std::move(addresses)};
}

// Indicator 0x00 means there is no segment, so a COPY can only reach bytes already written by this
// window.
Window plainWindow(std::uint64_t targetLength, Bytes data, Bytes instructions,
                   Bytes addresses = {}) {
    return {
        0x00, 0, 0, targetLength, std::move(data), std::move(instructions), std::move(addresses)};
}

struct DecodeCase {
    const char* name;
    std::vector<Window> windows;
    std::string expected;
};

class DecodesInstructions : public ::testing::TestWithParam<DecodeCase> {};

// A delta decoded to its end is expected to stop at InputNeeded. That is the decoder asking for
// more input, and it is also what a delta cut cleanly between windows yields.
TEST_P(DecodesInstructions, ProducesTheTarget) {
    const DecodeCase& c = GetParam();
    const Outcome outcome = runDecoder(encodeDelta(c.windows), kSource);
    ASSERT_EQ(outcome.status, VcdiffStatus::InputNeeded) << vcdiffStatusText(outcome.status);
    EXPECT_EQ(std::string(outcome.output.begin(), outcome.output.end()), c.expected);
}

// DoubleInstructions traces as follows. addCopy(1, 4, 0) writes "q" and copies four bytes from
// address 0, overlapping, which gives "qqqqq". add(2) appends "ab". copy4Add1(0) copies "qqqq"
// from 0 and adds "c", which gives 12 bytes. In TargetWindow, indicator 0x02 takes the four bytes
// at offset 1 of the earlier output, "ello", as its segment.
INSTANTIATE_TEST_SUITE_P(
    Vcdiff, DecodesInstructions,
    ::testing::Values(
        DecodeCase{
            "AddAndRun", {plainWindow(8, bytesOf("abcz"), {add(3), kRunSized, 5})}, "abczzzzz"},
        DecodeCase{"SizedAdd",
                   {plainWindow(20, bytesOf("0123456789abcdefghij"), {add(0), 20})},
                   "0123456789abcdefghij"},
        DecodeCase{"CopyFromSegment", {sourceWindow(10, 5, 4, {}, {copy(4, 0)}, {2})}, "HIJK"},
        // Copies overlapping the bytes they write repeat them (RFC 3284 section 3).
        DecodeCase{"OverlappingCopyDistanceTwo",
                   {plainWindow(9, bytesOf("xy"), {add(2), copy(7, 0)}, {0})},
                   "xyxyxyxyx"},
        DecodeCase{"OverlappingCopyDistanceOne",
                   {plainWindow(6, bytesOf("q"), {add(1), copy(5, 0)}, {0})},
                   "qqqqqq"},
        DecodeCase{"CopyRunningFromSegmentIntoTarget",
                   {sourceWindow(4, 0, 6, {}, {copy(6, 0)}, {2})},
                   "CDCDCD"},
        // HERE: here − 8 = 0; near slot 0 holds 0, + 4; same slot (4 mod 768) holds 4.
        DecodeCase{"HereNearAndSameModes",
                   {plainWindow(20, bytesOf("abcdefgh"),
                                {add(8), copy(4, 1), copy(4, 2), copy(4, 6)}, {8, 4, 4})},
                   "abcdefghabcdefghefgh"},
        DecodeCase{
            "DoubleInstructions",
            {plainWindow(12, bytesOf("qabc"), {addCopy(1, 4, 0), add(2), copy4Add1(0)}, {0, 0})},
            "qqqqqabqqqqc"},
        DecodeCase{"SizedCopyFarIntoSegment",
                   {sourceWindow(20, 0, 30, {}, {copy(0, 0), 30}, {15})},
                   "PQRSTPQRSTPQRSTPQRSTPQRSTPQRST"},
        // A VCD_TARGET window copies from the target written by earlier windows.
        DecodeCase{"TargetWindow",
                   {plainWindow(5, bytesOf("hello"), {add(5)}),
                    {0x02, 4, 1, 5, bytesOf("!"), {copy(4, 0), add(1)}, {0}}},
                   "helloello!"},
        DecodeCase{"EmptyWindow", {plainWindow(0, {}, {})}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Window indicator 0x04 makes the encoded window carry the checksum field, and the decoder
// compares it with the window it produced. Flipping one bit of it must turn success into
// ChecksumMismatch.
TEST(VcdiffDecoder, VerifiesTheWindowChecksum) {
    Window window = plainWindow(3, bytesOf("abc"), {add(3)});
    window.indicator = 0x04;
    window.checksum = adlerOf(bytesOf("abc"));
    EXPECT_EQ(runDecoder(encodeDelta({window}), {}).status, VcdiffStatus::InputNeeded);
    window.checksum ^= 0x100;
    EXPECT_EQ(runDecoder(encodeDelta({window}), {}).status, VcdiffStatus::ChecksumMismatch);
}

struct RefusalCase {
    const char* name;
    Bytes delta;
    VcdiffStatus expected;
};

// Builds the stream magic, version byte 0 and the header indicator. The bytes that the indicator's
// flags call for go in `rest`.
Bytes withHeader(std::uint8_t indicator, const Bytes& rest = {}) {
    Bytes out{0xD6, 0xC3, 0xC4, 0x00, indicator};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Window is taken by value, so the caller's window stays unchanged. Delta indicator 0x01 marks the
// data section as compressed.
Window withDeltaIndicator(Window window, std::uint8_t indicator) {
    window.deltaIndicator = indicator;
    return window;
}

// A delta whose header names the secondary compressor id, with one window whose data
// section is the given compressed section.
Bytes withCompressedData(std::uint8_t id, const Bytes& section) {
    // Header indicator 0x01 is followed by the byte naming the secondary compressor.
    Bytes delta = withHeader(0x01, {id});
    const Bytes window = encodeWindow(withDeltaIndicator(plainWindow(1, section, {add(1)}), 0x01));
    delta.insert(delta.end(), window.begin(), window.end());
    return delta;
}

// In CompressedSectionAboveLimit this integer is the whole section, 2^25 + 1, and the decoder must
// refuse it.
Bytes integerBytes(std::uint64_t value) {
    Bytes out;
    appendInteger(out, value);
    return out;
}

class RefusesDelta : public ::testing::TestWithParam<RefusalCase> {};

// The limits are set just under the refusal fixtures. A target window of 1001 bytes and an
// application header of 17 bytes each exceed them by one. Feeding the delta in 5-byte pieces makes
// each refusal happen across piece boundaries.
TEST_P(RefusesDelta, WithItsError) {
    const RefusalCase& c = GetParam();
    VcdiffLimits limits;
    limits.maxTargetWindow = 1000;
    limits.maxApplicationHeader = 16;
    EXPECT_EQ(runDecoder(c.delta, kSource, 5, limits).status, c.expected);
}

// In IntegerAbove64Bits, 0x82 is followed by nine more 7-bit groups, so the value is 2 shifted
// left by 63, which is 2^64. In DeltaLengthDisagrees the window declares 9 delta bytes but carries
// 7. In TargetWindowAboveLimit, 0x87 0x69 is 7·128 + 105 = 1001. In SegmentPastSource, 16 + 8 = 24
// passes the 20 source bytes. In CopyAtHere, address 1 equals the one byte written so far, and in
// CopyBeforeStart, HERE gives 1 − 2.
INSTANTIATE_TEST_SUITE_P(
    Vcdiff, RefusesDelta,
    ::testing::Values(
        RefusalCase{"WrongMagic", {0xD6, 0xC3, 0xC4, 0x01, 0x00}, VcdiffStatus::NotVcdiff},
        RefusalCase{"UnknownSecondaryCompressor", withHeader(0x01, {0x03}),
                    VcdiffStatus::SecondaryCompression},
        RefusalCase{"CompressedSectionOfNoBytes", withCompressedData(1, {0x00}),
                    VcdiffStatus::BadCompressedSection},
        RefusalCase{"CompressedSectionAboveLimit",
                    withCompressedData(2, integerBytes((1u << 25) + 1)),
                    VcdiffStatus::BadCompressedSection},
        RefusalCase{"CorruptCompressedSection", withCompressedData(1, {0x01, 0xFF}),
                    VcdiffStatus::BadCompressedSection},
        RefusalCase{"CustomCodeTable", withHeader(0x02, {0x00}), VcdiffStatus::CustomCodeTable},
        RefusalCase{"ReservedHeaderBit", withHeader(0x08), VcdiffStatus::ReservedBits},
        RefusalCase{"LargeApplicationHeader", withHeader(0x04, {17}), VcdiffStatus::HeaderTooLarge},
        RefusalCase{"CompressedSectionsWithoutCompressor",
                    encodeDelta({withDeltaIndicator(plainWindow(1, bytesOf("a"), {add(1)}), 0x01)}),
                    VcdiffStatus::BadWindowHeader},
        RefusalCase{"ReservedWindowBit", withHeader(0x00, {0x08}), VcdiffStatus::ReservedBits},
        RefusalCase{"SourceAndTargetWindow", withHeader(0x00, {0x03}),
                    VcdiffStatus::BadWindowHeader},
        RefusalCase{
            "IntegerAbove64Bits",
            withHeader(0x00, {0x00, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
            VcdiffStatus::IntegerOverflow},
        RefusalCase{"TargetWindowAboveLimit",
                    encodeDelta({plainWindow(1001, {}, {kRunSized, 0x87, 0x69})}),
                    VcdiffStatus::WindowTooLarge},
        RefusalCase{"DeltaLengthDisagrees",
                    withHeader(0x00, {0x00, 0x09, 0x01, 0x00, 0x01, 0x01, 0x00, 'a', add(1)}),
                    VcdiffStatus::BadWindowHeader},
        RefusalCase{"AddPastData", encodeDelta({plainWindow(4, bytesOf("ab"), {add(4)})}),
                    VcdiffStatus::BadInstruction},
        RefusalCase{"RunWithoutData", encodeDelta({plainWindow(4, {}, {kRunSized, 4})}),
                    VcdiffStatus::BadInstruction},
        RefusalCase{"InstructionPastWindow",
                    encodeDelta({plainWindow(2, bytesOf("abc"), {add(3)})}),
                    VcdiffStatus::BadInstruction},
        RefusalCase{"SizeMissing", encodeDelta({plainWindow(2, bytesOf("ab"), {add(0)})}),
                    VcdiffStatus::BadInstruction},
        RefusalCase{"CopyAtHere",
                    encodeDelta({plainWindow(5, bytesOf("a"), {add(1), copy(4, 0)}, {1})}),
                    VcdiffStatus::BadAddress},
        RefusalCase{"CopyBeforeStart",
                    encodeDelta({plainWindow(5, bytesOf("a"), {add(1), copy(4, 1)}, {2})}),
                    VcdiffStatus::BadAddress},
        RefusalCase{"AddressesMissing",
                    encodeDelta({plainWindow(5, bytesOf("a"), {add(1), copy(4, 0)})}),
                    VcdiffStatus::BadAddress},
        RefusalCase{"SegmentPastSource",
                    encodeDelta({sourceWindow(8, 16, 4, {}, {copy(4, 0)}, {3})}),
                    VcdiffStatus::SourceTooShort},
        RefusalCase{
            "SegmentAtHugePosition",
            encodeDelta({sourceWindow(8, std::uint64_t{1} << 62, 4, {}, {copy(4, 0)}, {0})}),
            VcdiffStatus::BadSegment},
        RefusalCase{"TargetSegmentNotWritten",
                    encodeDelta({{0x02, 4, 0, 4, {}, {copy(4, 0)}, {0}}}),
                    VcdiffStatus::BadSegment},
        RefusalCase{"WindowLeftShort", encodeDelta({plainWindow(5, bytesOf("abc"), {add(3)})}),
                    VcdiffStatus::WindowSizeMismatch},
        RefusalCase{"DataLeftOver", encodeDelta({plainWindow(2, bytesOf("abc"), {add(2)})}),
                    VcdiffStatus::WindowSizeMismatch},
        RefusalCase{"EmptyDelta", {}, VcdiffStatus::TruncatedDelta},
        RefusalCase{"HeaderOnlyMagic", {0xD6, 0xC3, 0xC4, 0x00}, VcdiffStatus::TruncatedDelta}),
    [](const auto& info) { return std::string(info.param.name); });

// A delta made by the reference encoder (-S none, application header
// "~out.tmp//~in.tmp/") from the synthetic source below: the target is
// source[1000, 5000) + "hello world" × 20 + source[30000, 36000), so its segment
// spans three 16384-byte blocks.
const Bytes kEncoderDelta = {0xd6, 0xc3, 0xc4, 0x00, 0x04, 0x12, 0x7e, 0x6f, 0x75, 0x74, 0x2e,
                             0x74, 0x6d, 0x70, 0x2f, 0x2f, 0x7e, 0x69, 0x6e, 0x2e, 0x74, 0x6d,
                             0x70, 0x2f, 0x05, 0x82, 0x98, 0x49, 0x57, 0x24, 0xcf, 0x6c, 0x00,
                             0x0b, 0x0a, 0x05, 0x2c, 0xd2, 0xc9, 0x6d, 0x68, 0x65, 0x6c, 0x6c,
                             0x6f, 0x20, 0x77, 0x6f, 0x72, 0x6c, 0x64, 0x13, 0x9f, 0x20, 0x0c,
                             0x23, 0x81, 0x51, 0x23, 0xae, 0x70, 0x87, 0x11, 0x0b, 0xcf, 0x6c};

// The target's segment spans three blocks, but the decoder may cache only one. Blocks must
// therefore be dropped and read again while the delta arrives in pieces as small as one byte.
TEST(VcdiffDecoder, DecodesAnEncoderDeltaInAnyChunking) {
    const Bytes expected = encoderTarget();
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{16384}}) {
        VcdiffLimits oneBlock;
        oneBlock.cachedBlocks = 1;
        const Outcome outcome = runDecoder(kEncoderDelta, encoderSource(), chunk, oneBlock);
        ASSERT_EQ(outcome.status, VcdiffStatus::InputNeeded) << "chunk " << chunk;
        EXPECT_EQ(outcome.output, expected) << "chunk " << chunk;
        EXPECT_EQ(outcome.applicationHeader, bytesOf("~out.tmp//~in.tmp/"));
    }
}

// BlockNeeded and runs of repeated events depend on chunking and caching, so only the first event
// of each run is compared.
TEST(VcdiffDecoder, ReportsEventsInStreamOrder) {
    const Outcome outcome = runDecoder(kEncoderDelta, encoderSource());
    std::vector<VcdiffStatus> events;
    for (VcdiffStatus event : outcome.events) {
        if (event != VcdiffStatus::BlockNeeded && (events.empty() || event != events.back())) {
            events.push_back(event);
        }
    }
    EXPECT_EQ(events,
              (std::vector<VcdiffStatus>{VcdiffStatus::InputNeeded, VcdiffStatus::HeaderDecoded,
                                         VcdiffStatus::WindowStarted, VcdiffStatus::OutputReady,
                                         VcdiffStatus::WindowFinished, VcdiffStatus::InputNeeded}));
}

// Fails the call numbered failAt (from 1) of one end with a code of its own, and
// counts every call any end gets after that.
class FailingEnds : public MemoryEnds {
public:
    enum class End { Delta, Block, Window };
    // The delta is handed out in 7-byte pieces, so the third nextDelta call fails partway through
    // the stream header.
    FailingEnds(End end, int failAt)
        : MemoryEnds(kEncoderDelta, source(), 7), end_(end), failAt_(failAt) {}

    std::int32_t nextDelta(std::span<const std::uint8_t>& piece, bool& last) override {
        return pass(End::Delta) ? MemoryEnds::nextDelta(piece, last) : code();
    }
    std::int32_t readBlock(VcdiffBlockOrigin origin, std::uint64_t start,
                           std::span<std::uint8_t> buffer, std::size_t& count) override {
        return pass(End::Block) ? MemoryEnds::readBlock(origin, start, buffer, count) : code();
    }
    std::int32_t writeWindow(std::span<const std::uint8_t> window) override {
        return pass(End::Window) ? MemoryEnds::writeWindow(window) : code();
    }
    // Each end has its own code, 40, 41 or 42, so the test can tell which end stopped the run.
    std::int32_t code() const { return 40 + static_cast<int>(end_); }
    int callsAfterFailure = 0;

private:
    static const Bytes& source() {
        static const Bytes bytes = encoderSource();
        return bytes;
    }
    // Only calls to the chosen end advance calls_, and exactly the failAt-th of them fails. The
    // failing call is not counted in callsAfterFailure, because failed_ is set after the check.
    bool pass(End end) {
        if (failed_) ++callsAfterFailure;
        if (end != end_ || ++calls_ != failAt_) return true;
        failed_ = true;
        return false;
    }
    End end_;
    int failAt_;
    int calls_ = 0;
    bool failed_ = false;
};

// The delta fails on its third piece, the block read on its first read, and the window write on
// the first window. In every case the run must return that end's code, make no further call to any
// end, and write nothing.
TEST(VcdiffRun, AFailingEndStopsTheRunWithItsCode) {
    using End = FailingEnds::End;
    for (const auto& [end, failAt] :
         {std::pair{End::Delta, 3}, std::pair{End::Block, 1}, std::pair{End::Window, 1}}) {
        SCOPED_TRACE(static_cast<int>(end));
        FailingEnds ends(end, failAt);
        VcdiffDecoder decoder;
        EXPECT_EQ(runVcdiff(decoder, ends), ends.code());
        EXPECT_EQ(ends.callsAfterFailure, 0);
        EXPECT_TRUE(ends.output().empty());
    }
}

// Offset 2000 lies in the copied range source[1000, 5000). The target bytes differ, and only the
// window checksum can notice.
TEST(VcdiffDecoder, WrongSourceFailsTheChecksum) {
    Bytes source = encoderSource();
    source[2000] ^= 1;
    EXPECT_EQ(runDecoder(kEncoderDelta, source).status, VcdiffStatus::ChecksumMismatch);
}

// The last copied range ends at 36000, so 33000 bytes leave the segment short.
TEST(VcdiffDecoder, ShortSourceIsReported) {
    Bytes source = encoderSource();
    source.resize(33000);
    EXPECT_EQ(runDecoder(kEncoderDelta, source).status, VcdiffStatus::SourceTooShort);
}

// Cut anywhere, the delta either fails or, cut between windows, yields whole windows.
TEST(VcdiffDecoder, TruncatedDeltaNeverSucceedsPartway) {
    // The second delta's 5-byte stream header is dropped, so its window follows the encoder's
    // window directly.
    const Bytes second = encodeDelta({plainWindow(3, bytesOf("xyz"), {add(3)})});
    Bytes delta = kEncoderDelta;
    delta.insert(delta.end(), second.begin() + 5, second.end());
    const std::size_t firstWindowEnd = kEncoderDelta.size();
    for (std::size_t length = 0; length < delta.size(); ++length) {
        const Bytes cut(delta.begin(), delta.begin() + static_cast<std::ptrdiff_t>(length));
        const Outcome outcome = runDecoder(cut, encoderSource(), 3);
        // A cut at 24 falls just after the stream header: 5 bytes, the length byte 0x12, and 18
        // bytes of application header. A cut at firstWindowEnd falls just after the first window.
        // Every other length stops inside a header or a window.
        if (length == 24 || length == firstWindowEnd) {
            EXPECT_EQ(outcome.status, VcdiffStatus::InputNeeded) << "cut at " << length;
        } else {
            EXPECT_EQ(outcome.status, VcdiffStatus::TruncatedDelta) << "cut at " << length;
        }
    }
}

// All 40 single-bit flips of the magic, version and header indicator must give an error status.
// The test does not check which error it is.
TEST(VcdiffDecoder, AnyFlippedBitOfTheStreamHeaderIsRefused) {
    for (std::size_t byte = 0; byte < 5; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes delta = kEncoderDelta;
            delta[byte] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_TRUE(isVcdiffError(runDecoder(delta, encoderSource()).status))
                << byte << ":" << bit;
        }
    }
}

}  // namespace
}  // namespace Ostrak::Testing
