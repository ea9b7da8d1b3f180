// SPDX-License-Identifier: MIT
// Where a rebuilt disc image goes: a file, or a block of memory. The rebuild writes
// only through this interface, so any other container (a compressed one, a
// handle given by a host) can receive an image by implementing it.
//
// Write errors are recorded in the Files domain against the sink's name: 1 open,
// 513 write, 514 seek.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer.h"
#include "core/dir.h"
#include "core/open_files.h"
#include "discimage/image_source.h"

namespace Ostrak {

class ImageSink {
public:
    ImageSink(const ImageSink&) = delete;
    ImageSink& operator=(const ImageSink&) = delete;
    virtual ~ImageSink();

    // The file's path, or the name a block of memory was given; errors name it.
    const Dir& name() const { return name_; }
    // Writes length bytes of data from bufPos at pos; bytes between the end and pos
    // read as zeros. Length 0 writes nothing and succeeds.
    [[nodiscard]] virtual bool write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
                                     std::uint32_t length) = 0;

    enum class Copy { Done, Failed, NotOffered };
    // Copies length bytes at pos of source to targetPos without passing them through
    // the caller's memory, where the sink can do so for this source (the system's
    // own file copy); NotOffered otherwise, and the caller reads and writes them.
    [[nodiscard]] virtual Copy copyFrom(const ImageSource& source, std::uint64_t pos,
                                        std::uint64_t targetPos, std::uint64_t length);
    // The size the image has now; false with the error set.
    [[nodiscard]] virtual bool size(std::uint64_t& size) const = 0;
    // Cuts or extends the image to size bytes.
    [[nodiscard]] virtual bool resize(std::uint64_t size) = 0;
    // Makes the written image final; called once, after the last write.
    [[nodiscard]] virtual bool commit() = 0;

protected:
    explicit ImageSink(const Dir& name) : name_(name) {}

private:
    Dir name_;
};

// An image file, created when missing and never truncated before the rebuild sets
// its size (so that it can be the image's own file, rewritten in place). Bytes that
// come unchanged from another image file go by the system's file copy. Given an
// OpenFiles object (held, core/open_files.h), its transfers keep their files open
// there from one to the next; the caller keeps held alive as long as the sink.
class FileSink final : public ImageSink {
public:
    explicit FileSink(const Dir& path, FileIo::OpenFiles* held = nullptr)
        : ImageSink(path), held_(held) {}
    [[nodiscard]] bool write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
                             std::uint32_t length) override;
    [[nodiscard]] Copy copyFrom(const ImageSource& source, std::uint64_t pos,
                                std::uint64_t targetPos, std::uint64_t length) override;
    [[nodiscard]] bool size(std::uint64_t& size) const override;
    [[nodiscard]] bool resize(std::uint64_t size) override;
    [[nodiscard]] bool commit() override { return true; }

private:
    FileIo::OpenFiles* held_;
};

// An image built in memory, which the sink owns.
class MemorySink final : public ImageSink {
public:
    explicit MemorySink(const Dir& name) : ImageSink(name) {}
    [[nodiscard]] bool write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
                             std::uint32_t length) override;
    [[nodiscard]] bool size(std::uint64_t& size) const override;
    [[nodiscard]] bool resize(std::uint64_t size) override;
    [[nodiscard]] bool commit() override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    bool committed() const { return committed_; }

private:
    std::vector<std::uint8_t> bytes_;
    bool committed_ = false;
};

}  // namespace Ostrak
