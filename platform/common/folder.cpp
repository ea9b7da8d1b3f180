// SPDX-License-Identifier: MIT
// The folder listing of both sides: each system reads one folder whole, and the
// listing hands the entries out in byte order, so that walks are the same on every
// system and repeatable.
#include "platform/folder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/common/primitives.h"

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

}  // namespace Ostrak::Platform
