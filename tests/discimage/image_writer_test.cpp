// SPDX-License-Identifier: MIT
// The reader, the plan and the writer on their own, in memory: a volume read from a
// source, a plan made over it, and the image the writer makes of both.
#include "discimage/image_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/rebuild_plan.h"
#include "discimage/volume_reader.h"
#include "tests/support/image_builder.h"

namespace Ostrak {
namespace {

using Testing::BuiltImage;
using Testing::ImageLayout;

struct KindCase {
    const char* name;
    ImageKind kind;
    bool udf;
};

const KindCase kindCases[] = {
    {"PS1", kImagePs1, false},
    {"PS2 with UDF", kImagePs2, true},
    {"PSP with UDF", kImagePsp, true},
};

ImageLayout layoutOf(const KindCase& c) {
    ImageLayout layout;
    layout.kind = c.kind;
    layout.udf = c.udf;
    if (c.kind == kImagePsp) layout.systemId = "PSP GAME";
    layout.files = {
        {"SYSTEM.CNF", Testing::pattern(100, 1)},
        {"DATA/A.BIN", Testing::pattern(5000, 2)},
        {"DATA/B.BIN", Testing::pattern(40000, 3)},
    };
    return layout;
}

bool read(const std::vector<std::uint8_t>& bytes, ImageKind kind, Volume& volume) {
    const MemoryImage source(Dir("image.bin", false, kPathFile), bytes.data(), bytes.size());
    VolumeRequest request;
    request.kind = kind;
    request.isoEnd = request.imageSize = bytes.size();
    return readVolume(source, request, volume);
}

std::vector<std::uint8_t> write(const std::vector<std::uint8_t>& bytes, const Volume& volume,
                                const RebuildPlan& plan, std::uint64_t newBase) {
    const MemoryImage source(Dir("image.bin", false, kPathFile), bytes.data(), bytes.size());
    MemorySink sink(Dir("new.bin", false, kPathFile));
    WriteOptions options;
    options.newBase = newBase;
    const WriteResult result = writePlannedImage(source, volume, plan, sink, options);
    EXPECT_TRUE(result.ok()) << result.failure.code;
    EXPECT_TRUE(sink.committed());
    return sink.bytes();
}

std::vector<std::uint8_t> extract(const std::vector<std::uint8_t>& bytes, ImageKind kind,
                                  const char* name) {
    FileIso iso(
        std::make_unique<MemoryImage>(Dir("out.bin", false, kPathFile), bytes.data(), bytes.size()),
        kind);
    EXPECT_EQ(errorRecord.code, 0u);
    FileBin out;
    EXPECT_TRUE(iso.extractFile(out, name)) << name << " " << errorRecord.code;
    return {out.data(), out.data() + out.bufferSize()};
}

// The writer changes neither the volume nor the plan: the same plan written twice,
// at the volume's base or at another, gives the same image, and so do two rebuilds
// of one opened image. On 2048-byte sectors, which carry no sector number, the image
// at another base is the same bytes moved.
TEST(ImageWriterTest, SamePlanWrittenTwiceGivesTheSameImageAtAnyBase) {
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.name);
        const BuiltImage image = Testing::buildImage(layoutOf(c));
        Volume volume;
        ASSERT_TRUE(read(image.bytes, c.kind, volume)) << errorRecord.code;
        ASSERT_EQ(volume.udf.present != 0, c.udf);
        RebuildPlan plan(volume);
        const std::vector<std::uint8_t> grown = Testing::pattern(40000, 7);
        std::uint32_t row = 0;
        while (volume.rows[row].path.text() != "DATA\\A.BIN") ++row;
        EXPECT_GT(plan.replace(volume, row, {nullptr, grown.data(), 0, 40000}), 0);

        const std::vector<std::uint8_t> first = write(image.bytes, volume, plan, 0);
        EXPECT_EQ(write(image.bytes, volume, plan, 0), first);
        EXPECT_EQ(extract(first, c.kind, "DATA\\A.BIN"), grown);
        EXPECT_EQ(extract(first, c.kind, "DATA\\B.BIN"), layoutOf(c).files[2].data);

        constexpr std::uint64_t newBase = 147 * 32768;  // whole raw sectors and PSP slots
        const std::vector<std::uint8_t> moved = write(image.bytes, volume, plan, newBase);
        EXPECT_EQ(write(image.bytes, volume, plan, newBase), moved);
        ASSERT_EQ(moved.size(), newBase + first.size());
        if (c.kind != kImagePs1) {
            EXPECT_TRUE(std::equal(first.begin(), first.end(), moved.begin() + newBase));
        }

        // The façade hands the same plan to the writer, as often as it is asked.
        FileIso iso(std::make_unique<MemoryImage>(Dir("image.bin", false, kPathFile),
                                                  image.bytes.data(), image.bytes.size()),
                    c.kind);
        ASSERT_TRUE(iso.replaceFile("DATA\\A.BIN", grown.data(), 0, 40000));
        for (int pass = 0; pass < 2; ++pass) {
            MemorySink sink(Dir("facade.bin", false, kPathFile));
            ASSERT_TRUE(iso.rebuild(sink, newBase)) << errorRecord.code;
            EXPECT_EQ(sink.bytes(), moved) << "pass " << pass;
        }
    }
}

// A sink that refuses every write from a given byte on.
class FailingSink final : public ImageSink {
public:
    explicit FailingSink(std::uint64_t limit)
        : ImageSink(Dir("full.bin", false, kPathFile)), limit_(limit) {}
    bool write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
               std::uint32_t length) override {
        if (pos + length > limit_) {
            errorRecord.raise(ErrorDomain::Files, kFileWrite, name());
            return false;
        }
        return memory_.write(pos, data, bufPos, length);
    }
    bool size(std::uint64_t& size) const override { return memory_.size(size); }
    bool resize(std::uint64_t size) override { return memory_.resize(size); }
    bool commit() override {
        committed_ = true;
        return true;
    }
    bool committed_ = false;

private:
    std::uint64_t limit_;
    MemorySink memory_{Dir("memory", false, kPathFile)};
};

// A write that fails, in the system area or among the files, is the result's first
// failure, and the image is not committed.
TEST(ImageWriterTest, FailedWriteIsTheResultAndNothingIsCommitted) {
    const BuiltImage image = Testing::buildImage(layoutOf(kindCases[0]));
    Volume volume;
    ASSERT_TRUE(read(image.bytes, kImagePs1, volume));
    const RebuildPlan plan(volume);
    const MemoryImage source(Dir("image.bin", false, kPathFile), image.bytes.data(),
                             image.bytes.size());
    for (const std::uint64_t limit : {std::uint64_t{2352}, std::uint64_t{image.bytes.size() - 1}}) {
        SCOPED_TRACE(limit);
        FailingSink sink(limit);
        const WriteResult result = writePlannedImage(source, volume, plan, sink, {});
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure.domain, ErrorDomain::Files);
        EXPECT_EQ(result.failure.code, kFileWrite);
        EXPECT_FALSE(sink.committed_);
    }
}

}  // namespace
}  // namespace Ostrak
