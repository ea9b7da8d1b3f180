// SPDX-License-Identifier: MIT
// The parts of File both sides share: ownership of the handle, and whole transfers
// built from the system's single ones.
#include "platform/file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"

namespace Ostrak::Platform {

namespace {

// Moves exactly length bytes with step (one system transfer), looping over short
// transfers; false when a step fails or moves nothing.
template <typename Byte, typename Step>
bool transferAll(Byte* bytes, std::size_t length, Step step) {
    while (length > 0) {
        std::size_t done = 0;
        if (!step(bytes, length, done) || done == 0) return false;
        bytes += done;
        length -= done;
    }
    return true;
}

// The buffer of the read and write loop of a copy.
constexpr std::uint64_t kCopyLoopPiece = 1 << 20;

bool copyLoopForced = false;

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() { close(); }

bool File::read(void* data, std::size_t length) {
    if (FileFaults::fails(handle_, FileFaults::Operation::Read, length)) return false;
    return transferAll(static_cast<unsigned char*>(data), length,
                       [this](unsigned char* at, std::size_t count, std::size_t& done) {
                           return readSome(handle_, at, count, done);
                       });
}

bool File::readAt(std::uint64_t position, void* data, std::size_t length) {
    if (FileFaults::fails(handle_, FileFaults::Operation::Read, length)) return false;
    return transferAll(static_cast<unsigned char*>(data), length,
                       [this, &position](unsigned char* at, std::size_t count, std::size_t& done) {
                           const bool moved = readSomeAt(handle_, position, at, count, done);
                           position += done;
                           return moved;
                       });
}

bool File::write(const void* data, std::size_t length) {
    if (FileFaults::fails(handle_, FileFaults::Operation::Write, length)) return false;
    return transferAll(static_cast<const unsigned char*>(data), length,
                       [this](const unsigned char* at, std::size_t count, std::size_t& done) {
                           return writeSome(handle_, at, count, done);
                       });
}

void forceCopyLoop(bool on) { copyLoopForced = on; }

namespace {

// The read and write loop of copyRangeTo.
bool copyThroughBuffer(File& source, std::uint64_t from, File& target, std::uint64_t to,
                       std::uint64_t length) {
    if (length == 0) return true;
    std::vector<unsigned char> piece(static_cast<std::size_t>(std::min(length, kCopyLoopPiece)));
    for (std::uint64_t at = 0; at < length; at += piece.size()) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - at));
        if (!source.seek(from + at) || !source.read(piece.data(), count) || !target.seek(to + at) ||
            !target.write(piece.data(), count)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool File::copyRangeTo(std::uint64_t from, File& target, std::uint64_t to, std::uint64_t length) {
    if (!isOpen() || !target.isOpen()) return false;
    // The system's copy takes the aligned middle of the range; the loop moves the
    // unaligned head and tail, or everything when the two positions cannot both be
    // aligned.
    const std::uint64_t align = systemCopyAlignment();
    const std::uint64_t head = (align - from % align) % align;
    if (copyLoopForced || (to + head) % align != 0 || head >= length) {
        return copyThroughBuffer(*this, from, target, to, length);
    }
    if (!copyThroughBuffer(*this, from, target, to, head)) return false;
    std::uint64_t at = head;
    const std::uint64_t middleEnd = head + (length - head) / align * align;
    // The fault seam sees the middle as the loop would move it: a read and a write
    // per buffer's worth.
    for (std::uint64_t piece = head; piece < middleEnd; piece += kCopyLoopPiece) {
        const auto count = static_cast<std::size_t>(std::min(kCopyLoopPiece, middleEnd - piece));
        if (FileFaults::fails(handle_, FileFaults::Operation::Read, count) ||
            FileFaults::fails(target.handle_, FileFaults::Operation::Write, count)) {
            return false;
        }
    }
    while (at < middleEnd) {
        std::uint64_t done = 0;
        const SystemCopy result =
            copySome(handle_, from + at, target.handle_, to + at, middleEnd - at, done);
        if (result == SystemCopy::Failed) return false;
        if (result == SystemCopy::Refused) break;
        if (done == 0) return false;  // the source ended inside the range
        at += done;
    }
    return copyThroughBuffer(*this, from + at, target, to + at, length - at);
}

}  // namespace Ostrak::Platform
