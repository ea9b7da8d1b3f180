#include "programs/vorna_fr_patch/patch_run.h"

#include "core/console.h"
#include "core/string.h"
#include "platform/console.h"
#include "platform/file.h"

namespace Ostrak::VornaFr {

PatchRun::PatchRun() {
    work.reserve(audioBlockSize);
    discs[0].dataSize = usDataTrackSize[0];
    discs[1].dataSize = usDataTrackSize[1];
}

void removeSourceTemp() { Platform::removeFile(sourceTemp); }
void removeTargetTemp() { Platform::removeFile(targetTemp); }

void removeTemporaryFiles() {
    removeSourceTemp();
    removeTargetTemp();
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

}  // namespace Ostrak::VornaFr
