// SPDX-License-Identifier: MIT
// A fixture with a folder of the test's own (scratch.h) and helpers to store built
// images there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/dir.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/scratch.h"

namespace Ostrak::Testing {

class FolderTest : public ScratchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
        folder_ = scratch();
    }
    std::string at(const std::string& name) const { return folder_ + "/" + name; }
    Dir dir(const std::string& name) const { return Dir(at(name).c_str(), false, kPathFile); }
    // Writes the image (and for PS1 its CUE sheet) and returns the path to open.
    Dir store(const BuiltImage& image, const std::string& name, bool withCue) {
        writeFile(at(name + ".bin"), image.bytes);
        if (!withCue) return dir(name + ".bin");
        writeText(at(name + ".cue"), image.cueSheet(name + ".bin"));
        return dir(name + ".cue");
    }

    std::string folder_;
};

inline std::string text(const Dir& path) { return path.text().c_str(); }

}  // namespace Ostrak::Testing
