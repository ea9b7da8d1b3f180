// SPDX-License-Identifier: MIT
#include "patching/vcdiff_secondary.h"

namespace Ostrak {

namespace {

// A coder that keeps nothing between sections.
template <bool (*decode)(std::span<const std::uint8_t>, std::span<std::uint8_t>)>
class Stateless final : public SectionDecompressor {
public:
    // Forwards to the function given as the template argument. The class has no fields, so each
    // section decodes on its own and skipped() keeps its empty default.
    bool decompress(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override {
        return decode(input, output);
    }
};

}  // namespace

std::unique_ptr<SectionDecompressor> makeSectionDecompressor(std::uint8_t id) {
    // The ID is cast to the enum unchecked. Any value outside the three cases falls out of the
    // switch to nullptr.
    switch (static_cast<SecondaryCompressor>(id)) {
        case SecondaryCompressor::Djw:
            return std::make_unique<Stateless<decodeDjwSection>>();
        case SecondaryCompressor::Lzma:
            return makeLzmaDecompressor();
        case SecondaryCompressor::Fgk:
            return makeFgkDecompressor();
    }
    return nullptr;
}

}  // namespace Ostrak
