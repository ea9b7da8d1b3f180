// Opening a hostile disc image: the first byte picks the image kind, the rest is
// the image file. The table it yields is listed and every row extracted.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/errors.h"
#include "discimage/fileiso.h"

namespace {

const std::string& imagePath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("iso_image_fuzzer_" + std::to_string(std::random_device{}()) + ".bin"))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    {
        std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const auto kind = static_cast<Ostrak::ImageKind>(data[0] % 3);
    Ostrak::FileIso iso(Ostrak::Dir(imagePath().c_str(), false, Ostrak::kPathFile), kind);
    if (Ostrak::errorRecord.failed()) return 0;
    Ostrak::String listing;
    iso.listFiles(listing);
    Ostrak::FileBin out;
    for (std::uint32_t i = 0; i < iso.entryCount() && i < 64; ++i) {
        iso.extractFile(out, i);
    }
    return 0;
}
