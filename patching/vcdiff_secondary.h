// SPDX-License-Identifier: MIT
// Secondary decompression of the sections of a VCDIFF window (RFC 3284 sections
// 4.1 and 4.3): the header names one compressor by its ID and each window's delta
// indicator tells which of its data, instructions and addresses sections went
// through it. A compressed section holds the length of the decompressed section as
// a variable-length integer (RFC 3284 section 2), then the compressor's own stream.
//
// The compressors are those of the reference encoder: 1 a static Huffman coder with
// several code tables over groups of bytes, 2 LZMA2 in one XZ stream per kind of
// section that each compressed section continues (the stream header comes with the
// first, each section ends with a flush, the stream never ends, and matches reach
// back into earlier windows), 16 an adaptive Huffman coder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace Ostrak {

enum class SecondaryCompressor : std::uint8_t { Djw = 1, Lzma = 2, Fgk = 16 };

// One decompressor per kind of section (data, instructions, addresses): a model that
// adapts carries over from one window to the next.
class SectionDecompressor {
public:
    virtual ~SectionDecompressor() = default;
    // Decodes input into exactly output.size() bytes (at least 1). False when the input
    // is corrupt, ends before the output is complete, or holds bytes past its end.
    [[nodiscard]] virtual bool decompress(std::span<const std::uint8_t> input,
                                          std::span<std::uint8_t> output) = 0;
    // Sees a section of its kind that the window carries uncompressed.
    virtual void skipped(std::span<const std::uint8_t> plain) { (void)plain; }
};

// The decompressor for the compressor ID of the header, or nullptr for an unknown ID.
[[nodiscard]] std::unique_ptr<SectionDecompressor> makeSectionDecompressor(std::uint8_t id);

// The coders.
[[nodiscard]] bool decodeDjwSection(std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output);
[[nodiscard]] std::unique_ptr<SectionDecompressor> makeFgkDecompressor();
// The LZMA coder the build chose: the system's liblzma, or else the project's own.
[[nodiscard]] std::unique_ptr<SectionDecompressor> makeLzmaDecompressor();
// The project's own LZMA decoder, built everywhere.
[[nodiscard]] std::unique_ptr<SectionDecompressor> makeXzDecompressor();

}  // namespace Ostrak
