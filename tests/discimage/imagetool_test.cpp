// The image tool as a process: its listing, its plain-words errors with a non-zero
// exit status, and a rebuild with a replacement read back by the library.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "test_folder.h"

namespace Ostrak {
namespace {

class DiscImageToolTest : public Testing::FolderTest {
protected:
    // Runs the tool with arguments; returns its exit status and keeps its output.
    int tool(const std::string& arguments) {
        const std::string log = at("tool.txt");
        const int status = std::system(("\"" OSTRAK_IMAGETOOL "\" " + arguments + " >\"" + log + "\" 2>&1").c_str());
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        output_ = text.str();
        return WEXITSTATUS(status);
    }
    std::string output_;
};

TEST_F(DiscImageToolTest, ListReplaceRebuildAndErrors) {
    Testing::ImageLayout layout;
    layout.files = {{"SYSTEM.CNF", Testing::pattern(100, 1)}, {"DATA/A.BIN", Testing::pattern(5000, 2)},
                  {"DATA/B.BIN", Testing::pattern(9000, 3)}};
    layout.audioTracks = {30};
    store(Testing::buildImage(layout), "game", true);

    EXPECT_EQ(tool("list '" + at("game.cue") + "'"), 0);
    EXPECT_NE(output_.find("\t2048\t\tDATA\\B.BIN\r\n"), std::string::npos) << output_;

    EXPECT_EQ(tool("extract '" + at("game.cue") + "' 'DATA\\NOPE.BIN' '" + at("x.bin") + "'"), 1);
    EXPECT_NE(output_.find("doesn't exist in the ISO file"), std::string::npos) << output_;
    EXPECT_EQ(tool("list '" + at("missing.bin") + "'"), 1);
    EXPECT_NE(tool("frobnicate x"), 0);

    const std::vector<std::uint8_t> grown = Testing::pattern(12000, 4);
    Testing::writeFile(at("new.bin"), grown);
    EXPECT_EQ(tool("rebuild '" + at("game.cue") + "' '" + at("out/new_game.bin") + "' -r 'data\\a.bin' '" +
                   at("new.bin") + "'"),
              0)
        << output_;
    EXPECT_NE(output_.find("(100 %)"), std::string::npos);
    FileIso iso(dir("out/new_game.cue"), kImagePs1);
    ASSERT_EQ(errorRecord.code, 0u);
    FileBin out;
    ASSERT_TRUE(iso.extractFile(out, "DATA\\A.BIN"));
    EXPECT_EQ(std::vector<std::uint8_t>(out.data(), out.data() + out.bufferSize()), grown);
    ASSERT_TRUE(iso.extractFile(out, "DATA\\B.BIN"));
    EXPECT_EQ(std::vector<std::uint8_t>(out.data(), out.data() + out.bufferSize()), layout.files[2].data);
}

}  // namespace
}  // namespace Ostrak
