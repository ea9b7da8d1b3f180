// The library's transfers on the platform's files, with the file layer's error
// codes (domain Files): 1 open, 2 buffer range, 5 end of file, 257 read,
// 258 read range, 259 read over 1 GiB, 260 byte 0 in a text, 513 write, 514 seek
// for writing.
#include "discimage/image_io.h"

#include <cstring>

#include "core/errors.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace Ostrak {

namespace {

constexpr std::uint64_t maxReadLength = 0x40000000;  // 1 GiB per read

bool fail(std::uint32_t code, const Dir& path) {
    errorRecord.raise(ErrorDomain::Files, code, path);
    return false;
}

// Creates each missing folder of a file path, from the first component on.
void makeFoldersFor(const Dir& path) {
    const String& text = path.text();
    for (std::uint32_t i = 1; i < text.size(); ++i) {
        if (text.at(i) == '\\') {
            String folder;
            text.substring(0, i, folder);
            if (!Platform::isFolder(folder.c_str())) {
                Platform::makeFolder(folder.c_str());
            }
        }
    }
}

bool openForWriting(Platform::File& file, const Dir& target, Platform::OpenMode mode) {
    if (file.open(target.c_str(), mode, true)) {
        return true;
    }
    makeFoldersFor(target);
    return file.open(target.c_str(), mode, true) || fail(1, target);
}

}  // namespace

FileBin& scratchFile() {
    static FileBin scratch;
    return scratch;
}

bool readImage(FileBin& file, std::uint64_t pos, std::uint32_t length) {
    const Dir& path = file;
    Platform::File handle;
    std::uint64_t size = 0;
    if (!handle.open(path.c_str(), Platform::OpenMode::Read, true) || !handle.size(size)) {
        return fail(1, path);
    }
    if (length == 0 || pos > size || length > size - pos) {
        return fail(258, path);
    }
    if (length > maxReadLength) {
        return fail(259, path);
    }
    if (!handle.seek(pos)) {
        return fail(258, path);
    }
    file.resize(length);
    if (!handle.read(file.data(), length)) {
        file.clear();
        return fail(257, path);
    }
    errorRecord.succeed();
    return true;
}

bool writeImage(FileBin& file, const Dir& target, std::uint64_t pos, std::uint32_t bufPos, std::uint32_t length) {
    Platform::File handle;
    if (!openForWriting(handle, target, Platform::OpenMode::Write)) {
        return false;
    }
    if (std::uint64_t{bufPos} + length > file.size()) {
        return fail(2, target);
    }
    if (!handle.seek(pos)) {
        return fail(514, target);
    }
    if (length > 0 && !handle.write(file.data() + bufPos, length)) {
        return fail(513, target);
    }
    errorRecord.succeed();
    return true;
}

bool imageSize(const Dir& path, std::uint64_t& size) {
    Platform::File handle;
    if (!handle.open(path.c_str(), Platform::OpenMode::Read, false) || !handle.size(size)) {
        size = 0;
        return fail(1, path);
    }
    errorRecord.succeed();
    return true;
}

bool resizeImage(const Dir& path, std::uint64_t size) {
    Platform::File handle;
    if (!handle.open(path.c_str(), Platform::OpenMode::WriteExisting, false)) {
        return fail(1, path);
    }
    if (!handle.seek(size)) {
        return fail(514, path);
    }
    if (!handle.setEnd()) {
        return fail(5, path);
    }
    errorRecord.succeed();
    return true;
}

bool writeWhole(const Buffer& data, const Dir& target) {
    Platform::File handle;
    if (!openForWriting(handle, target, Platform::OpenMode::Truncate)) {
        return false;
    }
    if (data.size() > 0 && !handle.write(data.data(), data.size())) {
        return fail(513, target);
    }
    errorRecord.succeed();
    return true;
}

bool loadText(FileTxt& text) {
    const Dir& path = text;
    Platform::File handle;
    std::uint64_t size = 0;
    if (!handle.open(path.c_str(), Platform::OpenMode::Read, true) || !handle.size(size)) {
        return fail(1, path);
    }
    if (size == 0) {
        return fail(258, path);
    }
    if (size > maxReadLength) {
        return fail(259, path);
    }
    String content;
    content.resize(static_cast<std::uint32_t>(size));
    if (!handle.read(content.data(), static_cast<std::size_t>(size))) {
        return fail(257, path);
    }
    if (std::memchr(content.data(), 0, content.size()) != nullptr) {
        return fail(260, path);
    }
    static_cast<String&>(text) = content;
    errorRecord.succeed();
    return true;
}

}  // namespace Ostrak
