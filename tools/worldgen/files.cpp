// SPDX-License-Identifier: MIT
#include "tools/worldgen/files.h"

#include <cstdlib>
#include <fstream>

namespace Ostrak::Worldgen {

namespace fs = std::filesystem;

// The error_code overload reports failure in code instead of throwing, and a folder that already
// exists leaves code clear, so calling this on an existing folder succeeds.
bool makeFolder(const fs::path& folder, std::string& error) {
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        error = "cannot create " + folder.string() + ": " + code.message();
        return false;
    }
    return true;
}

bool writeText(const fs::path& path, const std::string& text, std::string& error) {
    // Binary mode keeps the text's bytes as given, such as the CRLF line ends of CUE sheets, and
    // trunc drops any earlier content of the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the check makes a failed flush count as well; a failed open also leaves the
    // stream failed, so one test covers open, write and close.
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool writeStream(const fs::path& path, const std::function<void(ByteSink&)>& fill,
                 std::string& error) {
    FileSink sink(path.string());
    fill(sink);
    // fill has streamed the whole content by now; the result of finish is the only failure this
    // function reports.
    if (!sink.finish()) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool encodeTranslationPatch(const fs::path& pack, const std::string& xdelta3, std::string& error) {
    const fs::path source = pack / workSourceName;
    const fs::path target = pack / workTargetName;
    const fs::path patch = pack / "XDELTA_PATCH";
    // The encoder settings of the game-data packs: no secondary compression, and the
    // application header naming the two work files.
    const std::string header = std::string(workTargetName) + "//" + workSourceName + "/";
    // Every path and the program are double-quoted so folders with spaces survive the shell; the
    // header comes out as "~out.tmp//~in.tmp/".
    const std::string command = "\"" + xdelta3 + "\" -e -f -S none -A \"" + header + "\" -s \"" +
                                source.string() + "\" \"" + target.string() + "\" \"" +
                                patch.string() + "\"";
    // A nonzero status covers both a failed encode and a shell that cannot run the program at all.
    const int status = std::system(command.c_str());
    std::error_code ignored;
    // The work files are removed whether or not the encode succeeded, and errors from removing
    // them are ignored.
    fs::remove(source, ignored);
    fs::remove(target, ignored);
    if (status != 0) {
        error = "xdelta3 failed: " + command;
        return false;
    }
    return true;
}

}  // namespace Ostrak::Worldgen
