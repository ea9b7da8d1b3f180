// SPDX-License-Identifier: MIT
// Directory record features that mastering tools may write and that the file table
// must keep: extended attribute records in front of a file's data, associated files
// that carry their main file's name, files in several extents, and PS1 files whose
// later sectors are Form 2 though the first is not. Planted in small volumes made in
// memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/iso_layout.h"
#include "discimage/sector.h"
#include "tests/support/image_builder.h"

namespace Ostrak {
namespace {

using Testing::BuiltImage;
using Testing::ImageLayout;

constexpr std::size_t block = 2048;

// A PS2 volume in which ATTR.BIN's extent starts with a one-block extended attribute
// record (the block PAD.BIN held, PAD.BIN now empty); whose root holds, before
// Z.BIN's record, an associated file of the same name (Y.BIN's record, renamed); and
// in which M.BIN is one file in two extents (M1.BIN's and M2.BIN's, whose records
// take its name, the first marked as followed by another).
struct PlantedVolume {
    BuiltImage image;
    std::vector<std::uint8_t> attributes = Testing::pattern(block, 40);

    PlantedVolume() {
        ImageLayout layout;
        layout.kind = kImagePs2;
        layout.files = files();
        image = Testing::buildImage(layout);
        const std::uint32_t root = image.folders.at("");
        const std::size_t pad = Testing::recordOf(image, root, "PAD.BIN;1");
        Testing::setU32Both(image.bytes, pad + DirRecord::extent, 0);
        Testing::setU32Both(image.bytes, pad + DirRecord::dataLength, 0);
        const std::uint32_t padLba = image.file("PAD.BIN").lba;
        std::memcpy(image.bytes.data() + std::size_t{padLba} * block, attributes.data(), block);
        const std::size_t attr = Testing::recordOf(image, root, "ATTR.BIN;1");
        Testing::setU32Both(image.bytes, attr + DirRecord::extent, padLba);
        image.bytes[attr + DirRecord::attributeLength] = 1;
        const std::size_t y = Testing::recordOf(image, root, "Y.BIN;1");
        image.bytes[y + DirRecord::identifier] = 'Z';
        image.bytes[y + DirRecord::flags] |= DirRecord::flagAssociated;
        for (const char* part : {"M1.BIN;1", "M2.BIN;1"}) {
            const std::size_t at = Testing::recordOf(image, root, part);
            if (part[1] == '1') image.bytes[at + DirRecord::flags] |= DirRecord::flagMultiExtent;
            // "M1.BIN;1" becomes "M.BIN;1" with a space left at the end of the identifier's
            // room: the record keeps its length, the identifier length says 7.
            std::memmove(&image.bytes[at + DirRecord::identifier + 1],
                         &image.bytes[at + DirRecord::identifier + 2], 6);
            image.bytes[at + DirRecord::identifierLength] = 7;
        }
    }
    // M.BIN's content: its two extents' data.
    static std::vector<std::uint8_t> multiExtent() {
        std::vector<std::uint8_t> both = data(3);
        both.insert(both.end(), data(4).begin(), data(4).end());
        return both;
    }
    // The content each file was given, in layout order.
    static const std::vector<std::uint8_t>& data(std::size_t file) { return files()[file].data; }
    static const std::vector<Testing::LayoutFile>& files() {
        static const std::vector<Testing::LayoutFile> layoutFiles = {
            {"A.BIN", Testing::pattern(3000, 1)},    {"PAD.BIN", Testing::pattern(block, 2)},
            {"ATTR.BIN", Testing::pattern(5000, 3)}, {"M1.BIN", Testing::pattern(2 * block, 6)},
            {"M2.BIN", Testing::pattern(3000, 7)},   {"Y.BIN", Testing::pattern(700, 4)},
            {"Z.BIN", Testing::pattern(900, 5)},
        };
        return layoutFiles;
    }
};

std::unique_ptr<FileIso> open(const std::vector<std::uint8_t>& bytes) {
    auto iso =
        std::make_unique<FileIso>(std::make_unique<MemoryImage>(Dir("image.iso", false, kPathFile),
                                                                bytes.data(), bytes.size()),
                                  kImagePs2);
    EXPECT_EQ(errorRecord.code, 0u);
    return iso;
}

std::vector<std::uint8_t> extract(FileIso& iso, std::uint32_t row) {
    FileBin out;
    EXPECT_TRUE(iso.extractFile(out, row)) << row << " " << errorRecord.code;
    return {out.data(), out.data() + out.bufferSize()};
}

std::vector<std::uint8_t> extract(FileIso& iso, const char* name) {
    FileBin out;
    EXPECT_TRUE(iso.extractFile(out, name)) << name << " " << errorRecord.code;
    return {out.data(), out.data() + out.bufferSize()};
}

std::uint32_t associatedRow(const FileIso& iso) {
    for (std::uint32_t i = 0; i < iso.entryCount(); ++i) {
        if (iso.entry(i).isAssociated != 0) return i;
    }
    ADD_FAILURE() << "no associated row";
    return 0;
}

// The root's record of ATTR.BIN in an image: its attribute length and its extent.
std::pair<std::uint8_t, std::uint32_t> attrRecord(const std::vector<std::uint8_t>& bytes,
                                                  std::uint32_t root) {
    BuiltImage view;
    view.bytes = bytes;
    view.sectorSize = block;
    const std::size_t at = Testing::recordOf(view, root, "ATTR.BIN;1");
    std::uint32_t extent = 0;
    std::memcpy(&extent, bytes.data() + at + DirRecord::extent, 4);
    return {bytes[at + DirRecord::attributeLength], extent};
}

TEST(IsoFeaturesTest, AttributeRecordsAssociatedFilesAndExtentsAreReadAsTheirFiles) {
    const PlantedVolume planted;
    const auto iso = open(planted.image.bytes);
    EXPECT_EQ(extract(*iso, "M.BIN"), PlantedVolume::multiExtent());
    EXPECT_EQ(iso->fileSize("M.BIN"), 2 * block + 3000);
    EXPECT_EQ(extract(*iso, "ATTR.BIN"), planted.data(2));
    EXPECT_EQ(extract(*iso, "Z.BIN"), planted.data(6));
    EXPECT_EQ(extract(*iso, associatedRow(*iso)), planted.data(5));
    std::uint32_t row = 0;
    ASSERT_TRUE(iso->associatedFile("Z.BIN", row));
    EXPECT_EQ(row, associatedRow(*iso));
    EXPECT_FALSE(iso->associatedFile("A.BIN", row));
    String listing;
    EXPECT_NE(std::string(iso->listFiles(listing).c_str()).find("Z.BIN (Associated)"),
              std::string::npos);
}

// Rebuilt as they are, with a file before them grown, and with the file that has
// attributes or the file in two extents replaced: every file reads back as it should
// (the reader refuses extents that do not follow one another), a moved file keeps its
// attribute record in front of its data and a replaced one drops it, and a replaced
// file in several extents becomes one record.
TEST(IsoFeaturesTest, RebuildsKeepAttributeRecordsAndAssociatedFiles) {
    const PlantedVolume planted;
    const std::uint32_t root = planted.image.folders.at("");
    const std::vector<std::uint8_t> grownA = Testing::pattern(9000, 11);
    const std::vector<std::uint8_t> newAttr = Testing::pattern(7000, 12);
    const std::vector<std::uint8_t> newM = Testing::pattern(10000, 13);
    struct Case {
        const char* name;
        const char* replaced;
        const std::vector<std::uint8_t>* content;
    };
    const Case cases[] = {
        {"identity", nullptr, nullptr},
        {"a file before them grows", "A.BIN", &grownA},
        {"the file with attributes is replaced", "ATTR.BIN", &newAttr},
        {"the file in two extents is replaced", "M.BIN", &newM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto iso = open(planted.image.bytes);
        if (c.replaced != nullptr) {
            ASSERT_TRUE(iso->replaceFile(c.replaced, c.content->data(), 0,
                                         static_cast<std::uint32_t>(c.content->size())));
        }
        MemorySink sink(Dir("new.iso", false, kPathFile));
        ASSERT_TRUE(iso->rebuild(sink, 0)) << errorRecord.code;
        const std::vector<std::uint8_t>& out = sink.bytes();
        if (c.replaced == nullptr) {
            EXPECT_TRUE(out == planted.image.bytes);
        }
        const auto result = open(out);
        const bool attrReplaced = c.replaced != nullptr && std::string(c.replaced) == "ATTR.BIN";
        const bool aReplaced = c.replaced != nullptr && std::string(c.replaced) == "A.BIN";
        const bool mReplaced = c.replaced != nullptr && std::string(c.replaced) == "M.BIN";
        EXPECT_EQ(extract(*result, "M.BIN"), mReplaced ? newM : PlantedVolume::multiExtent());
        // One row, of one record when replaced; a record left behind would be a row.
        std::uint32_t rows = 0;
        for (std::uint32_t i = 0; i < result->entryCount(); ++i) {
            if (result->entry(i).path.text() != "M.BIN") continue;
            rows += 1;
            EXPECT_EQ(result->entry(i).partRecords.size(), mReplaced ? 0u : 1u);
        }
        EXPECT_EQ(rows, 1u);
        EXPECT_EQ(extract(*result, "A.BIN"), aReplaced ? grownA : planted.data(0));
        EXPECT_EQ(extract(*result, "ATTR.BIN"), attrReplaced ? newAttr : planted.data(2));
        EXPECT_EQ(extract(*result, "Z.BIN"), planted.data(6));
        EXPECT_EQ(extract(*result, associatedRow(*result)), planted.data(5));
        const auto [attributeBlocks, extent] = attrRecord(out, root);
        if (attrReplaced) {
            EXPECT_EQ(attributeBlocks, 0);
        } else {
            ASSERT_EQ(attributeBlocks, 1);
            EXPECT_TRUE(std::equal(planted.attributes.begin(), planted.attributes.end(),
                                   out.begin() + std::ptrdiff_t{extent} * block));
        }
    }
}

// A PS1 file whose first sector is Form 1 and whose second is Form 2 (without EDC):
// extracted, it is its raw sectors; put back with a file before it grown, every
// sector keeps its form and its bytes.
TEST(IsoFeaturesTest, MixedFormFilesGoOutAndBackAsRawSectors) {
    ImageLayout layout;
    layout.files = {{"A.BIN", Testing::pattern(3000, 1)},
                    {"DATA/MIX.BIN", Testing::pattern(3 * block, 2)},
                    {"Z.BIN", Testing::pattern(900, 3)}};
    BuiltImage image = Testing::buildImage(layout);
    const std::uint32_t mix = image.file("DATA\\MIX.BIN").lba;
    std::uint8_t* second = image.bytes.data() + std::size_t{mix + 1} * RawSector::size;
    for (const std::size_t copy : {RawSector::subheader, RawSector::subheaderCopy})
        second[copy + 2] = Submode::form2 | Submode::data;
    std::memset(second + RawSector::form2Edc, 0, 4);
    ASSERT_EQ(Testing::checkSectors(image.bytes, image.dataSectors), "");

    const auto openRaw = [](const std::vector<std::uint8_t>& bytes) {
        return std::make_unique<FileIso>(
            std::make_unique<MemoryImage>(Dir("image.bin", false, kPathFile), bytes.data(),
                                          bytes.size()),
            kImagePs1);
    };
    const auto iso = openRaw(image.bytes);
    ASSERT_EQ(errorRecord.code, 0u);
    const std::vector<std::uint8_t> raw = extract(*iso, "DATA\\MIX.BIN");
    ASSERT_EQ(raw.size(), 3 * RawSector::size);
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint8_t* original = image.bytes.data() + std::size_t{mix + k} * RawSector::size;
        EXPECT_TRUE(std::equal(original + RawSector::subheader, original + RawSector::size,
                               raw.begin() + k * RawSector::size + RawSector::subheader))
            << k;
    }
    String listing;
    EXPECT_NE(std::string(iso->listFiles(listing).c_str()).find("2352/Mixed\t\tDATA\\MIX.BIN"),
              std::string::npos)
        << listing.c_str();

    const std::vector<std::uint8_t> grownA = Testing::pattern(9000, 4);
    ASSERT_TRUE(iso->replaceFile("A.BIN", grownA.data(), 0, 9000));
    ASSERT_TRUE(
        iso->replaceFile("DATA\\MIX.BIN", raw.data(), 0, static_cast<std::uint32_t>(raw.size())));
    MemorySink sink(Dir("new.bin", false, kPathFile));
    ASSERT_TRUE(iso->rebuild(sink, 0)) << errorRecord.code;
    const std::vector<std::uint8_t>& out = sink.bytes();
    const auto result = openRaw(out);
    ASSERT_EQ(errorRecord.code, 0u);
    EXPECT_EQ(Testing::checkSectors(out, static_cast<std::uint32_t>(out.size() / RawSector::size)),
              "");
    EXPECT_EQ(extract(*result, "DATA\\MIX.BIN"), raw);
    EXPECT_EQ(extract(*result, "Z.BIN"), layout.files[2].data);
}

}  // namespace
}  // namespace Ostrak
