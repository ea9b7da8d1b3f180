// SPDX-License-Identifier: MIT
#include "tools/worldgen/sink.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace Ostrak::Worldgen {

namespace {

constexpr std::size_t zeroBlockSize = std::size_t{64} * 1024;

const std::uint8_t* zeroBlock() {
    static const std::vector<std::uint8_t> zeros(zeroBlockSize, 0);
    return zeros.data();
}

}  // namespace

void ByteSink::acceptZeros(std::uint64_t count) {
    while (count > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, zeroBlockSize));
        accept(zeroBlock(), piece);
        count -= piece;
    }
}

void CrcSink::accept(const std::uint8_t* data, std::size_t size) {
    // zlib takes 32-bit lengths; the sinks are fed in pieces far below that.
    crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(size)));
}

void WindowSink::accept(const std::uint8_t* data, std::size_t size) {
    const std::uint64_t start = position();
    const std::uint64_t end = start + size;
    const std::uint64_t windowEnd = from_ + bytes_.size();
    const std::uint64_t first = std::max(start, from_);
    const std::uint64_t last = std::min(end, windowEnd);
    if (first < last) {
        std::memcpy(bytes_.data() + (first - from_), data + (first - start), last - first);
    }
}

void WindowSink::acceptZeros(std::uint64_t) {
    // The window starts zero-filled.
}

FileSink::FileSink(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "wb");
}

FileSink::~FileSink() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void FileSink::seekPending() {
    if (pendingZeros_ == 0 || failed_) {
        return;
    }
    // The stream's 64-bit position is what counts; fseek takes a long, so long runs
    // advance in steps that fit.
    while (pendingZeros_ > 0) {
        const std::uint64_t step = std::min<std::uint64_t>(pendingZeros_, 1u << 30);
        if (std::fseek(file_, static_cast<long>(step), SEEK_CUR) != 0) {
            failed_ = true;
            return;
        }
        pendingZeros_ -= step;
    }
}

void FileSink::accept(const std::uint8_t* data, std::size_t size) {
    if (file_ == nullptr || failed_) {
        failed_ = true;
        return;
    }
    seekPending();
    if (!failed_ && std::fwrite(data, 1, size, file_) != size) {
        failed_ = true;
    }
}

void FileSink::acceptZeros(std::uint64_t count) { pendingZeros_ += count; }

bool FileSink::finish() {
    if (file_ == nullptr) {
        return false;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        return false;
    }
    // A trailing zero run was only counted: setting the length makes it a hole.
    std::error_code error;
    std::filesystem::resize_file(path_, position(), error);
    return !error;
}

}  // namespace Ostrak::Worldgen
