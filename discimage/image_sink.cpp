// SPDX-License-Identifier: MIT
#include "discimage/image_sink.h"

#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "discimage/image_io.h"

namespace Ostrak {

// Sinks that take the bytes a rebuild writes, either into a named file through the library's
// transfers or into a growing byte vector in memory. The base copyFrom declines every copy, so
// callers must be ready to write the bytes themselves; FileSink offers a copy only from a
// different file.
ImageSink::~ImageSink() = default;

ImageSink::Copy ImageSink::copyFrom(const ImageSource&, std::uint64_t, std::uint64_t,
                                    std::uint64_t) {
    return Copy::NotOffered;
}

bool FileSink::write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
                     std::uint32_t length) {
    // held_ is passed on so a run of transfers can keep the target open from one call to the next.
    return writeImage(data, name(), pos, bufPos, length, held_);
}

// Offered from another file only: within one file, the rebuild writes only what
// moves or changes.
ImageSink::Copy FileSink::copyFrom(const ImageSource& source, std::uint64_t pos,
                                   std::uint64_t targetPos, std::uint64_t length) {
    const Dir* file = source.file();
    if (file == nullptr || file->text() == name().text()) return Copy::NotOffered;
    return copyImage(*file, pos, name(), targetPos, length, held_) ? Copy::Done : Copy::Failed;
}

bool FileSink::size(std::uint64_t& size) const { return imageSize(name(), size, held_); }

bool FileSink::resize(std::uint64_t size) { return resizeImage(name(), size, held_); }

bool MemorySink::write(std::uint64_t pos, const Buffer& data, std::uint32_t bufPos,
                       std::uint32_t length) {
    errorRecord.succeed();
    if (length == 0) return true;
    // Checked by subtraction so bufPos + length cannot overflow; with a 100-byte buffer, bufPos 90
    // and length 20 fail because 20 > 10.
    if (bufPos > data.size() || length > data.size() - bufPos) {
        errorRecord.raise(ErrorDomain::Files, kFileBufferPosition, name());
        return false;
    }
    // A write past the end grows the vector first; with size 10, pos 20 and length 4, it becomes
    // 24.
    if (bytes_.size() < pos + length) bytes_.resize(pos + length);
    std::memcpy(bytes_.data() + pos, data.data() + bufPos, length);
    return true;
}

bool MemorySink::size(std::uint64_t& size) const {
    size = bytes_.size();
    return true;
}

bool MemorySink::resize(std::uint64_t size) {
    bytes_.resize(size);
    return true;
}

// Only records the call; nothing is flushed.
bool MemorySink::commit() {
    committed_ = true;
    return true;
}

}  // namespace Ostrak
