#include "programs/quillfort_fr_patch/patch_run.h"

#include "core/console.h"
#include "core/string.h"
#include "platform/console.h"
#include "platform/file.h"
#include "programs/quillfort_fr_patch/messages.h"

namespace Ostrak::QuillfortFr {

PatchRun::PatchRun() { work.reserve(rawPiece); }

void Progress::start(const char* stepText, std::uint64_t stepTotal) {
    text = stepText;
    total = stepTotal;
    done = 0;
    shown = 0;
    String line("\n");
    line.append(text).append("(0 %)");
    Print(line);
}

void Progress::advance(std::uint64_t amount) {
    done += amount;
    const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    const auto percent = static_cast<std::uint32_t>(share * 100.0);
    if (percent == shown) return;
    shown = percent;
    String line("\r");
    line.append(text).appendChar('(').append(percent).append(" %)");
    Print(line);
}

std::uint32_t entrySector(const FileBin& index, std::uint32_t entry) {
    return index.getU32LE(entry * entrySize) & 0xFFFFFFu;
}

std::int32_t entryBytes(const FileBin& index, std::uint32_t entry) {
    return static_cast<std::int32_t>(index.getU32LE(entry * entrySize + entrySizeField));
}

std::uint32_t discEntry(int disc, std::uint32_t sharedIndex) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(sharedIndex) +
                                      sharedIndexShift[disc]);
}

void removeTemporaryFiles() {
    Platform::removeFile(sourceTemp);
    Platform::removeFile(targetTemp);
}

void waitForEnter() { Platform::consoleReadChar(); }

bool fail(const char* text) {
    Print(text);
    waitForEnter();
    return false;
}

bool fail(const char* before, const Dir& path, const char* after) {
    String text(before);
    text.append(path.text()).append(after);
    return fail(text.c_str());
}

bool failRead(const Dir& path) {
    removeTemporaryFiles();
    return fail(Text::unreadable, path, Text::pathEnd);
}

bool failWrite(const Dir& path) {
    removeTemporaryFiles();
    return fail(Text::unwritable, path, Text::pathEnd);
}

}  // namespace Ostrak::QuillfortFr
