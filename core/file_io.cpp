// SPDX-License-Identifier: MIT
#include "core/file_io.h"

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/open_files.h"
#include "platform/file.h"

namespace Ostrak::FileIo {

namespace {

using Platform::OpenMode;

// The end of [pos, pos + length) within total, with length 0 meaning "to the end";
// false when the range leaves [0, total].
bool rangeWithin(std::uint64_t total, std::uint64_t pos, std::uint64_t& length) {
    // Checking pos first keeps total - pos from wrapping. With total 100 and pos 40, a length of 0
    // becomes 60 and passes, while a length of 70 fails because 70 > 60.
    if (pos > total) return false;
    if (length == 0) length = total - pos;
    return length <= total - pos;
}

// Grows the buffer once by exactly length bytes and reads straight into it. On a failed read, the
// buffer is cut back to the size it had before. The kMaxSize check comes before any seek or
// resize, so a refused read leaves the buffer untouched.
bool readInto(Platform::File& file, const Dir& path, Buffer& buffer, std::uint64_t filePos,
              std::uint64_t length, bool append) {
    // Without append the bytes land at offset 0, replacing the content; with append they land
    // after the current bytes.
    const std::uint64_t start = append ? buffer.size() : 0;
    if (start + length > Buffer::kMaxSize) {
        errorRecord.raise(ErrorDomain::Files, kFileReadTooLong, path);
        return false;
    }
    if (!file.seek(filePos)) {
        errorRecord.raise(ErrorDomain::Files, kFileReadPosition, path);
        return false;
    }
    // Taken before the resize so that a failed read can undo the growth.
    const std::uint32_t oldSize = buffer.size();
    buffer.resize(static_cast<std::uint32_t>(start + length));  // exact growth, once
    if (!file.read(buffer.pointerAt(static_cast<std::uint32_t>(start)), length)) {
        buffer.resize(oldSize);
        errorRecord.raise(ErrorDomain::Files, kFileRead, path);
        return false;
    }
    return true;
}

}  // namespace

// A piecewise run calls this repeatedly with the same filePos and length. Each call reads at
// filePos + readCursor and advances readCursor, until kLoadLastPiece comes back with readCursor at
// 0 again. Every failure also resets readCursor, so the next call starts the range from its
// beginning.
std::int8_t read(const Dir& path, Buffer& buffer, std::uint64_t filePos, std::uint64_t length,
                 std::uint32_t piece, std::uint64_t& readCursor, bool append, OpenFiles* held) {
    TransferFile access(held);
    if (!access.open(path, OpenMode::Read)) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, path);
        return 0;
    }
    Platform::File& file = access.file();
    std::uint64_t size = 0;
    // A filePos equal to the size passes here. The empty range it leaves is refused further down.
    if (!file.size(size) || filePos > size) {
        readCursor = 0;
        errorRecord.raise(ErrorDomain::Files, kFileReadPosition, path);
        return 0;
    }
    // Resolved before pieces are cut, so every call of a run sees the same total.
    if (length == 0) length = size - filePos;
    std::int8_t result = 1;
    // With size 25, filePos 0, length 0 (so 25) and piece 10: the first call reads [0,10) with
    // cursor 10, the second reads [10,20) with cursor 20, and the third has 5 left, which is not
    // above 10, so it reads [20,25), resets the cursor and returns kLoadLastPiece.
    if (piece != 0) {
        filePos += readCursor;
        length = length > readCursor ? length - readCursor : 0;
        if (length > piece) {
            length = piece;
            readCursor += piece;
            // filePos already includes the old cursor. readCursor has just been advanced, so it
            // must be reset on this failure.
            if (filePos + piece > size) {
                readCursor = 0;
                errorRecord.raise(ErrorDomain::Files, kFileReadPosition, path);
                return 0;
            }
        } else {
            readCursor = 0;
            result = kLoadLastPiece;
        }
    }
    // Full pieces were checked above. An empty range is refused, so a read starting at the very
    // end of the file fails with kFileReadPosition.
    if ((piece == 0 || result == kLoadLastPiece) && (filePos + length > size || length == 0)) {
        errorRecord.raise(ErrorDomain::Files, kFileReadPosition, path);
        return 0;
    }
    // Computed in 64 bits. When appending, the limit covers the whole buffer: 900 MiB held plus
    // 200 MiB read is refused.
    const std::uint64_t total = (append ? buffer.size() : 0) + length;
    if (length > kMaxRead || (append && total > kMaxRead)) {
        readCursor = 0;
        errorRecord.raise(ErrorDomain::Files, kFileReadTooLong, path);
        return 0;
    }
    // readInto raises its own error; only the cursor is left to reset.
    if (!readInto(file, path, buffer, filePos, length, append)) {
        readCursor = 0;
        return 0;
    }
    errorRecord.succeed();
    return result;
}

std::uint8_t write(const Dir& target, const Buffer& buffer, std::uint64_t filePos,
                   std::uint32_t bufPos, std::uint32_t length, std::uint32_t piece,
                   std::uint64_t& writeCursor, bool truncate, OpenFiles* held) {
    TransferFile access(held);
    // Only the first call of a piecewise run (cursor 0) truncates, so later pieces do not erase
    // the earlier ones.
    const OpenMode mode = truncate && writeCursor == 0 ? OpenMode::Truncate : OpenMode::Write;
    if (!access.open(target, mode)) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, kFileOpen, target);
        return 0;
    }
    Platform::File& file = access.file();
    std::uint64_t count = length;
    // A bufPos past the buffer's end gives 0 here instead of wrapping, and the range check below
    // then refuses it.
    if (count == 0) count = bufPos <= buffer.size() ? buffer.size() - bufPos : 0;
    std::uint8_t result = 1;
    // With count 25 and piece 10, the calls write 10, 10 and then 5 with kWriteLastPiece. With
    // count 20, the second call still takes a full piece (10 >= 10), so a third call writes
    // nothing and returns kWriteLastPiece.
    if (piece != 0) {
        filePos += writeCursor;
        if (count >= writeCursor && count - writeCursor >= piece) {
            count = piece;
            writeCursor += piece;
        } else {
            count = count > writeCursor ? count - writeCursor : 0;
            writeCursor = 0;
            result = kWriteLastPiece;
        }
    }
    // Widened to 64 bits so bufPos + count cannot wrap.
    if (std::uint64_t{bufPos} + count > buffer.size()) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, kFileBufferPosition, target);
        return 0;
    }
    if (!file.seek(filePos)) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, kFileWritePosition, target);
        return 0;
    }
    // An empty last piece or an empty buffer skips the write but still succeeds; with truncate,
    // the file is still emptied.
    if (count > 0 && !file.write(buffer.pointerAt(bufPos), count)) {
        writeCursor = 0;
        errorRecord.raise(ErrorDomain::Files, kFileWrite, target);
        return 0;
    }
    errorRecord.succeed();
    return result;
}

// The buffer range is checked before the open, so a bad range never creates the target. With a
// buffer of 100, bufPos 30 and length 0, 70 bytes are written.
bool append(const Dir& target, const Buffer& buffer, std::uint32_t bufPos, std::uint32_t length,
            OpenFiles* held) {
    std::uint64_t count = length;
    if (!rangeWithin(buffer.size(), bufPos, count)) {
        errorRecord.raise(ErrorDomain::Files, kFileBufferPosition, target);
        return false;
    }
    TransferFile access(held);
    if (!access.open(target, OpenMode::Write)) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, target);
        return false;
    }
    Platform::File& file = access.file();
    // A held file keeps whatever position the previous transfer left, so the end is sought on
    // every call.
    if (!file.seekToEnd() || (count > 0 && !file.write(buffer.pointerAt(bufPos), count))) {
        errorRecord.raise(ErrorDomain::Files, kFileWrite, target);
        return false;
    }
    errorRecord.succeed();
    return true;
}

std::uint64_t size(const Dir& path, OpenFiles* held) {
    TransferFile access(held);
    std::uint64_t bytes = 0;
    // Opened without the read-ahead hint since no data is read. A failed size query reports
    // kFileOpen as well, and its 0 is told apart from an empty file only by the error record.
    if (!access.open(path, OpenMode::Read, false) || !access.file().size(bytes)) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, path);
        return 0;
    }
    errorRecord.succeed();
    return bytes;
}

bool resize(const Dir& path, std::uint64_t newSize, OpenFiles* held) {
    TransferFile access(held);
    // WriteExisting never creates, so resizing a missing file fails instead of making one. Seeking
    // past the end and then setting the end extends the file.
    if (!access.open(path, OpenMode::WriteExisting, false)) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, path);
        return false;
    }
    Platform::File& file = access.file();
    if (!file.seek(newSize)) {
        errorRecord.raise(ErrorDomain::Files, kFileWritePosition, path);
        return false;
    }
    if (!file.setEnd()) {
        errorRecord.raise(ErrorDomain::Files, kFileResize, path);
        return false;
    }
    errorRecord.succeed();
    return true;
}

bool copy(const Dir& source, std::uint64_t sourcePos, const Dir& target, std::uint64_t targetPos,
          std::uint64_t length, OpenFiles* held) {
    TransferFile from(held);
    if (!from.open(source, OpenMode::Read)) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, source);
        return false;
    }
    TransferFile to(held);
    // The source's file is passed as keep so that taking a slot for the target cannot close the
    // source it is copying from.
    if (!to.open(target, OpenMode::Write, false, &from.file())) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, target);
        return false;
    }
    // Any failure of the copy itself is reported against the source with kFileRead.
    if (!from.file().copyRangeTo(sourcePos, to.file(), targetPos, length)) {
        errorRecord.raise(ErrorDomain::Files, kFileRead, source);
        return false;
    }
    errorRecord.succeed();
    return true;
}

}  // namespace Ostrak::FileIo
