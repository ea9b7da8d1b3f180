// SPDX-License-Identifier: MIT
// A bootable PS1 volume made in memory: a boot record in sector 17 names the
// catalogue in BOOT.CAT, whose initial entry names BOOT.IMG and whose one section
// entry names a block inside another file. Rebuilt with the first file grown, the
// record and the catalogue follow the files, in sectors whose EDC and ECC check.
#include "discimage/el_torito.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/byte_order.h"
#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/sector.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_disc.h"

namespace Ostrak {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t bootRecordLba = 17;

// The user data of sector lba of a raw image.
std::uint8_t* userData(Bytes& raw, std::uint32_t lba) {
    return raw.data() + std::size_t{lba} * RawSector::size + RawSector::userData;
}
std::uint32_t le32At(const Bytes& raw, std::uint32_t lba, std::uint32_t at) {
    return readLe32(raw.data() + std::size_t{lba} * RawSector::size + RawSector::userData + at);
}

// Gives sector lba new EDC and ECC for its user data, its submode's end mark kept.
void seal(Bytes& raw, std::uint32_t lba) {
    std::uint8_t* sector = raw.data() + std::size_t{lba} * RawSector::size;
    buildForm1Sector(sector, lba, (sector[RawSector::subheader + 2] & Submode::endOfFile) != 0);
}

struct BootVolume {
    Testing::BuiltImage image;
    Bytes bootImage = Testing::pattern(5000, 2);

    // The section entry names block sectionBlock of the file named section.
    BootVolume(const char* section, std::uint32_t sectionBlock) {
        Testing::ImageLayout layout;
        layout.files = {{"A.BIN", Testing::pattern(3000, 1)},
                        {"BOOT.CAT", Bytes(2048, 0)},
                        {"BOOT.IMG", bootImage},
                        {"Z.BIN", Testing::pattern(3 * 2048, 3)}};
        image = Testing::buildImage(layout);
        Bytes& raw = image.bytes;
        std::uint8_t* record = userData(raw, bootRecordLba);
        std::memset(record, 0, 2048);
        const std::string_view standard("CD001\1");
        std::copy(standard.begin(), standard.end(), record + 1);
        std::memcpy(record + BootLayout::systemId, BootLayout::bootSystemId,
                    sizeof BootLayout::bootSystemId - 1);
        const std::uint32_t catalog = image.file("BOOT.CAT").lba;
        writeLe32(record + BootLayout::catalogBlock, catalog);
        seal(raw, bootRecordLba);
        std::uint8_t* entries = userData(raw, catalog);
        entries[0] = BootLayout::validationHeader;
        entries[30] = 0x55;
        entries[31] = 0xAA;
        std::uint16_t sum = 0;
        for (std::uint32_t at = 0; at < 32; at += 2)
            sum = static_cast<std::uint16_t>(sum + readLe16(entries + at));
        writeLe16(entries + 28, static_cast<std::uint16_t>(0x10000 - sum));
        entries[32] = BootLayout::bootable;
        writeLe16(entries + 32 + BootLayout::sectorCount, 10);  // 5000 bytes
        writeLe32(entries + 32 + BootLayout::loadBlock, image.file("BOOT.IMG").lba);
        entries[64] = BootLayout::headerLast;
        entries[64 + BootLayout::headerEntries] = 1;
        entries[96] = BootLayout::bootable;
        writeLe16(entries + 96 + BootLayout::sectorCount, 4);
        writeLe32(entries + 96 + BootLayout::loadBlock, image.file(section).lba + sectionBlock);
        seal(raw, catalog);
    }
};

std::unique_ptr<FileIso> open(const Bytes& bytes) {
    auto iso = std::make_unique<FileIso>(Testing::inMemory(bytes), kImagePs1);
    EXPECT_EQ(errorRecord.code, 0u);
    return iso;
}

// A.BIN grows by two sectors and BOOT.IMG by four; the section entry names the
// second block of Z.BIN, which moves with Z.BIN.
TEST(ElToritoTest, RawVolumeKeepsItsCatalogueInStep) {
    const BootVolume volume("Z.BIN", 1);
    const auto iso = open(volume.image.bytes);
    EXPECT_EQ(iso->volume().boot.state, BootCatalog::State::Read);
    EXPECT_EQ(iso->volume().boot.entries.size(), 2u);
    const Bytes grown = Testing::pattern(3000 + 2 * 2048, 4);
    const Bytes bootImage = Testing::pattern(5000 + 4 * 2048, 5);
    ASSERT_TRUE(
        iso->replaceFile("A.BIN", grown.data(), 0, static_cast<std::uint32_t>(grown.size())));
    ASSERT_TRUE(iso->replaceFile("BOOT.IMG", bootImage.data(), 0,
                                 static_cast<std::uint32_t>(bootImage.size())));
    const Testing::MemoryRebuild out = Testing::rebuildInMemory(*iso);
    ASSERT_TRUE(out.ok) << errorRecord.code;
    const auto sectors = static_cast<std::uint32_t>(out.bytes.size() / RawSector::size);
    EXPECT_EQ(Testing::checkSectors(out.bytes, sectors), "");
    const auto rebuilt = open(out.bytes);
    const std::uint32_t catalog = rebuilt->fileLba("BOOT.CAT");
    EXPECT_EQ(catalog, volume.image.file("BOOT.CAT").lba + 2);
    EXPECT_EQ(le32At(out.bytes, bootRecordLba, BootLayout::catalogBlock), catalog);
    EXPECT_EQ(le32At(out.bytes, catalog, 32 + BootLayout::loadBlock), rebuilt->fileLba("BOOT.IMG"));
    EXPECT_EQ(le32At(out.bytes, catalog, 32 + BootLayout::sectorCount) & 0xFFFF, 26u);
    EXPECT_EQ(le32At(out.bytes, catalog, 96 + BootLayout::loadBlock),
              rebuilt->fileLba("Z.BIN") + 1);
    EXPECT_EQ(le32At(out.bytes, catalog, 96 + BootLayout::sectorCount) & 0xFFFF, 4u);
    EXPECT_EQ(rebuilt->volume().boot.state, BootCatalog::State::Read);
    EXPECT_EQ(Testing::extracted(*rebuilt, "BOOT.IMG"), bootImage);
    // The rewritten sectors keep their subheaders.
    const auto subheader = [](const Bytes& raw, std::uint32_t lba) {
        return readLe32(raw.data() + std::size_t{lba} * RawSector::size + RawSector::subheader);
    };
    EXPECT_EQ(subheader(out.bytes, catalog),
              subheader(volume.image.bytes, volume.image.file("BOOT.CAT").lba));
    EXPECT_EQ(subheader(out.bytes, bootRecordLba), subheader(volume.image.bytes, bootRecordLba));
}

// A catalogue entry that names a block inside a replaced file, or a catalogue that
// is itself replaced, cannot be kept: the rebuild is refused before anything is
// written, while the volume still opens and its files still extract.
TEST(ElToritoTest, CatalogueThePlanCannotKeepIsRefused) {
    const struct {
        const char* replaced;
        const char* section;
    } cases[] = {{"A.BIN", "A.BIN"}, {"BOOT.CAT", "Z.BIN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced);
        const BootVolume volume(c.section, 1);
        const auto iso = open(volume.image.bytes);
        EXPECT_EQ(Testing::extracted(*iso, "BOOT.IMG"), volume.bootImage);
        const Bytes content = Testing::pattern(5000, 6);
        ASSERT_TRUE(iso->replaceFile(c.replaced, content.data(), 0,
                                     static_cast<std::uint32_t>(content.size())));
        const Testing::MemoryRebuild out = Testing::rebuildInMemory(*iso);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(errorRecord.code, kIsoNotPs1);
        EXPECT_TRUE(out.bytes.empty());
    }
}

}  // namespace
}  // namespace Ostrak
