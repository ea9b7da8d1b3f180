// SPDX-License-Identifier: MIT
// Where the bytes of a disc image come from: a file, or a block of memory (tests,
// fuzz targets, images already loaded). The volume model reads its image only
// through this interface; other image containers can be read behind it too.
//
// Read errors are recorded in the Files domain against the image's name: 1 open,
// 257 read, 258 read range (an empty range or one past the end), 259 read over
// 1 GiB.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/dir.h"
#include "core/open_files.h"

namespace Ostrak {

class ImageSource {
public:
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
    virtual ~ImageSource();

    // The image's path, or the name a block of memory was given; errors name it.
    const Dir& name() const { return name_; }
    // The image's size in bytes; false with the file error set.
    [[nodiscard]] virtual bool size(std::uint64_t& size) const = 0;
    // Replaces out's content with the length bytes at pos (length at least 1). False
    // with the file error set; out then keeps what it held.
    [[nodiscard]] virtual bool read(std::uint64_t pos, std::uint32_t length, Buffer& out) const = 0;
    // The file that holds the image, or null for one in memory. Writers use it to
    // let the system copy bytes that do not change, and to write the image in place.
    virtual const Dir* file() const = 0;
    // From now on the reads take their file from held and leave it open there
    // (core/open_files.h); null: each read opens and closes it. The caller keeps
    // held alive meanwhile. A source that has no file ignores it.
    virtual void keepOpenIn(FileIo::OpenFiles* held) { static_cast<void>(held); }

protected:
    explicit ImageSource(const Dir& name) : name_(name) {}
    // For a read of length bytes at pos from an image of size bytes: false, with the
    // read range (258) or read over 1 GiB (259) error against the image's name, when
    // the range is empty, runs past the end or is too long to read at once.
    [[nodiscard]] bool readFits(std::uint64_t pos, std::uint32_t length, std::uint64_t size) const;

private:
    Dir name_;
};

// An image file, opened for each read (or kept open in the object keepOpenIn gives).
class FileImage final : public ImageSource {
public:
    explicit FileImage(const Dir& path) : ImageSource(path) {}
    [[nodiscard]] bool size(std::uint64_t& size) const override;
    [[nodiscard]] bool read(std::uint64_t pos, std::uint32_t length, Buffer& out) const override;
    const Dir* file() const override { return &name(); }
    void keepOpenIn(FileIo::OpenFiles* held) override { held_ = held; }

private:
    FileIo::OpenFiles* held_ = nullptr;
};

// An image held in memory by the caller, who keeps it alive and unchanged as long
// as the source is used.
class MemoryImage final : public ImageSource {
public:
    MemoryImage(const Dir& name, const std::uint8_t* data, std::uint64_t size)
        : ImageSource(name), data_(data), size_(size) {}
    [[nodiscard]] bool size(std::uint64_t& size) const override;
    [[nodiscard]] bool read(std::uint64_t pos, std::uint32_t length, Buffer& out) const override;
    const Dir* file() const override { return nullptr; }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
};

}  // namespace Ostrak
