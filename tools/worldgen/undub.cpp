// SPDX-License-Identifier: MIT
#include "tools/worldgen/undub.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tools/worldgen/bytes.h"
#include "tools/worldgen/disc.h"
#include "tools/worldgen/files.h"
#include "tools/worldgen/japanese_streams.h"
#include "tools/worldgen/random.h"

namespace Ostrak::Worldgen::Undub {

namespace {

namespace fs = std::filesystem;

enum Part : std::uint64_t {
    partSizes = 0x7001,
    partMenuPatch,
    partExePatch,
    partExecutable,
    partMemberData = 0x8000,
    partStream = 0x9000,
};

// The subtitle members both catalogues add to the archive, after their text members.
const char* const subtitles[] = {
    "_B001.SUB", "_B002.SUB", "_B003.SUB", "_B004.SUB", "_B006.SUB", "_B007.SUB",
    "_B008.SUB", "_B009.SUB", "_B010.SUB", "_B011.SUB", "_B012.SUB", "_B014.SUB",
    "_B015.SUB", "_B016.SUB", "_B017.SUB", "_B018.SUB", "_B019.SUB", "_B020.SUB",
    "_B021.SUB", "_B022.SUB", "_B024.SUB", "_B029.SUB", "_B030.SUB", "_B035.SUB",
    "_B038.SUB", "_B040.SUB", "_B043.SUB", "_B044.SUB", "_B049.SUB", "_B050.SUB",
};
const char* const frenchTexts[] = {"TEXT001.DAT", "TEXT004.DAT", "TEXT008.DAT", "TEXT010.DAT",
                                   "TEXT011.DAT", "TEXT012.DAT", "TEXT020.DAT", "TEXT039.DAT",
                                   "TEXT041.DAT", "TEXT042.DAT", "TEXT047.DAT", "TEXT050.DAT"};
const char* const usTexts[] = {
    "TEXT000.DAT", "TEXT001.DAT", "TEXT004.DAT", "TEXT007.DAT", "TEXT008.DAT", "TEXT009.DAT",
    "TEXT010.DAT", "TEXT011.DAT", "TEXT012.DAT", "TEXT020.DAT", "TEXT025.DAT", "TEXT039.DAT",
    "TEXT041.DAT", "TEXT042.DAT", "TEXT045.DAT", "TEXT047.DAT", "TEXT050.DAT", "TEXT051.DAT"};

// Sizes of a run of members whose sum the package layout fixes: drawn around the
// mean, then corrected so that they add up exactly. The member at `aligned` (when
// inside the run) is made a whole number of 2048-byte sectors, its neighbour
// taking the difference.
void fitSizes(std::vector<std::uint32_t>& sizes, std::size_t from, std::size_t count,
              std::uint32_t total, Random& random, std::size_t aligned) {
    const std::uint32_t mean = total / static_cast<std::uint32_t>(count);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sizes[from + i] = random.between(mean - mean / 3, mean + mean / 3);
        sum += sizes[from + i];
    }
    // Spread the difference over all of them; the last one takes the remainder.
    const std::int64_t diff = std::int64_t{total} - static_cast<std::int64_t>(sum);
    const std::int64_t each = diff / static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        sizes[from + i] = static_cast<std::uint32_t>(sizes[from + i] + each);
    }
    sizes[from + count - 1] = static_cast<std::uint32_t>(
        sizes[from + count - 1] + (diff - each * static_cast<std::int64_t>(count)));
    if (aligned >= from && aligned + 1 < from + count) {
        const std::uint32_t cut = sizes[aligned] % 2048;
        sizes[aligned] -= cut;
        sizes[aligned + 1] += cut;
    }
}

// Archive member rows of one catalogue, laid back to back from blockStart.
std::vector<Row> memberRows(const std::vector<std::string>& names,
                            const std::vector<std::uint32_t>& sizes, std::uint32_t blockStart) {
    std::vector<Row> rows;
    std::uint32_t at = blockStart;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Row row;
        row.name = names[i];
        row.sourceOffset = at;
        row.size = sizes[i];
        row.inArchive = 1;
        rows.push_back(row);
        at += sizes[i];
    }
    return rows;
}

std::vector<std::string> frenchMemberNames() {
    std::vector<std::string> names(std::begin(frenchTexts), std::end(frenchTexts));
    names.insert(names.end(), std::begin(subtitles), std::end(subtitles));
    return names;
}

std::vector<std::string> usMemberNames() {
    std::vector<std::string> names{"OPEN1.BIN"};
    names.insert(names.end(), std::begin(usTexts), std::end(usTexts));
    names.insert(names.end(), std::begin(subtitles), std::end(subtitles));
    return names;
}

std::vector<Row> streamRows() {
    std::vector<Row> rows;
    std::uint32_t at = 0;
    for (const JapaneseStream& stream : japaneseStreams) {
        Row row;
        row.name = stream.name;
        row.sourceOffset = at;
        row.size = stream.sectors * RawSector::size;
        row.discMask = stream.discMask;
        row.fromEmbedded = 0;
        rows.push_back(row);
        at += row.size;
    }
    return rows;
}

void fillMembers(const Vorna::World& world, std::vector<std::uint8_t>& embedded,
                 const std::vector<Row>& rows, std::uint64_t version) {
    for (const Row& row : rows) {
        Random::forPart(world.seed(), partMemberData ^ version ^ nameHash(row.name))
            .fill(embedded.data() + row.sourceOffset, row.size);
    }
}

// The Japanese release's executable: the US one relinked (other code in places),
// with the archive table slot left for the undub to fill.
void fillUsExecutable(const Vorna::World& world, std::uint8_t* out) {
    const std::vector<std::uint8_t>& us = world.executable(Vorna::Version::Us);
    std::memcpy(out, us.data(), us.size());
    Random edits = Random::forPart(world.seed(), partExecutable);
    for (int i = 0; i < 40; ++i) {
        const std::uint32_t length = edits.between(16, 256);
        const std::uint32_t at = edits.between(2048, Vorna::executableSize - length);
        edits.fill(out + at, length);
    }
}

}  // namespace

Data makeData(const Vorna::World& world) {
    Data data;
    data.embedded.assign(embeddedSize, 0);
    Random random = Random::forPart(world.seed(), partSizes);

    const std::vector<std::string> frNames = frenchMemberNames();
    std::vector<std::uint32_t> frSizes(frNames.size());
    frSizes[0] = 26936;
    fitSizes(frSizes, 1, 11, 289778 - 26936, random, 3);
    frSizes[12] = 22676;
    fitSizes(frSizes, 13, 28, 696926 - 289778 - 22676, random, 20);
    frSizes[41] = 15220;
    data.french = memberRows(frNames, frSizes, frenchBlockStart);

    const std::vector<std::string> usNames = usMemberNames();
    std::vector<std::uint32_t> usSizes(usNames.size());
    usSizes[0] = 149596;
    fitSizes(usSizes, 1, 47, 1595410 - usBlockStart - 149596, random, 30);
    usSizes[48] = 13700;
    data.us = memberRows(usNames, usSizes, usBlockStart);
    if (data.french.back().sourceOffset + data.french.back().size != usBlockStart ||
        data.us.back().sourceOffset + data.us.back().size != menuPatchStart) {
        throw std::logic_error("undub member blocks do not meet the package layout");
    }
    fillMembers(world, data.embedded, data.french, 0x100);
    fillMembers(world, data.embedded, data.us, 0x200);

    Random::forPart(world.seed(), partMenuPatch)
        .fill(data.embedded.data() + menuPatchStart, menuPatchSize);
    Random::forPart(world.seed(), partExePatch)
        .fill(data.embedded.data() + frenchExePatchStart, frenchExePatchSize);
    fillUsExecutable(world, data.embedded.data() + usExecutableStart);

    const std::vector<Row> shared = streamRows();
    Row menu{"MENU.BIN", menuPatchStart, menuPatchSize, menuPatchTarget, 3, 1, 1, 0};
    data.us.insert(data.us.end(), shared.begin(), shared.end());
    data.us.push_back(menu);
    data.us.push_back({"SXUS_001.11", usExecutableStart, Vorna::executableSize, 0, 3, 1, 0, 0});
    data.french.insert(data.french.end(), shared.begin(), shared.end());
    data.french.push_back(menu);
    data.french.push_back(
        {"SXUS_001.11", frenchExePatchStart, frenchExePatchSize, frenchExePatchTarget, 3, 1, 1, 0});
    data.usBootEdc = world.bootFingerprint();
    return data;
}

void writePackage(const Vorna::World& world, ByteSink& sink) {
    // The files as one track holding only them, so that the track writer gives every
    // sector its subheader, EDC and (Form 1 parts of the videos) parity.
    DiscDescription track;
    track.volumeId = "JAPANESE_PACKAGE";
    std::uint32_t total = 0;
    for (const JapaneseStream& stream : japaneseStreams) {
        DiscFile file;
        file.name = stream.name;
        file.kind = std::string(stream.name) == "_AUDIO.XA" ? FileKind::Voice : FileKind::Movie;
        file.sectors = stream.sectors;
        file.length = stream.sectors * userDataSize;
        file.streamSeed = Random::forPart(world.seed(), partStream ^ nameHash(stream.name)).next();
        track.files.push_back(file);
        total += stream.sectors;
    }
    if (std::uint64_t{total} * RawSector::size != packageSize) {
        throw std::logic_error("undub streams do not fill the package");
    }
    const std::uint32_t first = rootDirectorySector + rootDirectorySectors(track);
    std::uint32_t next = first;
    for (DiscFile& file : track.files) {
        file.extent = next;
        next += file.sectors;
    }
    track.trackSectors = next;
    writeDataTrack(track, sink, first, total);
}

bool writePackageFile(const Vorna::World& world, const std::string& folder, std::string& error) {
    std::error_code code;
    fs::create_directories(folder, code);
    return writeStream(
        fs::path(folder) / "jap_data.dat", [&](ByteSink& sink) { writePackage(world, sink); },
        error);
}

namespace {

std::string catalogueSource(const char* name, const std::vector<Row>& rows) {
    std::string text = "UndubEntry " + std::string(name) + "[] = {\n";
    char line[160];
    for (const Row& row : rows) {
        std::snprintf(line, sizeof line, "    {\"%s\", %u, %u, %u, %u, %u, %u, %u, 0},\n",
                      row.name.c_str(), row.sourceOffset, row.size, row.targetOffset, row.discMask,
                      row.fromEmbedded, row.isPatch, row.inArchive);
        text += line;
    }
    text += "    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},\n};\n\n";
    return text;
}

}  // namespace

std::string packSource(const Data& data, std::uint64_t seed) {
    char head[512];
    std::snprintf(head, sizeof head,
                  "// Written by ostrak_worldgen from seed 0x%llX: the synthetic undub data.\n"
                  "#include \"programs/vorna_undub/game_data.h\"\n\n"
                  "namespace Ostrak {\n\n"
                  "const std::uint32_t usBootExecutableEdc = 0x%08X;\n\n",
                  static_cast<unsigned long long>(seed), data.usBootEdc);
    return head + catalogueSource("UndubCatalogUs", data.us) +
           catalogueSource("UndubCatalogFr", data.french) + "}  // namespace Ostrak\n";
}

bool writePack(const Vorna::World& world, const std::string& folder, std::string& error) {
    std::error_code code;
    fs::create_directories(folder, code);
    const Data data = makeData(world);
    FileSink sink((fs::path(folder) / "UNDUB_DATA").string());
    sink.write(data.embedded.data(), data.embedded.size());
    std::string ignored;  // one message for both files
    const bool sourceWritten =
        writeText(fs::path(folder) / "game_data.cpp", packSource(data, world.seed()), ignored);
    if (!sink.finish() || !sourceWritten) {
        error = "cannot write the undub pack in " + folder;
        return false;
    }
    return true;
}

}  // namespace Ostrak::Worldgen::Undub
