// SPDX-License-Identifier: MIT
#include "core/open_files.h"

#include <iterator>
#include <string>

#include "core/file_io.h"
#include "core/folders.h"

namespace Ostrak::FileIo {

namespace {

using Platform::OpenMode;

// Files opened to be written get no read-ahead hint: on Linux the sequential hint
// also slows down writing a new file (about a tenth of a large copy's time).
bool openWithFolders(Platform::File& file, const Dir& target, OpenMode mode) {
    if (file.open(target.c_str(), mode, false)) return true;
    makeFolders(target);
    return file.open(target.c_str(), mode, false);
}

// Read opens never create; the write modes create missing folders as a plain write
// does.
bool openFor(Platform::File& file, const Dir& path, OpenMode mode, bool sequential) {
    const bool create = mode == OpenMode::Write || mode == OpenMode::Truncate;
    return create ? openWithFolders(file, path, mode) : file.open(path.c_str(), mode, sequential);
}

// The files kept open inside KeepFilesOpen scopes, reused in turn.
struct HeldFile {
    std::string path;
    Platform::File file;
    bool writable = false;
};

struct HeldFiles {
    int depth = 0;
    HeldFile slots[3];
    unsigned next = 0;

    void closeAll() {
        for (HeldFile& slot : slots) slot.file.close();
    }

    // The open slot that holds path under this very spelling; nullptr when none does.
    HeldFile* find(const Dir& path) {
        HeldFile* found = nullptr;
        for (HeldFile& candidate : slots) {
            if (candidate.file.isOpen() && candidate.path == path.c_str()) found = &candidate;
        }
        return found;
    }

    // A file held under another spelling of path's name keeps its lock, which refuses
    // an open of path; letting the held file go would throw that away.
    bool holdsUnderAnotherName(const Dir& path) const {
        for (const HeldFile& candidate : slots) {
            if (candidate.file.isOpen() && Platform::sameFile(candidate.path.c_str(), path.c_str()))
                return true;
        }
        return false;
    }

    // The next slot in turn, passing over the one whose file is keep.
    HeldFile& takeSlot(const Platform::File* keep) {
        if (&slots[next].file == keep) next = (next + 1) % std::size(slots);
        HeldFile& slot = slots[next];
        next = (next + 1) % std::size(slots);
        return slot;
    }
};

HeldFiles held;

}  // namespace

bool TransferFile::open(const Dir& path, OpenMode mode, bool sequential,
                        const Platform::File* keep) {
    if (held.depth == 0) {
        used_ = &own_;
        return openFor(own_, path, mode, sequential);
    }
    const bool write = mode != OpenMode::Read;
    HeldFile* slot = held.find(path);
    if (slot != nullptr && (slot->writable || !write)) {
        used_ = &slot->file;
        return mode != OpenMode::Truncate || (slot->file.seek(0) && slot->file.setEnd());
    }
    if (slot == nullptr) {
        if (held.holdsUnderAnotherName(path)) return false;
        slot = &held.takeSlot(keep);
    }
    if (&slot->file == keep) return false;
    slot->file.close();
    if (!openFor(slot->file, path, mode, sequential)) return false;
    slot->path = path.c_str();
    slot->writable = write;
    used_ = &slot->file;
    return true;
}

KeepFilesOpen::KeepFilesOpen() { ++held.depth; }

KeepFilesOpen::~KeepFilesOpen() {
    if (--held.depth == 0) held.closeAll();
}

}  // namespace Ostrak::FileIo
