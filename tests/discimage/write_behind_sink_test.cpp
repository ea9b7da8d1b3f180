// SPDX-License-Identifier: MIT
#include "discimage/write_behind_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/errors.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"
#include "tests/support/scratch_folder.h"

namespace Ostrak {
namespace {

using WriteBehindSinkTest = Testing::ScratchFolderTest;

// Byte i is i * seed + 1 truncated to eight bits; a different seed per call tells overlapping
// writes apart.
Buffer bytesOf(std::uint32_t size, std::uint32_t seed) {
    Buffer data;
    data.resize(size);
    for (std::uint32_t i = 0; i < size; ++i)
        data.data()[i] = static_cast<std::uint8_t>(i * seed + 1);
    return data;
}

// The same calls on a file written behind and on an image in memory leave the same
// bytes: writes that follow one another, cross blocks, skip ahead, land over earlier
// ones still waiting, resizes, and the system's copy from another file between them.
TEST_F(WriteBehindSinkTest, EndsWithTheBytesOfTheSameCallsInOrder) {
    // Three blocks and 77 bytes, so copies from it cross block boundaries and end mid-block.
    const Buffer other = bytesOf(3 * WriteBehindSink::kBlockSize + 77, 13);
    writeFile("other.bin", std::vector<std::uint8_t>(other.data(), other.data() + other.size()));
    // The same file serves as copy source for the sink and, in memory, as the source of the
    // expected bytes.
    FileImage otherImage{Dir("other.bin")};
    MemoryImage otherInMemory(Dir("other.bin"), other.data(), other.size());

    std::mt19937 random(7);
    // A uniform value in 0 to n - 1; n must not be 0.
    const auto below = [&random](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    MemorySink memory(Dir("memory"));
    {
        WriteBehindSink file(Dir("image.bin"));
        std::uint64_t end = 0;
        for (int call = 0; call < 200; ++call) {
            // Kinds 0 to 9 write where the last write ended, 10 to 15 write anywhere in four
            // blocks, 16 and 17 copy from the other file, 18 and 19 resize.
            const std::uint32_t kind = below(20);
            std::uint64_t pos = 0;
            if (kind < 16) {
                // Mostly where the last write ended; sometimes back or ahead.
                pos = kind < 10 ? end : below(4 * WriteBehindSink::kBlockSize);
                const std::uint32_t size =
                    below(4) == 0 ? below(3 * WriteBehindSink::kBlockSize) + 1 : below(5000) + 1;
                // Ten leading bytes are skipped, so the buffer offset argument is exercised.
                const Buffer data = bytesOf(size + 10, static_cast<std::uint32_t>(call) * 2 + 3);
                ASSERT_TRUE(file.write(pos, data, 10, size));
                ASSERT_TRUE(memory.write(pos, data, 10, size));
                end = pos + size;
            } else if (kind < 18) {
                pos = below(4 * WriteBehindSink::kBlockSize);
                const std::uint32_t size = below(other.size() / 2) + 1;
                const std::uint32_t from = below(other.size() - size);
                ASSERT_EQ(file.copyFrom(otherImage, from, pos, size), ImageSink::Copy::Done);
                Buffer piece;
                ASSERT_TRUE(otherInMemory.read(from, size, piece));
                ASSERT_TRUE(memory.write(pos, piece, 0, size));
                end = pos + size;
            } else {
                const std::uint64_t size = below(5 * WriteBehindSink::kBlockSize);
                ASSERT_TRUE(file.resize(size));
                ASSERT_TRUE(memory.resize(size));
            }
            // Sizes are compared while writes may still be pending behind.
            if (call % 50 == 0) {
                std::uint64_t fileSize = 0;
                std::uint64_t memorySize = 0;
                ASSERT_TRUE(file.size(fileSize));
                ASSERT_TRUE(memory.size(memorySize));
                EXPECT_EQ(fileSize, memorySize) << call;
            }
        }
        // Committed inside the block, so the sink is destroyed and the file closed before its
        // bytes are read.
        ASSERT_TRUE(file.commit());
    }
    EXPECT_TRUE(Testing::readFile("image.bin") == memory.bytes());
}

TEST_F(WriteBehindSinkTest, AFileThatCannotBeOpenedFailsTheFirstCall) {
    ASSERT_TRUE(Platform::makeFolder("folder"));
    // A folder cannot be opened as a file; the failure shows at the first write, and commit fails
    // after it.
    WriteBehindSink sink(Dir("folder"));
    EXPECT_FALSE(sink.write(0, bytesOf(10, 1), 0, 10));
    EXPECT_TRUE(errorRecord.failed());
    EXPECT_FALSE(sink.commit());
}

}  // namespace
}  // namespace Ostrak
