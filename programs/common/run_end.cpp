// SPDX-License-Identifier: MIT
#include "programs/common/run_end.h"

#include "core/console.h"
#include "core/string.h"
#include "platform/console.h"
#include "platform/file.h"
#include "programs/common/run_guard.h"
#include "programs/common/space_check.h"
#include "programs/common/staged_outputs.h"

namespace Ostrak {

// The removal's result is dropped because the file may never have been made in this run, and its
// absence is the state wanted anyway.
void removeSourceTemp() { static_cast<void>(Platform::removeFile(sourceTemp)); }
void removeTargetTemp() { static_cast<void>(Platform::removeFile(targetTemp)); }

// Both removals are always tried, since a failure on the source file does not stop the removal of
// the target file.
void removeTemporaryFiles() {
    removeSourceTemp();
    removeTargetTemp();
}

void waitForEnter() {
    // The run is over: a second run may start while this one's message is read.
    unlockRunFolder();
    // This blocks until a key is read; because the unlock above cleared the interrupt list, an
    // interrupt during this wait removes nothing.
    Platform::consoleReadChar();
}

String displayed(const String& path) { return String(Platform::displayPath(path.c_str()).c_str()); }

bool fail(StagedOutputs& outputs, const char* text) {
    // The outputs go before the message is printed, so no staged file is left behind while the
    // player reads it and presses Enter.
    outputs.discard();
    Print(text);
    waitForEnter();
    return false;
}

bool fail(StagedOutputs& outputs, const char* before, const Dir& path, const char* after) {
    String text(before);
    text.append(displayed(path.text())).append(after);
    return fail(outputs, text.c_str());
}

bool failRead(StagedOutputs& outputs, const FileFailureTexts& texts, const Dir& path) {
    removeTemporaryFiles();
    return fail(outputs, texts.unreadable, path, texts.pathEnd);
}

bool failWrite(StagedOutputs& outputs, const FileFailureTexts& texts, const Dir& path) {
    removeTemporaryFiles();
    return fail(outputs, texts.unwritable, path, texts.pathEnd);
}

bool checkOutputSpace(StagedOutputs& outputs, const FileFailureTexts& texts, const Dir& output,
                      std::uint64_t needed, std::uint64_t largest) {
    const SpaceCheck check = checkSpace(output, needed, largest);
    // A system whose free space cannot be read yields the default check, which counts as enough,
    // so only a known shortfall or a file-size limit stops the run here.
    if (check.enough) return true;
    String text(texts.unwritable);
    text.append(displayed(output.text())).append(texts.pathEnd);
    text.append(spaceFigures(check, texts.spaceBefore, texts.spaceMiddle, texts.spaceAfter));
    return fail(outputs, text.c_str());
}

}  // namespace Ostrak
