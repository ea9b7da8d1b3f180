// SPDX-License-Identifier: MIT
#include "discimage/disc_source.h"

#include "core/errors.h"
#include "discimage/chd_image.h"

namespace Ostrak {

std::unique_ptr<ImageSource> openCompressedDisc(const Dir& path) {
    auto file = std::make_unique<FileImage>(path);
    if (!ChdImage::recognise(*file)) {
        // A file that cannot be read is for the caller's own open to report.
        errorRecord.succeed();
        return nullptr;
    }
    return ChdImage::open(std::move(file));
}

}  // namespace Ostrak
