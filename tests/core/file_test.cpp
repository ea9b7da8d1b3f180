// SPDX-License-Identifier: MIT
#include "core/file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/file_io.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "tests/support/scratch_folder.h"

namespace Ostrak {
namespace {

using FileBinTest = Testing::ScratchFolderTest;

// Copies exactly the loaded bytes, from data() to data() + bufferSize().
std::vector<std::uint8_t> contentOf(const FileBin& file) {
    return {file.data(), file.data() + file.bufferSize()};
}

// A length of 0 reads to the end of the file, and a piece size of 10 makes each call return the
// next 10 bytes. A call returns 1 while more remains and kLastPiece on the call that reaches the
// end, short or not (bytes 20 to 24 here). The call after that starts from byte 0 again.
TEST_F(FileBinTest, PieceModeReadsTheRangeInTurns) {
    const std::vector<std::uint8_t> bytes = sequence(25);
    writeFile("p25.bin", bytes);
    FileBin file("p25.bin");
    EXPECT_EQ(file.load(0, 0, 10), 1);
    EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
    EXPECT_EQ(file.load(0, 0, 10), 1);
    EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(bytes.begin() + 10, bytes.begin() + 20));
    EXPECT_EQ(file.load(0, 0, 10), FileBin::kLastPiece);
    EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(bytes.begin() + 20, bytes.end()));
    EXPECT_EQ(file.load(0, 0, 10), 1);  // starts again
    EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));

    // At 20 bytes the second piece ends exactly at the end of the file, so it is already the last
    // one.
    writeFile("p20.bin", sequence(20));
    FileBin even("p20.bin");
    EXPECT_EQ(even.load(0, 0, 10), 1);
    EXPECT_EQ(even.load(0, 0, 10), FileBin::kLastPiece);
    const std::vector<std::uint8_t> twenty = sequence(20);
    EXPECT_EQ(contentOf(even), std::vector<std::uint8_t>(twenty.begin() + 10, twenty.end()));
}

// An empty file has no byte to read even for a whole-file range. Bytes 6 to 9 of ten.bin end
// exactly at its end and succeed, whereas 6 plus 8 and a start of 11 both fail with
// kFileReadPosition. A missing file sets kFileOpen and records its path.
TEST_F(FileBinTest, ReadRangesOutsideTheFileFail) {
    writeFile("empty.bin", {});
    FileBin empty("empty.bin");
    EXPECT_EQ(empty.load(0, 0, 0), 0);
    EXPECT_EQ(errorRecord.code, kFileReadPosition);
    EXPECT_EQ(errorRecord.domain, ErrorDomain::Files);

    const std::vector<std::uint8_t> ten = sequence(10);
    writeFile("ten.bin", ten);
    FileBin file("ten.bin");
    ASSERT_EQ(file.load(6, 4, 0), 1);
    EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(ten.begin() + 6, ten.end()));
    EXPECT_EQ(file.load(6, 8, 0), 0);
    EXPECT_EQ(errorRecord.code, kFileReadPosition);
    EXPECT_EQ(contentOf(file).size(), 4u);  // the buffer kept its content
    EXPECT_EQ(file.load(11, 0, 0), 0);
    EXPECT_EQ(errorRecord.code, kFileReadPosition);

    FileBin missing("missing.bin");
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(errorRecord.code, kFileOpen);
    EXPECT_EQ(errorRecord.file, Dir("missing.bin"));
}

// 0x40000001 is one byte over 1 GiB, and reading it fails with kFileReadTooLong while the capacity
// stays the same. Once the file is shrunk to 16 bytes, the same request reports kFileReadPosition,
// so the range is checked before the size limit.
TEST_F(FileBinTest, ReadsAboveOneGibibyteAreRefusedBeforeAnyMemoryIsReserved) {
    writeFile("big.bin", {1});
    FileBin big("big.bin");
    ASSERT_TRUE(big.resize(0x40000002u));  // sparse
    const std::uint32_t capacity = big.capacity();
    EXPECT_EQ(big.load(0, 0x40000001u, 0), 0);
    EXPECT_EQ(errorRecord.code, kFileReadTooLong);
    EXPECT_EQ(big.capacity(), capacity);
    ASSERT_TRUE(big.resize(16));
    EXPECT_EQ(big.load(0, 0x40000001u, 0), 0);
    EXPECT_EQ(errorRecord.code, kFileReadPosition);
}

// loadAppend(3) reads from offset 3 to the end and adds byte 4 behind the loaded 1 and 2. An
// offset equal to the file size fails.
TEST_F(FileBinTest, LoadAppendAddsBehindTheContent) {
    writeFile("ab.bin", {1, 2, 3, 4});
    FileBin file("ab.bin");
    ASSERT_EQ(file.load(0, 2), 1);
    ASSERT_TRUE(file.loadAppend(3));
    EXPECT_EQ(contentOf(file), (std::vector<std::uint8_t>{1, 2, 4}));
    EXPECT_FALSE(file.loadAppend(4));  // nothing left to read
    EXPECT_EQ(errorRecord.code, kFileReadPosition);
}

// writeAt(path, position) puts the buffer at that file position and makes any missing folders.
// writeAt(path, 6, 2) writes buffer bytes 2 onward, "cd", at byte 6, and bytes 4 and 5 read back
// as zero. save(path, 0, 1, 2) writes 2 bytes from buffer offset 1. append(path, 3, 2) asks for
// bytes past the 4-byte buffer.
TEST_F(FileBinTest, WritesCreateMissingFoldersAndExtendFiles) {
    FileBin file;
    file = Buffer("abcd", 4);
    EXPECT_EQ(file.writeAt(Dir("out\\new\\file.bin"), 0), 1);
    EXPECT_EQ(readFile("out\\new\\file.bin"), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(file.writeAt(Dir("out\\new\\file.bin"), 6, 2), 1);  // past the end: extends
    EXPECT_EQ(readFile("out\\new\\file.bin"),
              (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0, 0, 'c', 'd'}));
    EXPECT_EQ(file.save(Dir("out\\new\\file.bin"), 0, 1, 2), 1);  // emptied first
    EXPECT_EQ(readFile("out\\new\\file.bin"), (std::vector<std::uint8_t>{'b', 'c'}));
    EXPECT_TRUE(file.append(Dir("out\\new\\file.bin"), 3));
    EXPECT_EQ(readFile("out\\new\\file.bin"), (std::vector<std::uint8_t>{'b', 'c', 'd'}));
    EXPECT_FALSE(file.append(Dir("out\\new\\file.bin"), 3, 2));
    EXPECT_EQ(errorRecord.code, kFileBufferPosition);
}

// FileBin creates the file before it checks the buffer range, whereas FileTxt checks first and
// creates nothing.
TEST_F(FileBinTest, BufferRangeBeyondTheBufferFailsAfterTheOpen) {
    FileBin file;
    file = Buffer("ab", 2);
    EXPECT_EQ(file.writeAt(Dir("made.bin"), 0, 1, 5), 0);
    EXPECT_EQ(errorRecord.code, kFileBufferPosition);
    EXPECT_TRUE(FileBin::exists("made.bin"));  // opened, so created

    FileTxt text;
    text = String("ab");
    EXPECT_FALSE(text.writeAt(Dir("untouched.txt"), 0, 1, 5));
    EXPECT_EQ(errorRecord.code, kFileBufferPosition);
    EXPECT_FALSE(FileBin::exists("untouched.txt"));
}

// A text write may start at most at the current end: position 4 in a 3-byte file is refused, and
// position 3 appends.
TEST_F(FileBinTest, TextWritesRefuseToLeaveAGap) {
    writeText("t.txt", "abc");
    FileTxt text(Dir("t.txt"));
    text = String("xy");
    EXPECT_FALSE(text.writeAt(Dir("t.txt"), 4));
    EXPECT_EQ(errorRecord.code, kFileWritePosition);
    EXPECT_FALSE(text.writeAt(Dir("missing.txt"), 1));  // a missing file has no byte 1
    EXPECT_EQ(errorRecord.code, kFileWritePosition);
    EXPECT_FALSE(FileBin::exists("missing.txt"));
    EXPECT_TRUE(text.writeAt(Dir("t.txt"), 3));
    EXPECT_EQ(readFile("t.txt"), (std::vector<std::uint8_t>{'a', 'b', 'c', 'x', 'y'}));
}

// Each call hands save the next slice of up to 10 bytes of a 25-byte total, and save places it
// after the one before. Three calls give 10, 10 and 5 bytes, and the third returns
// kLastPieceWritten.
TEST_F(FileBinTest, PiecewiseSaveWritesEachPieceAfterTheLast) {
    const std::vector<std::uint8_t> bytes = sequence(25);
    FileBin file;
    std::uint8_t result = 0;
    std::size_t pos = 0;
    do {
        const std::size_t count = std::min<std::size_t>(10, bytes.size() - pos);
        file = Buffer(bytes.data() + pos, static_cast<std::uint32_t>(count));
        result = file.save(Dir("pieces.bin"), 0, 0, 25, 10);
        ASSERT_NE(result, 0);
        pos += count;
    } while (result != FileBin::kLastPieceWritten);
    EXPECT_EQ(readFile("pieces.bin"), bytes);
}

// Copying into a folder keeps the source's file name, and a copy leaves the FileBin's buffer
// empty. A zero-length source still produces a file. Copying a file onto itself fails without
// touching errorRecord. backup() writes a copy named with ".bak" added to the whole name.
TEST_F(FileBinTest, CopiesGoInPiecesAndNeverOntoThemselves) {
    const std::vector<std::uint8_t> bytes = sequence(20 * 1024 * 1024 + 3);
    writeFile("src.bin", bytes);
    FileBin source("src.bin");
    ASSERT_TRUE(source.copyTo(Dir("copies\\")));
    EXPECT_EQ(readFile("copies\\src.bin"), bytes);
    EXPECT_EQ(source.bufferSize(), 0u);  // the buffer is not used

    writeFile("zero.bin", {});
    EXPECT_TRUE(FileBin("zero.bin").copyTo(Dir("zero2.bin")));
    EXPECT_TRUE(FileBin::exists("zero2.bin"));

    const std::uint32_t noCatalogueCode = 77;  // shows that the record is left alone
    errorRecord.code = noCatalogueCode;
    EXPECT_FALSE(source.copyTo(Dir("src.bin")));
    EXPECT_EQ(errorRecord.code, noCatalogueCode);

    ASSERT_TRUE(FileBin("zero.bin").backup());
    EXPECT_TRUE(FileBin::exists("zero.bin.bak"));
    EXPECT_EQ(Dir("C:\\g\\disc.bin").text() + ".bak", "C:\\g\\disc.bin.bak");

    EXPECT_FALSE(FileBin("absent.bin").copyTo(Dir("x.bin")));
    EXPECT_EQ(errorRecord.code, kFileOpen);
}

// Patterns accept * and ?, and "*.bin" is expected to find "disc.BIN". A name that is a folder
// does not count, and neither does a pattern whose first match is a folder.
TEST_F(FileBinTest, ExistsWithPatterns) {
    writeFile("disc.BIN", {1});
    ASSERT_TRUE(Platform::makeFolder("folder.bin"));
    EXPECT_TRUE(FileBin::exists("*.bin"));
    EXPECT_TRUE(FileBin::exists("d?sc.*"));
    EXPECT_TRUE(FileBin::exists(Dir("disc.BIN")));
    EXPECT_FALSE(FileBin::exists("*.cue"));
    EXPECT_FALSE(FileBin::exists("folder.bin"));
    EXPECT_FALSE(FileBin::exists("f*.bin"));  // the first match is a folder
}

TEST_F(FileBinTest, OpensAreExclusive) {
    writeFile("held.bin", {1, 2});
    Platform::File holder;
    // With false as the last argument this open holds the file so that FileBin's own open fails
    // until close().
    ASSERT_TRUE(holder.open("held.bin", Platform::OpenMode::Read, false));
    FileBin file("held.bin");
    EXPECT_EQ(file.load(), 0);
    EXPECT_EQ(errorRecord.code, kFileOpen);
    holder.close();
    EXPECT_EQ(file.load(), 1);
}

// A whole file's text written or read through the files held.
bool saveHeld(FileIo::OpenFiles& held, const char* name, const std::string& text) {
    FileBin file(name);
    file.keepOpenIn(&held);
    static_cast<Buffer&>(file) = Buffer(text.data(), static_cast<std::uint32_t>(text.size()));
    // save() without arguments writes the whole buffer; any nonzero result is success.
    return file.save() != 0;
}

std::string loadHeld(FileIo::OpenFiles& held, const char* name) {
    FileBin file(name);
    file.keepOpenIn(&held);
    // A marker string instead of "" keeps a failed load from passing for an empty file.
    if (file.load() == 0) return "(unreadable)";
    return std::string(reinterpret_cast<const char*>(file.data()), file.bufferSize());
}

// Given an OpenFiles object, the same transfers run on files held open between
// calls: every transfer still lands at its own position, and a truncating save still
// empties the file. Another spelling of a held file's name meets the held file's
// lock: it is refused, never opened by letting the held file go.
TEST_F(FileBinTest, TransfersOnFilesKeptOpen) {
    // The load from 0 follows a save that ended at byte 10, so each transfer sets its own
    // position. A write of 4 bytes at 20 grows the file to 24, and resize(6) on the held file cuts
    // it so that a whole load returns 6 bytes.
    const std::vector<std::uint8_t> bytes = sequence(10);
    {
        FileIo::OpenFiles held;
        ASSERT_TRUE(saveHeld(held, "k.bin", std::string(bytes.begin(), bytes.end())));
        FileBin file("k.bin");
        file.keepOpenIn(&held);
        ASSERT_EQ(file.load(0, 4), 1);  // after a write that ended at byte 10
        EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4));
        ASSERT_NE(file.writeAt(Dir("k.bin"), 20, 0, 4), 0);
        EXPECT_EQ(file.size(), 24u);
        ASSERT_TRUE(file.resize(6));
        ASSERT_EQ(file.load(), 1);
        EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6));

        Platform::File other;
        EXPECT_FALSE(other.open("k.bin", Platform::OpenMode::Read, false));  // still held
        // ".\\k.bin" names the same file. Loads and writes under that name fail with kFileOpen,
        // even through file itself, and k.bin stays held.
        FileBin alias(".\\k.bin");
        alias.keepOpenIn(&held);
        EXPECT_EQ(alias.load(), 0);
        EXPECT_EQ(errorRecord.code, kFileOpen);
        EXPECT_EQ(alias.writeAt(Dir(".\\k.bin"), 0, 0, 4), 0);
        EXPECT_EQ(file.writeAt(Dir(".\\k.bin"), 0, 0, 4), 0);
        ASSERT_EQ(file.load(), 1);  // the held file still serves its own name
        EXPECT_EQ(contentOf(file), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6));

        // More files than are held at once: each still reads back its own bytes.
        const char* const names[] = {"a.bin", "b.bin", "c.bin", "d.bin"};
        // Each file's content is its own name, so every read back shows which file it came from.
        for (const char* name : names) ASSERT_TRUE(saveHeld(held, name, name));
        for (const char* name : names) EXPECT_EQ(loadHeld(held, name), name);
        // Rewriting a.bin with the shorter "x" must truncate, or the read would still show the
        // tail of "a.bin".
        ASSERT_TRUE(saveHeld(held, "a.bin", "x"));
        EXPECT_EQ(loadHeld(held, "a.bin"), "x");
    }
    Platform::File other;
    // Destroying held released k.bin, so another open now succeeds.
    EXPECT_TRUE(other.open("k.bin", Platform::OpenMode::Read, false));  // released
}

TEST_F(FileBinTest, RangeCopiesKeepTheirSourceOpenAndReportFailures) {
    const std::vector<std::uint8_t> bytes = sequence(300000);
    writeFile("src.bin", bytes);
    writeFile("out\\dest.bin", std::vector<std::uint8_t>(400000, 0xEE));
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        // Both values run the same copies, so each copying path that forceCopyLoop selects is
        // checked.
        Platform::forceCopyLoop(forced);
        {
            FileIo::OpenFiles held;
            // The source becomes the held file that the next new one would replace.
            loadHeld(held, "src.bin");
            ASSERT_TRUE(saveHeld(held, "a.bin", "a"));
            ASSERT_TRUE(saveHeld(held, "b.bin", "b"));
            // Copies 250000 source bytes from offset 1000 into dest at offset 5; the other bytes
            // of dest keep their 0xEE.
            ASSERT_TRUE(FileIo::copy(Dir("src.bin"), 1000, Dir("out\\dest.bin"), 5, 250000, &held));
            // The new folder and file are made, and the 10 bytes before the copied range read back
            // as zero.
            ASSERT_TRUE(FileIo::copy(Dir("src.bin"), 0, Dir("new\\fresh.bin"), 10, 20, &held));
        }
        std::vector<std::uint8_t> expected(400000, 0xEE);
        std::copy(bytes.begin() + 1000, bytes.begin() + 251000, expected.begin() + 5);
        // Comparing with == means a failure reports only false, not two 400000-byte vectors.
        EXPECT_TRUE(readFile("out\\dest.bin") == expected);
        std::vector<std::uint8_t> fresh(30, 0);
        std::copy(bytes.begin(), bytes.begin() + 20, fresh.begin() + 10);
        EXPECT_EQ(readFile("new\\fresh.bin"), fresh);
    }
    // Restores the default copying path for the rest of the tests.
    Platform::forceCopyLoop(false);
    // A missing source gives kFileOpen. A range running past the end of the source (299990 + 20 >
    // 300000) gives kFileRead.
    EXPECT_FALSE(FileIo::copy(Dir("none.bin"), 0, Dir("x.bin"), 0, 1));
    EXPECT_EQ(errorRecord.code, kFileOpen);
    EXPECT_FALSE(FileIo::copy(Dir("src.bin"), 299990, Dir("x.bin"), 0, 20));
    EXPECT_EQ(errorRecord.code, kFileRead);
}

TEST_F(FileBinTest, ResizeAndDeleteFolder) {
    writeFile("r.bin", sequence(10));
    FileBin file("r.bin");
    // resize works on the file itself, truncating it to 4 bytes; on a missing file it fails with
    // kFileOpen.
    ASSERT_TRUE(file.resize(4));
    EXPECT_EQ(file.size(), 4u);
    EXPECT_FALSE(FileBin("none.bin").resize(4));
    EXPECT_EQ(errorRecord.code, kFileOpen);

    writeFile("tree\\a\\b\\c.bin", {1});
    writeFile("tree\\d.bin", {2});
    // makeFolders creates the folders of a file path but not the file, so "tree\\empty" exists
    // afterwards.
    ASSERT_TRUE(FileBin::makeFolders(Dir("tree\\empty\\x.bin")));
    EXPECT_TRUE(Platform::isFolder("tree\\empty"));
    // Removes the tree with everything in it; a second call finds nothing and fails.
    EXPECT_TRUE(FileBin::deleteFolder(Dir("tree\\")));
    EXPECT_FALSE(Platform::isFolder("tree"));
    EXPECT_FALSE(FileBin::deleteFolder(Dir("tree\\")));
}

TEST_F(FileBinTest, TextLoadsRejectZeroBytes) {
    writeText("ok.txt", "line one\nline two");
    FileTxt text(Dir("ok.txt"));
    ASSERT_TRUE(text.load());
    EXPECT_EQ(text, String("line one\nline two"));
    // Appends the 4 bytes from offset 4, so 17 + 4 gives 21.
    ASSERT_TRUE(text.loadAppend(4, 4));
    EXPECT_EQ(text.textSize(), 21u);

    writeFile("zero.txt", {'a', 0, 'b'});
    FileTxt binary(Dir("zero.txt"));
    // A zero byte makes the content not text; copyTo on such a file also fails.
    EXPECT_FALSE(binary.load());
    EXPECT_EQ(errorRecord.code, kFileNotText);
    EXPECT_FALSE(binary.copyTo(Dir("zero2.txt")));

    FileTxt padded;
    padded = String("abc");
    // "abc" is 3 bytes long, so one space brings it to a multiple of 4.
    padded.padToMultiple(4);
    EXPECT_EQ(padded, String("abc "));
}

TEST_F(FileBinTest, TextLinePatternsNameTheFile) {
    writeText("d.cue", "FILE \"a b.bin\" BINARY\nTRACK 01 MODE2/2352 extra\n");
    FileTxt cue(Dir("d.cue"));
    cue.clear();
    ASSERT_TRUE(cue.load());
    // Splits each line into words at spaces and tabs.
    cue.setSeparators(" \t");
    EXPECT_TRUE(cue.matchLine("FILE", true, "BINARY", false));
    ASSERT_TRUE(cue.nextLine());
    EXPECT_FALSE(cue.matchLineNumber("TRACK", 1, "MODE2/2352", false));
    EXPECT_EQ(errorRecord.code, kFileBufferPosition);
    EXPECT_EQ(errorRecord.file, Dir("d.cue", false, kPathFile));
    EXPECT_EQ(errorRecord.line, 2u);
    EXPECT_EQ(errorRecord.argument, 4u);
}

}  // namespace
}  // namespace Ostrak
