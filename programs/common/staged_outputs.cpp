// SPDX-License-Identifier: MIT
#include "programs/common/staged_outputs.h"

#include <cstring>

#include "core/string.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "programs/common/run_guard.h"

namespace Ostrak {

namespace {

// In the staging folder during a commit: the final file names of the outputs, one
// a line; and each earlier output, moved aside under its name with this ending.
constexpr const char* journalName = "commit.txt";
constexpr const char* asideEnding = ".old";

String stagingFolder(const Dir& path) {
    Dir folder(path);
    folder.dropFileName();
    String text(folder.text());
    return text.append(stagingFolderName);
}

std::string inStaging(const String& folder, const std::string& name) {
    std::string path(folder.c_str());
    return path.append("\\").append(name);
}

// The output folder's path for a name ("" is the current folder).
std::string inOutputFolder(const String& staging, const std::string& name) {
    std::string folder(staging.c_str(), staging.size() - std::strlen(stagingFolderName));
    return folder.append(name);
}

bool writeJournal(const std::string& path, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text.append(name).append("\n");
    Platform::File file;
    // Not flushed to the device: the outputs it lists are not either, and a flush would
    // wait for every byte the run wrote before.
    return file.open(path.c_str(), Platform::OpenMode::Truncate, false) &&
           file.write(text.data(), text.size());
}

// The names a journal lists; false when there is no journal.
bool readJournal(const std::string& path, std::vector<std::string>& names) {
    Platform::File file;
    std::uint64_t size = 0;
    if (!file.open(path.c_str(), Platform::OpenMode::Read, false) || !file.size(size) ||
        size > 1 << 16) {
        return false;
    }
    std::string text(size, '\0');
    if (!file.read(text.data(), text.size())) return false;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string name = text.substr(start, end - start);
        // A name of the output folder itself, never a path elsewhere.
        if (!name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." &&
            name != "..") {
            names.push_back(name);
        }
    }
    return true;
}

// The outputs of a commit that did not finish, in the state the commit left: when
// every new output had taken its final name, the commit is completed (the earlier
// ones, moved aside, are removed); otherwise it is undone: each new output that had
// taken its final name goes back to the staging folder and each earlier output
// back to its name. True when that succeeded: the journal is then removed.
// Each output as its final and its staged path.
struct Move {
    std::string final;
    std::string staged;
};

bool settle(const std::vector<Move>& moves, const std::string& journal) {
    bool allMoved = true;
    for (const Move& move : moves) {
        if (Platform::isFile(move.staged.c_str())) allMoved = false;
    }
    bool settled = true;
    for (const auto& [final, staged] : moves) {
        const std::string aside = staged + asideEnding;
        if (allMoved) {
            static_cast<void>(Platform::removeFile(aside.c_str()));
            continue;
        }
        if (!Platform::isFile(staged.c_str()) && Platform::isFile(final.c_str())) {
            settled = Platform::replaceFile(final.c_str(), staged.c_str()) && settled;
        }
        if (Platform::isFile(aside.c_str())) {
            settled = Platform::replaceFile(aside.c_str(), final.c_str()) && settled;
        }
    }
    if (settled && !journal.empty()) static_cast<void>(Platform::removeFile(journal.c_str()));
    return settled;
}

}  // namespace

StagedOutputs::~StagedOutputs() { discard(); }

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
    for (const Dir& output : finals_)
        static_cast<void>(Platform::removeFile(staged(output).c_str()));
    removeStagingFolders();
}

void StagedOutputs::removeStagingFolders() const {
    for (const Dir& output : finals_)
        static_cast<void>(Platform::removeFolder(stagingFolder(output).c_str()));
}

const Dir* StagedOutputs::claim(const std::vector<Dir>& inputs) {
    if (const Dir* written = amongInputs(inputs)) return written;
    // Outputs that an earlier commit left half moved and that cannot be put back now
    // are left as they are, the journal with them: this run would overwrite them.
    if (!finals_.empty() && !repairCommit(stagingFolder(finals_.front()))) return &finals_.front();
    begun_ = true;
    removeStaged();
    guardStagedOutputs(this);
    return nullptr;
}

bool StagedOutputs::repairCommit(const String& staging) {
    const std::string journal = inStaging(staging, journalName);
    std::vector<std::string> names;
    if (!readJournal(journal, names)) return true;
    std::vector<Move> moves;
    moves.reserve(names.size());
    for (const std::string& name : names) {
        moves.push_back({inOutputFolder(staging, name), inStaging(staging, name)});
    }
    return settle(moves, journal);
}

bool StagedOutputs::inOneFolder() const {
    const String folder = stagingFolder(finals_.front());
    for (const Dir& output : finals_) {
        if (stagingFolder(output) != folder) return false;
    }
    return true;
}

bool StagedOutputs::commit(Dir& failed) {
    if (finals_.empty()) return committed_ = true;
    guardCommit();
    const String staging = stagingFolder(finals_.front());
    std::vector<Move> moves;
    std::vector<std::string> names;
    for (const Dir& output : finals_) {
        moves.push_back({output.c_str(), staged(output).c_str()});
        names.emplace_back(output.fileNamePart().text().c_str());
    }
    // The list lets the next run settle a commit cut short; it names files of one
    // folder, so outputs spread over several folders are only undone in this run.
    const std::string journal = inOneFolder() ? inStaging(staging, journalName) : std::string();
    failed = finals_.front();
    bool done = journal.empty() || writeJournal(journal, names);
    // The earlier outputs aside, then the new ones in: a failure or a crash between
    // the two leaves the journal, by which the outputs go back to the earlier set.
    for (std::size_t i = 0; done && i < finals_.size(); ++i) {
        const Dir& output = finals_[i];
        const std::string aside = std::string(staged(output).c_str()) + asideEnding;
        if (Platform::isFile(output.c_str()) &&
            !Platform::replaceFile(output.c_str(), aside.c_str())) {
            failed = output;
            done = false;
        }
    }
    for (std::size_t i = 0; done && i < finals_.size(); ++i) {
        const Dir& output = finals_[i];
        if (!Platform::replaceFile(staged(output).c_str(), output.c_str())) {
            failed = output;
            done = false;
        }
    }
    if (!done) {
        // Undone when it can be; otherwise every file stays, with the journal, for the
        // next run to settle.
        if (settle(moves, journal)) {
            discard();
        } else {
            kept_ = true;
        }
        return false;
    }
    committed_ = true;
    settle(moves, journal);
    removeStagingFolders();
    return true;
}

void StagedOutputs::discard() {
    if (begun_ && !committed_ && !kept_) removeStaged();
}

void StagedOutputs::stagedPaths(std::vector<std::string>& files,
                                std::vector<std::string>& folders) const {
    for (const Dir& output : finals_) {
        files.emplace_back(staged(output).c_str());
        folders.emplace_back(stagingFolder(output).c_str());
    }
}

}  // namespace Ostrak
