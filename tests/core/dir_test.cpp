// SPDX-License-Identifier: MIT
#include "core/dir.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/folder.h"

namespace Ostrak {
namespace {

// input is parsed in the given mode. depth is the number of components, with a drive counting as
// one. isFile tells whether the stored form ends in a file name rather than a backslash.
struct NormalCase {
    const char* input;
    std::uint8_t mode;
    const char* text;
    std::uint32_t depth;
    bool isFile;
};

class DirNormalisationTest : public testing::TestWithParam<NormalCase> {};

TEST_P(DirNormalisationTest, StoresTheNormalForm) {
    const NormalCase& c = GetParam();
    // The false argument keeps the case as given; compare with the lower-casing construction in
    // LowerCaseOnConstruction.
    const Dir dir(c.input, false, c.mode);
    EXPECT_EQ(std::string(dir.text().c_str()), c.text) << c.input;
    EXPECT_EQ(dir.depth(), c.depth) << c.input;
    EXPECT_EQ(dir.isFile(), c.isFile) << c.input;
}

// '/' becomes '\\'. In auto mode a final component with a dot is a file ("disc.bin"), while one
// without a dot ("out", "README") becomes a folder with a trailing backslash. A dot in an earlier
// component ("a.b\\c") does not count. File mode drops a trailing separator, and an empty file
// path still has depth 1.
INSTANTIATE_TEST_SUITE_P(Table, DirNormalisationTest,
                         testing::Values(NormalCase{"C:\\data/disc.bin", kPathAuto,
                                                    "C:\\data\\disc.bin", 3, true},
                                         NormalCase{"out", kPathAuto, "out\\", 1, false},
                                         NormalCase{"v1.2", kPathFolder, "v1.2\\", 1, false},
                                         NormalCase{"README", kPathAuto, "README\\", 1, false},
                                         NormalCase{"a.b\\c", kPathAuto, "a.b\\c\\", 2, false},
                                         NormalCase{"a/b.txt", kPathFolder, "a\\b.txt\\", 2, false},
                                         NormalCase{"", kPathAuto, "", 0, false},
                                         NormalCase{"", kPathFolder, "", 0, false},
                                         NormalCase{"", kPathFile, "", 1, true},
                                         NormalCase{"out\\game\\", kPathFile, "out\\game", 2, true},
                                         NormalCase{"C:\\", kPathAuto, "C:\\", 1, false}));

TEST(DirTest, LowerCaseOnConstruction) {
    EXPECT_EQ(Dir("OUT\\Game.BIN", true).text(), "out\\game.bin");
}

// up removes one component. A lone drive can be removed, leaving an empty path of depth 0, and a
// further up fails. Removing a file name leaves the folder form "C:\\data\\" with depth 2.
TEST(DirTest, UpRemovesTheLastComponent) {
    Dir drive("C:\\");
    EXPECT_TRUE(drive.up());
    EXPECT_TRUE(drive.empty());
    EXPECT_EQ(drive.depth(), 0u);
    EXPECT_FALSE(drive.up());
    Dir file("C:\\data\\disc.bin");
    EXPECT_TRUE(file.up());
    EXPECT_EQ(file, Dir("C:\\data\\"));
    EXPECT_EQ(file.depth(), 2u);
}

// setExtension refuses folders and extensions that contain a dot. An empty extension removes the
// dot but keeps the path a file. fileExtension returns everything after the file name's first dot,
// so "b.tar.gz" gives "tar.gz".
TEST(DirTest, ExtensionEdits) {
    Dir file("out\\game.iso");
    EXPECT_TRUE(file.setExtension("bin"));
    EXPECT_EQ(file.text(), "out\\game.bin");
    EXPECT_TRUE(file.setExtension(""));
    EXPECT_EQ(file.text(), "out\\game");
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(file.setExtension("a.b"));
    Dir folder("out\\");
    EXPECT_FALSE(folder.setExtension("bin"));
    Dir dotted("v1.2\\readme", false, kPathFile);
    EXPECT_TRUE(dotted.setExtension("txt"));  // the folder's "." is not the extension
    EXPECT_EQ(dotted.text(), "v1.2\\readme.txt");
    Dir named("out\\disc.bin");
    EXPECT_TRUE(named.insertBeforeExtension("_fr"));
    EXPECT_EQ(named.text(), "out\\disc_fr.bin");
    EXPECT_EQ(Dir("a\\b.tar.gz").fileExtension(), "tar.gz");
    EXPECT_EQ(Dir("a\\b\\").fileExtension(), "");
}

// setFileName adds a name to a folder or replaces an existing one. It refuses separators, a
// trailing dot and an empty name, and leaves the text as it was on refusal. dropFileName fails
// once no file name is left.
TEST(DirTest, FileNameEdits) {
    Dir folder("out\\");
    EXPECT_TRUE(folder.setFileName("x.bin"));
    EXPECT_EQ(folder.text(), "out\\x.bin");
    EXPECT_EQ(folder.depth(), 2u);
    EXPECT_TRUE(folder.isFile());
    EXPECT_TRUE(folder.setFileName("y"));
    EXPECT_EQ(folder.text(), "out\\y");
    EXPECT_TRUE(folder.isFile());
    for (const char* bad : {"a\\b", "a/b", "name.", ""}) EXPECT_FALSE(folder.setFileName(bad));
    EXPECT_EQ(folder.text(), "out\\y");
    EXPECT_TRUE(folder.dropFileName());
    EXPECT_EQ(folder.text(), "out\\");
    EXPECT_FALSE(folder.dropFileName());
    EXPECT_EQ(Dir("C:\\g\\disc.bin").fileNamePart(), Dir("disc.bin"));
    EXPECT_TRUE(Dir("C:\\g\\").fileNamePart().empty());
}

// On a file path, append inserts before the file name; on a folder it adds at the end. insert
// counts components from 0, so index 1 puts "x\\y" after "a". Index 5 lies beyond depth 4 and
// fails.
TEST(DirTest, AppendAndInsert) {
    Dir file("out\\game.bin");
    EXPECT_TRUE(file.append("sub"));
    EXPECT_EQ(file.text(), "out\\sub\\game.bin");
    Dir folder("out\\");
    EXPECT_TRUE(folder.append("x.bin"));
    EXPECT_EQ(folder.text(), "out\\x.bin");
    EXPECT_EQ((Dir("a\\") + "b\\c" + Dir("d.txt")).text(), "a\\b\\c\\d.txt");
    Dir noDot("out\\README", false, kPathFile);
    EXPECT_TRUE(noDot.append("sub"));  // the file name stays a file name
    EXPECT_EQ(noDot.text(), "out\\sub\\README");
    EXPECT_TRUE(noDot.isFile());
    Dir inner("a\\b\\");
    EXPECT_TRUE(inner.insert("x\\y", 1));
    EXPECT_EQ(inner.text(), "a\\x\\y\\b\\");
    EXPECT_EQ(inner.depth(), 4u);
    EXPECT_FALSE(inner.insert("z", 5));
}

// Components are numbered from 0, with the drive at 0, so this path has indices 0 to 3. A count
// running past the end is clipped, as in (2, 9), and a start of 4 gives an empty path.
// removeLast(10) on a depth of 4 empties the path.
TEST(DirTest, ComponentsAndSubPaths) {
    const Dir path("C:\\a\\b\\c.bin");
    EXPECT_EQ(path.subPath(1, 2), Dir("a\\b\\"));
    EXPECT_FALSE(path.subPath(1, 2).isFile());
    EXPECT_EQ(path.subPath(2, 9), Dir("b\\c.bin"));
    EXPECT_TRUE(path.subPath(4, 1).empty());
    Dir edited(path);
    EXPECT_TRUE(edited.removeComponents(1, 2));
    EXPECT_EQ(edited.text(), "C:\\c.bin");
    EXPECT_TRUE(edited.removeComponents(1, 1));
    EXPECT_EQ(edited, Dir("C:\\"));
    EXPECT_FALSE(edited.removeComponents(1, 1));
    Dir shortened(path);
    shortened.removeLast(10);
    EXPECT_TRUE(shortened.empty());
}

// Case is significant, and file and folder forms differ by the trailing backslash; only '/' versus
// '\\' is normalised away.
TEST(DirTest, ComparisonIsByteForByte) {
    EXPECT_NE(Dir("C:\\data\\"), Dir("c:\\data\\"));
    EXPECT_NE(Dir("a", false, kPathFile), Dir("a", false, kPathFolder).text());
    EXPECT_EQ(Dir("x/y.bin"), Dir("x\\y.bin"));
}

// Where a leading separator means the root, it is kept as a component. Removing 2 of 3 components
// then leaves the root, and inserting "/tmp" at 0 makes a relative path absolute. Elsewhere the
// leading separator is dropped.
TEST(DirTest, LeadingSeparatorFollowsTheSystem) {
    const Dir absolute("/home/a");
    if (Platform::leadingSeparatorIsRoot()) {
        EXPECT_EQ(absolute.text(), "\\home\\a\\");
        EXPECT_EQ(absolute.depth(), 3u);  // the root counts as a drive does
        Dir root("/");
        EXPECT_EQ(root.text(), "\\");
        EXPECT_EQ(root.depth(), 1u);
        Dir up(absolute);
        up.removeLast(2);
        EXPECT_EQ(up, root);
        Dir relative("x\\");
        EXPECT_TRUE(relative.insert("/tmp", 0));
        EXPECT_EQ(relative.text(), "\\tmp\\x\\");
    } else {
        EXPECT_EQ(absolute.text(), "home\\a\\");
        EXPECT_EQ(absolute.depth(), 2u);
    }
}

}  // namespace
}  // namespace Ostrak
