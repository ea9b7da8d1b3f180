// SPDX-License-Identifier: MIT
// One run at a time in a folder, and what a run leaves when the player interrupts it
// (Ctrl+C, Ctrl+Break, the console window closed, a signal that ends the process).
//
// A run works in the current folder: its temporary files, its staged outputs and
// their final names all lie there or below. Two runs there at once would remove or
// claim each other's files, so a run holds the lock file "~lock.tmp" there from
// before its first removal until it waits for Enter at its end; the system lets go
// of it when the process dies.
#pragma once

namespace Ostrak {

class StagedOutputs;

inline constexpr const char* runLockName = "~lock.tmp";

// Takes the folder's lock for the rest of the run and installs the interrupt
// clean-up (the translation's temporary files with translationTemps). False when
// another run holds the lock: nothing was touched and the caller refuses the run. A
// folder where no lock file can be made (read-only, for one) runs unlocked: its run
// writes nothing there either.
bool lockRunFolder(bool translationTemps);
// Lets go of the lock; waitForEnter does, once the run is over.
void unlockRunFolder();

// What an interrupt removes: the temporary files, and from the claim on the staged
// outputs and their folder (outputs; null: none). During the commit nothing is
// removed: the next run repairs an interrupted commit (staged_outputs.h).
void guardStagedOutputs(const StagedOutputs* outputs);
void guardCommit();

}  // namespace Ostrak
