// SPDX-License-Identifier: MIT
#include "tools/worldgen/output.h"

#include <cstdio>
#include <filesystem>

#include "discimage/cue_lines.h"
#include "discimage/msf.h"
#include "tools/worldgen/files.h"

namespace Ostrak::Worldgen::Vorna {

namespace {

namespace fs = std::filesystem;

// Turns a sector address into the minutes:seconds:frames text that CUE INDEX lines take.
std::string msf(std::uint32_t lba) {
    char text[msfTextCapacity];
    lbaToMsfText(lba, text);
    return text;
}

// The audio tracks after a data track of that length, as the programs write them:
// track 2 starts one whole second after the data track's rounded end, track 3 is
// silence after the audio.
std::string audioTrackLines(std::uint32_t dataTrackSectors) {
    // INDEX 00 of track 2 sits one sector before its INDEX 01 at t, and track 3's INDEX 01 lies
    // 150 sectors, two seconds at 75 sectors a second, after its INDEX 00 at the end of track 2.
    const std::uint32_t t = wholeSecondSectors(dataTrackSectors);
    return "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 " + msf(t - 1) +
           "\r\n    INDEX 01 " + msf(t) + "\r\n  TRACK 03 AUDIO\r\n    INDEX 00 " +
           msf(t + track2Sectors) + "\r\n    INDEX 01 " + msf(t + track2Sectors + 150) + "\r\n";
}

// a, then b when given, as one file.
bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& a,
                const std::vector<std::uint8_t>* b, std::string& error) {
    // With b null only a is written; otherwise both vectors are streamed back to back into one
    // file.
    return writeStream(
        path,
        [&](ByteSink& sink) {
            sink.write(a.data(), a.size());
            if (b != nullptr) {
                sink.write(b->data(), b->size());
            }
        },
        error);
}

bool writeImage(const World& world, Version version, int number, const fs::path& folder,
                bool withAudio, std::string& error) {
    const DiscDescription disc = world.disc(number, version);
    const fs::path path = folder / imageName(version, number, "bin");
    const bool written = writeStream(
        path,
        [&](ByteSink& sink) {
            writeDataTrack(disc, sink);
            if (withAudio) {
                // The audio follows the data track in the same .bin, so the CUE sheet addresses
                // both tracks by their sector offsets in that one file.
                world.writeAudioBlock(sink, disc.trackSectors);
            }
        },
        error);
    if (!written) {
        return false;
    }
    std::string cue;
    appendCueDataTrackLines(cue, path.filename().string());
    if (withAudio) {
        cue += audioTrackLines(disc.trackSectors);
    } else if (number == 1) {
        appendCueFileLine(cue, track2FileName)
            .append("  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    }
    return writeText(folder / imageName(version, number, "cue"), cue, error);
}

}  // namespace

std::string imageName(Version version, int disc, const char* extension) {
    // The disc number becomes a single character, so only 0 to 9 give a digit; the callers here
    // pass 1 and 2.
    return std::string(version == Version::Us ? "Vorna_us_cd" : "Vorna_fr_cd") +
           static_cast<char>('0' + disc) + "." + extension;
}

bool writeDiscImages(const World& world, Version version, const std::string& folder,
                     bool track2Separate, std::string& error) {
    // The French images ignore track2Separate and always carry their audio inline.
    const bool separate = track2Separate && version == Version::Us;
    if (!makeFolder(folder, error)) {
        return false;
    }
    for (int number = 1; number <= 2; ++number) {
        if (!writeImage(world, version, number, folder, !separate, error)) {
            return false;
        }
    }
    // The track 2 file is written only in separate mode, under the name disc 1's sheet gives in
    // its FILE line.
    return !separate || writeStream(
                            fs::path(folder) / track2FileName,
                            [&](ByteSink& sink) { world.writeTrack2File(sink); }, error);
}

bool writeGameFiles(const World& world, const std::string& folder, std::string& error) {
    for (Version version : {Version::Us, Version::French}) {
        // Each language's two files go to a subfolder of its own, us or fr.
        const fs::path sub = fs::path(folder) / (version == Version::Us ? "us" : "fr");
        if (!makeFolder(sub, error) ||
            !writeBytes(sub / "VORNDATA.FIL", world.archive(version), nullptr, error) ||
            !writeBytes(sub / "SXUS_001.11", world.executable(version), nullptr, error)) {
            return false;
        }
    }
    return true;
}

std::string packSource(const ReleaseDigests& digests, std::uint64_t seed) {
    // The template is fixed, so 1024 bytes hold it with all values filled in; snprintf would cut
    // the text rather than overflow.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "// Written by ostrak_worldgen from seed 0x%llX: the synthetic Vorna release.\n"
                  "#include \"programs/vorna_fr_patch/game_data.h\"\n\n"
                  "namespace Ostrak {\n\n"
                  "const VornaFrPatchData vornaFrPatchData = {\n"
                  "    0x%08X,  // disc1Crc\n"
                  "    0x%08X,  // disc2Crc\n"
                  "    0x%08X,  // track2Crc\n"
                  "    0x%08X,  // bootFingerprint\n"
                  "};\n\n"
                  "}  // namespace Ostrak\n",
                  static_cast<unsigned long long>(seed), digests.disc1Crc, digests.disc2Crc,
                  digests.track2Crc, digests.bootFingerprint);
    return text;
}

bool writeTranslationPack(const World& world, const std::string& folder, const std::string& xdelta3,
                          std::string& error) {
    const fs::path pack(folder);
    if (!makeFolder(pack, error)) {
        return false;
    }
    // Each work file is the archive followed by the executable, US for the source and French for
    // the target; the encoder removes both afterwards, also when it fails.
    if (!writeBytes(pack / workSourceName, world.archive(Version::Us),
                    &world.executable(Version::Us), error) ||
        !writeBytes(pack / workTargetName, world.archive(Version::French),
                    &world.executable(Version::French), error) ||
        !encodeTranslationPatch(pack, xdelta3, error)) {
        return false;
    }
    // game_data.cpp is written last, only once the patch exists, with digests computed from the
    // same world and its seed.
    return writeText(pack / "game_data.cpp", packSource(computeReleaseDigests(world), world.seed()),
                     error);
}

}  // namespace Ostrak::Worldgen::Vorna
