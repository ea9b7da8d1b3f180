// SPDX-License-Identifier: MIT
#include "native/ravelin/ipspatch.h"

#include <algorithm>
#include <cstdint>

#include "core/byte_order.h"
#include "native/ravelin/filecopy.h"
#include "native/ravelin/workfolder.h"
#include "platform/file.h"

namespace Ostrak::Ravelin {
namespace {

using Platform::File;
using Platform::OpenMode;

// One record as read from the patch; the length is a single byte, so data holds at most 255 bytes.
struct PatchRecord {
    std::uint32_t offset = 0;
    std::uint8_t length = 0;
    std::uint8_t data[255];
};

// Reads the next whole record that lies within the patch's remaining bytes.
bool nextRecord(File& patch, std::uint64_t& remaining, PatchRecord& record) {
    // Four bytes of little-endian offset, then one length byte.
    constexpr std::uint64_t kHeadSize = 5;
    std::uint8_t head[kHeadSize];
    // remaining counts the patch bytes not yet consumed, so a record whose head or data runs past
    // the end stops the walk instead of being applied.
    if (remaining < kHeadSize || !patch.read(head, kHeadSize)) return false;
    remaining -= kHeadSize;
    record.offset = readLe32(head);
    record.length = head[4];
    if (remaining < record.length || !patch.read(record.data, record.length)) return false;
    remaining -= record.length;
    return true;
}

// True when no record of the patch starts past the end of the target as the records
// before it leave it.
bool recordsStayContiguous(File& patch, std::uint64_t patchLength, std::uint64_t targetLength) {
    PatchRecord record;
    while (nextRecord(patch, patchLength, record)) {
        if (record.length == 0) continue;
        // An offset equal to the current length appends; one past it is refused. With a 100-byte
        // target, offset 100 length 10 passes and grows the length to 110, then offset 111 fails.
        if (record.offset > targetLength) return false;
        // The sum is taken in 64 bits, so offset 0xFFFFFFFF plus 255 cannot wrap.
        targetLength =
            std::max<std::uint64_t>(targetLength, std::uint64_t{record.offset} + record.length);
    }
    // Reached at the end of the patch, including after a truncated record.
    return true;
}

}  // namespace

Result applyOffsetPatch(const std::string& folder, const std::string& name) {
    Place place;
    if (!reachName(folder, name, place)) return FileNotOpened;
    // The patch sits beside the target, in the same held folder.
    const std::string patchName = place.leaf + ".ips";
    File target;
    File patch;
    std::uint64_t targetLength = 0;
    std::uint64_t patchLength = 0;
    if (!place.folder.openFile(target, place.leaf, OpenMode::WriteExisting, false) ||
        !target.size(targetLength)) {
        return FileNotOpened;
    }
    if (!place.folder.openFile(patch, patchName, OpenMode::Read, true) ||
        !patch.size(patchLength)) {
        return FileNotOpened;
    }
    // This first pass only validates. patchLength goes in by value, so it is still whole for the
    // writing pass below.
    if (!recordsStayContiguous(patch, patchLength, targetLength)) return TooLarge;
    // The validation pass left the patch positioned at its end.
    if (!patch.seek(0)) return FileNotOpened;
    PatchRecord record;
    while (nextRecord(patch, patchLength, record)) {
        if (record.length == 0) continue;
        // A failure here returns with the target partly written and the patch file still present.
        if (!target.seek(record.offset) || !target.write(record.data, record.length))
            return FileNotOpened;
    }
    target.close();
    // The outcome of the removal does not change the result: Success is returned either way.
    static_cast<void>(place.folder.removeOpenFile(patchName, patch));
    return Success;
}

}  // namespace Ostrak::Ravelin
