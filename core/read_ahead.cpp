// SPDX-License-Identifier: MIT
#include "core/read_ahead.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/buffer.h"
#include "platform/file.h"

namespace Ostrak {

ReadAhead::ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length, Sums sums)
    : blockSize_(kBlockSize),
      work_(sums == Sums::Crc32 ? BlockWork([this](std::uint32_t slot, std::uint64_t,
                                                   const std::uint8_t* data, std::uint32_t size) {
          blocks_[slot].crc = Crc32(0, data, size);
      })
                                : BlockWork()),
      sums_(sums == Sums::Crc32) {
    start(path, offset, length);
}

ReadAhead::ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length,
                     std::uint32_t blockSize, BlockWork work)
    : blockSize_(blockSize), work_(std::move(work)), sums_(static_cast<bool>(work_)) {
    start(path, offset, length);
}

void ReadAhead::start(const Dir& path, std::uint64_t offset, std::uint64_t length) {
    for (Block& block : blocks_) block.bytes.resize(blockSize_);
    reader_ = std::thread(&ReadAhead::readAll, this, std::string(path.c_str()), offset, length);
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

ReadAhead::Block* ReadAhead::unsummed() {
    if (!sums_) return nullptr;
    // Blocks are read in ring order from the caller's next one on.
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        Block& block = blocks_[(taken_ + i) % kBlocks];
        if (block.state == State::Read) return &block;
    }
    return nullptr;
}

void ReadAhead::sum(Block& block, std::unique_lock<std::mutex>& guard) {
    block.state = State::Summing;
    guard.unlock();
    work_(static_cast<std::uint32_t>(&block - blocks_), block.at, block.bytes.data(), block.size);
    guard.lock();
    block.state = State::Summed;
    changed_.notify_all();
}

void ReadAhead::readAll(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    Platform::File file;
    std::uint64_t fileSize = 0;
    bool ok = file.open(path.c_str(), Platform::OpenMode::Read, true) && file.size(fileSize) &&
              file.seek(offset);
    std::unique_lock<std::mutex> guard(lock_);
    for (std::uint64_t at = 0, count = 0; ok && at < length; at += blockSize_, ++count) {
        Block& block = blocks_[count % kBlocks];
        // While every block is full, the reader helps the caller sum them.
        for (;;) {
            if (stopping_) return;
            if (block.state == State::Empty) break;
            if (Block* waiting = unsummed()) {
                sum(*waiting, guard);
                continue;
            }
            changed_.wait(guard);
        }
        // The block is the reader's alone until it is marked read.
        guard.unlock();
        const auto size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize_, length - at));
        ok = offset + at + size <= fileSize && file.read(block.bytes.data(), size);
        guard.lock();
        if (ok) {
            block.at = at;
            block.size = size;
            block.state = State::Read;
            changed_.notify_all();
        }
    }
    finished_ = true;
    failed_ = !ok;
    changed_.notify_all();
    // The last blocks, summed beside the caller.
    while (!stopping_) {
        Block* waiting = unsummed();
        if (waiting == nullptr) return;
        sum(*waiting, guard);
    }
}

bool ReadAhead::next(const std::uint8_t*& data, std::uint32_t& size) {
    std::uint32_t crc = 0;
    return next(data, size, crc);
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
    const State ready = sums_ ? State::Summed : State::Read;
    for (;;) {
        if (block.state == ready) break;
        if (block.state == State::Empty && finished_) return false;
        // Rather than wait, the caller sums a block the reader has read: its next
        // one, or a later one while the reader sums that.
        if (Block* waiting = unsummed()) {
            sum(*waiting, guard);
            continue;
        }
        changed_.wait(guard);
    }
    data = block.bytes.data();
    size = block.size;
    slot = taken_ % kBlocks;
    ++taken_;
    holding_ = true;
    return true;
}

bool ReadAhead::failed() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return failed_;
}

}  // namespace Ostrak
