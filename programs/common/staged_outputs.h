// SPDX-License-Identifier: MIT
// The images and CUE sheets a run writes. Each is written first under a temporary
// path and takes its final name only once the whole run has succeeded, so that a
// failed run never leaves a file under a final name that looks finished, and keeps
// the outputs of an earlier successful run as they were. The temporary path is the
// final file name in the folder "~new.tmp" beside it: a CUE sheet names its image by
// file name, so the names are final from the start, and a rename within one volume
// is one step.
#pragma once

#include <string>
#include <vector>

#include "core/dir.h"

namespace Ostrak {

// The folder, beside the final paths, that holds the outputs until they take their names.
inline constexpr const char* stagingFolderName = "~new.tmp";

class StagedOutputs {
public:
    StagedOutputs() = default;
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;
    // Removes the staged files unless they were committed.
    ~StagedOutputs();

    // Registers the output whose final path is path; returns where to write it.
    Dir add(const Dir& path);
    // The temporary path of a registered output (any path: where it would be).
    static Dir staged(const Dir& path);

    // The run's claim on its outputs, made before anything is written: when an output
    // is one of inputs, returns its final path (amongInputs) and touches nothing.
    // Otherwise settles a commit an earlier run left unfinished (see commit; when its
    // files cannot be put back, returns the first final path and leaves them),
    // removes what an earlier, interrupted run left at the temporary paths, makes
    // these the outputs every failure (fail, run_end.h) and every interrupt removes
    // (run_guard.h) and returns nullptr. Until then discard removes nothing, so a
    // refused run never touches a file that may be one of its inputs.
    const Dir* claim(const std::vector<Dir>& inputs);
    // Gives every output its final name, or none: the list of names is written into
    // the staging folder ("commit.txt"), each earlier output at a final path is moved
    // aside (its staged path with ".old"), then each new one takes its final name,
    // and the earlier ones are removed. When a move fails, the new outputs go back
    // to the staging folder and the earlier ones to their names; when the process
    // dies in between, the next run's claim does the same from the list, or finishes
    // the commit when every new output had already taken its name. False with failed
    // set to the final path that could not be taken.
    bool commit(Dir& failed);
    // Removes the staged files and the staging folder (not after a commit that could
    // not be undone: its files wait for the next run).
    void discard();
    // The staged paths and the staging folder, for the removal on interrupt.
    void stagedPaths(std::vector<std::string>& files, std::vector<std::string>& folders) const;

private:
    // The final path of the first output that is one of inputs (the same file on
    // disk, whatever the spelling of its path, at its final or its temporary path);
    // nullptr when none is.
    const Dir* amongInputs(const std::vector<Dir>& inputs) const;
    void removeStaged() const;
    void removeStagingFolders() const;
    // Settles the commit whose journal the staging folder holds, if any; false when
    // its files could not all be put back.
    static bool repairCommit(const String& staging);
    // Whether every output lies in one folder (and so in one staging folder).
    bool inOneFolder() const;

    std::vector<Dir> finals_;
    bool begun_ = false;
    bool committed_ = false;
    bool kept_ = false;
};

}  // namespace Ostrak
