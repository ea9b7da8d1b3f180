// SPDX-License-Identifier: MIT
// Destinations for the bytes of a disc image or track, written strictly in order.
// A disc is produced once as a stream; the same stream can be checksummed without
// touching the disk, written to a file (sparse over zero runs), or partly kept for
// inspection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Ostrak::Worldgen {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    void write(const std::uint8_t* data, std::size_t size) {
        accept(data, size);
        position_ += size;
    }
    // count zero bytes; sinks that can leave holes do so.
    void writeZeros(std::uint64_t count) {
        acceptZeros(count);
        position_ += count;
    }
    std::uint64_t position() const { return position_; }

protected:
    virtual void accept(const std::uint8_t* data, std::size_t size) = 0;
    virtual void acceptZeros(std::uint64_t count);

private:
    std::uint64_t position_ = 0;
};

// CRC-32 (ISO 3309 / ITU-T V.42, as zlib computes it) of everything written.
class CrcSink : public ByteSink {
public:
    std::uint32_t crc() const { return crc_; }

protected:
    void accept(const std::uint8_t* data, std::size_t size) override;

private:
    std::uint32_t crc_ = 0;
};

// Keeps the bytes that fall inside [from, from + length) of the stream.
class WindowSink : public ByteSink {
public:
    WindowSink(std::uint64_t from, std::size_t length) : from_(from), bytes_(length, 0) {}
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

protected:
    void accept(const std::uint8_t* data, std::size_t size) override;
    void acceptZeros(std::uint64_t count) override;

private:
    std::uint64_t from_;
    std::vector<std::uint8_t> bytes_;
};

// Writes to a new file. Zero runs of at least one block are skipped with a seek, so
// the file system leaves holes; finish() fixes the final length.
class FileSink : public ByteSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Closes the file; false when any write, seek or the close failed.
    bool finish();

protected:
    void accept(const std::uint8_t* data, std::size_t size) override;
    void acceptZeros(std::uint64_t count) override;

private:
    void seekPending();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint64_t pendingZeros_ = 0;
    bool failed_ = false;
};

}  // namespace Ostrak::Worldgen
