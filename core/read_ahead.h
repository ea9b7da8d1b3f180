// SPDX-License-Identifier: MIT
// A byte range of one file read a few blocks ahead of the caller, on a second thread
// and on the caller's own while it waits, so that reading a range and working on it
// run on both cores. Asked to, it also works on each block as soon as it is read (its
// CRC-32, or any work the caller gives), on the thread that read it. The caller takes
// the blocks and their results in order. A build without threads
// (OSTRAK_SINGLE_THREADED) starts no second thread: the caller reads every block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/dir.h"
#include "platform/file.h"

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
    // Stops the second thread and waits for it.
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
        Empty,    // free for the next block
        Reading,  // being read and worked on by one of the threads
        Ready,    // read and worked on, for the caller
    };
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::uint64_t index = 0;  // of the block in the range
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        State state = State::Empty;
    };

    void start(const Dir& path);
    void readAhead();
    // The next block of the range to read when its slot is free (marked Reading);
    // null when there is none. With the lock held.
    [[nodiscard]] Block* claim();
    // Reads block, which claim gave, and works on it, without the lock held meanwhile.
    void fill(Block& block, std::unique_lock<std::mutex>& guard);

    Block blocks_[kBlocks];
    const std::uint64_t offset_;
    const std::uint64_t length_;
    const std::uint32_t blockSize_;
    const BlockWork work_;
    const std::uint64_t count_;  // blocks in the range
    Platform::File file_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t claimed_ = 0;   // blocks a thread has started to read
    std::uint64_t taken_ = 0;     // blocks the caller has been given
    std::uint64_t failedAt_ = 0;  // the first block that cannot be read; count_ if none
    bool holding_ = false;        // the caller holds block taken_ - 1
    bool stopping_ = false;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::thread reader_;
};

}  // namespace Ostrak
