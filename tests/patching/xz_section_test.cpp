// SPDX-License-Identifier: MIT
// The project's own LZMA section decoder against liblzma's encoder, used as the
// reference encoder uses it: one XZ stream (no check) whose sections each end with a
// sync flush, decoded section by section. Linux builds only (they have liblzma); the
// Windows build runs the decoder through the oracle tests under wine.
#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

#include "patching/vcdiff_secondary.h"
#include "tests/patching/delta_support.h"

namespace Ostrak::Testing {
namespace {

struct XzCase {
    const char* name;
    std::uint32_t preset;
    unsigned lc;
    unsigned lp;
    unsigned pb;
};

// Sections of text-like, random and repetitive bytes, some repeating earlier ones so
// that matches reach back into earlier sections.
std::vector<Bytes> sections() {
    std::vector<Bytes> out;
    const Bytes random = pseudoRandomBytes(300000, 5);
    Bytes text;
    for (int i = 0; text.size() < 200000; ++i) {
        const Bytes line = bytesOf("line " + std::to_string(i * 7 % 1000) +
                                   " of the section, value " + std::to_string(i * i % 977) + "\n");
        text.insert(text.end(), line.begin(), line.end());
    }
    out.push_back(text);
    out.push_back(Bytes(random.begin(), random.begin() + 70000));
    out.push_back(Bytes(3000000, 0x41));  // more than one chunk of 2 MiB
    out.push_back(Bytes(text.begin() + 1000, text.begin() + 90000));
    out.push_back(Bytes(1, 0x7F));
    out.push_back(random);
    return out;
}

std::vector<Bytes> encode(const XzCase& c, const std::vector<Bytes>& plain) {
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, c.preset));
    options.lc = c.lc;
    options.lp = c.lp;
    options.pb = c.pb;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_stream_encoder(&stream, filters, LZMA_CHECK_NONE), LZMA_OK);
    std::vector<Bytes> out;
    for (const Bytes& section : plain) {
        Bytes packed(section.size() + section.size() / 2 + 4096);
        stream.next_in = section.data();
        stream.avail_in = section.size();
        stream.next_out = packed.data();
        stream.avail_out = packed.size();
        lzma_ret status = LZMA_OK;
        while (status == LZMA_OK) {
            status = lzma_code(&stream, LZMA_SYNC_FLUSH);
        }
        EXPECT_EQ(status, LZMA_STREAM_END);
        packed.resize(packed.size() - stream.avail_out);
        out.push_back(packed);
    }
    lzma_end(&stream);
    return out;
}

class XzSection : public ::testing::TestWithParam<XzCase> {};

TEST_P(XzSection, DecodesEverySectionOfTheStream) {
    const std::vector<Bytes> plain = sections();
    const std::vector<Bytes> packed = encode(GetParam(), plain);
    auto decoder = makeXzDecompressor();
    for (std::size_t i = 0; i < plain.size(); ++i) {
        Bytes output(plain[i].size());
        ASSERT_TRUE(decoder->decompress(packed[i], output)) << i;
        EXPECT_TRUE(output == plain[i]) << i;
    }
}

TEST_P(XzSection, RefusesDamage) {
    const std::vector<Bytes> plain = sections();
    const std::vector<Bytes> packed = encode(GetParam(), plain);
    Bytes output(plain[0].size());
    // A section cut short, one with a byte too many, one asking for more output than
    // it holds, and flipped bits in the headers and the chunks.
    EXPECT_FALSE(
        makeXzDecompressor()->decompress(Bytes(packed[0].begin(), packed[0].end() - 1), output));
    Bytes longer = packed[0];
    longer.push_back(0);
    EXPECT_FALSE(makeXzDecompressor()->decompress(longer, output));
    Bytes more(plain[0].size() + 1);
    EXPECT_FALSE(makeXzDecompressor()->decompress(packed[0], more));
    for (std::size_t at : {std::size_t{3}, std::size_t{7}, std::size_t{14}, std::size_t{25},
                           std::size_t{27}, packed[0].size() / 2, packed[0].size() - 1}) {
        Bytes damaged = packed[0];
        damaged[at] ^= 0x10;
        Bytes result(plain[0].size());
        const bool decoded = makeXzDecompressor()->decompress(damaged, result);
        EXPECT_TRUE(!decoded || result == plain[0]) << at;
    }
    // A later section without the stream that came before it.
    EXPECT_FALSE(makeXzDecompressor()->decompress(packed[1], output));
}

INSTANTIATE_TEST_SUITE_P(
    Patching, XzSection,
    ::testing::Values(XzCase{"Preset0", 0, 3, 0, 2}, XzCase{"Preset6", 6, 3, 0, 2},
                      XzCase{"Preset9Extreme", 9 | LZMA_PRESET_EXTREME, 3, 0, 2},
                      XzCase{"LiteralPositionBits", 1, 0, 4, 4},
                      XzCase{"NoPositionBits", 2, 4, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Ostrak::Testing
