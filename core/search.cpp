// SPDX-License-Identifier: MIT
#include "core/search.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "platform/console.h"
#include "platform/folder.h"

namespace Ostrak {

FolderSearch::FolderSearch() = default;

FolderSearch::FolderSearch(const FolderSearch& /*other*/) {}

FolderSearch& FolderSearch::operator=(const FolderSearch& other) {
    if (this != &other) reset();
    return *this;
}

FolderSearch::~FolderSearch() = default;

void FolderSearch::closeLevels() {
    if (listings_) {
        for (std::uint32_t level = 0; level < kMaxDepth; ++level) listings_[level].close();
    }
    depth_ = 0;
}

void FolderSearch::reset() {
    closeLevels();
    root_ = Dir();
    folder_ = Dir();
    givenFolder_.clear();
}

bool FolderSearch::matches(const char* pattern, const char* name) const {
    if (std::strcmp(pattern, "*") == 0) return true;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return false;
    const char* ext = dot + 1;
    if (std::strlen(ext) != std::strlen(pattern)) return false;
    for (std::size_t i = 0; ext[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(ext[i])) !=
            std::tolower(static_cast<unsigned char>(pattern[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

// Components of an absolute folder path, each without its "\".
std::uint32_t sharedComponents(const Dir& a, const Dir& b) {
    const std::uint32_t limit = std::min(a.depth(), b.depth());
    std::uint32_t shared = 0;
    while (shared < limit && a.subPath(shared, 1) == b.subPath(shared, 1)) ++shared;
    return shared;
}

Dir folderPath(const std::string& text) { return Dir(text.c_str(), false, kPathFolder); }

}  // namespace

Dir FolderSearch::pathOf(const char* name, std::uint8_t pathMode, const Dir& current) const {
    Dir found(folder_);  // absolute
    if (pathMode == kFoundAsGiven) {
        // The caller's start folder, then the sub-folders below it, so that the path
        // names the file that was found.
        Dir given;
        if (!givenFolder_.empty()) given.assign(givenFolder_, kPathFolder);
        const Dir below = folder_.subPath(root_.depth(), folder_.depth() - root_.depth());
        found = given;
        if (!below.empty()) found.insert(below.text(), found.depth(), kPathFolder);
    } else if (pathMode == kFoundRelative) {
        const std::uint32_t shared = sharedComponents(folder_, current);
        if (shared >= 2) {
            Dir relative;
            for (std::uint32_t up = shared; up < current.depth(); ++up) {
                relative.insert("..\\", relative.depth(), kPathFolder);
            }
            const Dir rest = folder_.subPath(shared, folder_.depth() - shared);
            if (!rest.empty()) relative.insert(rest.text(), relative.depth(), kPathFolder);
            found = relative;
        }
    }
    found.insert(name, found.depth(), kPathFile);
    return found;
}

bool FolderSearch::findNext(Dir& found, const char* pattern, std::uint8_t pathMode,
                            const char* folder, bool noRecurse) {
    const std::string remembered = Platform::currentFolder();
    std::string startText = remembered;
    if (folder != nullptr) {
        // Resolved against the current folder, which stays as it is.
        startText = Platform::absoluteFolder(folder);
        if (startText.empty()) {
            errorRecord.raise(ErrorDomain::Files, kFileNoFolder, folder);
            return false;
        }
    }
    const Dir newRoot = folderPath(startText);
    if (root_.empty() || newRoot != root_) {
        closeLevels();
        if (!listings_) listings_ = std::make_unique<Platform::FolderListing[]>(kMaxDepth);
        root_ = newRoot;
        folder_ = newRoot;
        givenFolder_ = folder != nullptr ? folder : "";
    }
    const Dir current = folderPath(remembered);
    Platform::FolderEntry entry;
    while (true) {
        Platform::FolderListing& level = listings_[depth_];
        if (!level.isOpen() && !level.start(folder_.c_str())) {
            reset();
            errorRecord.succeed();
            return false;
        }
        if (!level.next(entry)) {
            level.close();
            if (depth_ == 0) {
                reset();
                errorRecord.succeed();
                return false;
            }
            --depth_;
            folder_.up();
            continue;
        }
        if (entry.name == "." || entry.name == "..") continue;
        if (!entry.isFolder) {
            if (!matches(pattern, entry.name.c_str())) continue;
            found = pathOf(entry.name.c_str(), pathMode, current);
            errorRecord.succeed();
            return true;
        }
        if (noRecurse || entry.name.find('?') != std::string::npos || depth_ + 1 >= kMaxDepth) {
            continue;
        }
        ++depth_;
        folder_.insert((entry.name + "\\").c_str(), folder_.depth(), kPathFolder);
    }
}

namespace {

void printListed(const String& line) {
    if (MessageLanguage() == kLanguageFrench) {
        Print(line);
    } else {
        PrintPlain(line);
    }
}

// Asks until the answer is 0 or a number from 1 to count; 0 also when the input ends.
std::uint32_t askNumber(std::uint32_t count) {
    while (true) {
        PrintMessage("\nWhat is the file to open ?\nEnter number (0 : none): ",
                     "\nQuel fichier souhaitez-vous ouvrir ?\nEntrez un nombre (0 : aucun): ");
        long answer = 0;
        if (Platform::consoleReadNumber(answer)) {
            if (answer == 0) return 0;
            // Compared as unsigned, so a negative answer is out of range.
            if (static_cast<unsigned long>(answer) <= count) {
                return static_cast<std::uint32_t>(answer);
            }
        } else if (!Platform::consoleSkipLine()) {
            return 0;  // no number and no more input: nothing can be chosen
        }
        PrintPlain("\n");
    }
}

}  // namespace

bool chooseFile(FolderSearch& search, Dir& found, const char* pattern, std::uint8_t pathMode,
                const char* folder) {
    const Dir kept(found);
    search.reset();
    std::uint32_t count = 0;
    while (search.findNext(found, pattern, pathMode, folder, false)) {
        ++count;
        printListed(String(count).append(" - ").append(found.text()).append("\n"));
    }
    if (errorRecord.code != 0) {
        found = kept;
        return false;
    }
    const std::uint32_t chosen = askNumber(count);
    // The rest of the answer's line is consumed, so that a later wait for Enter waits.
    Platform::consoleSkipLine();
    if (chosen == 0) {
        found = kept;
        errorRecord.code = ErrorRecord::kCancelled;
        return false;
    }
    for (std::uint32_t i = 0; i < chosen; ++i) {
        if (!search.findNext(found, pattern, pathMode, folder, false)) {
            // The folder changed since it was listed.
            search.reset();
            found = kept;
            errorRecord.raise(ErrorDomain::Files, kFileOpen, folder != nullptr ? folder : "");
            return false;
        }
    }
    search.reset();
    return true;
}

}  // namespace Ostrak
