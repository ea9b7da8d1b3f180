// SPDX-License-Identifier: MIT
// Bootable 2048-byte volumes mastered at test time with a no-emulation boot image,
// its catalogue and a file laid out before the boot image. Rebuilt with that file
// grown, and with the boot image itself grown, the boot record and the catalogue
// name the blocks the new tree gives, as xorriso reports them, and the boot image
// extracts intact. A rebuild that changes nothing is the same image; one of a volume
// whose catalogue is damaged is refused and writes nothing. A case is skipped when
// its tools are missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/errors.h"
#include "discimage/fileiso.h"
#include "oracle_tools.h"
#include "tests/support/files.h"
#include "tests/support/image_folder.h"

namespace Ostrak {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Testing::haveTool;
using Testing::run;

const String noMessage("");

struct Mastering {
    const char* tool;     // the case is skipped without it
    const char* options;  // between the tool's name and the boot options
    bool loadSize4;       // -boot-load-size 4: a fixed load the rebuild keeps
};

// What xorriso reports of an image's boot catalogue.
struct BootReport {
    std::uint32_t catalog = 0;
    std::uint32_t image = 0;
    std::uint32_t loadSize = 0;
};

class ElToritoOracleTest : public Testing::FolderTest {
protected:
    void makeTree() {
        Testing::writeFile(at("tree/aaa.bin"), Testing::pattern(3000, 1));
        Testing::writeFile(at("tree/boot.img"), bootImage_);
        Testing::writeFile(at("tree/zzz.txt"), Testing::pattern(1000, 3));
        Testing::writeText(at("sort.txt"), "tree/aaa.bin 100\n");
    }

    BootReport report(const std::string& image) {
        const std::string text = run("xorriso -indev '" + at(image) + "' -report_el_torito plain");
        BootReport found;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line.substr(line.find(':') + 1));
            if (line.rfind("El Torito catalog  :", 0) == 0) words >> found.catalog;
            if (line.rfind("El Torito boot img :", 0) == 0) {
                std::vector<std::string> fields;
                for (std::string word; words >> word;) fields.push_back(word);
                if (fields.size() >= 2) {
                    found.loadSize =
                        static_cast<std::uint32_t>(std::stoul(fields[fields.size() - 2]));
                    found.image = static_cast<std::uint32_t>(std::stoul(fields.back()));
                }
            }
        }
        EXPECT_NE(found.catalog, 0u) << text;
        return found;
    }

    // The boot image as xorriso extracts it from image.
    Bytes extractBoot(const std::string& image) {
        std::filesystem::remove(at("boot.out"));
        // Named in lower case with Rock Ridge, in upper case without.
        for (const char* path : {"/boot.img", "/BOOT.IMG"}) {
            if (std::filesystem::exists(at("boot.out"))) break;
            run("xorriso -osirrox on -indev '" + at(image) + "' -extract " + path + " '" +
                at("boot.out") + "'");
        }
        return Testing::readFile(at("boot.out"));
    }

    // Rebuilds made.iso into out with name replaced by content; the catalogue and
    // the boot image are then where the new tree puts them.
    void rebuildReplacing(const char* name, const Bytes& content, const std::string& out,
                          const Bytes& bootImage, std::uint32_t loadSize) {
        SCOPED_TRACE(name);
        {
            FileIso iso(dir("made.iso"), kImagePs2);
            ASSERT_EQ(errorRecord.code, 0u);
            ASSERT_TRUE(iso.replaceFile(name, content.data(), 0,
                                        static_cast<std::uint32_t>(content.size())));
            ASSERT_TRUE(iso.rebuild(dir(out), 0, false, 0, 0, noMessage, noMessage))
                << errorRecord.code;
        }
        FileIso rebuilt(dir(out), kImagePs2);
        ASSERT_EQ(errorRecord.code, 0u);
        const BootReport after = report(out);
        EXPECT_EQ(after.catalog, rebuilt.fileLba("BOOT.CAT"));
        EXPECT_EQ(after.image, rebuilt.fileLba("BOOT.IMG"));
        EXPECT_EQ(after.loadSize, loadSize);
        EXPECT_EQ(extractBoot(out), bootImage);
    }

    void check(const Mastering& mastering) {
        if (!haveTool(mastering.tool) || !haveTool("xorriso")) GTEST_SKIP() << "tools missing";
        makeTree();
        run("cd '" + folder_ + "' && " + mastering.tool + " " + mastering.options +
            " -sysid PLAYSTATION -V BOOT -b boot.img -c boot.cat -no-emul-boot" +
            (mastering.loadSize4 ? " -boot-load-size 4" : "") + " -o made.iso tree");
        const Bytes made = Testing::readFile(at("made.iso"));
        ASSERT_GT(made.size(), 20u * 2048);
        const BootReport before = report("made.iso");
        {
            FileIso iso(dir("made.iso"), kImagePs2);
            ASSERT_EQ(errorRecord.code, 0u);
            ASSERT_EQ(iso.volume().boot.state, BootCatalog::State::Read);
            // The file to grow lies before the boot image.
            ASSERT_LT(iso.fileLba("AAA.BIN"), before.image);
            EXPECT_EQ(before.image, iso.fileLba("BOOT.IMG"));
            ASSERT_TRUE(iso.rebuild(dir("same.iso"), 0, false, 0, 0, noMessage, noMessage))
                << errorRecord.code;
        }
        EXPECT_EQ(Testing::readFile(at("same.iso")), made);

        // The whole image's load (12 virtual sectors for 5000 bytes, in blocks of four)
        // follows a grown boot image; a fixed one stays.
        rebuildReplacing("AAA.BIN", Testing::pattern(9000, 4), "grown.iso", bootImage_,
                         before.loadSize);
        EXPECT_GT(report("grown.iso").image, before.image);
        const Bytes newBoot = Testing::pattern(9000, 5);
        rebuildReplacing("BOOT.IMG", newBoot, "boot.iso", newBoot, mastering.loadSize4 ? 4u : 20u);
    }

    Bytes bootImage_ = Testing::pattern(5000, 2);
};

// Sort weights put the grown file first. xorriso's catalogue stays before it, and
// only the boot image moves; genisoimage's catalogue moves too.
TEST_F(ElToritoOracleTest, CatalogueFollowsTheFilesThatMove) {
    const Mastering cases[] = {
        {"xorriso", "-as mkisofs --sort-weight 10 /aaa.bin --sort-weight -10 /boot.img", false},
        {"xorriso", "-as mkisofs --sort-weight 10 /aaa.bin --sort-weight -10 /boot.img", true},
        {"genisoimage", "-sort sort.txt", false},
        {"genisoimage", "-sort sort.txt", true},
    };
    for (const Mastering& mastering : cases) {
        SCOPED_TRACE(std::string(mastering.tool) + (mastering.loadSize4 ? " load 4" : ""));
        std::filesystem::remove_all(at("tree"));
        check(mastering);
        if (IsSkipped() || HasFatalFailure()) return;
    }
}

// A boot image with a boot information table (-boot-info-table) that moves keeps its
// content, but for the table's field naming its own block, which names the new one.
TEST_F(ElToritoOracleTest, BootInfoTableNamesTheImagesNewBlock) {
    // (xorriso, asked for the table, keeps the names in lower case, which no PS2 volume
    // has.)
    const Mastering cases[] = {{"genisoimage", "-sort sort.txt", false}};
    for (const Mastering& mastering : cases) {
        SCOPED_TRACE(mastering.tool);
        if (!haveTool(mastering.tool) || !haveTool("xorriso")) GTEST_SKIP() << "tools missing";
        std::filesystem::remove_all(at("tree"));
        makeTree();
        run("cd '" + folder_ + "' && " + mastering.tool + " " + mastering.options +
            " -sysid PLAYSTATION -V BOOT -b boot.img -c boot.cat -no-emul-boot" +
            " -boot-load-size 4 -boot-info-table -o made.iso tree");
        Bytes boot = extractBoot("made.iso");
        const BootReport before = report("made.iso");
        ASSERT_GT(boot.size(), 64u);
        ASSERT_EQ(readLe32(&boot[8]), 16u);
        ASSERT_EQ(readLe32(&boot[12]), before.image);
        {
            FileIso iso(dir("made.iso"), kImagePs2);
            ASSERT_EQ(errorRecord.code, 0u);
            const Bytes grown = Testing::pattern(9000, 4);
            ASSERT_TRUE(iso.replaceFile("AAA.BIN", grown.data(), 0, 9000));
            ASSERT_TRUE(iso.rebuild(dir("grown.iso"), 0, false, 0, 0, noMessage, noMessage))
                << errorRecord.code;
        }
        const BootReport after = report("grown.iso");
        ASSERT_GT(after.image, before.image);
        for (int k = 0; k < 4; ++k)
            boot[12 + k] = static_cast<std::uint8_t>(after.image >> (8 * k));
        EXPECT_EQ(extractBoot("grown.iso"), boot);
    }
}

// A catalogue that cannot be read whole (its checksum broken, or placed past the
// image's end) refuses the rebuild before anything is written; the volume opens and
// its files extract.
TEST_F(ElToritoOracleTest, DamagedCatalogueRefusesTheRebuild) {
    if (!haveTool("genisoimage")) GTEST_SKIP() << "tools missing";
    makeTree();
    run("cd '" + folder_ +
        "' && genisoimage -sysid PLAYSTATION -V BOOT -b boot.img -c boot.cat -no-emul-boot -o "
        "made.iso tree");
    const Bytes made = Testing::readFile(at("made.iso"));
    ASSERT_GT(made.size(), 20u * 2048);
    const std::size_t record = 17 * 2048;
    ASSERT_EQ(made[record], 0);  // the boot record
    const std::uint32_t catalog = readLe32(&made[record + 71]);
    for (const bool pastEnd : {false, true}) {
        SCOPED_TRACE(pastEnd ? "past the end" : "checksum");
        Bytes damaged = made;
        if (pastEnd) {
            writeLe32(&damaged[record + 71], static_cast<std::uint32_t>(made.size() / 2048));
        } else {
            damaged[std::size_t{catalog} * 2048 + 28] ^= 1;
        }
        Testing::writeFile(at("damaged.iso"), damaged);
        FileIso iso(dir("damaged.iso"), kImagePs2);
        ASSERT_EQ(errorRecord.code, 0u);
        EXPECT_EQ(iso.volume().boot.state, BootCatalog::State::Unreadable);
        FileBin boot;
        ASSERT_TRUE(iso.extractFile(boot, "BOOT.IMG"));
        EXPECT_EQ(Bytes(boot.data(), boot.data() + boot.bufferSize()), bootImage_);
        const Bytes grown = Testing::pattern(9000, 4);
        ASSERT_TRUE(
            iso.replaceFile("AAA.BIN", grown.data(), 0, static_cast<std::uint32_t>(grown.size())));
        EXPECT_FALSE(iso.rebuild(dir("out.iso"), 0, false, 0, 0, noMessage, noMessage));
        EXPECT_EQ(errorRecord.code, kIsoNotPs2);
        EXPECT_FALSE(std::filesystem::exists(at("out.iso")));
    }
}

}  // namespace
}  // namespace Ostrak
