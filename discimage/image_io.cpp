// SPDX-License-Identifier: MIT
// The library's transfers through the file layer (FileBin, FileTxt), which records
// its failures in the Files domain: 1 open, 2 buffer range, 5 end of file, 257 read,
// 258 read range, 259 read over 1 GiB, 260 byte 0 in a text, 513 write, 514 seek.
#include "discimage/image_io.h"

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "platform/file.h"

namespace Ostrak {

bool readImage(FileBin& file, std::uint64_t pos, std::uint32_t length) {
    if (length == 0) {
        // The file layer reads "to the end" for length 0; an empty range is a fault.
        errorRecord.raise(ErrorDomain::Files, kFileReadPosition, static_cast<const Dir&>(file));
        return false;
    }
    return file.load(pos, length) != 0;
}

bool writeImage(const Buffer& data, const Dir& target, std::uint64_t pos, std::uint32_t bufPos,
                std::uint32_t length, FileIo::OpenFiles* held) {
    if (length == 0) {
        errorRecord.succeed();
        return true;
    }
    std::uint64_t noCursor = 0;
    return FileIo::write(target, data, pos, bufPos, length, 0, noCursor, false, held) != 0;
}

bool copyImage(const Dir& source, std::uint64_t pos, const Dir& target, std::uint64_t targetPos,
               std::uint64_t length, FileIo::OpenFiles* held) {
    if (length == 0) {
        errorRecord.succeed();
        return true;
    }
    return FileIo::copy(source, pos, target, targetPos, length, held);
}

bool imageSize(const Dir& path, std::uint64_t& size, FileIo::OpenFiles* held) {
    size = FileIo::size(path, held);
    return !errorRecord.failed();
}

bool resizeImage(const Dir& path, std::uint64_t size, FileIo::OpenFiles* held) {
    // Through the file layer's transfers (64-bit sizes).
    return FileIo::resize(path, size, held);
}

bool writeWhole(const Buffer& data, const Dir& target) {
    FileBin file(target);
    static_cast<Buffer&>(file) = data;
    if (data.size() == 0) {
        // An empty file: created or emptied by saving nothing.
        return file.save(target, 0, 0, 0) != 0;
    }
    return file.save(target, 0, 0, data.size()) != 0;
}

bool sameImageFile(const Dir& first, const Dir& second) {
    return Platform::sameFile(first.c_str(), second.c_str());
}

bool loadText(FileTxt& text) { return text.load(); }

}  // namespace Ostrak
