// SPDX-License-Identifier: MIT
// Opening a hostile disc image from memory: the first byte picks the image kind,
// the rest is the image. The table it yields is listed and every row extracted; then
// one row, picked by the input's size, gets the input's first bytes as new content
// and the image is rebuilt into a file. Last, the same bytes as a file are rebuilt
// in place, which only a file allows.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/image_source.h"
#include "tests/support/process_folder.h"

namespace {

std::string tempPath(const char* suffix) {
    return Ostrak::Testing::processFolder("iso-image-fuzz") + "/image" + suffix;
}

Ostrak::Dir filePath(const std::string& path) {
    return Ostrak::Dir(path.c_str(), false, Ostrak::kPathFile);
}

void replaceAndRebuild(Ostrak::FileIso& iso, const std::uint8_t* data, std::size_t size) {
    if (iso.entryCount() == 0) return;
    const std::uint32_t row = static_cast<std::uint32_t>(size % iso.entryCount());
    const auto length = static_cast<std::uint32_t>(size < 5000 ? size : 5000);
    if (!iso.replaceFile(iso.entry(row).path.c_str(), data, 0, length)) return;
    static const std::string out = tempPath("_out.bin");
    const Ostrak::String none("");
    static_cast<void>(iso.rebuild(filePath(out), 0, false, 0, 0, none, none));
    std::filesystem::remove(out);
    std::filesystem::remove(tempPath("_out.cue"));
}

void rebuildInPlace(const std::uint8_t* data, std::size_t size, Ostrak::ImageKind kind) {
    static const std::string path = tempPath(".bin");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Ostrak::FileIso iso(filePath(path), kind);
    if (Ostrak::errorRecord.failed() || iso.entryCount() == 0) return;
    const std::uint32_t row = static_cast<std::uint32_t>(size / 7 % iso.entryCount());
    if (iso.replaceFile(iso.entry(row).path.c_str(), data, 0,
                        static_cast<std::uint32_t>(size % 9000))) {
        static_cast<void>(iso.rebuildInPlace());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto kind = static_cast<Ostrak::ImageKind>(data[0] % 3);
    Ostrak::FileIso iso(
        std::make_unique<Ostrak::MemoryImage>(filePath("fuzz.bin"), data + 1, size - 1), kind);
    if (Ostrak::errorRecord.failed()) return 0;
    Ostrak::String listing;
    iso.listFiles(listing);
    Ostrak::FileBin out;
    for (std::uint32_t i = 0; i < iso.entryCount() && i < 64; ++i) {
        static_cast<void>(iso.extractFile(out, i));
    }
    replaceAndRebuild(iso, data, size);
    rebuildInPlace(data, size, kind);
    return 0;
}
