// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_codes.h"
#include "core/file.h"
#include "platform/folder.h"
#include "tests/core/console_capture.h"
#include "tests/support/scratch_folder.h"

namespace Ostrak {
namespace {

using Testing::ConsoleCaptureScope;
using SearchTest = Testing::ScratchFolderTest;

// Every path findNext gives until the walk is over.
std::vector<std::string> walk(FileBin& file, const char* pattern, std::uint8_t pathMode,
                              const char* folder, bool noRecurse) {
    std::vector<std::string> found;
    while (file.findNext(pattern, pathMode, folder, noRecurse)) {
        found.push_back(file.text().c_str());
        // Stops after 101 paths, so a walk that never ends fails the test instead of hanging it.
        if (found.size() > 100) break;
    }
    return found;
}

// Matching is on the extension without regard to case, so c.BIN is found and noext is not, while
// "*" takes every file, with or without an extension.
TEST_F(SearchTest, PatternsMatchExtensionsInListingOrderThenStartAgain) {
    writeFile("a.bin", {1});
    writeFile("b.cue", {2});
    writeFile("c.BIN", {3});
    writeFile("noext", {4});
    FileBin file;
    EXPECT_EQ(walk(file, "bin", 0, nullptr, true), (std::vector<std::string>{"a.bin", "c.BIN"}));
    // A walk that runs to its end leaves no error behind.
    EXPECT_EQ(errorRecord.code, 0u);
    // Once findNext has returned false, the next call begins again from the first match.
    ASSERT_TRUE(file.findNext("bin", 0, nullptr, true));  // a new walk
    EXPECT_EQ(file.text(), "a.bin");
    // resetSearch drops the walk just begun, so the "*" walk starts from the first file.
    file.resetSearch();
    EXPECT_EQ(walk(file, "*", 0, nullptr, true),
              (std::vector<std::string>{"a.bin", "b.cue", "c.BIN", "noext"}));
}

// With recursion, files in subfolders are found too, here listed before top.bin; noRecurse keeps
// only the starting folder's own files.
TEST_F(SearchTest, RecursionAndPathForms) {
    writeFile("top.bin", {1});
    writeFile("sub\\deep.bin", {2});
    writeFile("sub\\inner\\deeper.bin", {3});
    FileBin file;
    EXPECT_EQ(walk(file, "bin", 0, nullptr, true), (std::vector<std::string>{"top.bin"}));
    EXPECT_EQ(walk(file, "bin", 0, nullptr, false),
              (std::vector<std::string>{"sub\\deep.bin", "sub\\inner\\deeper.bin", "top.bin"}));
    // A starting folder limits the walk to that folder, yet the paths still begin with it.
    EXPECT_EQ(walk(file, "bin", 0, "sub", false),
              (std::vector<std::string>{"sub\\deep.bin", "sub\\inner\\deeper.bin"}));
    // Relative to the current folder, wherever the walk started.
    EXPECT_EQ(walk(file, "bin", 2, "sub\\inner", false),
              (std::vector<std::string>{"sub\\inner\\deeper.bin"}));
    // Mode 1 gives the scratch folder's full path joined to the relative one.
    const std::vector<std::string> absolute = walk(file, "bin", 1, "sub", true);
    ASSERT_EQ(absolute.size(), 1u);
    EXPECT_EQ(absolute[0],
              (Dir(folder().c_str(), false, kPathFolder) + "sub\\deep.bin").text().c_str());
    // Every found path names a file that exists.
    for (std::uint8_t mode = 0; mode <= 2; ++mode) {
        for (const std::string& path : walk(file, "*", mode, nullptr, false)) {
            EXPECT_TRUE(FileBin::exists(path.c_str())) << path << " mode " << int(mode);
        }
    }
}

// With mode 2, a folder outside the current one is reached by climbing with "..", so the path
// stays relative.
TEST_F(SearchTest, RelativeFormClimbsOutOfTheCurrentFolder) {
    writeFile("other\\x.bin", {1});
    ASSERT_TRUE(Platform::makeFolder("here"));
    ASSERT_TRUE(Platform::setCurrentFolder("here"));
    FileBin file;
    const std::string outside = folder() + "\\other";
    EXPECT_EQ(walk(file, "bin", 2, outside.c_str(), true),
              (std::vector<std::string>{"..\\other\\x.bin"}));
    // A change of current folder outlasts the test, so it is set back to the scratch folder.
    ASSERT_TRUE(Platform::setCurrentFolder(folder().c_str()));
}

// A folder that cannot be entered fails the walk with kFileNoFolder in the Files domain and the
// folder as the error's file; neither the current folder nor the file's own name changes.
TEST_F(SearchTest, MissingFolderReportsCodeFourAndKeepsTheCurrentFolder) {
    FileBin file("keep.bin");
    const std::string before = Platform::currentFolder();
    EXPECT_FALSE(file.findNext("*", 0, "no\\such\\folder", false));
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);
    EXPECT_EQ(errorRecord.code, kFileNoFolder);
    EXPECT_EQ(errorRecord.file.text(), "no\\such\\folder");
    EXPECT_EQ(Platform::currentFolder(), before);
    EXPECT_EQ(file.text(), "keep.bin");
}

// In mode 1 with a starting folder, both the call that finds a.bin and the call that ends the walk
// leave the current folder as it was.
TEST_F(SearchTest, CurrentFolderIsRestoredAfterEveryCall) {
    writeFile("sub\\a.bin", {1});
    FileBin file;
    const std::string before = Platform::currentFolder();
    ASSERT_TRUE(file.findNext("bin", 1, "sub", false));
    EXPECT_EQ(Platform::currentFolder(), before);
    EXPECT_FALSE(file.findNext("bin", 1, "sub", false));
    EXPECT_EQ(Platform::currentFolder(), before);
}

TEST_F(SearchTest, ChooseListsAsksAndLoadsTheChosenFile) {
    writeFile("one.bin", {1});
    writeFile("two.bin", {2, 2});
    writeFile("three.bin", {3, 3, 3});
    // The answer 7 is above the three listed files and is refused, and the prompt is shown again;
    // 2 picks the second listed file, three.bin, and the last line end is never read.
    ConsoleCaptureScope console("7\n2\n\n", kLanguageEnglish);
    FileBin file("before.bin");
    ASSERT_TRUE(file.choose("bin", 0, nullptr));
    EXPECT_EQ(file.text(), "three.bin");  // listing order: one, three, two
    // The chosen file is loaded: three.bin holds three bytes.
    EXPECT_EQ(file.bufferSize(), 3u);
    EXPECT_EQ(console.output(),
              "1 - one.bin\n2 - three.bin\n3 - two.bin\n"
              "\nWhat is the file to open ?\nEnter number (0 : none): \n"
              "\nWhat is the file to open ?\nEnter number (0 : none): ");
    EXPECT_EQ(console.inputUsed(), 4u);  // the answer's line end is consumed too
}

// With nothing listed, 1, -1 and abc are each refused and the prompt comes again; only 0 is taken,
// which cancels and leaves the file's name as it was.
TEST_F(SearchTest, ChooseInAnEmptyFolderRefusesEveryNumberButZero) {
    ConsoleCaptureScope console("1\n-1\nabc\n0\n", kLanguageFrench);
    FileBin file("kept.bin");
    EXPECT_FALSE(file.choose("*", 0, nullptr));
    EXPECT_EQ(errorRecord.code, ErrorRecord::kCancelled);
    EXPECT_EQ(file.text(), "kept.bin");
    const std::string prompt =
        "\nQuel fichier souhaitez-vous ouvrir ?\nEntrez un nombre (0 : aucun): ";
    EXPECT_EQ(console.output(), prompt + "\n" + prompt + "\n" + prompt + "\n" + prompt);
}

TEST_F(SearchTest, ChooseEndsWhenTheInputEnds) {
    writeFile("a.bin", {1});
    // x is not a number and the input then ends, so choose cancels rather than prompting for ever.
    ConsoleCaptureScope console("x", kLanguageEnglish);
    FileBin file;
    EXPECT_FALSE(file.choose("bin", 0, nullptr));
    EXPECT_EQ(errorRecord.code, ErrorRecord::kCancelled);
}

TEST_F(SearchTest, FileTxtWalksAndChoosesToo) {
    writeText("list.txt", "hello");
    ConsoleCaptureScope console("1\n", kLanguageEnglish);
    FileTxt text;
    // For FileTxt, the chosen file's text becomes the object's content and path() gives the file
    // that was found.
    ASSERT_TRUE(text.choose("txt", 0, nullptr));
    EXPECT_EQ(text, String("hello"));
    EXPECT_EQ(text.path(), Dir("list.txt"));
}

}  // namespace
}  // namespace Ostrak
