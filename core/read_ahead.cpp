#include "core/read_ahead.h"

#include <algorithm>
#include <string>

#include "platform/file.h"

namespace Ostrak {

ReadAhead::ReadAhead(const Dir& path, std::uint64_t offset, std::uint64_t length) {
    for (Block& block : blocks_) block.bytes.resize(kBlockSize);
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

void ReadAhead::readAll(std::string path, std::uint64_t offset, std::uint64_t length) {
    Platform::File file;
    std::uint64_t fileSize = 0;
    bool ok = file.open(path.c_str(), Platform::OpenMode::Read, true) && file.size(fileSize) &&
              file.seek(offset);
    for (std::uint64_t at = 0, count = 0; ok && at < length; at += kBlockSize, ++count) {
        Block& block = blocks_[count % kBlocks];
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [&] { return stopping_ || !block.full; });
            if (stopping_) return;
        }
        // The block is the reader's alone until it is marked full.
        const auto size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockSize, length - at));
        ok = offset + at + size <= fileSize && file.read(block.bytes.data(), size);
        if (ok) {
            const std::lock_guard<std::mutex> guard(lock_);
            block.size = size;
            block.full = true;
        }
        changed_.notify_all();
    }
    {
        const std::lock_guard<std::mutex> guard(lock_);
        finished_ = true;
        failed_ = !ok;
    }
    changed_.notify_all();
}

bool ReadAhead::next(const std::uint8_t*& data, std::uint32_t& size) {
    std::unique_lock<std::mutex> guard(lock_);
    if (holding_) {
        blocks_[(taken_ - 1) % kBlocks].full = false;
        holding_ = false;
        changed_.notify_all();
    }
    Block& block = blocks_[taken_ % kBlocks];
    changed_.wait(guard, [&] { return block.full || finished_; });
    if (!block.full) return false;
    data = block.bytes.data();
    size = block.size;
    ++taken_;
    holding_ = true;
    return true;
}

bool ReadAhead::failed() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return failed_;
}

}  // namespace Ostrak
