// SPDX-License-Identifier: MIT
// The pack's delta is embedded as the resource the translation program looks up.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/resource.h"

namespace Ostrak {
namespace {

TEST(GameDataPack, VornaTranslationCarriesItsDelta) {
    Platform::Resource patch;
    ASSERT_TRUE(Platform::findResource("Xdelta_patch", Platform::kDataResourceType, patch));
    ASSERT_GT(patch.size, 24u);
    // VCDIFF magic, header indicator 0x04 (application header only), then the
    // 18-byte header naming the work files.
    const std::uint8_t head[] = {0xD6, 0xC3, 0xC4, 0x00, 0x04, 18};
    EXPECT_EQ(std::memcmp(patch.data, head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(patch.data + 6, "~out.tmp//~in.tmp/", 18), 0);
}

}  // namespace
}  // namespace Ostrak
