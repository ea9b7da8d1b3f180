// SPDX-License-Identifier: MIT
// A disc image file opened by its content rather than its name: a CHD image
// (discimage/chd_image.h) is read through its decompressing source, where the build
// reads CHD images at all.
#pragma once

#include <memory>

#include "core/dir.h"
#include "discimage/image_source.h"

namespace Ostrak {

// The CHD image at path as an image source. Null with no error pending for a file of
// other content or one that cannot be read (the caller's own open reports it); null
// with the error set for a CHD that cannot be read, and for every CHD where the build
// does not read them (kFileUnsupported).
[[nodiscard]] std::unique_ptr<ImageSource> openCompressedDisc(const Dir& path);

}  // namespace Ostrak
