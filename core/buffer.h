// SPDX-License-Identifier: MIT
// Owned, growable byte arrays with typed little- and big-endian access, and CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostrak {

class String;

// An owned byte block {data, size, capacity}. Invariants: capacity >= size + 1 and
// >= 1; growth reallocates to exactly the new size + 1 (never doubled); shrinking
// keeps the block (except release). Sizes and positions are 32-bit; a buffer never
// exceeds 0xFFFFFFFE bytes. Copies are deep. Pointers into the block are valid until
// the next growth. The byte after the content is always 0, so the block of a text
// is a valid zero-terminated string.
class Buffer {
public:
    // The largest size a buffer can take (one byte of the 32-bit range stays for the
    // byte after the content).
    static constexpr std::uint32_t kMaxSize = 0xFFFFFFFEu;

    Buffer();
    Buffer(const void* bytes, std::uint32_t length);
    Buffer(const Buffer& other);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(const Buffer& other);
    Buffer& operator=(Buffer&& other) noexcept;
    virtual ~Buffer();

    // Size 0, block kept.
    void clear();
    // Frees the block and starts again with a one-byte block.
    void release();
    // Size n; capacity raised to exactly n + 1 when smaller. New bytes are not set.
    void resize(std::uint32_t n);
    // Capacity at least n + 1; size unchanged.
    void reserve(std::uint32_t n);

    [[nodiscard]] std::uint32_t size() const { return size_; }
    [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
    // The address of byte pos; no check (pos may equal size).
    [[nodiscard]] std::uint8_t* pointerAt(std::uint32_t pos) { return data_ + pos; }
    const std::uint8_t* pointerAt(std::uint32_t pos) const { return data_ + pos; }
    [[nodiscard]] std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }

    Buffer& operator+=(const Buffer& other);
    // Size - n, not below 0.
    Buffer& operator-=(std::uint32_t n);
    friend Buffer operator+(const Buffer& a, const Buffer& b);
    friend Buffer operator-(const Buffer& a, std::uint32_t n);
    // Equal sizes and equal bytes.
    bool operator==(const Buffer& other) const;
    bool operator!=(const Buffer& other) const { return !(*this == other); }

    // Appends zero bytes until size is a multiple of n (n = 0: no change).
    void padToMultiple(std::uint32_t n);

    // Copies length bytes of src (from srcPos) over the content from pos, extending
    // the buffer when the copy runs past its end; a pos beyond the end leaves the gap
    // zero-filled. Buffer source: length 0 means up to its end, a longer length is
    // shortened to it, and srcPos beyond its end fails with nothing changed. The
    // source may be this buffer's own bytes, overlapping the destination on either
    // side: the result is always the source as it was before the copy. True only when
    // the full length was available and no growth was needed.
    bool overwrite(const Buffer& src, std::uint32_t pos, std::uint32_t length = 0,
                   std::uint32_t srcPos = 0);
    bool overwrite(const void* src, std::uint32_t pos, std::uint32_t length,
                   std::uint32_t srcPos = 0);
    // Shifts the bytes from pos right by length and copies the new bytes in; a pos
    // beyond the end first fills the gap with zero bytes. Length rules as overwrite.
    // True when the full length was available.
    bool insert(const Buffer& src, std::uint32_t pos, std::uint32_t length = 0,
                std::uint32_t srcPos = 0);
    bool insert(const void* src, std::uint32_t pos, std::uint32_t length, std::uint32_t srcPos = 0);
    // Deletes length bytes at pos; past the end the buffer is cut at pos. False
    // (nothing changed) when pos >= size.
    bool erase(std::uint32_t pos, std::uint32_t length);
    // Replaces oldLength bytes at pos by newLength bytes of src from srcPos; delta
    // receives the size change. False with delta 0 and nothing changed when
    // pos + oldLength passes the end. A Buffer source shorter than srcPos + newLength
    // gives what it has and the result false.
    bool replace(std::uint32_t pos, std::uint32_t oldLength, const Buffer& src,
                 std::uint32_t srcPos, std::uint32_t newLength, std::int64_t& delta);
    bool replace(std::uint32_t pos, std::uint32_t oldLength, const void* src, std::uint32_t srcPos,
                 std::uint32_t newLength, std::int64_t& delta);

    // Typed reads: 0 unless every byte lies inside the content.
    [[nodiscard]] std::uint8_t getU8(std::uint32_t pos) const;
    [[nodiscard]] std::uint16_t getU16LE(std::uint32_t pos) const;
    [[nodiscard]] std::uint16_t getU16BE(std::uint32_t pos) const;
    [[nodiscard]] std::uint32_t getU32LE(std::uint32_t pos) const;
    [[nodiscard]] std::uint32_t getU32BE(std::uint32_t pos) const;
    [[nodiscard]] float getF32LE(std::uint32_t pos) const;
    [[nodiscard]] float getF32BE(std::uint32_t pos) const;

    // Typed writes: true when the bytes lay inside the content; otherwise the buffer
    // grows to pos + width (a gap before pos is zero-filled) and the result is false.
    bool setU8(std::uint8_t value, std::uint32_t pos);
    bool setU16LE(std::uint16_t value, std::uint32_t pos);
    bool setU16BE(std::uint16_t value, std::uint32_t pos);
    bool setU32LE(std::uint32_t value, std::uint32_t pos);
    bool setU32BE(std::uint32_t value, std::uint32_t pos);
    bool setF32LE(float value, std::uint32_t pos);
    bool setF32BE(float value, std::uint32_t pos);

    // Copies the bytes from pos up to the first byte 0, at most maxLength of them
    // (0: up to the buffer's end), into out and ends it with a byte 0; out must hold
    // that many bytes plus one.
    void readCString(char* out, std::uint32_t pos, std::uint32_t maxLength) const;
    // The same text as a String.
    [[nodiscard]] String textAt(std::uint32_t pos, std::uint32_t maxLength = 0) const;

protected:
    // Capacity >= needed + 1, by exact reallocation; OutOfMemory() when needed
    // exceeds kMaxSize or the heap refuses.
    void ensureCapacity(std::uint64_t needed);
    // Size newSize (growing as ensureCapacity), zero-filling from the old end.
    void growZeroed(std::uint64_t newSize);

    std::uint8_t* data_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;

private:
    bool setBytes(const std::uint8_t* bytes, std::uint32_t width, std::uint32_t pos);
    [[nodiscard]] bool getBytes(std::uint8_t* bytes, std::uint32_t width, std::uint32_t pos) const;
};

// value rounded up to the next multiple of n (n = 0: value).
[[nodiscard]] std::uint64_t roundUp(std::uint64_t value, std::uint64_t n);

// CRC-32 of IEEE 802.3 (zip, zlib) over length bytes, continuing from crc: start with
// 0 and pass each result on to cover data given in pieces. Length 0 returns crc.
// "123456789" gives 0xCBF43926.
[[nodiscard]] std::uint32_t Crc32(std::uint32_t crc, const void* bytes, std::size_t length);
// The CRC-32 of two pieces one after the other, from crc (the first piece's) and
// next (the second's, from 0) and the second's length in bytes (at most 1 GiB).
[[nodiscard]] std::uint32_t Crc32Combine(std::uint32_t crc, std::uint32_t next,
                                         std::uint32_t nextLength);

}  // namespace Ostrak
