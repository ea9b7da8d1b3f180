// SPDX-License-Identifier: MIT
#include "tools/worldgen/vorna.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "discimage/sector.h"
#include "tools/worldgen/bytes.h"
#include "tools/worldgen/japanese_streams.h"
#include "tools/worldgen/random.h"

namespace Ostrak::Worldgen::Vorna {

namespace {

// Parts of the world, each with its own random sequence.
enum Part : std::uint64_t {
    // Sequence numbers for the seeded random streams; per-file streams XOR the base value with
    // nameHash of the file name. Inserting an enumerator before the end shifts every later
    // implicit value and so changes the world produced by a given seed.
    partMemberSizes = 1,
    partMemberTags,
    partExecutable,
    partFrenchExecutable,
    partTranslation,
    partMovieSizes,
    partSmallFiles,
    partAudio,
    partMemberData = 0x1000,
    partFrenchMemberData = 0x2000,
    partStream = 0x3000,
};

// A fresh Random is made per call, so the bytes depend only on seed, part and size, not on what
// was drawn before.
std::vector<std::uint8_t> randomBytes(std::uint64_t seed, std::uint64_t part, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    Random::forPart(seed, part).fill(bytes.data(), size);
    return bytes;
}

// Families of archive members: name prefix, count, extension and size range. The
// largest possible total stays below the archive's length with room for what the
// undub adds.
struct MemberFamily {
    const char* prefix;
    std::uint32_t count;
    const char* extension;
    std::uint32_t minSize;
    std::uint32_t maxSize;
};
// Sizes are drawn in this order from one sequence and members are archived in this order, so
// reordering rows changes every later size. The 580 family members can total at most 34,720,000
// bytes.
constexpr MemberFamily memberFamilies[] = {
    {"TEXT", 60, "DAT", 8000, 32000}, {"MAP", 120, "DAT", 20000, 110000},
    {"CHR", 120, "TIM", 4000, 60000}, {"SE", 60, "VAB", 16000, 100000},
    {"BTL", 100, "DAT", 2000, 40000}, {"EVT", 120, "DAT", 1000, 20000},
};
// OPEN1.BIN has this fixed size and is always the first member.
constexpr std::uint32_t openingSize = 149000;
// French TEXT members are 100 to this many percent of the US size.
constexpr std::uint32_t translationGrowthPercent = 125;

// Index is zero-padded to three digits, e.g. MAP family index 7 gives MAP007.DAT; counts stay
// below 1000, so names keep that width.
std::string memberName(const MemberFamily& family, std::uint32_t index) {
    char name[24];
    std::snprintf(name, sizeof name, "%s%03u.%s", family.prefix, index, family.extension);
    return name;
}

// Prefix test: rfind from position 0 only matches at the start. Only the TEXT family qualifies, so
// only those members differ in the French edition.
bool isText(const std::string& name) { return name.rfind("TEXT", 0) == 0; }

// The US cut of each stream differs from the Japanese one by up to this many sectors.
constexpr std::uint32_t usCutSpread = 40;
// Entry d lists disc d+1's own movies and its sector range.
struct ExtraMovies {
    const char* names[9];
    std::uint32_t minSectors;
    std::uint32_t maxSectors;
};
constexpr ExtraMovies extraMovies[2] = {
    {{"_B005.STR", "_B013.STR", "_B023.STR", "_B025.STR", "_B026.STR", "_B027.STR", "_B032.STR",
      "_B033.STR", "_B034.STR"},
     1000,
     3000},
    {{"_B036.STR", "_B037.STR", "_B039.STR", "_B041.STR", "_B042.STR", "_B045.STR", "_B046.STR",
      "_B047.STR", "_B048.STR"},
     3000,
     9000},
};

// PS-X EXE header fields of the boot executable.
namespace ExeHeader {
constexpr std::size_t magic = 0x00;
constexpr std::size_t initialPc = 0x10;
constexpr std::size_t initialGp = 0x14;
constexpr std::size_t textAddress = 0x18;
constexpr std::size_t textSize = 0x1C;
constexpr std::size_t stackAddress = 0x30;
constexpr std::size_t size = 2048;
}  // namespace ExeHeader
constexpr std::uint32_t loadAddress = 0x80010000;
// Number of random byte runs overwritten in the French executable.
constexpr std::uint32_t translatedStrings = 48;

// Copies the characters without a terminating zero, so the file length equals the string length.
std::shared_ptr<std::vector<std::uint8_t>> textFile(const std::string& text) {
    return std::make_shared<std::vector<std::uint8_t>>(text.begin(), text.end());
}

}  // namespace

// Example: 246,472 sectors round up to 246,525 (3,287 × 75), i.e. 53 sectors more.
std::uint32_t wholeSecondSectors(std::uint32_t sectors) { return roundUp(sectors, 75); }

// makeArchives also builds both executables, because they embed each archive's table of contents.
World::World(std::uint64_t seed) : seed_(seed) {
    makeArchives();
    makeSmallFiles();
}

void World::makeArchives() {
    Random sizes = Random::forPart(seed_, partMemberSizes);
    Random tags = Random::forPart(seed_, partMemberTags);
    Random growth = Random::forPart(seed_, partTranslation);
    // Both editions get the same tag and, except for TEXT members, the same bytes. The tag is
    // drawn for every member in order, so the French copy cannot shift the sequence.
    auto add = [&](const std::string& name, std::uint32_t size) {
        ArchiveMember us{name, randomBytes(seed_, partMemberData ^ nameHash(name), size),
                         static_cast<std::uint32_t>(tags.next())};
        ArchiveMember french = us;
        if (isText(name)) {
            // Example: 20,000 bytes with a growth draw of 112 gives 22,400 bytes. The product
            // stays within 32 bits, at most 32,000 × 125.
            const std::uint32_t frenchSize =
                size * growth.between(100, translationGrowthPercent) / 100;
            french.data = randomBytes(seed_, partFrenchMemberData ^ nameHash(name), frenchSize);
        }
        us_.members.push_back(std::move(us));
        french_.members.push_back(std::move(french));
    };
    add("OPEN1.BIN", openingSize);
    for (const MemberFamily& family : memberFamilies) {
        for (std::uint32_t i = 0; i < family.count; ++i) {
            add(memberName(family, i), sizes.between(family.minSize, family.maxSize));
        }
    }
    // Drawn after all member tags and shared by both archives, so the two headers match.
    const std::uint32_t headerTag = static_cast<std::uint32_t>(tags.next());
    BuiltArchive usArchive = buildArchive("VORNDATA", headerTag, us_.members);
    BuiltArchive frArchive = buildArchive("VORNDATA", headerTag, french_.members);
    us_.archive = std::make_shared<std::vector<std::uint8_t>>(std::move(usArchive.bytes));
    french_.archive = std::make_shared<std::vector<std::uint8_t>>(std::move(frArchive.bytes));
    makeExecutables(usArchive.exeToc, frArchive.exeToc);
}

// Header fields are filled after a random fill, so the header block is zeroed first. The French
// copy is taken after the header so it inherits it, then diverges.
void World::makeExecutables(const std::vector<std::uint8_t>& usToc,
                            const std::vector<std::uint8_t>& frToc) {
    auto us = std::make_shared<std::vector<std::uint8_t>>(
        randomBytes(seed_, partExecutable, executableSize));
    std::uint8_t* header = us->data();
    std::memset(header, 0, ExeHeader::size);
    putText(header + ExeHeader::magic, 8, "PS-X EXE", 0);
    writeLe32(header + ExeHeader::initialPc, loadAddress + 0x1F0);
    writeLe32(header + ExeHeader::initialGp, loadAddress + 0xA8000);
    writeLe32(header + ExeHeader::textAddress, loadAddress);
    // Example: 690,176 − 2,048 = 688,128 bytes after the header.
    writeLe32(header + ExeHeader::textSize, executableSize - ExeHeader::size);
    writeLe32(header + ExeHeader::stackAddress, 0x801FFFF0);

    auto french = std::make_shared<std::vector<std::uint8_t>>(*us);
    // The translation relinks the program: another entry point, strings rewritten.
    writeLe32(french->data() + ExeHeader::initialPc, loadAddress + 0x230);
    Random edits = Random::forPart(seed_, partFrenchExecutable);
    for (std::uint32_t i = 0; i < translatedStrings; ++i) {
        const std::uint32_t length = edits.between(32, 200);
        // The range keeps each run after the header and inside the file.
        const std::uint32_t at = edits.between(ExeHeader::size, executableSize - length);
        edits.fill(french->data() + at, length);
    }
    // Zeroing the whole capacity leaves zeros after a shorter table; the table must not exceed
    // exeTocCapacity. Placing tables and tags after the random edits guarantees edits cannot
    // overwrite them.
    auto placeToc = [](std::vector<std::uint8_t>& exe, const std::vector<std::uint8_t>& toc) {
        std::memset(exe.data() + exeTocOffset, 0, exeTocCapacity);
        std::memcpy(exe.data() + exeTocOffset, toc.data(), toc.size());
    };
    placeToc(*us, usToc);
    placeToc(*french, frToc);
    // sizeof includes the terminating zero, so seven bytes are written.
    std::memcpy(french->data() + frenchTextTagOffset, frenchTextTag, sizeof frenchTextTag);
    writeLe32(french->data() + frenchWordTagOffset, frenchWordTag);
    us_.executable = us;
    french_.executable = french;
}

// MENU.BIN and the pictures are shared by both editions and both discs. Picture sizes draw their
// extra 0–512 bytes after the menu size.
void World::makeSmallFiles() {
    Random sizes = Random::forPart(seed_, partSmallFiles);
    menu_ = std::make_shared<std::vector<std::uint8_t>>(
        randomBytes(seed_, partSmallFiles ^ nameHash("MENU.BIN"), sizes.between(24000, 64000)));
    // Three pictures whose records come before the executable's in the root.
    const std::pair<const char*, std::uint32_t> pictures[] = {
        {"CARDICON.TIM", 1600}, {"FONTMAIN.TIM", 40000}, {"LOADSCRN.TIM", 150000}};
    for (const auto& [name, size] : pictures) {
        pictures_.emplace_back(
            name, std::make_shared<std::vector<std::uint8_t>>(randomBytes(
                      seed_, partSmallFiles ^ nameHash(name), size + sizes.between(0, 512))));
    }
}

// These references point into shared storage and stay valid while the World lives.
const std::vector<std::uint8_t>& World::archive(Version version) const {
    return *edition(version).archive;
}
const std::vector<std::uint8_t>& World::executable(Version version) const {
    return *edition(version).executable;
}
const std::vector<ArchiveMember>& World::archiveMembers(Version version) const {
    return edition(version).members;
}

namespace {

// The shared_ptr is moved in, so the bytes are shared, not copied.
void addDataFile(DiscDescription& disc, const std::string& name,
                 std::shared_ptr<const std::vector<std::uint8_t>> data) {
    DiscFile file;
    file.name = name;
    file.kind = FileKind::Data;
    file.length = static_cast<std::uint32_t>(data->size());
    file.sectors = sectorsFor(file.length, userDataSize);
    file.data = std::move(data);
    disc.files.push_back(std::move(file));
}

// Stream files carry no bytes; their contents come later from streamSeed. Because the seed derives
// from the name alone, the same movie on both discs gets identical data.
void addStreamFile(DiscDescription& disc, const std::string& name, std::uint32_t sectors,
                   std::uint64_t seed) {
    DiscFile file;
    file.name = name;
    file.kind = name == "_AUDIO.XA" ? FileKind::Voice : FileKind::Movie;
    file.sectors = sectors;
    file.length = sectors * userDataSize;
    file.streamSeed = Random::forPart(seed, partStream ^ nameHash(name)).next();
    disc.files.push_back(std::move(file));
}

// The movies of disc `number` with their US lengths, in name order. Both discs draw
// the same lengths, so a movie on both is the same file.
std::vector<std::pair<std::string, std::uint32_t>> moviesOf(int number, std::uint64_t seed) {
    // Each length is drawn before the disc filter, so both discs consume the same draws. Example:
    // a 5,000-sector Japanese stream yields 4,960 to 5,040 sectors. Stream lengths must be at
    // least 40 sectors to avoid unsigned wrap.
    Random cut = Random::forPart(seed, partMovieSizes);
    std::vector<std::pair<std::string, std::uint32_t>> movies;
    for (const JapaneseStream& movie : japaneseStreams) {
        const std::uint32_t sectors = movie.sectors - usCutSpread + cut.between(0, 2 * usCutSpread);
        if (movie.discMask & (1 << (number - 1))) {
            movies.emplace_back(movie.name, sectors);
        }
    }
    for (int d = 0; d < 2; ++d) {
        for (const char* name : extraMovies[d].names) {
            const std::uint32_t sectors =
                cut.between(extraMovies[d].minSectors, extraMovies[d].maxSectors);
            if (d == number - 1) {
                movies.emplace_back(name, sectors);
            }
        }
    }
    // Pairs sort by name first, giving name order.
    std::stable_sort(movies.begin(), movies.end());
    return movies;
}

// Extents in the order the files were added, after the root directory; the padding
// file, added last, fills the track to its end.
void placeFiles(DiscDescription& disc) {
    // Absent files already carry their extent and take no space here. The padding must be the last
    // file.
    std::uint32_t next = rootDirectorySector + rootDirectorySectors(disc);
    DiscFile& padding = disc.files.back();
    for (DiscFile& file : disc.files) {
        if (file.kind != FileKind::Absent && &file != &padding) {
            file.extent = next;
            next += file.sectors;
        }
    }
    // Requires at least one sector for the padding. Example: if files end at 246,000 on disc 1,
    // the padding gets 472 sectors.
    if (next >= disc.trackSectors) {
        throw std::logic_error("disc files exceed the data track");
    }
    padding.extent = next;
    padding.sectors = disc.trackSectors - next;
    padding.length = padding.sectors * userDataSize;
}

}  // namespace

DiscDescription World::disc(int number, Version version) const {
    const Edition& files = edition(version);
    const std::string exeName = number == 1 ? "SXUS_001.11" : "SXUS_002.22";
    DiscDescription disc;
    disc.volumeId = number == 1 ? disc1VolumeId : disc2VolumeId;
    disc.trackSectors = number == 1 ? disc1TrackSectors : disc2TrackSectors;

    // The BOOT line names this disc's executable and uses CRLF line ends.
    addDataFile(disc, "SYSTEM.CNF",
                textFile("BOOT = cdrom:\\" + exeName +
                         ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n"));
    addDataFile(disc, exeName, files.executable);
    for (const auto& [name, data] : pictures_) {
        addDataFile(disc, name, data);
    }
    addDataFile(disc, "MENU.BIN", menu_);
    addDataFile(disc, "VORNDATA.FIL", files.archive);
    for (const auto& [name, sectors] : moviesOf(number, seed_)) {
        addStreamFile(disc, name, sectors, seed_);
    }

    // The CD-DA file of track 2, where the track starts on the written disc.
    DiscFile audio;
    audio.name = "VORNA_DA.PCM";
    audio.kind = FileKind::Absent;
    // Disc 1 example: 246,525 + 300 = 246,825.
    audio.extent = wholeSecondSectors(disc.trackSectors) + audioFileSectorOffset;
    audio.length = track2Sectors * userDataSize;
    audio.xaFileNumber = 0;
    disc.files.push_back(audio);

    // Its extent, sectors and length are set by placeFiles; it must be pushed last.
    DiscFile padding;
    padding.name = "_DUMMY.DAT";
    padding.data = std::make_shared<std::vector<std::uint8_t>>();
    disc.files.push_back(padding);
    placeFiles(disc);

    // The file order above decides where the executable's record falls; any other position throws.
    if (recordPosition(disc, exeName) != static_cast<long>(bootRecordPosition)) {
        throw std::logic_error("the boot executable's record left byte 340 of the root");
    }
    return disc;
}

void World::writeTrack2Audio(ByteSink& sink) const {
    // 25,510,356 bytes are written as 24 full 1 MiB pieces and a final 344,532-byte piece from one
    // sequence.
    std::vector<std::uint8_t> piece(1 << 20);
    Random samples = Random::forPart(seed_, partAudio);
    std::uint32_t left = track2AudioSize;
    bool first = true;
    while (left > 0) {
        const std::uint32_t size =
            std::min<std::uint32_t>(left, static_cast<std::uint32_t>(piece.size()));
        samples.fill(piece.data(), size);
        if (first) {
            // Overwrites the first four random bytes only in the first piece.
            writeLe32(piece.data(), track2FirstWord);
            first = false;
        }
        sink.write(piece.data(), size);
        left -= size;
    }
}

// Disc 1 example: 53 raw sectors of zeros, then the lead zeros, audio and tail zeros.
void World::writeAudioBlock(ByteSink& sink, std::uint32_t dataTrackSectors) const {
    const std::uint32_t pad =
        (wholeSecondSectors(dataTrackSectors) - dataTrackSectors) * RawSector::size;
    sink.writeZeros(std::uint64_t{pad} + audioBlockLeadZeros);
    writeTrack2Audio(sink);
    sink.writeZeros(audioBlockTailZeros);
}

void World::writeTrack2File(ByteSink& sink) const {
    sink.writeZeros(track2FileLeadZeros);
    writeTrack2Audio(sink);
    // Fills the file up to exactly track2Sectors raw sectors; the lead zeros and the audio must
    // fit within it.
    sink.writeZeros(std::uint64_t{track2Sectors} * RawSector::size - track2FileLeadZeros -
                    track2AudioSize);
}

// Builds the first raw sector from the first userDataSize bytes of the US executable and returns
// the EDC field buildForm1Sector wrote.
std::uint32_t World::bootFingerprint() const {
    std::vector<std::uint8_t> sector(RawSector::size, 0);
    std::memcpy(sector.data() + RawSector::userData, us_.executable->data(), userDataSize);
    buildForm1Sector(sector.data(), 0, false);
    return readLe32(sector.data() + RawSector::edc);
}

// Each disc is built afresh and streamed through a CRC sink. The track-2 CRC covers only the audio
// bytes, without the block or file padding.
ReleaseDigests computeReleaseDigests(const World& world) {
    ReleaseDigests digests;
    CrcSink disc1;
    writeDataTrack(world.disc(1, Version::Us), disc1);
    digests.disc1Crc = disc1.crc();
    CrcSink disc2;
    writeDataTrack(world.disc(2, Version::Us), disc2);
    digests.disc2Crc = disc2.crc();
    CrcSink audio;
    world.writeTrack2Audio(audio);
    digests.track2Crc = audio.crc();
    digests.bootFingerprint = world.bootFingerprint();
    return digests;
}

}  // namespace Ostrak::Worldgen::Vorna
