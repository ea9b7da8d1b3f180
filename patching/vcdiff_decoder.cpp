// SPDX-License-Identifier: MIT
#include "patching/vcdiff_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "patching/vcdiff_code_table.h"

namespace Ostrak {

namespace {

// A block whose bytes are written before they are read, so left as the heap gives
// them (make_unique_for_overwrite, which not every standard library has yet).
std::unique_ptr<std::uint8_t[]> uninitialisedBytes(std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory,modernize-make-unique)
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

// Internal marker: keep going, no event yet.
constexpr auto kContinue = static_cast<VcdiffStatus>(0);

constexpr std::uint64_t kMaxInteger = std::numeric_limits<std::uint64_t>::max();
// Segment positions and lengths stay below this, so that position + length and
// length + target window never overflow.
constexpr std::uint64_t kMaxSegmentEnd = std::uint64_t{1} << 62;

// A variable-length integer (RFC 3284 section 2) inside a section already in memory.
bool sectionInteger(const std::uint8_t* data, std::size_t length, std::size_t& position,
                    std::uint64_t& value) {
    // Accumulates seven bits per byte, most significant group first, and stops at the first byte
    // whose top bit is clear; for example 0x81 0x00 gives 128. position is left past every byte
    // read, even on failure, and false also means the section ended mid-integer.
    std::uint64_t result = 0;
    while (position < length) {
        const std::uint8_t byte = data[position++];
        // A result above max >> 7 would lose its top bits in the next shift, so it is refused
        // before shifting.
        if (result > (kMaxInteger >> 7)) {
            return false;
        }
        result = (result << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            value = result;
            return true;
        }
    }
    return false;
}

}  // namespace

// Stages run in stream order: the five header stages, then the window header fields from
// WindowIndicator to Checksum (read by readWindowField through step's default branch), then Body,
// Instructions, Output and WindowEnd, after which WindowIndicator begins the next window.
enum class VcdiffDecoder::Stage : std::uint8_t {
    Magic,
    HeaderIndicator,
    SecondaryId,
    ApplicationLength,
    ApplicationData,
    WindowIndicator,
    SegmentLength,
    SegmentPosition,
    DeltaLength,
    TargetLength,
    DeltaIndicator,
    DataLength,
    InstructionsLength,
    AddressesLength,
    Checksum,
    Body,
    Instructions,
    Output,
    WindowEnd,
    Failed
};

// Every named status has its own text; any other value falls through to the generic text at the
// end.
const char* vcdiffStatusText(VcdiffStatus status) {
    switch (status) {
        case VcdiffStatus::InputNeeded:
            return "more delta input needed";
        case VcdiffStatus::OutputReady:
            return "target window ready";
        case VcdiffStatus::BlockNeeded:
            return "source block needed";
        case VcdiffStatus::HeaderDecoded:
            return "header decoded";
        case VcdiffStatus::WindowStarted:
            return "window started";
        case VcdiffStatus::WindowFinished:
            return "window finished";
        case VcdiffStatus::NotVcdiff:
            return "the patch is not a VCDIFF delta";
        case VcdiffStatus::SecondaryCompression:
            return "the patch uses an unknown secondary compressor";
        case VcdiffStatus::CustomCodeTable:
            return "the patch uses a custom code table, which is not supported";
        case VcdiffStatus::ReservedBits:
            return "the patch sets an indicator bit that is not supported";
        case VcdiffStatus::IntegerOverflow:
            return "the patch holds a number too large for 64 bits";
        case VcdiffStatus::HeaderTooLarge:
            return "the patch's application header is too large";
        case VcdiffStatus::WindowTooLarge:
            return "a window of the patch is too large";
        case VcdiffStatus::BadWindowHeader:
            return "a window header of the patch is inconsistent";
        case VcdiffStatus::BadSegment:
            return "a window of the patch copies from outside its file";
        case VcdiffStatus::BadInstruction:
            return "an instruction of the patch overruns its window";
        case VcdiffStatus::BadAddress:
            return "a copy address of the patch is out of range";
        case VcdiffStatus::SourceTooShort:
            return "the source file is shorter than the patch needs";
        case VcdiffStatus::ChecksumMismatch:
            return "checksum mismatch: the source file is not the one the patch was made from, "
                   "or the patch is damaged";
        case VcdiffStatus::TruncatedDelta:
            return "the patch is truncated";
        case VcdiffStatus::WindowSizeMismatch:
            return "a window of the patch does not produce its stated size";
        case VcdiffStatus::BadCompressedSection:
            return "a compressed section of the patch is corrupt";
    }
    return "unknown decoder status";
}

// At least one slot is kept, so slotFor's modulo never divides by zero even when the limits ask
// for no cached blocks.
VcdiffDecoder::VcdiffDecoder(const VcdiffLimits& limits)
    : limits_(limits),
      slots_(std::max<std::size_t>(limits.cachedBlocks, 1)),
      stage_(Stage::Magic) {}

VcdiffDecoder::~VcdiffDecoder() = default;

// Only records the chunk: nothing is decoded until decode() runs, and a null pointer counts as an
// empty chunk. flush tells endOfInput whether more input may still come.
void VcdiffDecoder::feed(const std::uint8_t* data, std::size_t length, bool flush) {
    input_ = data;
    inputLength_ = data == nullptr ? 0 : length;
    inputPosition_ = 0;
    flush_ = flush;
}

// Complete means the caller said no more input follows, the decoder stands between windows and the
// last chunk is fully consumed.
bool VcdiffDecoder::complete() const {
    return flush_ && stage_ == Stage::WindowIndicator && inputPosition_ == inputLength_;
}

// The span points into target_, which the next window reuses, so it is meaningful only while the
// stage is Output, before consumeOutput().
std::span<const std::uint8_t> VcdiffDecoder::output() const {
    if (stage_ != Stage::Output) {
        return {};
    }
    return {target_.get(), static_cast<std::size_t>(targetLength_)};
}

void VcdiffDecoder::consumeOutput() {
    if (stage_ == Stage::Output) {
        stage_ = Stage::WindowEnd;
    }
}

// slotFor is called with the same origin and number by blockBuffer, blockLoaded and
// copyFromSegment, so all three land on the same slot.
VcdiffDecoder::BlockSlot& VcdiffDecoder::slotFor(VcdiffBlockOrigin origin, std::uint64_t number) {
    // Direct-mapped: copies walk forward through the segment, so neighbours of the
    // current block stay cached. Target blocks go to the other half of the index
    // space so that they do not evict the source blocks at the same numbers.
    const std::uint64_t key =
        origin == VcdiffBlockOrigin::Source ? number : number + slots_.size() / 2;
    // With eight slots, source block 3 maps to slot 3 and target block 3 to key 7, slot 7. With
    // one slot, size / 2 is 0, so both origins share that slot.
    return slots_[key % slots_.size()];
}

// The block buffer is allocated on first use and kept for later requests. held is cleared here so
// that a partly filled buffer is never read before blockLoaded confirms it.
std::span<std::uint8_t> VcdiffDecoder::blockBuffer() {
    BlockSlot& slot = slotFor(request_.origin, request_.number);
    if (!slot.bytes) {
        slot.bytes = uninitialisedBytes(kBlockSize);
    }
    slot.held = false;
    bufferHandedOut_ = true;
    return {slot.bytes.get(), kBlockSize};
}

// Expected order: decode returns BlockNeeded, the caller takes blockBuffer(), fills it, calls
// blockLoaded with the byte count, then calls decode again. The count is clamped to kBlockSize,
// and a count below it marks the end of the file.
void VcdiffDecoder::blockLoaded(std::size_t bytes) {
    if (!bufferHandedOut_) {
        return;  // blockBuffer() was not asked for: nothing was loaded
    }
    bufferHandedOut_ = false;
    BlockSlot& slot = slotFor(request_.origin, request_.number);
    slot.number = request_.number;
    slot.origin = request_.origin;
    slot.length = std::min(bytes, kBlockSize);
    slot.held = true;
}

// Failure is sticky: step() returns error_ from the Failed stage on every later call.
VcdiffStatus VcdiffDecoder::fail(VcdiffStatus error) {
    error_ = error;
    stage_ = Stage::Failed;
    return error;
}

// step returns kContinue after each field or instruction batch that needs no caller action; this
// loop hides those steps and returns only events and errors.
VcdiffStatus VcdiffDecoder::decode() {
    for (;;) {
        const VcdiffStatus status = step();
        if (status != kContinue) {
            return status;
        }
    }
}

// The input ran out while reading a field: a clean end only between windows.
VcdiffStatus VcdiffDecoder::endOfInput() {
    // Without flush, running dry anywhere just asks for more input. Once flushed, only the
    // WindowIndicator stage may end; a flushed empty stream still in Magic is reported as
    // truncated.
    if (!flush_ || stage_ == Stage::WindowIndicator) {
        return VcdiffStatus::InputNeeded;
    }
    return fail(VcdiffStatus::TruncatedDelta);
}

// Read has three outcomes: a lack of input goes through the end-of-input rules, while an overflow
// always fails.
VcdiffStatus VcdiffDecoder::unread(Read read) {
    return read == Read::NeedInput ? endOfInput() : fail(VcdiffStatus::IntegerOverflow);
}

VcdiffDecoder::Read VcdiffDecoder::readByte(std::uint8_t& value) {
    if (inputPosition_ == inputLength_) {
        return Read::NeedInput;
    }
    value = input_[inputPosition_++];
    ++consumed_;
    return Read::Done;
}

// partialInteger_ keeps the bits gathered so far across calls, so an integer split between two fed
// chunks resumes where it stopped. It is reset only when an integer completes.
VcdiffDecoder::Read VcdiffDecoder::readInteger(std::uint64_t& value) {
    for (;;) {
        std::uint8_t byte = 0;
        if (readByte(byte) == Read::NeedInput) {
            return Read::NeedInput;
        }
        if (partialInteger_ > (kMaxInteger >> 7)) {
            return Read::Overflow;
        }
        partialInteger_ = (partialInteger_ << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            value = partialInteger_;
            partialInteger_ = 0;
            return Read::Done;
        }
    }
}

// Only the stages listed here are named; every window header stage falls to the default branch.
VcdiffStatus VcdiffDecoder::step() {
    switch (stage_) {
        case Stage::Magic:
        case Stage::HeaderIndicator:
        case Stage::SecondaryId:
        case Stage::ApplicationLength:
        case Stage::ApplicationData:
            return readHeaderField();
        case Stage::Body:
            return gatherBody();
        case Stage::Instructions:
            return runInstructions();
        case Stage::Output:
            return VcdiffStatus::OutputReady;
        case Stage::WindowEnd:
            // targetWritten_ is the length of the whole target so far; checkWindowHeader uses it
            // to bound VCD_TARGET segments.
            targetWritten_ += targetLength_;
            // A target block read before this window ended may have been cut short.
            for (BlockSlot& slot : slots_) {
                // A target block read while the target ended inside it has fewer than kBlockSize
                // bytes; later windows extend the target, so such a block must be reloaded.
                if (slot.origin == VcdiffBlockOrigin::Target && slot.length < kBlockSize) {
                    slot.held = false;
                }
            }
            // Clearing body_ makes gatherBody try the in-place path again for the next window.
            body_.clear();
            stage_ = Stage::WindowIndicator;
            return VcdiffStatus::WindowFinished;
        case Stage::Failed:
            return error_;
        default:
            return readWindowField();
    }
}

// The stream header (RFC 3284 section 4.1).
VcdiffStatus VcdiffDecoder::readHeaderField() {
    std::uint8_t byte = 0;
    switch (stage_) {
        case Stage::Magic:
            if (readByte(byte) == Read::NeedInput) {
                return endOfInput();
            }
            // partialBytes_ counts matched magic bytes, so the magic may arrive split across
            // chunks.
            if (byte != Vcdiff::kMagic[partialBytes_]) {
                return fail(VcdiffStatus::NotVcdiff);
            }
            if (++partialBytes_ == Vcdiff::kMagic.size()) {
                partialBytes_ = 0;
                stage_ = Stage::HeaderIndicator;
            }
            return kContinue;
        case Stage::HeaderIndicator:
            if (readByte(byte) == Read::NeedInput) {
                return endOfInput();
            }
            // The custom code table is checked first so it gets its own status rather than
            // ReservedBits.
            if ((byte & Vcdiff::kHeaderCodeTable) != 0) {
                return fail(VcdiffStatus::CustomCodeTable);
            }
            if ((byte & ~(Vcdiff::kHeaderApplication | Vcdiff::kHeaderSecondary)) != 0) {
                return fail(VcdiffStatus::ReservedBits);
            }
            headerIndicator_ = byte;
            // With VCD_DECOMPRESS the compressor ID byte comes before any application header.
            if ((byte & Vcdiff::kHeaderSecondary) != 0) {
                stage_ = Stage::SecondaryId;
                return kContinue;
            }
            return afterHeaderIndicator();
        case Stage::SecondaryId:
            return readSecondaryId();
        case Stage::ApplicationLength:
            if (const Read read = readInteger(applicationHeaderLength_); read != Read::Done) {
                return unread(read);
            }
            if (applicationHeaderLength_ > limits_.maxApplicationHeader) {
                return fail(VcdiffStatus::HeaderTooLarge);
            }
            applicationHeader_.clear();
            // The reserve happens only after the limit check, so a huge declared length is refused
            // before any memory is taken.
            applicationHeader_.reserve(applicationHeaderLength_);
            stage_ = Stage::ApplicationData;
            return kContinue;
        default: {
            // Copies as much of the header as the current chunk holds; the next call continues
            // from applicationHeader_.size().
            const std::size_t wanted = applicationHeaderLength_ - applicationHeader_.size();
            const std::size_t taken = std::min(wanted, inputLength_ - inputPosition_);
            applicationHeader_.insert(applicationHeader_.end(), input_ + inputPosition_,
                                      input_ + inputPosition_ + taken);
            inputPosition_ += taken;
            consumed_ += taken;
            if (applicationHeader_.size() < applicationHeaderLength_) {
                return endOfInput();
            }
            stage_ = Stage::WindowIndicator;
            return VcdiffStatus::HeaderDecoded;
        }
    }
}

// The compressor ID follows the header indicator (RFC 3284 section 4.1).
VcdiffStatus VcdiffDecoder::readSecondaryId() {
    std::uint8_t id = 0;
    if (readByte(id) == Read::NeedInput) {
        return endOfInput();
    }
    // Each section kind gets its own decompressor instance, so an adaptive model for data never
    // sees instruction or address bytes. An unknown ID leaves a null instance and fails.
    for (auto& decompressor : decompressors_) {
        decompressor = makeSectionDecompressor(id);
        if (!decompressor) {
            return fail(VcdiffStatus::SecondaryCompression);
        }
    }
    return afterHeaderIndicator();
}

VcdiffStatus VcdiffDecoder::afterHeaderIndicator() {
    if ((headerIndicator_ & Vcdiff::kHeaderApplication) == 0) {
        stage_ = Stage::WindowIndicator;
        return VcdiffStatus::HeaderDecoded;
    }
    stage_ = Stage::ApplicationLength;
    return kContinue;
}

// The window header (RFC 3284 sections 4.2 and 4.3), one field per call.
// RFC 3284 section 4.2: the window header is a sequence of fields, each one byte
// (the indicators and the checksum's bytes) or one integer; each is read whole, then
// taken by the step for its stage.
VcdiffStatus VcdiffDecoder::readWindowField() {
    std::uint64_t value = 0;
    const bool oneByte = stage_ == Stage::WindowIndicator || stage_ == Stage::DeltaIndicator ||
                         stage_ == Stage::Checksum;
    // Each field is read whole before the switch, so a field cut off at a chunk end is read again
    // from the next chunk; for integers the bytes already read stay in partialInteger_.
    if (const Read read = oneByte ? readByteField(value) : readInteger(value); read != Read::Done) {
        return unread(read);
    }
    switch (stage_) {
        case Stage::WindowIndicator:
            return takeWindowIndicator(static_cast<std::uint8_t>(value));
        case Stage::SegmentLength:
            segmentLength_ = value;
            stage_ = Stage::SegmentPosition;
            return kContinue;
        case Stage::SegmentPosition:
            segmentPosition_ = value;
            stage_ = Stage::DeltaLength;
            return kContinue;
        case Stage::DeltaLength:
        case Stage::TargetLength:
            return takeWindowLength(value);
        case Stage::DeltaIndicator:
            return takeDeltaIndicator(static_cast<std::uint8_t>(value));
        case Stage::DataLength:
        case Stage::InstructionsLength:
        case Stage::AddressesLength:
            return takeSectionLength(value);
        default:
            // The only stage left here is Checksum.
            return takeChecksumByte(static_cast<std::uint8_t>(value));
    }
}

VcdiffDecoder::Read VcdiffDecoder::readByteField(std::uint64_t& value) {
    std::uint8_t byte = 0;
    const Read read = readByte(byte);
    value = byte;
    return read;
}

// A window copies from the source (VCD_SOURCE), from the target (VCD_TARGET) or from
// nothing, never from both.
VcdiffStatus VcdiffDecoder::takeWindowIndicator(std::uint8_t indicator) {
    if ((indicator & ~(Vcdiff::kWindowSource | Vcdiff::kWindowTarget | Vcdiff::kWindowChecksum)) !=
        0)
        return fail(VcdiffStatus::ReservedBits);
    // Both flags at once are rejected as inconsistent rather than as reserved bits.
    if ((indicator & Vcdiff::kWindowSource) != 0 && (indicator & Vcdiff::kWindowTarget) != 0)
        return fail(VcdiffStatus::BadWindowHeader);
    windowIndicator_ = indicator;
    // Without a segment both stay 0, so addresses then start at the target window and any address
    // below the segment is impossible.
    segmentLength_ = 0;
    segmentPosition_ = 0;
    stage_ = (indicator & (Vcdiff::kWindowSource | Vcdiff::kWindowTarget)) != 0
                 ? Stage::SegmentLength
                 : Stage::DeltaLength;
    return kContinue;
}

// The length of the delta encoding, then of the target window, each within its limit.
VcdiffStatus VcdiffDecoder::takeWindowLength(std::uint64_t length) {
    if (stage_ == Stage::DeltaLength) {
        if (length > limits_.maxDeltaEncoding) return fail(VcdiffStatus::WindowTooLarge);
        deltaLength_ = length;
        // deltaStart_ is taken after the delta length itself, because that length counts only the
        // bytes that follow it.
        deltaStart_ = consumed_;
        stage_ = Stage::TargetLength;
        return kContinue;
    }
    if (length > limits_.maxTargetWindow) return fail(VcdiffStatus::WindowTooLarge);
    targetLength_ = length;
    stage_ = Stage::DeltaIndicator;
    return kContinue;
}

// Compressed sections need the secondary compressor the header named.
VcdiffStatus VcdiffDecoder::takeDeltaIndicator(std::uint8_t indicator) {
    if ((indicator & ~Vcdiff::kDeltaCompressed) != 0) return fail(VcdiffStatus::ReservedBits);
    // decompressors_[0] is set only when the header named a compressor, so compressed sections
    // without one are refused.
    if (indicator != 0 && !decompressors_[0]) return fail(VcdiffStatus::BadWindowHeader);
    deltaIndicator_ = indicator;
    stage_ = Stage::DataLength;
    return kContinue;
}

// The data, instructions and addresses sections, each no longer than the delta
// encoding; the checksum follows when the window indicator announced it.
VcdiffStatus VcdiffDecoder::takeSectionLength(std::uint64_t length) {
    // Each length is bounded alone here; checkWindowHeader then checks their sum against the delta
    // length.
    if (length > deltaLength_) return fail(VcdiffStatus::BadWindowHeader);
    if (stage_ == Stage::DataLength) {
        dataLength_ = length;
        stage_ = Stage::InstructionsLength;
        return kContinue;
    }
    if (stage_ == Stage::InstructionsLength) {
        instructionsLength_ = length;
        stage_ = Stage::AddressesLength;
        return kContinue;
    }
    addressesLength_ = length;
    // The checksum accumulators are reset before the optional Checksum stage, so a window without
    // a checksum never keeps the previous window's value.
    checksum_ = 0;
    checksumBytes_ = 0;
    if ((windowIndicator_ & Vcdiff::kWindowChecksum) != 0) {
        stage_ = Stage::Checksum;
        return kContinue;
    }
    return checkWindowHeader();
}

// The Adler-32 of the target window: four bytes, most significant first.
VcdiffStatus VcdiffDecoder::takeChecksumByte(std::uint8_t byte) {
    // Four bytes 0x12 0x34 0x56 0x78 give 0x12345678.
    checksum_ = (checksum_ << 8) | byte;
    if (++checksumBytes_ < 4) return kContinue;
    return checkWindowHeader();
}

VcdiffStatus VcdiffDecoder::checkWindowHeader() {
    // fieldBytes covers everything after the delta length field: the target length, delta
    // indicator, three section lengths and any checksum. For example, with a delta length of 20
    // and 5 such bytes, the sections must total exactly 15.
    const std::uint64_t fieldBytes = consumed_ - deltaStart_;
    bodyLength_ = dataLength_ + instructionsLength_ + addressesLength_;  // each ≤ deltaLength_
    if (fieldBytes + bodyLength_ != deltaLength_) {
        return fail(VcdiffStatus::BadWindowHeader);
    }
    // Both values stay below 2^62 and their sum below it too; a source segment past the end of the
    // file is caught later, when its block comes up short.
    if (segmentLength_ >= kMaxSegmentEnd || segmentPosition_ >= kMaxSegmentEnd - segmentLength_) {
        return fail(VcdiffStatus::BadSegment);
    }
    // A VCD_TARGET segment may only cover target bytes that earlier windows have already produced.
    if ((windowIndicator_ & Vcdiff::kWindowTarget) != 0 &&
        segmentPosition_ + segmentLength_ > targetWritten_) {
        return fail(VcdiffStatus::BadSegment);
    }
    stage_ = Stage::Body;
    return VcdiffStatus::WindowStarted;
}

// Takes the data, instructions and addresses sections. When the current chunk holds
// all of them they are used in place; otherwise they are gathered into body_.
VcdiffStatus VcdiffDecoder::gatherBody() {
    const std::size_t available = inputLength_ - inputPosition_;
    const std::uint8_t* body = nullptr;
    // The fast path needs the whole body in this chunk and nothing gathered yet. The sections then
    // point into the caller's chunk rather than into body_.
    if (body_.empty() && available >= bodyLength_) {
        body = input_ + inputPosition_;
        inputPosition_ += bodyLength_;
        consumed_ += bodyLength_;
    } else {
        if (body_.capacity() < bodyLength_) {
            // Reserving the full body once keeps the inserts below from reallocating on each
            // chunk.
            body_.reserve(bodyLength_);
        }
        const std::size_t taken = std::min<std::uint64_t>(bodyLength_ - body_.size(), available);
        body_.insert(body_.end(), input_ + inputPosition_, input_ + inputPosition_ + taken);
        inputPosition_ += taken;
        consumed_ += taken;
        if (body_.size() < bodyLength_) {
            return endOfInput();
        }
        body = body_.data();
    }
    data_ = {body, static_cast<std::size_t>(dataLength_), 0};
    instructions_ = {body + dataLength_, static_cast<std::size_t>(instructionsLength_), 0};
    addresses_ = {body + dataLength_ + instructionsLength_,
                  static_cast<std::size_t>(addressesLength_), 0};
    Section* sections[3] = {&data_, &instructions_, &addresses_};
    // Bit 1 << kind matches kDeltaData, kDeltaInstructions and kDeltaAddresses for data,
    // instructions and addresses in that order.
    for (unsigned kind = 0; kind < 3; ++kind) {
        if ((deltaIndicator_ & (1u << kind)) != 0) {
            const VcdiffStatus status = decompressSection(kind, *sections[kind]);
            if (status != kContinue) {
                return status;
            }
        } else if (decompressors_[kind]) {
            // An uncompressed section is still shown to its kind's decompressor, so an adaptive
            // model stays in step with the encoder's.
            decompressors_[kind]->skipped({sections[kind]->data, sections[kind]->length});
        }
    }
    return startInstructions();
}

// A compressed section: the length of its decompressed form, then the compressor's
// stream, which must yield exactly that many bytes and end with the section.
VcdiffStatus VcdiffDecoder::decompressSection(unsigned kind, Section& section) {
    std::size_t position = 0;
    std::uint64_t length = 0;
    // A zero or over-limit decompressed length is refused before the buffer is sized.
    if (!sectionInteger(section.data, section.length, position, length) || length == 0 ||
        length > limits_.maxDeltaEncoding) {
        return fail(VcdiffStatus::BadCompressedSection);
    }
    std::vector<std::uint8_t>& out = decompressed_[kind];
    // decompressed_ keeps one buffer per kind, reused from window to window.
    out.resize(static_cast<std::size_t>(length));
    if (!decompressors_[kind]->decompress({section.data + position, section.length - position},
                                          out)) {
        return fail(VcdiffStatus::BadCompressedSection);
    }
    // From here on the section reads the decompressed bytes, with its position restarted at 0.
    section = {out.data(), out.size(), 0};
    return kContinue;
}

VcdiffStatus VcdiffDecoder::startInstructions() {
    // The target buffer only grows; a smaller later window reuses it without reallocating.
    if (targetCapacity_ < targetLength_) {
        target_.reset();
        target_ = uninitialisedBytes(targetLength_);
        targetCapacity_ = targetLength_;
    }
    targetPosition_ = 0;
    current_ = {};
    queued_ = {};
    // The near and same caches and the near cursor restart for every window, so addresses never
    // refer to earlier windows.
    std::fill(std::begin(near_), std::end(near_), 0);
    std::fill(std::begin(same_), std::end(same_), 0);
    nextNear_ = 0;
    stage_ = Stage::Instructions;
    return kContinue;
}

VcdiffStatus VcdiffDecoder::runInstructions() {
    for (;;) {
        if (current_.type == Vcdiff::kNoop) {
            bool finished = false;
            const VcdiffStatus status = nextInstruction(finished);
            if (status != kContinue) {
                return status;
            }
            if (finished) {
                return finishWindow();
            }
            continue;
        }
        // Each case below consumes current_.size; a COPY may stop partway for a block and resume
        // on the next call from its updated address and size.
        std::uint8_t* out = target_.get() + targetPosition_;
        const auto size = static_cast<std::size_t>(current_.size);
        switch (current_.type) {
            case Vcdiff::kAdd:
                std::memcpy(out, data_.data + data_.position, size);
                data_.position += size;
                targetPosition_ += size;
                current_.size = 0;
                break;
            case Vcdiff::kRun:
                std::memset(out, current_.runByte, size);
                targetPosition_ += size;
                current_.size = 0;
                break;
            default:
                // A COPY starting in the segment copies that part first, then any rest from the
                // target window; copyFromTarget does nothing when size is already 0.
                if (current_.address < segmentLength_) {
                    const VcdiffStatus status = copyFromSegment();
                    if (status != kContinue) {
                        return status;
                    }
                }
                copyFromTarget();
                break;
        }
        if (current_.size == 0) {
            current_.type = Vcdiff::kNoop;
        }
    }
}

// Decodes the next instruction (RFC 3284 section 5.4) into current_, after checking
// that it stays inside the target window and its sections. finished is set when the
// instructions section is used up.
VcdiffStatus VcdiffDecoder::nextInstruction(bool& finished) {
    // queued_ holds the second half of the last double code; it is taken before any new opcode is
    // read.
    Vcdiff::CodeHalf half = {queued_.type, static_cast<std::uint8_t>(queued_.size), queued_.mode};
    queued_ = {};
    while (half.type == Vcdiff::kNoop) {
        if (instructions_.position == instructions_.length) {
            finished = true;
            return kContinue;
        }
        const Vcdiff::CodeEntry& entry =
            Vcdiff::kDefaultCodeTable[instructions_.data[instructions_.position++]];
        half = entry.first;
        queued_ = {entry.second.type, entry.second.mode, entry.second.size, 0, 0};
        // A table entry with an empty first half contributes only its second half, and nothing is
        // queued.
        if (half.type == Vcdiff::kNoop) {
            half = entry.second;
            queued_ = {};
        }
    }
    std::uint64_t size = half.size;
    // A table size of 0 means the size is an integer in the instructions section, right after the
    // opcode.
    if (size == 0 &&
        !sectionInteger(instructions_.data, instructions_.length, instructions_.position, size)) {
        return fail(VcdiffStatus::BadInstruction);
    }
    // The size is checked against the room left in the target window before any byte is written,
    // so the copy loops never overrun target_.
    if (size > targetLength_ - targetPosition_) {
        return fail(VcdiffStatus::BadInstruction);
    }
    Instruction next{half.type, half.mode, size, 0, 0};
    if (half.type == Vcdiff::kAdd && size > data_.length - data_.position) {
        return fail(VcdiffStatus::BadInstruction);
    }
    if (half.type == Vcdiff::kRun) {
        if (data_.position == data_.length) {
            return fail(VcdiffStatus::BadInstruction);
        }
        // A RUN takes its single byte from the data section as it is decoded.
        next.runByte = data_.data[data_.position++];
    }
    if (half.type == Vcdiff::kCopy) {
        const VcdiffStatus status = decodeAddress(half.mode, next.address);
        if (status != kContinue) {
            return status;
        }
    }
    current_ = next;
    return kContinue;
}

// RFC 3284 section 5.3: the address of a COPY, relative to "here", the current
// position in the combined source segment and target window.
VcdiffStatus VcdiffDecoder::decodeAddress(std::uint8_t mode, std::uint64_t& address) {
    // For example, with a segment of 100 bytes and 20 target bytes written, here is 120; a HERE
    // address of 5 gives 115, which is offset 15 of the target window.
    const std::uint64_t here = segmentLength_ + targetPosition_;
    std::uint64_t value = 0;
    if (mode >= Vcdiff::kFirstSameMode) {
        if (addresses_.position == addresses_.length) {
            return fail(VcdiffStatus::BadAddress);
        }
        // A SAME address is one byte: the mode picks a group of 256 entries and the byte picks the
        // entry within it.
        const unsigned slot =
            (mode - Vcdiff::kFirstSameMode) * 256u + addresses_.data[addresses_.position++];
        address = same_[slot];
    } else {
        if (!sectionInteger(addresses_.data, addresses_.length, addresses_.position, value)) {
            return fail(VcdiffStatus::BadAddress);
        }
        if (mode == Vcdiff::kModeSelf) {
            address = value;
        } else if (mode == Vcdiff::kModeHere) {
            if (value > here) {
                return fail(VcdiffStatus::BadAddress);
            }
            address = here - value;
        } else {
            const std::uint64_t base = near_[mode - Vcdiff::kFirstNearMode];
            // The check keeps base + value from wrapping past 64 bits.
            if (value > kMaxInteger - base) {
                return fail(VcdiffStatus::BadAddress);
            }
            address = base + value;
        }
    }
    // Rejecting address >= here means a COPY only reads bytes that already exist, which gives
    // copyFromTarget a distance of at least 1.
    if (address >= here) {
        return fail(VcdiffStatus::BadAddress);
    }
    // Every decoded address, whatever its mode, updates both caches: near_ round-robin, and same_
    // at address modulo its size.
    near_[nextNear_] = address;
    nextNear_ = (nextNear_ + 1) % Vcdiff::kNearSlots;
    same_[address % std::size(same_)] = address;
    return kContinue;
}

// The part of the current COPY that lies in the source segment, block by block.
VcdiffStatus VcdiffDecoder::copyFromSegment() {
    const VcdiffBlockOrigin origin = (windowIndicator_ & Vcdiff::kWindowTarget) != 0
                                         ? VcdiffBlockOrigin::Target
                                         : VcdiffBlockOrigin::Source;
    while (current_.size > 0 && current_.address < segmentLength_) {
        const std::uint64_t position = segmentPosition_ + current_.address;
        const std::uint64_t number = position / kBlockSize;
        const auto offset = static_cast<std::size_t>(position % kBlockSize);
        const BlockSlot& slot = slotFor(origin, number);
        // A slot counts only when it is loaded and holds this very block; the same slot may hold
        // another block or origin.
        if (!slot.held || slot.number != number || slot.origin != origin) {
            // A repeated request for the same block keeps bufferHandedOut_; a new one clears it,
            // so blockLoaded ignores a buffer taken for an older request.
            if (request_.origin != origin || request_.number != number) {
                request_ = {origin, number};
                bufferHandedOut_ = false;
            }
            return VcdiffStatus::BlockNeeded;
        }
        // A loaded block that ends before the wanted offset means the file ends before the segment
        // does.
        if (offset >= slot.length) {
            return fail(VcdiffStatus::SourceTooShort);
        }
        // Each pass copies the smallest of the rest of the copy, the rest of the block and the
        // rest of the segment; for example, 30 bytes starting 10 bytes before a block end copy 10
        // now and 20 from the next block.
        const auto length =
            static_cast<std::size_t>(std::min({current_.size, std::uint64_t{slot.length - offset},
                                               segmentLength_ - current_.address}));
        std::memcpy(target_.get() + targetPosition_, slot.bytes.get() + offset, length);
        targetPosition_ += length;
        current_.address += length;
        current_.size -= length;
    }
    return kContinue;
}

// The part of the current COPY that lies in the target window. It may overlap the
// bytes it writes (RFC 3284 section 3): the distance between source and destination
// stays constant, so copying at most that distance at a time is exact.
void VcdiffDecoder::copyFromTarget() {
    if (current_.size == 0) {
        return;
    }
    std::uint8_t* window = target_.get();
    // from is the offset of the copy's first byte in the target window; distance is how far it
    // lies behind the write position.
    std::size_t from = static_cast<std::size_t>(current_.address - segmentLength_);
    const std::size_t distance = targetPosition_ - from;
    auto remaining = static_cast<std::size_t>(current_.size);
    if (distance == 1) {
        std::memset(window + targetPosition_, window[from], remaining);
        targetPosition_ += remaining;
    } else {
        while (remaining > 0) {
            // With a distance of 3 and 7 bytes to copy, the passes copy 3, 3 and 1; each pass
            // copies only bytes written before it starts.
            const std::size_t length = std::min(remaining, distance);
            std::memcpy(window + targetPosition_, window + from, length);
            targetPosition_ += length;
            from += length;
            remaining -= length;
        }
    }
    current_.address += current_.size;
    current_.size = 0;
}

VcdiffStatus VcdiffDecoder::finishWindow() {
    // The window must produce exactly its stated size and use every data and address byte; the
    // instructions section is used up by the time finished is set.
    if (targetPosition_ != targetLength_ || data_.position != data_.length ||
        addresses_.position != addresses_.length) {
        return fail(VcdiffStatus::WindowSizeMismatch);
    }
    if ((windowIndicator_ & Vcdiff::kWindowChecksum) != 0) {
        // The Adler-32 of the whole target window is compared with the four bytes read in the
        // window header.
        const uLong sum =
            adler32(adler32(0L, Z_NULL, 0), target_.get(), static_cast<uInt>(targetLength_));
        if (sum != checksum_) {
            return fail(VcdiffStatus::ChecksumMismatch);
        }
    }
    stage_ = Stage::Output;
    return VcdiffStatus::OutputReady;
}

}  // namespace Ostrak
