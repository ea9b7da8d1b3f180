// SPDX-License-Identifier: MIT
// Disc images held in memory for the tests of the volume model: a source that owns
// its bytes, the rebuild of a plan into memory, and the files read back from a
// volume. Needs GoogleTest and the disc image library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/buffer.h"
#include "core/dir.h"
#include "core/errors.h"
#include "core/file.h"
#include "discimage/fileiso.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"

namespace Ostrak::Testing {

// An image in memory that owns its bytes, so that it lives as long as the volume
// read from it. Its reads are those of a MemoryImage over the same bytes.
class HeldImage final : public ImageSource {
public:
    HeldImage(const Dir& name, std::vector<std::uint8_t> bytes)
        : ImageSource(name), bytes_(std::move(bytes)), image_(name, bytes_.data(), bytes_.size()) {}
    [[nodiscard]] bool size(std::uint64_t& size) const override { return image_.size(size); }
    [[nodiscard]] bool read(std::uint64_t pos, std::uint32_t length, Buffer& out) const override {
        return image_.read(pos, length, out);
    }
    const Dir* file() const override { return nullptr; }

private:
    std::vector<std::uint8_t> bytes_;
    MemoryImage image_;
};

// The bare image bytes (no CUE sheet) as a source named name.
inline std::unique_ptr<ImageSource> inMemory(std::vector<std::uint8_t> bytes,
                                             const char* name = "memory.bin") {
    return std::make_unique<HeldImage>(Dir(name, false, kPathFile), std::move(bytes));
}

// What a rebuild into memory left: its outcome, whether the sink was committed and
// the sink's bytes.
struct MemoryRebuild {
    bool ok = false;
    bool committed = false;
    std::vector<std::uint8_t> bytes;
};

// Rebuilds the plan of iso into a MemorySink at newBase. The sink holds before
// first: what an output holds already (bytes before newBase, stale bytes the image
// must write over).
inline MemoryRebuild rebuildInMemory(FileIso& iso, std::uint64_t newBase = 0,
                                     const std::vector<std::uint8_t>& before = {},
                                     const FileIso::RebuildProgress& progress = {}) {
    MemorySink sink(Dir("sink.bin", false, kPathFile));
    MemoryRebuild result;
    if (!before.empty()) {
        const Buffer bytes(before.data(), static_cast<std::uint32_t>(before.size()));
        if (!sink.write(0, bytes, 0, bytes.size())) {
            ADD_FAILURE() << "the sink refused the bytes before the image";
            return result;
        }
    }
    result.ok = iso.rebuild(sink, newBase, progress);
    result.committed = sink.committed();
    result.bytes = sink.bytes();
    return result;
}

// The content extractFile gives for name; a failure fails the test.
inline std::vector<std::uint8_t> extracted(FileIso& iso, const char* name) {
    FileBin out;
    EXPECT_TRUE(iso.extractFile(out, name)) << name << " " << errorRecord.code;
    return std::vector<std::uint8_t>(out.data(), out.data() + out.bufferSize());
}

}  // namespace Ostrak::Testing
