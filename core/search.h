// SPDX-License-Identifier: MIT
// The resumable folder walk that FileBin and FileTxt carry (findNext, choose).
#pragma once

#include <cstdint>
#include <memory>

#include "core/dir.h"

namespace Ostrak {

namespace Platform {
class FolderListing;
}

// How findNext stores a found file's path.
enum FoundPathMode : std::uint8_t {
    kFoundAsGiven = 0,   // the start folder as the caller gave it, then the rest
    kFoundAbsolute = 1,  // the absolute path
    kFoundRelative = 2,  // relative to the process's current folder
};

// Walk state: one open listing per folder level (at most kMaxDepth), the level being
// listed, the start folder and the folder being listed. Copies start idle.
class FolderSearch {
public:
    static constexpr std::uint32_t kMaxDepth = 255;

    FolderSearch();
    FolderSearch(const FolderSearch& other);
    FolderSearch& operator=(const FolderSearch& other);
    ~FolderSearch();

    // The next file of the walk: found is set to its path and the result is true.
    // False with code 0 when the walk is over (the next call starts again); false
    // with Files code 4 when folder cannot be entered. pattern is "*" or an extension
    // without the dot (any case). folder null: the current folder. Folders below
    // kMaxDepth levels are not entered; names holding "?" are not entered either.
    [[nodiscard]] bool findNext(Dir& found, const char* pattern, std::uint8_t pathMode,
                                const char* folder, bool noRecurse);
    // The next findNext starts a new walk.
    void reset();
    [[nodiscard]] bool walking() const { return !root_.empty(); }

private:
    void closeLevels();
    [[nodiscard]] bool matches(const char* pattern, const char* name) const;
    [[nodiscard]] Dir pathOf(const char* name, std::uint8_t pathMode, const Dir& current) const;

    std::unique_ptr<Platform::FolderListing[]> listings_;
    std::uint32_t depth_ = 0;
    Dir root_;
    Dir folder_;
    // The start folder's text as the caller gave it (empty: none).
    String givenFolder_;
};

// The list-and-ask of choose: lists every file of the walk numbered from 1, asks for
// a number and leaves found at the chosen file. False with code -1 (cancelled) when
// the user answers 0 or the input ends; false with the walk's error when it fails.
// found is restored in both cases.
[[nodiscard]] bool chooseFile(FolderSearch& search, Dir& found, const char* pattern,
                              std::uint8_t pathMode, const char* folder);

}  // namespace Ostrak
