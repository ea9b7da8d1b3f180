// SPDX-License-Identifier: MIT
#include "core/read_ahead.h"

#include <algorithm>
#include <utility>

#include "core/buffer.h"

namespace Ostrak {

ReadAhead::ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length, Sums sums)
    : ReadAhead(
          path, offset, length, kBlockSize,
          sums == Sums::Crc32
              ? BlockWork([this](std::uint32_t slot, std::uint64_t, const std::uint8_t* data,
                                 std::uint32_t size) { blocks_[slot].crc = Crc32(0, data, size); })
              : BlockWork()) {}

ReadAhead::ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length,
                     std::uint32_t blockSize, BlockWork work)
    : offset_(offset),
      length_(length),
      blockSize_(blockSize),
      work_(std::move(work)),
      count_((length + blockSize - 1) / blockSize),
      failedAt_(count_) {
    start(path);
}

void ReadAhead::start(const Dir& path) {
    for (Block& block : blocks_) block.bytes.resize(blockSize_);
    if (!file_.open(path.c_str(), Platform::OpenMode::Read, true) || !file_.size(fileSize_)) {
        failedAt_ = 0;
        return;
    }
#if !OSTRAK_SINGLE_THREADED
    reader_ = std::thread(&ReadAhead::readAhead, this);
#endif
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) reader_.join();
}

ReadAhead::Block* ReadAhead::claim() {
    if (claimed_ >= failedAt_) return nullptr;
    // A slot comes free when the caller lets go of the block kBlocks before.
    Block& block = blocks_[claimed_ % kBlocks];
    if (block.state != State::Empty || claimed_ >= taken_ + kBlocks) return nullptr;
    block.index = claimed_++;
    block.state = State::Reading;
    return &block;
}

void ReadAhead::fill(Block& block, std::unique_lock<std::mutex>& guard) {
    guard.unlock();
    const std::uint64_t at = block.index * blockSize_;
    const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize_, length_ - at));
    const bool read =
        offset_ + at + size <= fileSize_ && file_.readAt(offset_ + at, block.bytes.data(), size);
    if (read && work_) {
        work_(static_cast<std::uint32_t>(&block - blocks_), at, block.bytes.data(), size);
    }
    guard.lock();
    block.size = size;
    if (read) {
        block.state = State::Ready;
    } else {
        block.state = State::Empty;
        failedAt_ = std::min(failedAt_, block.index);
    }
    changed_.notify_all();
}

void ReadAhead::readAhead() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_ && claimed_ < failedAt_) {
        if (Block* block = claim()) {
            fill(*block, guard);
        } else {
            changed_.wait(guard);
        }
    }
}

bool ReadAhead::next(const std::uint8_t*& data, std::uint32_t& size) {
    std::uint32_t slot = 0;
    return nextInSlot(data, size, slot);
}

bool ReadAhead::next(const std::uint8_t*& data, std::uint32_t& size, std::uint32_t& crc) {
    std::uint32_t slot = 0;
    if (!nextInSlot(data, size, slot)) return false;
    crc = blocks_[slot].crc;
    return true;
}

bool ReadAhead::nextInSlot(const std::uint8_t*& data, std::uint32_t& size, std::uint32_t& slot) {
    std::unique_lock<std::mutex> guard(lock_);
    if (holding_) {
        blocks_[(taken_ - 1) % kBlocks].state = State::Empty;
        holding_ = false;
        changed_.notify_all();
    }
    Block& block = blocks_[taken_ % kBlocks];
    for (;;) {
        if (taken_ >= failedAt_) return false;
        if (block.state == State::Ready && block.index == taken_) break;
        // Rather than wait, the caller reads a block itself: its next one, or a later
        // one while the other thread reads that.
        if (Block* free = claim()) {
            fill(*free, guard);
            continue;
        }
        changed_.wait(guard);
    }
    data = block.bytes.data();
    size = block.size;
    slot = static_cast<std::uint32_t>(taken_ % kBlocks);
    ++taken_;
    holding_ = true;
    return true;
}

bool ReadAhead::failed() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return failedAt_ < count_ || !file_.isOpen();
}

}  // namespace Ostrak
