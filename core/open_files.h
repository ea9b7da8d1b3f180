// SPDX-License-Identifier: MIT
// The file each transfer of file_io.h works on: opened for that transfer and closed
// with it, or, inside a KeepFilesOpen scope, one of the few files held open from one
// transfer to the next.
#pragma once

#include "core/dir.h"
#include "platform/file.h"

namespace Ostrak::FileIo {

class TransferFile {
public:
    // Opens path in mode (sequential: the read-ahead hint). Read and WriteExisting
    // never create; Write and Truncate create the file and its missing folders.
    // keep: a file another TransferFile of the same transfer uses, whose slot must not
    // be taken over. False when the file cannot be opened, or when it is held open
    // under another spelling of its path (that file's lock refuses the open).
    bool open(const Dir& path, Platform::OpenMode mode, bool sequential = true,
              const Platform::File* keep = nullptr);
    Platform::File& file() { return *used_; }

private:
    Platform::File own_;
    Platform::File* used_ = &own_;
};

}  // namespace Ostrak::FileIo
