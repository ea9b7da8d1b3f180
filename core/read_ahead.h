// SPDX-License-Identifier: MIT
// A byte range of one file read in order on a second thread, a few blocks ahead of
// the caller, so that work on each block overlaps the reading of the next ones
// instead of waiting for it. Asked to, it also takes the CRC-32 of each block: a
// block is summed by whichever of the two threads is free (the reader when all its
// blocks are full, the caller while its next block is still being read), so that
// summing a range runs on both cores, and the caller joins the sums in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/dir.h"

namespace Ostrak {

class ReadAhead {
public:
    // Bytes per block and blocks read ahead: 1 MiB held in all. A block small enough
    // to stay in the processor's cache is summed there right after its read.
    static constexpr std::uint32_t kBlockSize = 0x40000;
    static constexpr std::uint32_t kBlocks = 4;

    enum class Sums { None, Crc32 };

    // Starts reading [offset, offset + length) of the file at path; with Sums::Crc32,
    // each block's CRC-32 comes with it.
    ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length, Sums sums = Sums::None);
    // Stops the reading thread and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block of the range, in order; its bytes stay valid until the next
    // call. False at the end of the range, or when the file cannot be opened or
    // ends before the range does (then failed() is true). Touches no error record.
    [[nodiscard]] bool next(const std::uint8_t*& data, std::uint32_t& size);
    // As next, with the block's CRC-32 (as Crc32(0, data, size)); only with
    // Sums::Crc32.
    [[nodiscard]] bool next(const std::uint8_t*& data, std::uint32_t& size, std::uint32_t& crc);
    [[nodiscard]] bool failed() const;

private:
    enum class State {
        Empty,    // free for the reader
        Read,     // read, not yet summed (or, without sums, ready)
        Summing,  // being summed by one of the threads
        Summed,   // read and summed, ready
    };
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        State state = State::Empty;
    };

    void readAll(const std::string& path, std::uint64_t offset, std::uint64_t length);
    // With sums, the oldest block read and not yet being summed; null if none.
    [[nodiscard]] Block* unsummed();
    // Sums block, which unsummed() gave, without the lock held while it runs.
    void sum(Block& block, std::unique_lock<std::mutex>& guard);

    Block blocks_[kBlocks];
    const bool sums_;
    std::uint32_t taken_ = 0;  // blocks the caller has been given
    bool holding_ = false;     // the caller holds block (taken_ - 1) % kBlocks
    bool finished_ = false;    // the reader has read all it will
    bool failed_ = false;
    bool stopping_ = false;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::thread reader_;
};

}  // namespace Ostrak
