// SPDX-License-Identifier: MIT
// The state one run of vorna_undub carries from the package check to the last
// step, and the steps in the order main runs them. Each step prints its own lines;
// on a failure it prints the failure's message, waits for Enter and returns false.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/buffer.h"
#include "core/dir.h"
#include "core/file.h"
#include "discimage/fileiso.h"
#include "programs/common/run_end.h"
#include "programs/common/staged_outputs.h"
#include "programs/vorna_discs/vorna_discs.h"
#include "programs/vorna_undub/archive_rebuild.h"
#include "programs/vorna_undub/game_data.h"
#include "programs/vorna_undub/messages.h"

namespace Ostrak::Undub {

inline constexpr const char* packageName = "jap_data.dat";
inline constexpr std::uint64_t packageSize = 759601920;

// A patched copy of the boot executable or of a file a patch row changes, built for
// disc 1 and reused for disc 2.
struct WorkFile {
    const char* name = nullptr;  // the catalogue's name
    FileBin file;
};

struct UndubRun {
    VornaDisc& disc(int number) { return discs[number - 1]; }

    const char* searchFolder = nullptr;  // the discs' folder; null: the current one
    FileBin package{packageName};
    RowSources sources;
    FileBin candidate;  // the folder walk's file, and each transfer in turn
    // Each opened when accepted; the outputs are
    // Undub_patched\Vorna[_fr]_cd<n>_undub.bin.
    VornaDiscs discs;
    StagedOutputs outputs;  // both images and their CUE sheets
    bool us = false;
    Track2Source track2;
    UndubEntry* catalogue = nullptr;

    // Each disc sector said corrected, as disc number × 2^32 + LBA: a sector read twice
    // is said once.
    std::vector<std::uint64_t> correctedSectors;

    Buffer archive;  // the new VORNDATA.FIL
    Buffer exeToc;   // its table for the boot executable
    std::vector<std::unique_ptr<WorkFile>> workFiles;
};

void print(const Message& message);
// Removes the run's outputs being written (outputs), prints the message and waits for
// Enter; always false, for "return fail(...)".
bool fail(StagedOutputs& outputs, const Message& message);
// The same with a path between two messages.
bool fail(StagedOutputs& outputs, const Message& before, const String& path, const Message& after);
bool failUnreadable(StagedOutputs& outputs, const String& path);

// Package check and search (search.cpp).
bool checkPackage(UndubRun& run);
bool findDiscs(UndubRun& run);
bool findSeparateTrack2(UndubRun& run);
void chooseCatalogue(UndubRun& run);
// Refuses, before anything is written, a run whose outputs include one of its inputs.
bool claimOutputs(UndubRun& run);

// Steps 1 and 2 (steps.cpp).
bool buildArchive(UndubRun& run);
bool replaceFiles(UndubRun& run);
bool writeImages(UndubRun& run);

}  // namespace Ostrak::Undub
