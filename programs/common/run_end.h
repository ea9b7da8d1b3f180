// SPDX-License-Identifier: MIT
// How a run of a console program ends after a failure: the temporary files of the
// translation are removed, the failure's text is printed and the program waits for
// Enter before it exits, so that a console window opened for it stays readable.
#pragma once

#include <cstdint>

#include "core/dir.h"
#include "core/string.h"

namespace Ostrak {

class StagedOutputs;

// The temporary files of a translation run, in the current folder: the extracted
// original files and the translated ones.
inline constexpr const char* sourceTemp = "~in.tmp";
inline constexpr const char* targetTemp = "~out.tmp";

// Each removes its file; a missing file is no error.
void removeSourceTemp();
void removeTargetTemp();
void removeTemporaryFiles();

void waitForEnter();
// A path as a player types it on this system, for messages (Platform::displayPath).
String displayed(const String& path);
// Removes the run's outputs being written (outputs: nothing before its claim, see
// staged_outputs.h), prints text (Latin-1) and waits for Enter; always false, for
// "return fail(...)".
bool fail(StagedOutputs& outputs, const char* text);
// The same with a path between two texts.
bool fail(StagedOutputs& outputs, const char* before, const Dir& path, const char* after);

// A program's texts for a failure that names a file: before the path when a read or
// a write failed, and after the path.
struct FileFailureTexts {
    const char* unreadable;
    const char* unwritable;
    const char* pathEnd;
    // The figures line after a write failure for want of space (spaceFigures).
    const char* spaceBefore;
    const char* spaceMiddle;
    const char* spaceAfter;
};
// Each removes both temporary files, then fails with the path between the texts.
bool failRead(StagedOutputs& outputs, const FileFailureTexts& texts, const Dir& path);
bool failWrite(StagedOutputs& outputs, const FileFailureTexts& texts, const Dir& path);
// Before anything is read: when the run's outputs (output the first of them; needed
// bytes in all, largest in one file) do not fit (space_check.h), fails with the write
// failure naming output and the line of figures. True when they fit.
bool checkOutputSpace(StagedOutputs& outputs, const FileFailureTexts& texts, const Dir& output,
                      std::uint64_t needed, std::uint64_t largest);

}  // namespace Ostrak
