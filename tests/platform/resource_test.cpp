// SPDX-License-Identifier: MIT
#include "platform/resource.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrak::Platform {
namespace {

// The blob embedded into this test program as TEST_BLOB (see CMakeLists.txt).
const std::string kBlob = std::string("embedded test data\n\x00\x01\xff", 22);

// The blob contains a NUL byte, so both strings are built with an explicit size; the lookup
// ignores the case of the name.
TEST(ResourceTest, FoundByNameWithoutRegardToCase) {
    for (const char* name : {"TEST_BLOB", "test_blob", "Test_Blob"}) {
        Resource found;
        ASSERT_TRUE(findResource(name, kDataResourceType, found)) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data), found.size), kBlob);
    }
    Resource second;
    ASSERT_TRUE(findResource("second_blob", kDataResourceType, second));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.data), second.size), "second\n");
}

// "TEST_BLO" is a prefix of an existing name and is still not found; type 10 differs from
// kDataResourceType; after three failed lookups found.data is expected to be null.
TEST(ResourceTest, OtherNamesAndTypesAreNotFound) {
    Resource found;
    EXPECT_FALSE(findResource("NO_SUCH_BLOB", kDataResourceType, found));
    EXPECT_FALSE(findResource("TEST_BLO", kDataResourceType, found));
    EXPECT_FALSE(findResource("TEST_BLOB", 10, found));
    EXPECT_EQ(found.data, nullptr);
}

}  // namespace
}  // namespace Ostrak::Platform
