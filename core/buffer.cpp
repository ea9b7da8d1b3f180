// SPDX-License-Identifier: MIT
#include "core/buffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "core/byte_order.h"
#include "core/crc_fold.h"
#include "core/memory.h"

namespace Ostrak {

namespace {

// True when p points into [block, block + length).
bool pointsInto(const void* p, const std::uint8_t* block, std::uint32_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    // std::greater_equal and std::less are used instead of the built-in operators because they
    // give a total order even for pointers into unrelated blocks, where a plain comparison is
    // unspecified.
    return std::greater_equal<const std::uint8_t*>()(bytes, block) &&
           std::less<const std::uint8_t*>()(bytes, block + length);
}

// Every new block is zeroed, so a one-byte block already holds the terminating zero that
// data_[size_] must always be.
std::uint8_t* newBlock(std::size_t bytes) {
    auto* block = static_cast<std::uint8_t*>(allocateBytes(bytes));
    std::memset(block, 0, bytes);
    return block;
}

}  // namespace

// An empty buffer still owns a one-byte block, so data_ is never null and data_[0] can always be
// written as the terminator.
Buffer::Buffer() : data_(newBlock(1)) {}

// The memcpy is skipped for length 0, so an empty source pointer is never read; the block always
// ends up with one spare byte for the terminator.
Buffer::Buffer(const void* bytes, std::uint32_t length) : data_(newBlock(1)) {
    ensureCapacity(length);
    if (length > 0) std::memcpy(data_, bytes, length);
    size_ = length;
    data_[size_] = 0;
}

// Only size_ bytes of other are copied; its spare capacity is not carried over.
Buffer::Buffer(const Buffer& other) : Buffer(other.data_, other.size_) {}

// The moved-from buffer is left empty with a fresh one-byte block (allocation
// failure ends the process, so this cannot throw).
Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, newBlock(1))),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 1)) {}

// The existing block is reused and grows only when too small, so capacity never shrinks here; the
// self-check keeps the copy from reading a block it is writing.
Buffer& Buffer::operator=(const Buffer& other) {
    if (this != &other) {
        ensureCapacity(other.size_);
        if (other.size_ > 0) std::memcpy(data_, other.data_, other.size_);
        size_ = other.size_;
        data_[size_] = 0;
    }
    return *this;
}

// Unlike the move constructor, other is not left empty: it receives this buffer's former block and
// contents, which its destructor then frees.
Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    return *this;
}

Buffer::~Buffer() { std::free(data_); }

// needed is 64-bit so callers can pass pos + length without wrapping; one byte beyond needed is
// reserved for the terminator, e.g. needed 100 with capacity 50 grows the block to 101, and a
// smaller needed never shrinks it.
void Buffer::ensureCapacity(std::uint64_t needed) {
    if (needed > kMaxSize) OutOfMemory();
    if (capacity_ < needed + 1) {
        data_ = static_cast<std::uint8_t*>(reallocateBytes(data_, needed + 1));
        capacity_ = static_cast<std::uint32_t>(needed + 1);
    }
}

// Only the newly exposed bytes are zeroed, e.g. size 10 to 16 clears bytes 10 to 15; a newSize
// below size_ simply truncates.
void Buffer::growZeroed(std::uint64_t newSize) {
    ensureCapacity(newSize);
    if (newSize > size_) std::memset(data_ + size_, 0, newSize - size_);
    size_ = static_cast<std::uint32_t>(newSize);
    data_[size_] = 0;
}

// The block and its capacity are kept; only the length and terminator change.
void Buffer::clear() {
    size_ = 0;
    data_[0] = 0;
}

// Unlike clear, the block itself is freed and replaced by a fresh one-byte block.
void Buffer::release() {
    std::free(data_);
    data_ = newBlock(1);
    size_ = 0;
    capacity_ = 1;
}

// Unlike growZeroed, bytes between the old and new size are not zeroed here.
void Buffer::resize(std::uint32_t n) {
    ensureCapacity(n);
    size_ = n;
    data_[size_] = 0;
}

// An n below size_ is raised to size_; ensureCapacity never shrinks, so this only ever grows the
// block.
void Buffer::reserve(std::uint32_t n) { ensureCapacity(std::max(n, size_)); }

// Appends all of other by overwriting at the current end; this works even when other is this
// buffer, since overwrite copes with its own bytes.
Buffer& Buffer::operator+=(const Buffer& other) {
    overwrite(other, size_);
    return *this;
}

// Drops n bytes from the end, clamped at empty: size 5 minus 8 leaves 0.
Buffer& Buffer::operator-=(std::uint32_t n) {
    size_ = n >= size_ ? 0 : size_ - n;
    data_[size_] = 0;
    return *this;
}

Buffer operator+(const Buffer& a, const Buffer& b) {
    Buffer sum(a);
    sum += b;
    return sum;
}

Buffer operator-(const Buffer& a, std::uint32_t n) {
    const std::uint32_t kept = n >= a.size_ ? 0 : a.size_ - n;
    return Buffer(a.data_, kept);
}

// memcmp is skipped for two empty buffers, so their blocks are never compared.
bool Buffer::operator==(const Buffer& other) const {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
}

// Example: size 10 with n 4 grows to 12, appending two zero bytes; n 0 or an exact multiple
// changes nothing.
void Buffer::padToMultiple(std::uint32_t n) {
    if (n == 0 || size_ % n == 0) return;
    growZeroed(roundUp(size_, n));
}

// length 0 means everything from srcPos to the end of src; a longer length is clipped to what is
// there, and the copy still happens but the result is false. Example: src size 10, srcPos 4,
// length 8 copies 6 bytes and returns false.
bool Buffer::overwrite(const Buffer& src, std::uint32_t pos, std::uint32_t length,
                       std::uint32_t srcPos) {
    if (srcPos > src.size_) return false;
    const std::uint32_t available = src.size_ - srcPos;
    const bool full = length == 0 || length <= available;
    const std::uint32_t count = (length == 0 || length > available) ? available : length;
    // Through the raw form, which copes with src being this buffer.
    const bool done = overwrite(src.data_, pos, count, srcPos);
    return done && full;
}

bool Buffer::overwrite(const void* src, std::uint32_t pos, std::uint32_t length,
                       std::uint32_t srcPos) {
    // Returns true only when the write fits inside the old size; a write past the end still grows
    // the buffer but reports false. Nothing is written if the end would pass kMaxSize.
    const std::uint64_t end = std::uint64_t{pos} + length;
    if (end > kMaxSize) return false;
    const auto* from = static_cast<const std::uint8_t*>(src);
    const bool ownBytes = length > 0 && pointsInto(from, data_, capacity_);
    // The source is kept as an offset because ensureCapacity can reallocate and move the block it
    // points into.
    const std::size_t ownOffset = ownBytes ? static_cast<std::size_t>(from - data_) : 0;
    const bool grew = end > size_;
    if (grew && ownBytes) {
        growZeroed(end);
    } else if (grew) {
        // Only a gap between the old end and pos stays unwritten by the copy.
        const std::uint32_t oldSize = size_;
        ensureCapacity(end);
        if (pos > oldSize) std::memset(data_ + oldSize, 0, pos - oldSize);
        size_ = static_cast<std::uint32_t>(end);
    }
    if (ownBytes) from = data_ + ownOffset;  // the block may have moved
    // memmove, because a source inside this buffer can overlap the destination.
    if (length > 0) std::memmove(data_ + pos, from + srcPos, length);
    data_[size_] = 0;
    return !grew;
}

// Same clipping and result rules as the Buffer form of overwrite.
bool Buffer::insert(const Buffer& src, std::uint32_t pos, std::uint32_t length,
                    std::uint32_t srcPos) {
    if (srcPos > src.size_) return false;
    const std::uint32_t available = src.size_ - srcPos;
    const bool full = length == 0 || length <= available;
    const std::uint32_t count = (length == 0 || length > available) ? available : length;
    return insert(src.data_, pos, count, srcPos) && full;
}

bool Buffer::insert(const void* src, std::uint32_t pos, std::uint32_t length,
                    std::uint32_t srcPos) {
    // A pos past the end inserts at pos after a zero-filled gap: size 10, pos 15, length 3 gives
    // size 18 with bytes 10 to 14 zero.
    const std::uint64_t start = std::max(pos, size_);
    if (start + length > kMaxSize) return false;
    const auto* from = static_cast<const std::uint8_t*>(src) + srcPos;
    // Bytes of this buffer are copied aside first: the shift would move them.
    Buffer own;
    if (length > 0 && pointsInto(from, data_, capacity_)) {
        own = Buffer(from, length);
        from = own.data_;
    }
    const std::uint32_t oldSize = size_;
    growZeroed(start + length);
    // Shifts the tail right to open the gap, e.g. size 10, insert 3 at pos 4 moves bytes 4 to 9 to
    // positions 7 to 12.
    if (pos < oldSize) std::memmove(data_ + pos + length, data_ + pos, oldSize - pos);
    if (length > 0) std::memcpy(data_ + pos, from, length);
    data_[size_] = 0;
    return true;
}

// A range running past the end truncates the buffer at pos; size 10: erase(4, 3) leaves 7 bytes,
// and erase(8, 5) leaves 8. A pos at or past the end returns false and changes nothing.
bool Buffer::erase(std::uint32_t pos, std::uint32_t length) {
    if (pos >= size_) return false;
    if (std::uint64_t{pos} + length >= size_) {
        size_ = pos;
    } else {
        std::memmove(data_ + pos, data_ + pos + length, size_ - pos - length);
        size_ -= length;
    }
    data_[size_] = 0;
    return true;
}

// newLength is clipped to what src holds from srcPos; the replacement still happens but then
// returns false. delta reports the change in size.
bool Buffer::replace(std::uint32_t pos, std::uint32_t oldLength, const Buffer& src,
                     std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta) {
    delta = 0;
    if (std::uint64_t{pos} + oldLength > size_ || srcPos > src.size_) return false;
    const std::uint32_t available = src.size_ - srcPos;
    const bool full = newLength <= available;
    return replace(pos, oldLength, src.data_, srcPos, std::min(newLength, available), delta) &&
           full;
}

bool Buffer::replace(std::uint32_t pos, std::uint32_t oldLength, const void* src,
                     std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta) {
    delta = 0;
    // The replaced range must lie inside the buffer; otherwise nothing changes and delta stays 0.
    if (std::uint64_t{pos} + oldLength > size_) return false;
    if (std::uint64_t{size_} - oldLength + newLength > kMaxSize) return false;
    const auto* from = static_cast<const std::uint8_t*>(src) + srcPos;
    Buffer own;
    if (newLength > 0 && pointsInto(from, data_, capacity_)) {
        own = Buffer(from, newLength);
        from = own.data_;
    }
    // The shared prefix is overwritten in place and only the difference is inserted or erased,
    // e.g. pos 2, old 3, new 5 copies 3 bytes, inserts 2 at pos 5, delta +2.
    const std::uint32_t common = std::min(oldLength, newLength);
    if (common > 0) std::memcpy(data_ + pos, from, common);
    if (newLength > oldLength) {
        insert(from + common, pos + common, newLength - common);
    } else if (oldLength > newLength) {
        erase(pos + newLength, oldLength - newLength);
    }
    delta = std::int64_t{newLength} - std::int64_t{oldLength};
    return true;
}

// Fails without touching bytes when the range passes the end; the typed getters build on it.
bool Buffer::getBytes(std::uint8_t* bytes, std::uint32_t width, std::uint32_t pos) const {
    if (std::uint64_t{pos} + width > size_) return false;
    std::memcpy(bytes, data_ + pos, width);
    return true;
}

// A write past the end zero-fills any gap, still writes, and returns false; true means it landed
// within the existing size.
bool Buffer::setBytes(const std::uint8_t* bytes, std::uint32_t width, std::uint32_t pos) {
    const std::uint64_t end = std::uint64_t{pos} + width;
    if (end > kMaxSize) return false;
    const bool inside = end <= size_;
    if (!inside) growZeroed(end);
    std::memcpy(data_ + pos, bytes, width);
    data_[size_] = 0;
    return inside;
}

// Each getter returns 0 for a position out of range, indistinguishable from a stored zero; values
// are copied out first, so unaligned positions are fine.
std::uint8_t Buffer::getU8(std::uint32_t pos) const { return pos < size_ ? data_[pos] : 0; }

std::uint16_t Buffer::getU16LE(std::uint32_t pos) const {
    std::uint8_t b[2];
    return getBytes(b, 2, pos) ? readLe16(b) : 0;
}

std::uint16_t Buffer::getU16BE(std::uint32_t pos) const {
    std::uint8_t b[2];
    return getBytes(b, 2, pos) ? readBe16(b) : 0;
}

std::uint32_t Buffer::getU32LE(std::uint32_t pos) const {
    std::uint8_t b[4];
    return getBytes(b, 4, pos) ? readLe32(b) : 0;
}

std::uint32_t Buffer::getU32BE(std::uint32_t pos) const {
    std::uint8_t b[4];
    return getBytes(b, 4, pos) ? readBe32(b) : 0;
}

// The bits are moved through memcpy rather than a pointer cast, which keeps the reinterpretation
// well defined.
float Buffer::getF32LE(std::uint32_t pos) const {
    if (std::uint64_t{pos} + 4 > size_) return 0.0f;
    const std::uint32_t bits = getU32LE(pos);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

float Buffer::getF32BE(std::uint32_t pos) const {
    if (std::uint64_t{pos} + 4 > size_) return 0.0f;
    const std::uint32_t bits = getU32BE(pos);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Each setter passes on the result of setBytes: false means the buffer had to grow or the end
// would pass kMaxSize.
bool Buffer::setU8(std::uint8_t value, std::uint32_t pos) { return setBytes(&value, 1, pos); }

bool Buffer::setU16LE(std::uint16_t value, std::uint32_t pos) {
    std::uint8_t b[2];
    writeLe16(b, value);
    return setBytes(b, 2, pos);
}

bool Buffer::setU16BE(std::uint16_t value, std::uint32_t pos) {
    std::uint8_t b[2];
    writeBe16(b, value);
    return setBytes(b, 2, pos);
}

bool Buffer::setU32LE(std::uint32_t value, std::uint32_t pos) {
    std::uint8_t b[4];
    writeLe32(b, value);
    return setBytes(b, 4, pos);
}

bool Buffer::setU32BE(std::uint32_t value, std::uint32_t pos) {
    std::uint8_t b[4];
    writeBe32(b, value);
    return setBytes(b, 4, pos);
}

bool Buffer::setF32LE(float value, std::uint32_t pos) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return setU32LE(bits, pos);
}

bool Buffer::setF32BE(float value, std::uint32_t pos) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return setU32BE(bits, pos);
}

// Copies up to the first zero byte, the buffer's end or maxLength bytes (0 means no limit) and
// always terminates out, so out needs room for that length plus one; a pos past the end yields an
// empty string.
void Buffer::readCString(char* out, std::uint32_t pos, std::uint32_t maxLength) const {
    std::uint32_t length = 0;
    while (std::uint64_t{pos} + length < size_ && (maxLength == 0 || length < maxLength) &&
           data_[pos + length] != 0) {
        ++length;
    }
    if (length > 0) std::memcpy(out, data_ + pos, length);
    out[length] = '\0';
}

// Example: roundUp(10, 4) is 12, roundUp(12, 4) stays 12, and n 0 returns value unchanged.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t n) {
    if (n == 0) return value;
    const std::uint64_t rest = value % n;
    return rest == 0 ? value : value + (n - rest);
}

namespace {

// zlib's crc32 inverts the incoming value and the result, which is what lets one call
// continue another; it takes at most a uInt per call.
std::uint32_t zlibCrc32(std::uint32_t crc, const std::uint8_t* next, std::size_t length) {
    while (length > 0) {
        // Pieces of at most 2^30 bytes, each continuing the previous result.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(length, 0x40000000u));
        crc = static_cast<std::uint32_t>(crc32(crc, next, chunk));
        next += chunk;
        length -= chunk;
    }
    return crc;
}

// The folding constants are built at compile time from the CRC-32 polynomial.
constexpr CrcFoldKeys crc32Keys = makeCrcFoldKeys(0x04C11DB7);

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* bytes, std::size_t length) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    // Short inputs, or folding switched off, go straight to zlib.
    if (length < crcFoldMinimum || !crcFoldInUse()) {
        return zlibCrc32(crc, data, length);
    }
    // The register is the inverted value; zlib's value from 0xFFFFFFFF is the
    // register from 0, inverted, which the rest then continues.
    std::uint8_t folded[16];
    // crcFold consumes the first used bytes and leaves a 16-byte folded state; that state and the
    // remaining tail are both finished through zlib.
    const std::size_t used = crcFold(crc32Keys, ~crc, data, length, folded);
    return zlibCrc32(zlibCrc32(0xFFFFFFFFu, folded, sizeof folded), data + used, length - used);
}

// Gives the CRC of two pieces laid end to end, where next is the CRC of the second piece of
// nextLength bytes.
std::uint32_t Crc32Combine(std::uint32_t crc, std::uint32_t next, std::uint32_t nextLength) {
    // zlib's length is a long, 32 bits on Windows.
    return static_cast<std::uint32_t>(crc32_combine(crc, next, static_cast<z_off_t>(nextLength)));
}

}  // namespace Ostrak
