// SPDX-License-Identifier: MIT
// The file each transfer of file_io.h works on: opened for that transfer and closed
// with it, or one of the few files an OpenFiles object holds open from one transfer
// to the next.
#pragma once

#include <string>

#include "core/dir.h"
#include "platform/file.h"

namespace Ostrak::FileIo {

// The last few files the transfers given this object used, kept open from one call
// to the next instead of being opened and closed each time: a long run of small
// transfers (a disc rebuild) then costs no more system calls than the data needs.
// The files stay locked for exclusive use while they are held, so the object must
// go (or closeAll be called) before anything else (another process, a removal)
// needs them. Its owner passes it to every transfer of that run: transfers of one
// file must share one object, since a file held by one refuses the open of another.
// One object serves one thread.
class OpenFiles {
public:
    OpenFiles() = default;
    ~OpenFiles() { closeAll(); }
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;

    void closeAll();

private:
    friend class TransferFile;

    struct HeldFile {
        std::string path;
        Platform::File file;
        bool writable = false;
    };

    // The open slot that holds path under this very spelling; nullptr when none does.
    HeldFile* find(const Dir& path);
    // A file held under another spelling of path's name keeps its lock, which
    // refuses an open of path; letting the held file go would throw that away.
    bool holdsUnderAnotherName(const Dir& path) const;
    // The next slot in turn, passing over the one whose file is keep.
    HeldFile& takeSlot(const Platform::File* keep);

    HeldFile slots_[3];
    unsigned next_ = 0;
};

class TransferFile {
public:
    // held: the open files to take the file from and leave it in; null: the
    // transfer opens its own file and closes it when it ends.
    explicit TransferFile(OpenFiles* held) : held_(held) {}

    // Opens path in mode (sequential: the read-ahead hint). Read and WriteExisting
    // never create; Write and Truncate create the file and its missing folders.
    // keep: a file another TransferFile of the same transfer uses, whose slot must not
    // be taken over. False when the file cannot be opened, or when it is held open
    // under another spelling of its path (that file's lock refuses the open).
    [[nodiscard]] bool open(const Dir& path, Platform::OpenMode mode, bool sequential = true,
                            const Platform::File* keep = nullptr);
    Platform::File& file() { return *used_; }

private:
    OpenFiles* held_;
    Platform::File own_;
    Platform::File* used_ = &own_;
};

}  // namespace Ostrak::FileIo
