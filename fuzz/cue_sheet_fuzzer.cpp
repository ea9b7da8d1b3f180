// Parsing a hostile CUE sheet that names a small valid PS1 image beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/errors.h"
#include "discimage/fileiso.h"

namespace {

// A folder with game.bin: the smallest volume the library opens (an empty root).
const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        const auto made = std::filesystem::temp_directory_path() /
                          ("cue_sheet_fuzzer_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(made);
        std::string image(20 * 2352, '\0');
        for (std::size_t s = 0; s < 20; ++s) {
            image.replace(s * 2352, 12,
                          std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12));
            image[s * 2352 + 15] = 2;
        }
        const std::size_t pvd = 16 * 2352 + 24;
        image.replace(pvd, 6,
                      "\x01"
                      "CD001");
        image.replace(pvd + 8, 11, "PLAYSTATION");
        image[pvd + 132] = 10;  // path table: the root alone
        image[pvd + 140] = 18;
        image[pvd + 158] = 19;  // root directory in sector 19
        const std::size_t table = 18 * 2352 + 24;
        image[table] = 1;
        image[table + 2] = 19;
        image[table + 6] = 1;
        const std::size_t root = 19 * 2352 + 24;
        image[root] = 34;
        image[root + 2] = 19;
        image[root + 11] = 8;  // 2048 bytes
        image[root + 25] = 2;
        image[root + 32] = 1;
        std::ofstream(made / "game.bin", std::ios::binary)
            .write(image.data(), static_cast<std::streamsize>(image.size()));
        return made;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sheet = folder() / "game.cue";
    {
        std::ofstream out(sheet, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Ostrak::FileIso iso(Ostrak::Dir(sheet.string().c_str(), false, Ostrak::kPathFile),
                        Ostrak::kImagePs1);
    if (!Ostrak::errorRecord.failed()) {
        // Times may be moved and written back out.
        iso.writeCue(
            Ostrak::Dir((folder() / "out.bin").string().c_str(), false, Ostrak::kPathFile));
    }
    return 0;
}
