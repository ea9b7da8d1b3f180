// SPDX-License-Identifier: MIT
// Application of the VCDIFF delta that a translation program carries as a resource.
#pragma once

#include <cstdint>
#include <span>

namespace Ostrak {

// Results other than 0 (applied) and the decoder's own negative errors
// (VcdiffStatus values below 0).
enum class PatchResult : std::int32_t {
    Applied = 0,
    NoResource = 1,       // the resource is absent or empty
    SourceUnopened = 2,   // the source file cannot be opened
    TargetUnopened = 3,   // the target file cannot be created
    SourceUnread = 4,     // the source's size, a seek or a read failed
    TargetUnwritten = 5,  // the target took fewer bytes than offered
    TargetUnread = 6,     // a window copying from the target could not read it back
    Unfinished = 7        // the delta ran out before its stream ended cleanly
};

// Applies the delta held in the resource resourceName (type 256, name compared
// without regard to case) of the running program: reads sourcePath block by block
// (16384 bytes) on demand, creates or empties targetPath and writes the decoded
// target into it, window by window, each verified by its Adler-32 checksum when the
// delta carries one. The delta is used in place, fed in chunks of 16384 bytes.
//
// With showProgress, after each window written, prints progressText, then
// percentFrom + written ÷ expectedSize × (percentTo − percentFrom), in floating point
// and truncated, in decimal and " %)", whenever that number differs from the last one
// printed (percentFrom at the start); the caller has printed the line's first state, "(0 %)". An
// expectedSize of 0 counts as reached at the first window. Nothing is printed otherwise, errors
// included.
//
// Returns 0 when the whole delta was applied; a PatchResult value above 0, or a
// negative VcdiffStatus error of the decoder (corrupt or unsupported delta, source
// too short, checksum mismatch: wrong source). After a failure the target file is
// incomplete; the caller removes it.
[[nodiscard]] std::int32_t applyVcdiffPatch(bool showProgress, std::int32_t percentFrom,
                                            std::int32_t percentTo, std::uint32_t expectedSize,
                                            const char* resourceName, const char* sourcePath,
                                            const char* targetPath, const char* progressText);

// The same for a delta already in memory (the bytes of the resource).
[[nodiscard]] std::int32_t applyVcdiffDelta(std::span<const std::uint8_t> delta, bool showProgress,
                                            std::int32_t percentFrom, std::int32_t percentTo,
                                            std::uint32_t expectedSize, const char* sourcePath,
                                            const char* targetPath, const char* progressText);

}  // namespace Ostrak
