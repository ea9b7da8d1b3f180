// SPDX-License-Identifier: MIT
// The transfers of the disc image library, over the file layer. Every transfer
// opens, moves and closes the file itself, unless it is given the OpenFiles object
// (held, core/open_files.h) of a run of transfers, such as a rebuild, which keeps
// its files open from one transfer to the next until the run ends: no file stays
// open between calls of the library.
#pragma once

#include <cstdint>

#include "core/dir.h"
#include "core/file.h"
#include "core/open_files.h"

namespace Ostrak {

// Files move in chunks of this many sectors (about 2 MB raw, well under the
// 10240-sector limit of one transfer). A chunk must stay small enough to remain in
// the processor's cache from its read through its renumbering to its write: each
// byte then crosses main memory only on its way in and out, as in the system's
// own file copy. Chunks of tens of megabytes do not fit and cost every byte two
// more trips through main memory.
inline constexpr std::uint32_t chunkSectors = 896;

// Reads length bytes at pos of the file at file's path into its buffer (replacing
// it), in the open files file keeps (FileBin::keepOpenIn). False with the file error
// set; the buffer then keeps what it held.
[[nodiscard]] bool readImage(FileBin& file, std::uint64_t pos, std::uint32_t length);

// Writes length bytes of data from bufPos at pos of target, without truncating it
// (missing folders are created).
[[nodiscard]] bool writeImage(const Buffer& data, const Dir& target, std::uint64_t pos,
                              std::uint32_t bufPos, std::uint32_t length,
                              FileIo::OpenFiles* held = nullptr);

// Copies length bytes at pos of source to targetPos of target (created when
// missing, never truncated) by the system's own file copy where it has one, so the
// bytes need not pass through memory.
[[nodiscard]] bool copyImage(const Dir& source, std::uint64_t pos, const Dir& target,
                             std::uint64_t targetPos, std::uint64_t length,
                             FileIo::OpenFiles* held = nullptr);

// Size of the file at path; false with the file error set.
[[nodiscard]] bool imageSize(const Dir& path, std::uint64_t& size,
                             FileIo::OpenFiles* held = nullptr);

// Cuts or extends the file at path to size bytes.
[[nodiscard]] bool resizeImage(const Dir& path, std::uint64_t size,
                               FileIo::OpenFiles* held = nullptr);

// Creates or truncates target and writes file's whole buffer into it.
[[nodiscard]] bool writeWhole(const Buffer& data, const Dir& target);

// True when both paths name one existing file, however each is spelt (another
// relative form, an absolute path, a hard link).
[[nodiscard]] bool sameImageFile(const Dir& first, const Dir& second);

// Loads the whole text file at text's path into text (code 260 for a byte 0).
[[nodiscard]] bool loadText(FileTxt& text);

}  // namespace Ostrak
