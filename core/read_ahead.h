// A byte range of one file read in order on a second thread, a few blocks ahead of
// the caller, so that work on each block (a checksum) overlaps the reading of the
// next ones instead of waiting for it.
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
    // Bytes per block and blocks read ahead: 8 MiB held in all.
    static constexpr std::uint32_t kBlockSize = 0x200000;
    static constexpr std::uint32_t kBlocks = 4;

    // Starts reading [offset, offset + length) of the file at path.
    ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length);
    // Stops the reading thread and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block of the range, in order; its bytes stay valid until the next
    // call. False at the end of the range, or when the file cannot be opened or
    // ends before the range does (then failed() is true). Touches no error record.
    bool next(const std::uint8_t*& data, std::uint32_t& size);
    bool failed() const;

private:
    void readAll(std::string path, std::uint64_t offset, std::uint64_t length);

    struct Block {
        std::vector<std::uint8_t> bytes;
        std::uint32_t size = 0;
        bool full = false;
    };
    Block blocks_[kBlocks];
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
