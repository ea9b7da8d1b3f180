// SPDX-License-Identifier: MIT
#include "discimage/image_source.h"

#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/file_io.h"

namespace Ostrak {

ImageSource::~ImageSource() = default;

bool ImageSource::readFits(std::uint64_t pos, std::uint32_t length, std::uint64_t size) const {
    // Tests pos against size first so that size - pos cannot wrap; then pos plus length never
    // passes size without an overflowing sum: size 100, pos 90, length 20 fails, as 20 > 10.
    if (length == 0 || pos > size || length > size - pos) {
        errorRecord.raise(ErrorDomain::Files, kFileReadPosition, name());
        return false;
    }
    if (length > FileIo::kMaxRead) {
        errorRecord.raise(ErrorDomain::Files, kFileReadTooLong, name());
        return false;
    }
    return true;
}

bool FileImage::size(std::uint64_t& size) const {
    size = FileIo::size(name(), held_);
    // FileIo::size reports failure only through the error record, so success is read back from it.
    return !errorRecord.failed();
}

bool FileImage::read(std::uint64_t pos, std::uint32_t length, Buffer& out) const {
    if (length == 0) {
        // The file layer reads "to the end" for length 0; an empty range is a fault.
        errorRecord.raise(ErrorDomain::Files, kFileReadPosition, name());
        return false;
    }
    std::uint64_t noCursor = 0;
    // A zero return counts as failure; noCursor is only a place the call needs and its value is
    // unused here.
    return FileIo::read(name(), out, pos, length, 0, noCursor, false, held_) != 0;
}

bool MemoryImage::size(std::uint64_t& size) const {
    size = size_;
    errorRecord.succeed();
    return true;
}

bool MemoryImage::read(std::uint64_t pos, std::uint32_t length, Buffer& out) const {
    if (!readFits(pos, length, size_)) return false;
    out.resize(length);
    // readFits has kept pos plus length within size_, so the copy stays inside data_.
    std::memcpy(out.data(), data_ + pos, length);
    errorRecord.succeed();
    return true;
}

}  // namespace Ostrak
