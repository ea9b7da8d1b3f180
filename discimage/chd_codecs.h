// SPDX-License-Identifier: MIT
// The CD codecs of compressed-hunks images. Each compresses a hunk of whole frames in
// two parts: the frames' 2352 sector bytes, then their 96 subcode bytes.
//   cdlz: sectors in raw LZMA1 (lc 3, lp 0, pb 2, no end mark), subcode in raw deflate;
//   cdzl: both in raw deflate;
//   cdzs: both as zstd frames;
//   before either part, one bit per frame (least significant first) saying that the
//   frame's sync pattern and P/Q parity were left out and must be computed again, then
//   the sectors part's length in 2 bytes (3 for hunks of 64 KiB or more);
//   cdfl: the sectors as 16-bit big-endian stereo samples in FLAC frames (no stream
//   header), followed directly by the subcode in raw deflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ostrak {

class ChdHunkDecoder {
public:
    explicit ChdHunkDecoder(std::uint32_t hunkBytes);
    ChdHunkDecoder(const ChdHunkDecoder&) = delete;
    ChdHunkDecoder& operator=(const ChdHunkDecoder&) = delete;
    ~ChdHunkDecoder();

    // Decompresses the size bytes at data, compressed with the codec named by tag, into
    // out (hunkBytes). False when the data does not decode to exactly a hunk.
    [[nodiscard]] bool decode(std::uint32_t tag, const std::uint8_t* data, std::size_t size,
                              std::uint8_t* out);

private:
    struct Codecs;

    bool decodeWithParity(std::uint32_t tag, const std::uint8_t* data, std::size_t size,
                          std::uint8_t* out);
    bool decodeFlac(const std::uint8_t* data, std::size_t size, std::uint8_t* out);
    void interleave(std::uint8_t* out) const;

    std::uint32_t hunkBytes_;
    std::uint32_t frames_;
    std::vector<std::uint8_t> sectors_;  // frames_ * 2352
    std::vector<std::uint8_t> subcode_;  // frames_ * 96
    std::unique_ptr<Codecs> codecs_;
};

}  // namespace Ostrak
