// SPDX-License-Identifier: MIT
// A streaming VCDIFF decoder (RFC 3284) driven by events.
//
// The caller feeds the delta in chunks and calls decode() until it reports an event:
// input needed, output ready, a block of the source (or of the target already
// written) needed, header decoded, window started, window finished, or an error.
// Memory stays bounded whatever the sizes involved: one target window, the delta
// bytes of one window, and a small fixed cache of 16384-byte blocks of the file a
// window copies from. Every size, address and length read from the delta is checked
// before use; a delta can never make the decoder read or write outside its buffers.
//
// Supported: the default code table (RFC 3284 section 5.6), VCD_SOURCE and VCD_TARGET
// windows, the application header carried behind header indicator bit 0x04, the
// Adler-32 checksum of the target window carried behind window indicator bit 0x04
// (four big-endian bytes after the length of the addresses section), and sections
// compressed by the secondary compressors of the reference encoder (see
// vcdiff_secondary.h); each decompressed section is held in memory too. An unknown
// secondary compressor or a custom code table is refused with its own error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "patching/vcdiff_secondary.h"

namespace Ostrak {

// What decode() reports. Events are positive, errors negative.
enum class VcdiffStatus : std::int32_t {
    InputNeeded = 1,     // feed the next chunk (or, after the last one, stop)
    OutputReady = 2,     // output() holds a finished, verified target window
    BlockNeeded = 3,     // blockRequest() names a block; fill blockBuffer()
    HeaderDecoded = 4,   // applicationHeader() is available
    WindowStarted = 5,   // the window header has been read and checked
    WindowFinished = 6,  // the window's output has been consumed

    NotVcdiff = -1,              // the stream does not start with D6 C3 C4 00
    SecondaryCompression = -2,   // the header names an unknown secondary compressor
    CustomCodeTable = -3,        // header indicator asks for an application code table
    ReservedBits = -4,           // an indicator has a bit this decoder does not know
    IntegerOverflow = -5,        // a variable-length integer does not fit 64 bits
    HeaderTooLarge = -6,         // the application header is above the limit
    WindowTooLarge = -7,         // target window or delta encoding above the limit
    BadWindowHeader = -8,        // lengths of the window do not add up
    BadSegment = -9,             // the source segment lies outside its file
    BadInstruction = -10,        // an instruction overruns the window or a section
    BadAddress = -11,            // a COPY address is not below the current position
    SourceTooShort = -12,        // a COPY reaches past the end of the source file
    ChecksumMismatch = -13,      // the window's Adler-32 differs: wrong source
    TruncatedDelta = -14,        // the delta ended inside a header or window
    WindowSizeMismatch = -15,    // the instructions left bytes of the window unset
                                 // or sections unread
    BadCompressedSection = -16,  // a compressed section is corrupt or above the limit
};

[[nodiscard]] constexpr bool isVcdiffError(VcdiffStatus status) {
    return static_cast<std::int32_t>(status) < 0;
}

// A plain English sentence for the status, for command-line tools.
const char* vcdiffStatusText(VcdiffStatus status);

// Where the bytes of a COPY from the segment come from (RFC 3284 section 4.2).
enum class VcdiffBlockOrigin : std::uint8_t {
    Source,  // the source file (VCD_SOURCE)
    Target   // the target written so far (VCD_TARGET)
};

struct VcdiffBlockRequest {
    VcdiffBlockOrigin origin = VcdiffBlockOrigin::Source;
    std::uint64_t number = 0;  // the block covers bytes number × kBlockSize onwards
};

// Caps on what a delta may ask for; the defaults hold any delta made with windows of
// up to 16 MiB. A compressed section may decompress to at most maxDeltaEncoding bytes.
struct VcdiffLimits {
    std::size_t maxTargetWindow = std::size_t{1} << 24;
    std::size_t maxDeltaEncoding = std::size_t{1} << 25;
    std::size_t maxApplicationHeader = std::size_t{1} << 16;
    std::size_t cachedBlocks = 64;  // at least 1
};

class VcdiffDecoder {
public:
    static constexpr std::size_t kBlockSize = 16384;

    explicit VcdiffDecoder(const VcdiffLimits& limits = {});
    VcdiffDecoder(const VcdiffDecoder&) = delete;
    VcdiffDecoder& operator=(const VcdiffDecoder&) = delete;
    ~VcdiffDecoder();

    // Hands over the next chunk of the delta. The bytes stay the caller's and must
    // stay valid until decode() next reports InputNeeded. flush tells that this is
    // the last chunk: then a delta that ends inside a header or window is an error
    // instead of a request for more input.
    void feed(const std::uint8_t* data, std::size_t length, bool flush);

    // Runs until the next event or error. After an error every further call returns
    // the same error. After the last chunk (fed with flush) has been used up at the
    // end of a window, InputNeeded means the delta is complete.
    [[nodiscard]] VcdiffStatus decode();

    // Valid after HeaderDecoded.
    [[nodiscard]] std::span<const std::uint8_t> applicationHeader() const {
        return applicationHeader_;
    }

    // Valid after OutputReady until consumeOutput().
    [[nodiscard]] std::span<const std::uint8_t> output() const;
    void consumeOutput();

    // Valid after BlockNeeded: fill blockBuffer() with up to kBlockSize bytes of the
    // requested block and tell how many with blockLoaded(); fewer than kBlockSize
    // means the file ends inside that block.
    [[nodiscard]] VcdiffBlockRequest blockRequest() const { return request_; }
    [[nodiscard]] std::span<std::uint8_t> blockBuffer();
    void blockLoaded(std::size_t bytes);

    // Whole target bytes delivered and consumed so far.
    [[nodiscard]] std::uint64_t targetWritten() const { return targetWritten_; }
    // True once the last chunk was fed and the delta ended cleanly after a window
    // (or after the header).
    [[nodiscard]] bool complete() const;

private:
    enum class Stage : std::uint8_t;
    struct Section {
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        std::size_t position = 0;
    };
    struct Instruction {
        std::uint8_t type = 0;  // 0 none, 1 ADD, 2 RUN, 3 COPY
        std::uint8_t mode = 0;
        std::uint64_t size = 0;
        std::uint64_t address = 0;  // COPY: position in source segment + target window
        std::uint8_t runByte = 0;
    };
    struct BlockSlot {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::uint64_t number = 0;
        std::size_t length = 0;
        VcdiffBlockOrigin origin = VcdiffBlockOrigin::Source;
        bool held = false;
    };
    enum class Read : std::uint8_t { Done, NeedInput, Overflow };

    [[nodiscard]] VcdiffStatus fail(VcdiffStatus error);
    [[nodiscard]] VcdiffStatus step();
    [[nodiscard]] VcdiffStatus endOfInput();
    // The status for a field not read whole: more input wanted, or an integer too large.
    [[nodiscard]] VcdiffStatus unread(Read read);
    [[nodiscard]] Read readByte(std::uint8_t& value);
    [[nodiscard]] Read readInteger(std::uint64_t& value);
    [[nodiscard]] VcdiffStatus readHeaderField();
    [[nodiscard]] VcdiffStatus readWindowField();
    [[nodiscard]] Read readByteField(std::uint64_t& value);
    [[nodiscard]] VcdiffStatus takeWindowIndicator(std::uint8_t indicator);
    [[nodiscard]] VcdiffStatus takeWindowLength(std::uint64_t length);
    [[nodiscard]] VcdiffStatus takeDeltaIndicator(std::uint8_t indicator);
    [[nodiscard]] VcdiffStatus takeSectionLength(std::uint64_t length);
    [[nodiscard]] VcdiffStatus takeChecksumByte(std::uint8_t byte);
    [[nodiscard]] VcdiffStatus checkWindowHeader();
    [[nodiscard]] VcdiffStatus readSecondaryId();
    [[nodiscard]] VcdiffStatus afterHeaderIndicator();
    [[nodiscard]] VcdiffStatus gatherBody();
    [[nodiscard]] VcdiffStatus decompressSection(unsigned kind, Section& section);
    [[nodiscard]] VcdiffStatus startInstructions();
    [[nodiscard]] VcdiffStatus runInstructions();
    [[nodiscard]] VcdiffStatus nextInstruction(bool& finished);
    [[nodiscard]] VcdiffStatus decodeAddress(std::uint8_t mode, std::uint64_t& address);
    [[nodiscard]] VcdiffStatus copyFromSegment();
    void copyFromTarget();
    [[nodiscard]] VcdiffStatus finishWindow();
    BlockSlot& slotFor(VcdiffBlockOrigin origin, std::uint64_t number);

    VcdiffLimits limits_;

    // Current chunk of the delta.
    const std::uint8_t* input_ = nullptr;
    std::size_t inputLength_ = 0;
    std::size_t inputPosition_ = 0;
    std::uint64_t consumed_ = 0;  // bytes of the delta taken so far

    // Partially read field.
    std::uint64_t partialInteger_ = 0;

    // Secondary decompressors for the data, instructions and addresses sections, and
    // the sections they decompressed in the current window.
    std::unique_ptr<SectionDecompressor> decompressors_[3];
    std::vector<std::uint8_t> decompressed_[3];

    std::vector<std::uint8_t> applicationHeader_;
    std::uint64_t applicationHeaderLength_ = 0;

    // Current window header (RFC 3284 section 4.2, 4.3).
    std::uint64_t segmentLength_ = 0;
    std::uint64_t segmentPosition_ = 0;
    std::uint64_t deltaLength_ = 0;
    std::uint64_t deltaStart_ = 0;  // consumed_ where the delta encoding began
    std::uint64_t targetLength_ = 0;
    std::uint64_t dataLength_ = 0;
    std::uint64_t instructionsLength_ = 0;
    std::uint64_t addressesLength_ = 0;

    // Delta body: points into the input chunk when it holds the whole body, else
    // into body_.
    std::vector<std::uint8_t> body_;
    std::uint64_t bodyLength_ = 0;
    Section data_;
    Section instructions_;
    Section addresses_;

    // Target window being built.
    std::unique_ptr<std::uint8_t[]> target_;
    std::size_t targetCapacity_ = 0;
    std::size_t targetPosition_ = 0;
    Instruction current_;
    Instruction queued_;  // second half of a double instruction

    // Address caches (RFC 3284 section 5.1): 4 near, 3 × 256 same.
    std::uint64_t near_[4] = {};
    std::uint64_t same_[3 * 256] = {};

    std::vector<BlockSlot> slots_;
    VcdiffBlockRequest request_;
    std::uint64_t targetWritten_ = 0;

    // The small fields last, together, so that the object holds no padding between
    // them: the stage and status, the integer being read, the indicators of the
    // header, the delta and the window, the window's checksum, the next near-cache
    // slot.
    VcdiffStatus error_ = VcdiffStatus::InputNeeded;
    unsigned partialBytes_ = 0;
    std::uint32_t checksum_ = 0;
    unsigned checksumBytes_ = 0;
    unsigned nextNear_ = 0;
    Stage stage_;
    bool flush_ = false;
    std::uint8_t headerIndicator_ = 0;
    std::uint8_t deltaIndicator_ = 0;
    std::uint8_t windowIndicator_ = 0;
    bool bufferHandedOut_ = false;  // blockBuffer() was called for request_
};

}  // namespace Ostrak
