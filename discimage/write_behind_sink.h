// SPDX-License-Identifier: MIT
// An image file written on a second thread: write hands its bytes over and returns,
// so that the caller reads and prepares its next piece while the system writes the
// last one. Writes that follow one another are gathered into blocks of blockSize
// bytes; a few blocks may wait at once, and write waits for one to come free. Bytes
// land in the order they were given.
//
// A failure on the writing thread is reported by the next call (write, copyFrom,
// size, resize or commit) as the write error of the file (Files domain: 1 open,
// 513 write, 514 seek), and nothing given after it is written. The file is created
// when missing (never truncated) and stays open, exclusively, from construction until
// commit or destruction: nothing else may open it meanwhile. A build without threads
// (OSTRAK_SINGLE_THREADED) writes each block as it is handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "discimage/image_sink.h"
#include "platform/file.h"

namespace Ostrak {

class WriteBehindSink final : public ImageSink {
public:
    static constexpr std::uint32_t kBlockSize = 0x100000;
    static constexpr std::uint32_t kBlocks = 3;

    explicit WriteBehindSink(const Dir& path);
    // Waits for the writes given so far, then closes the file.
    ~WriteBehindSink() override;
    WriteBehindSink(const WriteBehindSink&) = delete;
    WriteBehindSink& operator=(const WriteBehindSink&) = delete;

    [[nodiscard]] bool write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
                             std::uint32_t length) override;
    // The system's copy from another image file, once the writes before it are done.
    [[nodiscard]] Copy copyFrom(const ImageSource& source, std::uint64_t pos,
                                std::uint64_t targetPos, std::uint64_t length) override;
    [[nodiscard]] bool size(std::uint64_t& size) const override;
    [[nodiscard]] bool resize(std::uint64_t size) override;
    // Waits for every write, closes the file and reports the first failure.
    [[nodiscard]] bool commit() override;

private:
    struct Block {
        std::uint64_t pos = 0;
        std::vector<std::uint8_t> bytes;
    };

    void writeAll();
    // Writes the queued blocks, the lock held by guard except during each write.
    void writeQueued(std::unique_lock<std::mutex>& guard);
    // Hands the gathered block to the writing thread.
    void submit(std::unique_lock<std::mutex>& guard);
    // Waits until every block handed over is written; the file is then the caller's.
    void drain(std::unique_lock<std::mutex>& guard) const;
    // Raises the recorded failure; false when there is one.
    bool reported() const;

    Platform::File file_;
    Block gathering_;
    std::deque<Block> queued_;
    std::vector<std::vector<std::uint8_t>> free_;
    std::uint32_t inFlight_ = 0;  // blocks queued or being written
    std::uint16_t failure_ = 0;   // the first failure's error code, 0 for none
    bool stopping_ = false;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
#if !OSTRAK_SINGLE_THREADED
    std::thread writer_;
#endif
};

}  // namespace Ostrak
