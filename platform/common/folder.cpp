// SPDX-License-Identifier: MIT
// The folder listing of both sides: each system reads one folder whole, and the
// listing hands the entries out in byte order, so that walks are the same on every
// system and repeatable. And what both sides of FolderHandle share: ownership of the
// handle, and the choice of a free name for a new file.
#include "platform/folder.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "platform/common/primitives.h"
#include "platform/folder_handle.h"

namespace Ostrak::Platform {

namespace {

struct ListingState {
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

}  // namespace

FolderListing::FolderListing(FolderListing&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

FolderListing::~FolderListing() { close(); }

bool FolderListing::start(const char* path) {
    close();
    std::vector<FolderEntry> entries;
    if (!readFolderEntries(path, entries)) return false;
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    state_ = new ListingState{std::move(entries)};
    return true;
}

bool FolderListing::next(FolderEntry& entry) {
    auto* state = static_cast<ListingState*>(state_);
    if (state == nullptr || state->next >= state->entries.size()) return false;
    entry = state->entries[state->next++];
    return true;
}

bool FolderListing::isOpen() const { return state_ != nullptr; }

void FolderListing::close() {
    delete static_cast<ListingState*>(state_);
    state_ = nullptr;
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FolderHandle::~FolderHandle() { close(); }

bool FolderHandle::createTemporary(File& file, std::string& name) const {
    static thread_local std::mt19937 pick{std::random_device{}()};
    // A taken name is skipped, never opened; a few tries find a free one unless the
    // folder is full of such names.
    for (int attempt = 0; attempt < 64; ++attempt) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, "~ravelin-%08x.tmp",
                      static_cast<unsigned>(pick()));
        if (createFile(file, candidate)) {
            name = candidate;
            return true;
        }
        if (!lastCreateFoundName()) return false;
    }
    return false;
}

}  // namespace Ostrak::Platform
