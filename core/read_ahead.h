// SPDX-License-Identifier: MIT
// A byte range of one file read in order on a second thread, a few blocks ahead of
// the caller, so that work on each block overlaps the reading of the next ones
// instead of waiting for it. Asked to, it also works on each block as soon as it is
// read (its CRC-32, or any work the caller gives): a block is worked on by whichever
// of the two threads is free (the reader when all its blocks are full, the caller
// while its next block is still being read), so that the work on a range runs on
// both cores, and the caller takes the blocks and their results in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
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

    // Work on one block: slot (below kBlocks) names the block among those held at once,
    // so the work can keep its result where the caller finds it when next gives that
    // slot; at is the block's offset in the range. Runs on either thread, never on two
    // blocks of one slot at once, and before the caller is given the block.
    using BlockWork = std::function<void(std::uint32_t slot, std::uint64_t at,
                                         const std::uint8_t* data, std::uint32_t size)>;

    // Starts reading [offset, offset + length) of the file at path; with Sums::Crc32,
    // each block's CRC-32 comes with it.
    ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length, Sums sums = Sums::None);
    // Starts reading the range in blocks of blockSize bytes (the last may be shorter),
    // each worked on by work before the caller is given it.
    ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length, std::uint32_t blockSize,
              BlockWork work);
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
    // As next, with the block's slot, for a reader given a BlockWork.
    [[nodiscard]] bool nextInSlot(const std::uint8_t*& data, std::uint32_t& size,
                                  std::uint32_t& slot);
    [[nodiscard]] bool failed() const;

private:
    enum class State {
        Empty,    // free for the reader
        Read,     // read, not yet worked on (or, without work, ready)
        Summing,  // being worked on by one of the threads
        Summed,   // read and worked on, ready
    };
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::uint64_t at = 0;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        State state = State::Empty;
    };

    void start(const Dir& path, std::uint64_t offset, std::uint64_t length);
    void readAll(const std::string& path, std::uint64_t offset, std::uint64_t length);
    // With work, the oldest block read and not yet being worked on; null if none.
    [[nodiscard]] Block* unsummed();
    // Works on block, which unsummed() gave, without the lock held while it runs.
    void sum(Block& block, std::unique_lock<std::mutex>& guard);

    Block blocks_[kBlocks];
    const std::uint32_t blockSize_;
    const BlockWork work_;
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
