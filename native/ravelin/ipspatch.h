// SPDX-License-Identifier: MIT
// Offset patches: "<folder>\<name>.ips" is a sequence of records, up to the end of
// the file, each a 32-bit little-endian offset into the target, a length n (one
// byte) and n bytes to write there. No header, no end marker.
#pragma once

#include <string>

#include "native/ravelin/result.h"

namespace Ostrak::Ravelin {

// Applies the patch to "<folder>\<name>" in order (later records win where they
// overlap), then deletes the patch file. Offsets are unsigned; a record may extend the
// target from its end (as the records before it left it), but one that starts past
// that end would leave a hole, the mark of a corrupt patch: the whole patch is then
// refused with TooLarge before any byte is written, and the patch file stays. A record
// of length 0 writes nothing wherever it points. A record cut short by the end of the
// patch file ends the patch without being written. FileNotOpened when the target or
// the patch cannot be opened, or the target is a symbolic link.
[[nodiscard]] Result applyOffsetPatch(const std::string& folder, const std::string& name);

}  // namespace Ostrak::Ravelin
