// SPDX-License-Identifier: MIT
#include "discimage/write_behind_sink.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/error_codes.h"
#include "core/errors.h"

namespace Ostrak {

// The open failure is only recorded here, as kFileOpen in failure_, so the first later call
// reports it and no bytes are ever written.
WriteBehindSink::WriteBehindSink(const Dir& path) : ImageSink(path) {
    if (!file_.open(name().c_str(), Platform::OpenMode::Write, false)) failure_ = kFileOpen;
    // Every gathering buffer comes from free_, so at most kBlocks blocks of kBlockSize bytes exist
    // at once (3 × 0x100000 = 3 MiB), and reserving them now means appends never reallocate.
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        free_.emplace_back();
        free_.back().reserve(kBlockSize);
    }
#if !OSTRAK_SINGLE_THREADED
    writer_ = std::thread(&WriteBehindSink::writeAll, this);
#endif
}

// The leftover gathered block is queued and drained before stopping_ is set, and the writer is
// joined before close, so the thread never writes to a closed file.
WriteBehindSink::~WriteBehindSink() {
    {
        std::unique_lock<std::mutex> guard(lock_);
        submit(guard);
        drain(guard);
        stopping_ = true;
    }
    changed_.notify_all();
#if !OSTRAK_SINGLE_THREADED
    writer_.join();
#endif
    file_.close();
}

void WriteBehindSink::writeAll() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // The thread leaves only once the queue is empty, so blocks queued before stopping_ was
        // set are still written.
        changed_.wait(guard, [this] { return stopping_ || !queued_.empty(); });
        if (queued_.empty()) return;
        writeQueued(guard);
    }
}

void WriteBehindSink::writeQueued(std::unique_lock<std::mutex>& guard) {
    while (!queued_.empty()) {
        Block block = std::move(queued_.front());
        queued_.pop_front();
        // After a failure, blocks are still taken off the queue and their buffers freed, so drain
        // and any write waiting for a buffer do not hang; their bytes are dropped.
        if (failure_ == 0) {
            // The block is this thread's alone until it goes back to the free list.
            guard.unlock();
            std::uint16_t failed = 0;
            if (!file_.seek(block.pos)) {
                failed = kFileWritePosition;
            } else if (!file_.write(block.bytes.data(), block.bytes.size())) {
                failed = kFileWrite;
            }
            guard.lock();
            // Only the first failure is kept; a later one from another block does not replace it.
            if (failure_ == 0) failure_ = failed;
        }
        block.bytes.clear();
        free_.push_back(std::move(block.bytes));
        --inFlight_;
        // Wakes drain when inFlight_ reaches zero, and write when it is waiting for a free buffer.
        changed_.notify_all();
    }
}

void WriteBehindSink::submit(std::unique_lock<std::mutex>& guard) {
    static_cast<void>(guard);
    if (gathering_.bytes.empty()) return;
    queued_.push_back(std::move(gathering_));
    gathering_ = Block{};
    ++inFlight_;
    changed_.notify_all();
#if OSTRAK_SINGLE_THREADED
    // No writing thread: the block is written here and now.
    writeQueued(guard);
#endif
}

void WriteBehindSink::drain(std::unique_lock<std::mutex>& guard) const {
    changed_.wait(guard, [this] { return inFlight_ == 0; });
}

bool WriteBehindSink::reported() const {
    if (failure_ == 0) return true;
    errorRecord.raise(ErrorDomain::Files, failure_, name());
    return false;
}

bool WriteBehindSink::write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
                            std::uint32_t length) {
    // Comparing against the space left avoids overflowing bufPos + length: with 100 bytes, bufPos
    // 90 and length 20 fail since 20 > 10.
    if (bufPos > data.size() || length > data.size() - bufPos) {
        errorRecord.raise(ErrorDomain::Files, kFileBufferPosition, name());
        return false;
    }
    std::unique_lock<std::mutex> guard(lock_);
    // A failure from an earlier block is reported before any of these bytes are taken.
    if (!reported()) return false;
    const std::uint8_t* next = data.data() + bufPos;
    while (length > 0) {
        // With 4096 bytes gathered from pos 0, a write at 4096 appends to the block; a write at
        // 8192, or a full block, starts a new one.
        const bool follows = !gathering_.bytes.empty() &&
                             gathering_.pos + gathering_.bytes.size() == pos &&
                             gathering_.bytes.size() < kBlockSize;
        if (!follows) {
            submit(guard);
            // With three buffers, one gathering and two queued, the caller waits here until the
            // writer frees one.
            changed_.wait(guard, [this] { return !free_.empty(); });
            gathering_.pos = pos;
            gathering_.bytes = std::move(free_.back());
            free_.pop_back();
        }
        // Capped to the room left: a block holding 0xFF000 bytes takes 0x1000 of a 0x3000-byte
        // write, is submitted, and the other 0x2000 go into a fresh block.
        const auto size = static_cast<std::uint32_t>(
            std::min<std::size_t>(length, kBlockSize - gathering_.bytes.size()));
        gathering_.bytes.insert(gathering_.bytes.end(), next, next + size);
        next += size;
        pos += size;
        length -= size;
        if (gathering_.bytes.size() == kBlockSize) submit(guard);
    }
    // Success means the bytes were taken, not written; a write failure shows up on a later call.
    errorRecord.succeed();
    return true;
}

ImageSink::Copy WriteBehindSink::copyFrom(const ImageSource& source, std::uint64_t pos,
                                          std::uint64_t targetPos, std::uint64_t length) {
    const Dir* file = source.file();
    if (file == nullptr || Platform::sameFile(file->c_str(), name().c_str())) {
        return Copy::NotOffered;
    }
    std::unique_lock<std::mutex> guard(lock_);
    // Earlier bytes must land first and the writing thread must be done with file_ before the
    // system copies into it.
    submit(guard);
    drain(guard);
    if (!reported()) return Copy::Failed;
    if (length == 0) {
        errorRecord.succeed();
        return Copy::Done;
    }
    Platform::File from;
    if (!from.open(file->c_str(), Platform::OpenMode::Read, true)) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, *file);
        return Copy::Failed;
    }
    // Any failure of the range copy is reported as a read error of the source file.
    if (!from.copyRangeTo(pos, file_, targetPos, length)) {
        errorRecord.raise(ErrorDomain::Files, kFileRead, *file);
        return Copy::Failed;
    }
    errorRecord.succeed();
    return Copy::Done;
}

bool WriteBehindSink::size(std::uint64_t& size) const {
    std::unique_lock<std::mutex> guard(lock_);
    drain(guard);
    if (!reported()) return false;
    if (!file_.size(size)) {
        errorRecord.raise(ErrorDomain::Files, kFileOpen, name());
        return false;
    }
    // The block still being gathered counts as written.
    if (!gathering_.bytes.empty()) size = std::max(size, gathering_.pos + gathering_.bytes.size());
    errorRecord.succeed();
    return true;
}

bool WriteBehindSink::resize(std::uint64_t size) {
    std::unique_lock<std::mutex> guard(lock_);
    // Pending blocks are written before truncating, so none of them can later extend the file past
    // the new end.
    submit(guard);
    drain(guard);
    if (!reported()) return false;
    if (!file_.seek(size)) {
        errorRecord.raise(ErrorDomain::Files, kFileWritePosition, name());
        return false;
    }
    if (!file_.setEnd()) {
        errorRecord.raise(ErrorDomain::Files, kFileResize, name());
        return false;
    }
    errorRecord.succeed();
    return true;
}

bool WriteBehindSink::commit() {
    std::unique_lock<std::mutex> guard(lock_);
    submit(guard);
    drain(guard);
    // The file is closed even when a failure is to be reported.
    file_.close();
    if (!reported()) return false;
    errorRecord.succeed();
    return true;
}

}  // namespace Ostrak
