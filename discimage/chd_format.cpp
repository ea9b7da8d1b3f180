// SPDX-License-Identifier: MIT
#include "discimage/chd_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Ostrak {

namespace {

// startsWithChdTag compares the first 8 bytes of a file against this tag.
constexpr std::uint8_t kTag[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
// The only header version accepted; any other makes parseChdHeader return Unsupported.
constexpr std::uint32_t kVersion = 5;

// Header fields (big-endian).
constexpr std::size_t kHeaderLengthAt = 8;
constexpr std::size_t kVersionAt = 12;
constexpr std::size_t kCodecsAt = 16;
constexpr std::size_t kLogicalBytesAt = 32;
constexpr std::size_t kMapOffsetAt = 40;
constexpr std::size_t kMetadataOffsetAt = 48;
constexpr std::size_t kHunkBytesAt = 56;
constexpr std::size_t kUnitBytesAt = 60;
// The three SHA-1 fields are 20 bytes apart, each of them a full digest.
constexpr std::size_t kRawSha1At = 64;
constexpr std::size_t kSha1At = 84;
constexpr std::size_t kParentSha1At = 104;

// Compressed map header fields.
constexpr std::size_t kMapLengthAt = 0;
// Six bytes are read with readBig as the file offset of the first compressed hunk; decodeEntries
// then lays hunks out from there.
constexpr std::size_t kMapFirstOffsetAt = 4;  // 48 bits
constexpr std::size_t kMapCrcAt = 10;
// Bit widths used by decodeEntries for lengths and self references; decodeCompressedMap refuses
// any over 32, the BitReader's limit.
constexpr std::size_t kMapLengthBitsAt = 12;
constexpr std::size_t kMapSelfBitsAt = 13;
constexpr std::size_t kMapParentBitsAt = 14;

// The hunk kinds as the compressed map codes them; the values above Copy are
// shorthands that the decoder turns into one of the first seven.
enum MapCode : std::uint8_t {
    // Codes 0 to 3 pick one of the header's four codec slots; kCodeNone hunks are stored at full
    // hunk length.
    kCodeNone = 4,
    kCodeSelf = 5,
    kCodeParent = 6,
    // The two run codes never reach the entries pass, since decodeKinds replaces each with the
    // kind before it.
    kCodeRunSmall = 7,
    kCodeRunLarge = 8,
    kCodeSelfSame = 9,
    kCodeSelfNext = 10,
    kCodeParentSelf = 11,
    kCodeParentSame = 12,
    kCodeParentNext = 13,
    // decodeKinds refuses any symbol at or above this value.
    kCodeCount = 14,
};

// The entry as the map's check value covers it: kind, 24-bit length, 48-bit offset,
// 16-bit CRC.
constexpr std::size_t kEntryBytes = 12;

// Big-endian value of count bytes; count is at most 8 at every call here.
std::uint64_t readBig(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Writes the low count bytes of value big-endian; any higher bits are dropped.
void writeBig(std::uint8_t* bytes, std::size_t count, std::uint64_t value) {
    for (std::size_t i = count; i-- > 0;) {
        bytes[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

// Bits read most significant first; reading past the end gives zeros and marks the
// reader overrun.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t peek(std::uint32_t count) {
        fill(count);
        // The top count bits of the left-aligned buffer; a count of 0 is handled apart, since a
        // shift by 64 is undefined.
        return count == 0 ? 0 : static_cast<std::uint32_t>(buffer_ >> (64 - count));
    }
    // Expects a peek of at least count bits first, which every caller here makes, so that bits_
    // does not go below zero.
    void skip(std::uint32_t count) {
        buffer_ <<= count;
        bits_ -= count;
        consumed_ += count;
    }
    std::uint32_t read(std::uint32_t count) {
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    // Zeros may be peeked past the end without harm; only bits actually consumed there count as an
    // overrun.
    [[nodiscard]] bool overrun() const { return consumed_ > size_ * 8; }

private:
    void fill(std::uint32_t count) {
        while (bits_ < count) {
            // Past the end, zero bytes are loaded, and next_ still advances, so repeated peeks
            // never read out of bounds.
            const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
            ++next_;
            buffer_ |= byte << (56 - bits_);
            bits_ += 8;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;  // the next bits, left-aligned
    std::uint32_t bits_ = 0;
    std::uint64_t consumed_ = 0;
};

// The canonical prefix code of the map's hunk kinds: 16 symbols of at most 8 bits,
// whose lengths are sent run-length coded in 4-bit fields.
class KindCode {
public:
    static constexpr std::uint32_t kSymbols = 16;
    static constexpr std::uint32_t kMaxBits = 8;

    // Run-length coded lengths: a 4-bit field of 1, followed by a field other than 1, starts a run
    // of repeat+3. Example: fields 1, 0, 13 give 16 symbols of length 0.
    bool load(BitReader& bits) {
        std::array<std::uint8_t, kSymbols> lengths{};
        std::uint32_t symbol = 0;
        while (symbol < kSymbols) {
            std::uint32_t length = bits.read(4);
            std::uint32_t repeat = 1;
            if (length == 1) {
                // 1 escapes: 1 again is a length of 1, anything else a run of it.
                length = bits.read(4);
                if (length != 1) {
                    repeat = bits.read(4) + 3;
                }
            }
            // Refuses lengths over 8 bits and runs that would go past the 16 symbols.
            if (length > kMaxBits || repeat > kSymbols - symbol) {
                return false;
            }
            for (; repeat > 0; --repeat) {
                lengths[symbol++] = static_cast<std::uint8_t>(length);
            }
        }
        return !bits.overrun() && assign(lengths);
    }

    // The next symbol, or kSymbols for a code that names none.
    std::uint32_t decode(BitReader& bits) {
        // Each 8-bit prefix indexes straight into the table; the slot gives the symbol and how
        // many bits to consume.
        const Slot slot = table_[bits.peek(kMaxBits)];
        if (slot.length == 0) {
            return kSymbols;
        }
        bits.skip(slot.length);
        return slot.symbol;
    }

private:
    struct Slot {
        std::uint8_t symbol = 0;
        std::uint8_t length = 0;  // 0: no code starts with these bits
    };

    // Codes in order of length from the longest down, each length's first code being
    // half the next longer length's end, as the canonical code is built.
    bool assign(const std::array<std::uint8_t, kSymbols>& lengths) {
        // Counts the symbols of each length; the counts are then turned into each length's first
        // code in place.
        std::array<std::uint32_t, kMaxBits + 1> start{};
        for (std::uint8_t length : lengths) {
            ++start[length];
        }
        std::uint32_t next = 0;
        // Works from length 8 down: each shorter length's codes start at half the end of the codes
        // just longer. Example: 16 symbols of length 4 give codes 0 to 15 of 4 bits.
        for (std::uint32_t length = kMaxBits; length >= 1; --length) {
            const std::uint32_t count = start[length];
            const std::uint32_t following = (next + count) >> 1;
            // The longer codes must pair up into a whole number of shorter codes, or the lengths
            // describe no prefix code; length 1 is exempt since nothing shorter follows it.
            if (length != 1 && following * 2 != next + count) {
                return false;
            }
            start[length] = next;
            next = following;
        }
        for (std::uint32_t symbol = 0; symbol < kSymbols; ++symbol) {
            const std::uint32_t length = lengths[symbol];
            if (length == 0) {
                continue;
            }
            // Symbols of the same length take consecutive codes in symbol order.
            const std::uint32_t code = start[length]++;
            const std::uint32_t shift = kMaxBits - length;
            const std::uint32_t first = code << shift;
            const std::uint32_t last = ((code + 1) << shift) - 1;
            // Catches oversubscribed lengths, whose codes would index past the 256 slots.
            if (last >= table_.size()) {
                return false;
            }
            for (std::uint32_t i = first; i <= last; ++i) {
                table_[i] =
                    Slot{static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(length)};
            }
        }
        return true;
    }

    // Slots that no code reaches keep length 0, which decode reports as kSymbols.
    std::array<Slot, 1U << kMaxBits> table_{};
};

// The codec tags parseChdHeader accepts in the header's slots, besides 0.
bool isCdCodec(std::uint32_t tag) {
    return tag == chdTag("cdlz") || tag == chdTag("cdzl") || tag == chdTag("cdfl") ||
           tag == chdTag("cdzs");
}

// Each hunk takes a 4-byte big-endian block number, and its offset is that number times the hunk
// size; block 0 leaves the hunk at its default entry.
ChdFault decodeRawMap(const ChdHeader& header, const std::uint8_t* bytes, std::size_t size,
                      std::uint64_t fileSize, std::vector<ChdHunk>& out) {
    const std::uint32_t count = header.hunkCount();
    // Dividing avoids overflow when the hunk count is multiplied by 4.
    if (size / 4 < count) {
        return ChdFault::Damaged;
    }
    out.assign(count, ChdHunk{});
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t block = readBig(bytes + std::size_t{i} * 4, 4);
        ChdHunk& hunk = out[i];
        if (block == 0) {
            continue;
        }
        hunk.kind = ChdHunkKind::Stored;
        hunk.offset = block * header.hunkBytes;
        hunk.length = header.hunkBytes;
        // Written as a subtraction so that a huge block number cannot overflow offset plus length.
        if (hunk.offset > fileSize || fileSize - hunk.offset < hunk.length) {
            return ChdFault::Damaged;
        }
    }
    return ChdFault::None;
}

// The first pass of the compressed map: each hunk's code, with runs of the last one.
bool decodeKinds(KindCode& code, BitReader& bits, std::vector<std::uint8_t>& kinds) {
    // last starts at 0, so a run coming before any plain symbol repeats code 0.
    std::uint8_t last = 0;
    std::uint32_t repeat = 0;
    for (std::uint8_t& kind : kinds) {
        if (repeat > 0) {
            kind = last;
            --repeat;
            continue;
        }
        const std::uint32_t symbol = code.decode(bits);
        if (symbol == kCodeRunSmall) {
            const std::uint32_t extra = code.decode(bits);
            // repeat counts the hunks after this one, so a small run covers 3 + extra hunks; extra
            // 0 gives 3 hunks.
            repeat = 2 + extra;
            kind = last;
            if (extra >= KindCode::kSymbols) {
                return false;
            }
        } else if (symbol == kCodeRunLarge) {
            const std::uint32_t high = code.decode(bits);
            const std::uint32_t low = code.decode(bits);
            // A large run covers 19 + 16·high + low hunks; high 0 and low 0 give 19.
            repeat = 2 + 16 + (high << 4) + low;
            kind = last;
            if (high >= KindCode::kSymbols || low >= KindCode::kSymbols) {
                return false;
            }
        } else if (symbol < kCodeCount) {
            kind = last = static_cast<std::uint8_t>(symbol);
        } else {
            return false;
        }
    }
    return !bits.overrun();
}

// Read from the map header; nextOffset then advances as decodeEntries walks the hunks.
struct MapFields {
    std::uint64_t nextOffset;
    std::uint32_t lengthBits;
    std::uint32_t selfBits;
};

// The second pass: lengths, offsets and CRCs, turned into entries.
bool decodeEntries(const ChdHeader& header, const std::vector<std::uint8_t>& kinds, BitReader& bits,
                   MapFields fields, std::uint64_t fileSize, std::vector<ChdHunk>& out,
                   std::uint16_t& mapCrc) {
    // The target of the latest self reference, which kCodeSelfNext and kCodeSelfSame build on.
    std::uint64_t lastCopy = 0;
    std::array<std::uint8_t, kEntryBytes> entry{};
    out.assign(kinds.size(), ChdHunk{});
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        ChdHunk& hunk = out[i];
        std::uint8_t kind = kinds[i];
        switch (kind) {
            case 0:
            case 1:
            case 2:
            case 3:
            case kCodeNone:
                // Stored hunks take the full hunk size and read no length; compressed ones read
                // lengthBits bits.
                hunk.length = kind == kCodeNone ? header.hunkBytes : bits.read(fields.lengthBits);
                hunk.offset = fields.nextOffset;
                hunk.crc = static_cast<std::uint16_t>(bits.read(16));
                hunk.hasCrc = true;
                // A compressed hunk must name a codec slot that is set, and its data must lie
                // wholly inside the file; the check is written to avoid overflow.
                if ((kind < 4 && header.codecs[kind] == 0) || hunk.offset > fileSize ||
                    fileSize - hunk.offset < hunk.length) {
                    return false;
                }
                // Hunks with data lie back to back. Example: a first offset of 1000 with lengths
                // 300 and 500 gives offsets 1000 and 1300.
                fields.nextOffset += hunk.length;
                break;
            case kCodeSelf:
                lastCopy = bits.read(fields.selfBits);
                break;
            case kCodeSelfNext:
                ++lastCopy;
                break;
            case kCodeSelfSame:
                break;
            default:  // parent references: this reader refuses images with a parent
                return false;
        }
        // Every self-reference code is folded into kCodeSelf, both for the entry and for the CRC.
        if (kind >= kCodeSelf) {
            kind = kCodeSelf;
            // Only earlier hunks can be copied, so a hunk can neither copy itself nor one that
            // comes later.
            if (lastCopy >= i) {
                return false;
            }
            const ChdHunk& copied = out[lastCopy];
            hunk.kind = ChdHunkKind::Copy;
            // Copying a copy points at the copy's own target, so chains lead to a hunk with data.
            // Example: hunk 5 copies 2 and hunk 7 copies 5, so hunk 7's offset is 2.
            hunk.offset = copied.kind == ChdHunkKind::Copy ? copied.offset : lastCopy;
        } else {
            hunk.kind = static_cast<ChdHunkKind>(kind);
        }
        // The CRC entry for a copy holds the referenced index, not the resolved one, with length
        // and CRC both zero.
        entry[0] = kind;
        writeBig(entry.data() + 1, 3, hunk.length);
        writeBig(entry.data() + 4, 6, kind == kCodeSelf ? lastCopy : hunk.offset);
        writeBig(entry.data() + 10, 2, hunk.crc);
        // Entries are chained into one CRC starting from 0xFFFF; decodeCompressedMap compares the
        // result with the stored value.
        mapCrc = chdCrc16(entry.data(), entry.size(), mapCrc);
    }
    return !bits.overrun();
}

ChdFault decodeCompressedMap(const ChdHeader& header, const std::uint8_t* bytes, std::size_t size,
                             std::uint64_t fileSize, std::vector<ChdHunk>& out) {
    if (size < kChdMapHeaderBytes) {
        return ChdFault::Damaged;
    }
    const std::uint32_t length = chdCompressedMapLength(bytes);
    // Only the low byte of each width field is read.
    const MapFields fields{readBig(bytes + kMapFirstOffsetAt, 6), bytes[kMapLengthBitsAt],
                           bytes[kMapSelfBitsAt]};
    // The parent width is limited too, even though parent references are refused later on.
    if (length > size - kChdMapHeaderBytes || fields.lengthBits > 32 || fields.selfBits > 32 ||
        bytes[kMapParentBitsAt] > 32) {
        return ChdFault::Damaged;
    }
    BitReader bits(bytes + kChdMapHeaderBytes, length);
    KindCode code;
    std::vector<std::uint8_t> kinds(header.hunkCount());
    std::uint16_t crc = 0xFFFF;
    // The code table, the kinds pass and the entries pass read one bit stream in turn, so their
    // order matters.
    if (!code.load(bits) || !decodeKinds(code, bits, kinds) ||
        !decodeEntries(header, kinds, bits, fields, fileSize, out, crc) ||
        crc != readBig(bytes + kMapCrcAt, 2)) {
        // On failure, a partly filled map is cleared so that callers never see one.
        out.clear();
        return ChdFault::Damaged;
    }
    return ChdFault::None;
}

struct TypeName {
    std::string_view name;
    ChdTrackType type;
    std::uint32_t dataBytes;
};

// dataBytes is how many bytes of each frame a track of that type yields when extracted.
constexpr TypeName kTrackTypes[] = {
    {"MODE1", ChdTrackType::Mode1, 2048},
    {"MODE1_RAW", ChdTrackType::Mode1Raw, 2352},
    {"MODE2", ChdTrackType::Mode2, 2336},
    {"MODE2_FORM1", ChdTrackType::Mode2Form1, 2048},
    {"MODE2_FORM2", ChdTrackType::Mode2Form2, 2324},
    {"MODE2_FORM_MIX", ChdTrackType::Mode2FormMix, 2336},
    {"MODE2_RAW", ChdTrackType::Mode2Raw, 2352},
    {"AUDIO", ChdTrackType::Audio, 2352},
};

const TypeName* findType(std::string_view name) {
    for (const TypeName& type : kTrackTypes) {
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

bool parseCount(std::string_view text, std::uint32_t& out) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    // The empty check, together with the end-pointer test, makes sure the whole field is a number
    // and that nothing follows it.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Applies one KEY:VALUE field; unknown keys are left alone.
bool applyField(std::string_view key, std::string_view value, ChdTrack& track,
                std::uint32_t& seen) {
    // seen collects bit 1 for TRACK, 2 for TYPE and 4 for FRAMES; parseChdTrack requires all
    // three. A repeated key overwrites the earlier value.
    if (key == "TRACK") {
        seen |= 1;
        return parseCount(value, track.number);
    }
    if (key == "TYPE") {
        const TypeName* type = findType(value);
        // An unknown type name fails the whole parse.
        seen |= 2;
        if (type != nullptr) {
            track.type = type->type;
            track.dataBytes = type->dataBytes;
        }
        return type != nullptr;
    }
    // Any subtype other than NONE counts as subcode being present.
    if (key == "SUBTYPE") {
        track.subcode = value != "NONE";
        return true;
    }
    if (key == "FRAMES") {
        seen |= 4;
        return parseCount(value, track.frames);
    }
    if (key == "PREGAP") {
        return parseCount(value, track.pregap);
    }
    if (key == "PGTYPE") {
        // A leading V: the pregap's frames are stored with the track's.
        track.pregapStored = !value.empty() && value[0] == 'V';
        return true;
    }
    if (key == "POSTGAP") {
        return parseCount(value, track.postgap);
    }
    return true;
}

}  // namespace

// Rounds up, so a partial last hunk is counted: 2500 logical bytes in 1000-byte hunks give 3.
std::uint32_t ChdHeader::hunkCount() const {
    return hunkBytes == 0 ? 0
                          : static_cast<std::uint32_t>((logicalBytes + hunkBytes - 1) / hunkBytes);
}

// A parent SHA-1 that is all zero means the image has no parent.
bool ChdHeader::hasParent() const {
    return std::any_of(parentSha1.begin(), parentSha1.end(), [](std::uint8_t b) { return b != 0; });
}

bool startsWithChdTag(const std::uint8_t* bytes, std::size_t size) {
    return size >= sizeof(kTag) && std::memcmp(bytes, kTag, sizeof(kTag)) == 0;
}

// Checks run in order: the tag (NotChd), then the version (Unsupported), then the header length
// (Damaged), then layout and codecs (Unsupported), then limits (Damaged).
ChdFault parseChdHeader(const std::uint8_t* bytes, std::size_t size, ChdHeader& out) {
    if (!startsWithChdTag(bytes, size) || size < kVersionAt + 4) {
        return ChdFault::NotChd;
    }
    if (readBig(bytes + kVersionAt, 4) != kVersion) {
        return ChdFault::Unsupported;
    }
    if (size < kChdHeaderBytes || readBig(bytes + kHeaderLengthAt, 4) < kChdHeaderBytes) {
        return ChdFault::Damaged;
    }
    ChdHeader header;
    for (std::size_t i = 0; i < header.codecs.size(); ++i) {
        header.codecs[i] = static_cast<std::uint32_t>(readBig(bytes + kCodecsAt + i * 4, 4));
    }
    header.logicalBytes = readBig(bytes + kLogicalBytesAt, 8);
    header.mapOffset = readBig(bytes + kMapOffsetAt, 8);
    header.metadataOffset = readBig(bytes + kMetadataOffsetAt, 8);
    header.hunkBytes = static_cast<std::uint32_t>(readBig(bytes + kHunkBytesAt, 4));
    header.unitBytes = static_cast<std::uint32_t>(readBig(bytes + kUnitBytesAt, 4));
    std::memcpy(header.rawSha1.data(), bytes + kRawSha1At, header.rawSha1.size());
    std::memcpy(header.sha1.data(), bytes + kSha1At, header.sha1.size());
    std::memcpy(header.parentSha1.data(), bytes + kParentSha1At, header.parentSha1.size());

    // Only frame-sized units are accepted, with hunks made of whole frames and codec slots that
    // are either empty or CD codecs.
    if (header.unitBytes != kChdFrameBytes || header.hunkBytes == 0 ||
        header.hunkBytes % kChdFrameBytes != 0 ||
        !std::all_of(header.codecs.begin(), header.codecs.end(),
                     [](std::uint32_t tag) { return tag == 0 || isCdCodec(tag); })) {
        return ChdFault::Unsupported;
    }
    if (header.hunkBytes > kChdMaxHunkBytes || header.logicalBytes == 0 ||
        header.logicalBytes > kChdMaxLogicalBytes) {
        return ChdFault::Damaged;
    }
    // The header is stored even when the result is NeedsParent.
    out = header;
    return header.hasParent() ? ChdFault::NeedsParent : ChdFault::None;
}

std::uint32_t chdCompressedMapLength(const std::uint8_t* mapHeader) {
    return static_cast<std::uint32_t>(readBig(mapHeader + kMapLengthAt, 4));
}

// Which decoder runs depends on header.rawMap(); both decoders check every data range against
// fileSize.
ChdFault decodeChdMap(const ChdHeader& header, const std::uint8_t* bytes, std::size_t size,
                      std::uint64_t fileSize, std::vector<ChdHunk>& out) {
    return header.rawMap() ? decodeRawMap(header, bytes, size, fileSize, out)
                           : decodeCompressedMap(header, bytes, size, fileSize, out);
}

// MSB-first CRC-16 with polynomial 0x1021; the caller passes the starting value, which lets calls
// be chained, as decodeEntries does.
std::uint16_t chdCrc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// Fields are KEY:VALUE separated by spaces; a field without a colon fails the parse, and unknown
// keys are skipped.
bool parseChdTrack(std::string_view text, ChdTrack& out) {
    ChdTrack track;
    std::uint32_t seen = 0;
    // The text may end in NULs.
    text = text.substr(0, text.find('\0'));
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view field = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // Runs of spaces give empty fields, which are skipped.
        if (field.empty()) {
            continue;
        }
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos ||
            !applyField(field.substr(0, colon), field.substr(colon + 1), track, seen)) {
            return false;
        }
    }
    // A stored pregap may not be longer than the track's own frames.
    if (seen != 7 || (track.pregapStored && track.pregap > track.frames)) {
        return false;
    }
    out = track;
    return true;
}

// Fills each track's first frame and extract offset; tracks must be numbered 1, 2, 3 and so on, in
// order.
bool layOutChdTracks(std::vector<ChdTrack>& tracks, std::uint64_t logicalBytes) {
    if (tracks.empty() || tracks.size() > kChdMaxTracks) {
        return false;
    }
    std::uint64_t frame = 0;
    std::uint64_t extract = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        ChdTrack& track = tracks[i];
        if (track.number != i + 1) {
            return false;
        }
        track.firstFrame = frame;
        track.extractStart = extract;
        // Only the track's unpadded frames have to fit in the logical size; the padding after the
        // last track does not.
        if ((frame + track.frames) * kChdFrameBytes > logicalBytes) {
            return false;
        }
        // Each track's frames in the image are padded up to a multiple of kChdTrackAlignment, so
        // the next track starts on that boundary.
        frame += (std::uint64_t{track.frames} + kChdTrackAlignment - 1) / kChdTrackAlignment *
                 kChdTrackAlignment;
        // Extraction offsets add up the frames' data bytes with no padding, unlike the frame
        // positions.
        extract += std::uint64_t{track.frames} * track.dataBytes;
    }
    return true;
}

}  // namespace Ostrak
