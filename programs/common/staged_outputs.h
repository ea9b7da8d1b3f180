// SPDX-License-Identifier: MIT
// The images and CUE sheets a run writes. Each is written first under a temporary
// path and takes its final name only once the whole run has succeeded, so that a
// failed run never leaves a file under a final name that looks finished, and keeps
// the outputs of an earlier successful run as they were. The temporary path is the
// final file name in the folder "~new.tmp" beside it: a CUE sheet names its image by
// file name, so the names are final from the start, and a rename within one volume
// is one step.
#pragma once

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
    // Otherwise removes what an earlier, interrupted run left at the temporary paths,
    // makes these the outputs every failure removes (setRunOutputs) and returns
    // nullptr. Until then discard removes nothing, so a refused run never touches a
    // file that may be one of its inputs.
    const Dir* claim(const std::vector<Dir>& inputs);
    // Gives each output its final name, replacing what is there; the staging folder
    // is removed. False with failed set to the final path that could not be taken.
    bool commit(Dir& failed);
    // Removes the staged files and the staging folder.
    void discard();

private:
    // The final path of the first output that is one of inputs (the same file on
    // disk, whatever the spelling of its path, at its final or its temporary path);
    // nullptr when none is.
    const Dir* amongInputs(const std::vector<Dir>& inputs) const;
    void removeStaged() const;

    std::vector<Dir> finals_;
    bool begun_ = false;
    bool committed_ = false;
};

// The outputs every failure of the run removes before its message (run_end.h).
void setRunOutputs(StagedOutputs* outputs);
void discardRunOutputs();

}  // namespace Ostrak
