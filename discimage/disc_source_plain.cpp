// SPDX-License-Identifier: MIT
// openCompressedDisc for a build without the CHD codecs' libraries: it recognises a
// CHD image only to refuse it.
#include "core/error_codes.h"
#include "core/errors.h"
#include "discimage/chd_format.h"
#include "discimage/disc_source.h"

namespace Ostrak {

std::unique_ptr<ImageSource> openCompressedDisc(const Dir& path) {
    const FileImage file(path);
    std::uint64_t size = 0;
    Buffer head;
    if (file.size(size) && size >= 8 && file.read(0, 8, head) &&
        startsWithChdTag(head.data(), head.size())) {
        errorRecord.raise(ErrorDomain::Files, kFileUnsupported, path);
    } else {
        // Not a CHD, or a file that cannot be read: for the caller's own open to report.
        errorRecord.succeed();
    }
    return nullptr;
}

}  // namespace Ostrak
