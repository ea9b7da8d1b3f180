// Offset patches: "<folder>\<name>.ips" is a sequence of records, up to the end of
// the file, each a 32-bit little-endian offset into the target, a length n (one
// byte) and n bytes to write there. No header, no end marker.
#pragma once

#include <string>

#include "native/ravelin/result.h"

namespace Ostrak::Ravelin {

// Applies the patch to "<folder>\<name>" in order (later records win where they
// overlap), then deletes the patch file. Offsets are unsigned, up to 4 GiB - 1; a
// record past the target's end extends it. A record cut short by the end of the
// patch file ends the patch without being written.
Result applyOffsetPatch(const std::string& folder, const std::string& name);

}  // namespace Ostrak::Ravelin
