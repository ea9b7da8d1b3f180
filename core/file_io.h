// SPDX-License-Identifier: MIT
// The transfers behind FileBin and FileTxt: each opens the file, does its one
// transfer, closes it and records the outcome in the error record (domain Files).
// Given an OpenFiles object (held, open_files.h), a transfer takes its file from
// those held open there and leaves it there, open for the next transfer; without
// one, the file is closed when the transfer ends. folders.h and file_pattern.h hold
// the rest of what FileBin does on disk.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/dir.h"
#include "core/open_files.h"

namespace Ostrak::FileIo {

// The largest single read: 1 GiB.
constexpr std::uint64_t kMaxRead = 0x40000000;
// The piece size of copies: 10 MiB.
constexpr std::uint32_t kCopyPiece = 0xA00000;

constexpr std::int8_t kLoadLastPiece = -1;
constexpr std::uint8_t kWriteLastPiece = 255;

// Reads [filePos, filePos + length) of path (length 0: to the end) into the buffer,
// replacing its content, or after it with append. piece > 0 reads the range in pieces
// of that size across calls, readCursor keeping the progress. Result 0 failed, 1 done
// (a full piece), kLoadLastPiece (the last, shorter piece). Codes 1, 257, 258, 259.
[[nodiscard]] std::int8_t read(const Dir& path, Buffer& buffer, std::uint64_t filePos,
                               std::uint64_t length, std::uint32_t piece, std::uint64_t& readCursor,
                               bool append, OpenFiles* held = nullptr);
// Writes buffer bytes [bufPos, bufPos + length) (length 0: to the buffer's end) at
// filePos of target, created when missing (its folders too), emptied first with
// truncate unless a piecewise write is in progress. Result 0, 1 or kWriteLastPiece.
// Codes 1, 2, 513, 514.
[[nodiscard]] std::uint8_t write(const Dir& target, const Buffer& buffer, std::uint64_t filePos,
                                 std::uint32_t bufPos, std::uint32_t length, std::uint32_t piece,
                                 std::uint64_t& writeCursor, bool truncate,
                                 OpenFiles* held = nullptr);
// Writes buffer bytes at the end of target. Codes 1, 2, 513.
[[nodiscard]] bool append(const Dir& target, const Buffer& buffer, std::uint32_t bufPos,
                          std::uint32_t length, OpenFiles* held = nullptr);
// The size of path; 0 with code 1 when it cannot be opened.
[[nodiscard]] std::uint64_t size(const Dir& path, OpenFiles* held = nullptr);
// Cuts or extends path to newSize bytes. Codes 1, 514, 5.
[[nodiscard]] bool resize(const Dir& path, std::uint64_t newSize, OpenFiles* held = nullptr);
// Copies [sourcePos, sourcePos + length) of source to targetPos of target, created
// when missing (its folders too) and never truncated, by the system's own copy where
// it has one (Platform::File::copyRangeTo). Codes 1 (either file cannot be opened,
// or both name one file), 257 (the copy failed or source ends first).
[[nodiscard]] bool copy(const Dir& source, std::uint64_t sourcePos, const Dir& target,
                        std::uint64_t targetPos, std::uint64_t length, OpenFiles* held = nullptr);

}  // namespace Ostrak::FileIo
