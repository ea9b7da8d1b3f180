// SPDX-License-Identifier: MIT
#include "programs/common/run_end.h"

#include "core/console.h"
#include "core/string.h"
#include "platform/console.h"
#include "platform/file.h"
#include "programs/common/staged_outputs.h"

namespace Ostrak {

void removeSourceTemp() { Platform::removeFile(sourceTemp); }
void removeTargetTemp() { Platform::removeFile(targetTemp); }

void removeTemporaryFiles() {
    removeSourceTemp();
    removeTargetTemp();
}

void waitForEnter() { Platform::consoleReadChar(); }

String displayed(const String& path) { return String(Platform::displayPath(path.c_str()).c_str()); }

bool fail(const char* text) {
    discardRunOutputs();
    Print(text);
    waitForEnter();
    return false;
}

bool fail(const char* before, const Dir& path, const char* after) {
    String text(before);
    text.append(displayed(path.text())).append(after);
    return fail(text.c_str());
}

bool failRead(const FileFailureTexts& texts, const Dir& path) {
    removeTemporaryFiles();
    return fail(texts.unreadable, path, texts.pathEnd);
}

bool failWrite(const FileFailureTexts& texts, const Dir& path) {
    removeTemporaryFiles();
    return fail(texts.unwritable, path, texts.pathEnd);
}

}  // namespace Ostrak
