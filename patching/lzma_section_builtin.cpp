// SPDX-License-Identifier: MIT
// LZMA sections through the project's own decoder (builds without liblzma).
#include "patching/vcdiff_secondary.h"

namespace Ostrak {

std::unique_ptr<SectionDecompressor> makeLzmaDecompressor() { return makeXzDecompressor(); }

}  // namespace Ostrak
