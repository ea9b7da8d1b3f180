// SPDX-License-Identifier: MIT
#include "programs/common/space_check.h"

#include "platform/folder.h"
#include "platform/run.h"

namespace Ostrak {

namespace {

constexpr std::uint64_t mebibyte = 1 << 20;

// The output's folder, or the current folder, which will hold it, while it does not
// exist yet.
String existingFolder(const Dir& output) {
    Dir folder(output);
    folder.dropFileName();
    return Platform::isFolder(folder.c_str()) ? folder.text() : String(".");
}

}  // namespace

SpaceCheck checkSpace(const Dir& output, std::uint64_t needed, std::uint64_t largest) {
    SpaceCheck check;
    const std::uint64_t limit = Platform::fileSizeLimit();
    if (largest > limit) return {false, limit, largest};
    std::uint64_t available = 0;
    if (!Platform::freeSpace(existingFolder(output).c_str(), available)) return check;
    return {available >= needed, available, needed};
}

String spaceFigures(const SpaceCheck& check, const char* before, const char* middle,
                    const char* after) {
    String line(before);
    line.append(check.available / mebibyte)
        .append(middle)
        .append((check.needed + mebibyte - 1) / mebibyte)
        .append(after);
    return line;
}

}  // namespace Ostrak
