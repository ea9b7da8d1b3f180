// SPDX-License-Identifier: MIT
#include "programs/common/run_guard.h"

#include <string>
#include <vector>

#include "platform/run.h"
#include "programs/common/run_end.h"
#include "programs/common/staged_outputs.h"

namespace Ostrak {

namespace {

Platform::RunLock runLock;
// This is set only when take reports Held, so any other outcome that is not Busy runs unlocked and
// leaves the lock file off the interrupt list.
bool lockHeld = false;
bool withTemps = false;

void guard(const StagedOutputs* outputs, bool committing) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // During a commit, only the lock file stays on the list, so an interrupt cannot remove a new
    // or earlier output that is halfway through its move.
    if (!committing) {
        if (withTemps) files = {sourceTemp, targetTemp};
        if (outputs != nullptr) outputs->stagedPaths(files, folders);
    }
    if (lockHeld) files.emplace_back(runLockName);
    Platform::removeOnInterrupt(files, folders);
}

}  // namespace

bool lockRunFolder(bool translationTemps) {
    const Platform::RunLock::Outcome outcome = runLock.take(runLockName);
    if (outcome == Platform::RunLock::Outcome::Busy) return false;
    lockHeld = outcome == Platform::RunLock::Outcome::Held;
    withTemps = translationTemps;
    guard(nullptr, false);
    return true;
}

void unlockRunFolder() {
    // The interrupt list is emptied before the lock is released, so a later interrupt cannot
    // remove a lock file that another run has taken since.
    Platform::removeOnInterrupt({}, {});
    runLock.release();
    lockHeld = false;
}

void guardStagedOutputs(const StagedOutputs* outputs) { guard(outputs, false); }
void guardCommit() { guard(nullptr, true); }

}  // namespace Ostrak
