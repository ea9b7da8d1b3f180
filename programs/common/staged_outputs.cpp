// SPDX-License-Identifier: MIT
#include "programs/common/staged_outputs.h"

#include "core/string.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak {

namespace {

StagedOutputs* runOutputs = nullptr;

String stagingFolder(const Dir& path) {
    Dir folder(path);
    folder.dropFileName();
    String text(folder.text());
    return text.append(stagingFolderName);
}

}  // namespace

StagedOutputs::~StagedOutputs() {
    discard();
    if (runOutputs == this) runOutputs = nullptr;
}

Dir StagedOutputs::staged(const Dir& path) {
    String text = stagingFolder(path);
    text.appendChar('\\').append(path.fileNamePart().text());
    return Dir(text, false, kPathFile);
}

Dir StagedOutputs::add(const Dir& path) {
    finals_.push_back(path);
    return staged(path);
}

const Dir* StagedOutputs::amongInputs(const std::vector<Dir>& inputs) const {
    for (const Dir& output : finals_) {
        for (const Dir& written : {output, staged(output)}) {
            for (const Dir& input : inputs) {
                if (Platform::sameFile(input.c_str(), written.c_str())) return &output;
            }
        }
    }
    return nullptr;
}

void StagedOutputs::removeStaged() const {
    for (const Dir& output : finals_) Platform::removeFile(staged(output).c_str());
    if (!finals_.empty()) Platform::removeFolder(stagingFolder(finals_.front()).c_str());
}

const Dir* StagedOutputs::claim(const std::vector<Dir>& inputs) {
    if (const Dir* written = amongInputs(inputs)) return written;
    begun_ = true;
    removeStaged();
    setRunOutputs(this);
    return nullptr;
}

bool StagedOutputs::commit(Dir& failed) {
    for (const Dir& output : finals_) {
        if (!Platform::replaceFile(staged(output).c_str(), output.c_str())) {
            failed = output;
            discard();
            return false;
        }
    }
    committed_ = true;
    if (!finals_.empty()) Platform::removeFolder(stagingFolder(finals_.front()).c_str());
    return true;
}

void StagedOutputs::discard() {
    if (begun_ && !committed_) removeStaged();
}

void setRunOutputs(StagedOutputs* outputs) { runOutputs = outputs; }

void discardRunOutputs() {
    if (runOutputs != nullptr) runOutputs->discard();
}

}  // namespace Ostrak
