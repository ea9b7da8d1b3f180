// SPDX-License-Identifier: MIT
#include "core/open_files.h"

#include <iterator>

#include "core/folders.h"

namespace Ostrak::FileIo {

namespace {

using Platform::OpenMode;

// Files opened to be written get no read-ahead hint: on Linux the sequential hint
// also slows down writing a new file (about a tenth of a large copy's time).
bool openWithFolders(Platform::File& file, const Dir& target, OpenMode mode) {
    if (file.open(target.c_str(), mode, false)) return true;
    static_cast<void>(makeFolders(target));  // the second open tells
    return file.open(target.c_str(), mode, false);
}

// Read opens never create; the write modes create missing folders as a plain write
// does.
bool openFor(Platform::File& file, const Dir& path, OpenMode mode, bool sequential) {
    const bool create = mode == OpenMode::Write || mode == OpenMode::Truncate;
    return create ? openWithFolders(file, path, mode) : file.open(path.c_str(), mode, sequential);
}

}  // namespace

void OpenFiles::closeAll() {
    for (HeldFile& slot : slots_) slot.file.close();
}

OpenFiles::HeldFile* OpenFiles::find(const Dir& path) {
    HeldFile* found = nullptr;
    for (HeldFile& candidate : slots_) {
        if (candidate.file.isOpen() && candidate.path == path.c_str()) found = &candidate;
    }
    return found;
}

bool OpenFiles::holdsUnderAnotherName(const Dir& path) const {
    for (const HeldFile& candidate : slots_) {
        if (candidate.file.isOpen() && Platform::sameFile(candidate.path.c_str(), path.c_str()))
            return true;
    }
    return false;
}

OpenFiles::HeldFile& OpenFiles::takeSlot(const Platform::File* keep) {
    if (&slots_[next_].file == keep) next_ = (next_ + 1) % std::size(slots_);
    HeldFile& slot = slots_[next_];
    next_ = (next_ + 1) % std::size(slots_);
    return slot;
}

bool TransferFile::open(const Dir& path, OpenMode mode, bool sequential,
                        const Platform::File* keep) {
    if (held_ == nullptr) {
        used_ = &own_;
        return openFor(own_, path, mode, sequential);
    }
    const bool write = mode != OpenMode::Read;
    OpenFiles::HeldFile* slot = held_->find(path);
    if (slot != nullptr && (slot->writable || !write)) {
        used_ = &slot->file;
        return mode != OpenMode::Truncate || (slot->file.seek(0) && slot->file.setEnd());
    }
    if (slot == nullptr) {
        if (held_->holdsUnderAnotherName(path)) return false;
        slot = &held_->takeSlot(keep);
    }
    if (&slot->file == keep) return false;
    slot->file.close();
    if (!openFor(slot->file, path, mode, sequential)) return false;
    slot->path = path.c_str();
    slot->writable = write;
    used_ = &slot->file;
    return true;
}

}  // namespace Ostrak::FileIo
