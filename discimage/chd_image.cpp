// SPDX-License-Identifier: MIT
#include "discimage/chd_image.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/error_codes.h"
#include "core/errors.h"

namespace Ostrak {

namespace {

// Bounds on what the metadata list may hold.
constexpr std::uint32_t kMaxMetadataEntries = 1024;
// Track text is read whole into one buffer before parsing, so this caps what a single metadata
// entry can make the reader allocate.
constexpr std::uint32_t kMaxTrackText = 1024;
// The compressed map of the largest image allowed fits well within this.
constexpr std::uint32_t kMaxMapBytes = 16U << 20;

// Folds count bytes (at most 8) most significant first; for example, bytes 01 02 03 give 0x010203.
std::uint64_t readBig(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Each byte becomes two lowercase digits, high nibble first: 0xA5 gives "a5". The 41st char stays
// zero from the value-initialisation and ends the C string.
String hexOf(const std::array<std::uint8_t, 20>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::array<char, 41> text{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[i * 2] = kDigits[bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[bytes[i] & 15];
    }
    return String(text.data());
}

// Reads length bytes at pos of source, which must lie within fileSize; false with the
// damage error (past the end) or the container's error.
bool readWithin(const ImageSource& source, std::uint64_t fileSize, std::uint64_t pos,
                std::uint32_t length, Buffer& out) {
    // Testing pos > fileSize first keeps fileSize - pos from wrapping. For example, fileSize 100,
    // pos 90 and length 16 fail because only 10 bytes remain. A zero length is refused too.
    if (length == 0 || pos > fileSize || fileSize - pos < length) {
        errorRecord.raise(ErrorDomain::Files, kFileDamaged, source.name());
        return false;
    }
    return source.read(pos, length, out);
}

}  // namespace

bool ChdImage::recognise(const ImageSource& container) {
    std::uint64_t size = 0;
    if (!container.size(size)) {
        return false;
    }
    Buffer head;
    // A container shorter than 8 bytes cannot hold the tag, so it is refused without reading.
    if (size < 8 || !container.read(0, 8, head)) {
        return false;
    }
    return startsWithChdTag(head.data(), head.size());
}

std::unique_ptr<ChdImage> ChdImage::open(std::unique_ptr<ImageSource> container) {
    std::uint64_t fileSize = 0;
    Buffer head;
    // At most kChdHeaderBytes are read, and fewer when the file is shorter. The short buffer is
    // passed on so that parseChdHeader, not this read, decides the fault.
    if (!container->size(fileSize) ||
        !container->read(
            0, static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize, kChdHeaderBytes)),
            head)) {
        return nullptr;
    }
    ChdHeader header;
    switch (parseChdHeader(head.data(), head.size(), header)) {
        case ChdFault::None:
            break;
        case ChdFault::NeedsParent:
            errorRecord.raise(ErrorDomain::Files, kFileNeedsParent, container->name());
            // The parent's SHA-1 travels in the record's text as 40 hex digits, so the caller can
            // name the image it needs.
            errorRecord.text = hexOf(header.parentSha1);
            return nullptr;
        case ChdFault::Damaged:
            errorRecord.raise(ErrorDomain::Files, kFileDamaged, container->name());
            return nullptr;
        // Both NotChd and Unsupported end here as kFileUnsupported.
        default:
            errorRecord.raise(ErrorDomain::Files, kFileUnsupported, container->name());
            return nullptr;
    }
    // The map must be decoded before the tracks are read. Both functions set their own error, so a
    // failure here is returned without raising another.
    std::unique_ptr<ChdImage> image(new ChdImage(std::move(container), header));
    if (!image->readMap(fileSize) || !image->readTracks(fileSize)) {
        return nullptr;
    }
    errorRecord.succeed();
    return image;
}

// Every cache slot gets a buffer of hunkBytes once, so that loadHunk can decompress straight into
// it.
ChdImage::ChdImage(std::unique_ptr<ImageSource> container, const ChdHeader& header)
    : ImageSource(container->name()),
      container_(std::move(container)),
      header_(header),
      decoder_(header.hunkBytes) {
    for (CachedHunk& cached : cache_) {
        cached.bytes.resize(header.hunkBytes);
    }
}

ChdImage::~ChdImage() = default;

// This raises kFileDamaged and returns false, so a caller can write `return damaged();`.
bool ChdImage::damaged() const {
    errorRecord.raise(ErrorDomain::Files, kFileDamaged, name());
    return false;
}

bool ChdImage::readMap(std::uint64_t fileSize) {
    Buffer bytes;
    // A raw map holds 4 bytes per hunk, so 1000 hunks give 4000 bytes. A compressed map instead
    // learns its length from its own 16-byte header.
    std::uint64_t length = std::uint64_t{header_.hunkCount()} * 4;
    if (!header_.rawMap()) {
        if (!readWithin(*container_, fileSize, header_.mapOffset, kChdMapHeaderBytes, bytes)) {
            return false;
        }
        length = std::uint64_t{kChdMapHeaderBytes} + chdCompressedMapLength(bytes.data());
    }
    // The bound is checked before the cast to 32 bits below, so the cast cannot truncate.
    if (length > kMaxMapBytes) {
        return damaged();
    }
    if (!readWithin(*container_, fileSize, header_.mapOffset, static_cast<std::uint32_t>(length),
                    bytes)) {
        return false;
    }
    if (decodeChdMap(header_, bytes.data(), bytes.size(), fileSize, map_) != ChdFault::None) {
        return damaged();
    }
    return true;
}

bool ChdImage::readTracks(std::uint64_t fileSize) {
    Buffer entry;
    std::uint64_t next = header_.metadataOffset;
    // Metadata entries form a chain through each header's next offset, and 0 ends it. The count
    // cap stops a chain that loops back on itself.
    for (std::uint32_t count = 0; next != 0; ++count) {
        if (count == kMaxMetadataEntries ||
            !readWithin(*container_, fileSize, next, kChdMetadataHeaderBytes, entry)) {
            // Reaching the cap is damage; a failed read keeps the error that readWithin set.
            return count == kMaxMetadataEntries ? damaged() : false;
        }
        const auto tag = static_cast<std::uint32_t>(readBig(entry.data(), 4));
        const auto length = static_cast<std::uint32_t>(readBig(entry.data() + 5, 3));
        // The text position is taken before next is overwritten. It follows the 16-byte header.
        const std::uint64_t at = next + kChdMetadataHeaderBytes;
        next = readBig(entry.data() + 8, 8);
        // Entries with other tags are skipped, but they still count toward the cap.
        if (tag != kChdTrackTag && tag != kChdOldTrackTag) {
            continue;
        }
        if (length == 0 || length > kMaxTrackText || tracks_.size() == kChdMaxTracks) {
            return damaged();
        }
        // The same buffer is reused, so the header bytes are replaced by the track text.
        if (!readWithin(*container_, fileSize, at, length, entry)) {
            return false;
        }
        ChdTrack track;
        if (!parseChdTrack(
                std::string_view(reinterpret_cast<const char*>(entry.data()), entry.size()),
                track)) {
            return damaged();
        }
        tracks_.push_back(track);
    }
    if (tracks_.empty()) {
        errorRecord.raise(ErrorDomain::Files, kFileUnsupported, name());
        return false;
    }
    // size_ below is only valid once the tracks have been laid out. For example, a last track with
    // extractStart 1000, 10 frames and 2352 data bytes gives 24520.
    if (!layOutChdTracks(tracks_, header_.logicalBytes)) {
        return damaged();
    }
    const ChdTrack& last = tracks_.back();
    size_ = last.extractStart + std::uint64_t{last.frames} * last.dataBytes;
    return true;
}

bool ChdImage::size(std::uint64_t& size) const {
    size = size_;
    errorRecord.succeed();
    return true;
}

bool ChdImage::read(std::uint64_t pos, std::uint32_t length, Buffer& out) const {
    if (!readFits(pos, length, size_)) return false;
    // The bytes are built in a local buffer, so out is left untouched when any part fails.
    Buffer bytes;
    bytes.resize(length);
    std::uint32_t done = 0;
    while (done < length) {
        const std::uint64_t at = pos + done;
        // The last track that starts at or before at; tracks of no frames are skipped.
        const auto track = std::find_if(tracks_.rbegin(), tracks_.rend(), [at](const ChdTrack& t) {
            return t.extractStart <= at && t.frames > 0;
        });
        if (track == tracks_.rend()) {
            return damaged();
        }
        const std::uint64_t trackEnd =
            track->extractStart + std::uint64_t{track->frames} * track->dataBytes;
        // A read that crosses a track's end is split, and the loop continues in the next track.
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(length - done, trackEnd - at));
        if (!copyFrom(*track, at - track->extractStart, count, bytes.data() + done)) {
            return false;
        }
        done += count;
    }
    out = std::move(bytes);
    errorRecord.succeed();
    return true;
}

bool ChdImage::copyFrom(const ChdTrack& track, std::uint64_t offset, std::uint32_t length,
                        std::uint8_t* out) const {
    const std::uint32_t framesPerHunk = header_.hunkBytes / kChdFrameBytes;
    const bool audio = track.type == ChdTrackType::Audio;
    while (length > 0) {
        // For example, with dataBytes 2048, an offset of 5000 lands in frame firstFrame+2 at byte
        // 904. At most 1144 bytes are taken before the next frame.
        const std::uint64_t frame = track.firstFrame + offset / track.dataBytes;
        const auto within = static_cast<std::uint32_t>(offset % track.dataBytes);
        const auto count = std::min(length, track.dataBytes - within);
        // For example, with hunkBytes 19584 there are 8 frames per hunk, so frame 19 is frame 3 of
        // hunk 2, at byte 3*2448.
        const std::uint8_t* hunkBytes = hunk(static_cast<std::uint32_t>(frame / framesPerHunk));
        if (hunkBytes == nullptr) {
            return false;
        }
        const std::uint8_t* from = hunkBytes + (frame % framesPerHunk) * kChdFrameBytes;
        if (audio) {
            // Samples are stored big-endian; a BIN file holds them little-endian.
            for (std::uint32_t i = 0; i < count; ++i) {
                // XOR with 1 swaps each byte pair by its absolute position in the sector. This
                // gives the right bytes even when the read starts at an odd offset.
                out[i] = from[(within + i) ^ 1U];
            }
        } else {
            std::memcpy(out, from + within, count);
        }
        out += count;
        offset += count;
        length -= count;
    }
    return true;
}

const std::uint8_t* ChdImage::hunk(std::uint32_t index) const {
    CachedHunk* oldest = cache_.data();
    // A hit refreshes lastUse. A miss refills the slot chosen by scanning for an invalid slot or a
    // smaller lastUse, with slot 0 as the starting pick.
    for (CachedHunk& cached : cache_) {
        if (cached.valid && cached.index == index) {
            cached.lastUse = ++uses_;
            return cached.bytes.data();
        }
        if (!cached.valid || cached.lastUse < oldest->lastUse) {
            oldest = &cached;
        }
    }
    // The slot is cleared before loading, so a failed load never leaves it marked valid with
    // partly written bytes.
    oldest->valid = false;
    // The index is checked here because loadHunk indexes map_ without a bound. A failed load has
    // already set its own error.
    if (index >= map_.size() || !loadHunk(index, oldest->bytes.data())) {
        if (index >= map_.size()) {
            damaged();
        }
        return nullptr;
    }
    oldest->index = index;
    oldest->valid = true;
    oldest->lastUse = ++uses_;
    return oldest->bytes.data();
}

bool ChdImage::loadHunk(std::uint32_t index, std::uint8_t* out) const {
    const ChdHunk* entry = &map_[index];
    if (entry->kind == ChdHunkKind::Copy) {
        // The map resolves copies to a hunk that is not one.
        entry = &map_[entry->offset];
    }
    // Reads are bounded by the entry's own end rather than the file's. A Stored entry therefore
    // reads only when its length covers hunkBytes.
    const std::uint64_t fileSize = entry->offset + entry->length;
    switch (entry->kind) {
        case ChdHunkKind::Zero:
            std::memset(out, 0, header_.hunkBytes);
            return true;
        case ChdHunkKind::Stored:
            if (!readWithin(*container_, fileSize, entry->offset, header_.hunkBytes, compressed_)) {
                return false;
            }
            std::memcpy(out, compressed_.data(), header_.hunkBytes);
            break;
        case ChdHunkKind::Copy:
            return damaged();
        default:
            // Kinds 0 to 3 pick the codec tag from the header's codecs by index.
            if (!readWithin(*container_, fileSize, entry->offset, entry->length, compressed_)) {
                return false;
            }
            if (!decoder_.decode(header_.codecs[static_cast<std::size_t>(entry->kind)],
                                 compressed_.data(), compressed_.size(), out)) {
                return damaged();
            }
            break;
    }
    // The CRC is checked after any kind of load, Zero included, whenever the entry carries one.
    if (entry->hasCrc && chdCrc16(out, header_.hunkBytes) != entry->crc) {
        return damaged();
    }
    return true;
}

}  // namespace Ostrak
