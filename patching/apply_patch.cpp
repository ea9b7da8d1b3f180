// SPDX-License-Identifier: MIT
#include "patching/apply_patch.h"

#include <algorithm>

#include "core/progress_line.h"
#include "core/string.h"
#include "patching/vcdiff_decoder.h"
#include "patching/vcdiff_run.h"
#include "platform/file.h"
#include "platform/resource.h"

namespace Ostrak {

namespace {

// The delta is handed to the decoder in pieces of this size, straight from memory.
constexpr std::size_t kChunkSize = 16384;

// Converts a PatchResult to the plain int32 code that the functions return.
constexpr std::int32_t result(PatchResult value) { return static_cast<std::int32_t>(value); }

// The progress line of the run, when it is to be shown and has words.
class Progress {
public:
    // show_ is false when no text is given. advance then does nothing, and line_ stays
    // default-constructed.
    Progress(bool show, std::int32_t from, std::int32_t to, std::uint32_t expected,
             const char* text)
        : show_(show && text != nullptr), expected_(expected) {
        if (show_) line_ = ProgressLine(String(text), from, to);
    }

    void advance(std::size_t bytes) {
        if (!show_) return;
        // written_ is a running total over all windows, kept in 64 bits.
        written_ += bytes;
        line_.update(written_, expected_);
    }

private:
    bool show_;
    std::uint32_t expected_;
    std::uint64_t written_ = 0;
    ProgressLine line_;
};

// sourceSize is read once before decoding and bounds every read of the source.
struct PatchFiles {
    Platform::File source;
    Platform::File target;
    std::uint64_t sourceSize = 0;
};

// The delta in memory, the two files and the progress line as the ends of a run.
// Exact lengths are known, so a short read is a failure of the file, not its end.
class PatchEnds : public VcdiffEnds {
public:
    PatchEnds(std::span<const std::uint8_t> delta, PatchFiles& files, Progress& progress)
        : delta_(delta, kChunkSize), files_(files), progress_(progress) {}

    // Hands over the next piece of the delta held in memory; this step never fails.
    std::int32_t nextDelta(std::span<const std::uint8_t>& piece, bool& last) override {
        delta_.next(piece, last);
        return 0;
    }

    // The source is bounded by its size, the target by the bytes written so far. A start at or
    // past that end returns 0 without setting count. Otherwise count is clipped: with a 16384-byte
    // buffer, a size of 20000 and a start of 16384, count is 3616.
    std::int32_t readBlock(VcdiffBlockOrigin origin, std::uint64_t start,
                           std::span<std::uint8_t> buffer, std::size_t& count) override {
        const bool fromSource = origin == VcdiffBlockOrigin::Source;
        const std::uint64_t fileSize = fromSource ? files_.sourceSize : written_;
        if (start >= fileSize) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), fileSize - start));
        if (fromSource) return readSource(start, buffer.first(count));
        // After reading back from the target, the file returns to its end so the next writeWindow
        // appends.
        if (!files_.target.seek(start) || !files_.target.read(buffer.data(), count) ||
            !files_.target.seekToEnd())
            return result(PatchResult::TargetUnread);
        return 0;
    }

    std::int32_t writeWindow(std::span<const std::uint8_t> window) override {
        if (!files_.target.write(window.data(), window.size()))
            return result(PatchResult::TargetUnwritten);
        // written_ is the target's length, which limits the later reads of the target in
        // readBlock.
        written_ += window.size();
        progress_.advance(window.size());
        return 0;
    }

private:
    // Copies mostly walk forward: a read that starts where the last one ended needs
    // no seek.
    std::int32_t readSource(std::uint64_t start, std::span<std::uint8_t> bytes) {
        // The seek is skipped when the read starts exactly where the previous one ended.
        const bool placed = start == sourcePosition_ || files_.source.seek(start);
        sourcePosition_ = start + bytes.size();
        if (!placed || !files_.source.read(bytes.data(), bytes.size())) {
            // After a failure no later start can match, so the next read always seeks.
            sourcePosition_ = ~std::uint64_t{0};
            return result(PatchResult::SourceUnread);
        }
        return 0;
    }

    DeltaPieces delta_;
    PatchFiles& files_;
    Progress& progress_;
    std::uint64_t written_ = 0;
    std::uint64_t sourcePosition_ = 0;
};

std::int32_t decodeInto(std::span<const std::uint8_t> delta, PatchFiles& files,
                        Progress& progress) {
    VcdiffDecoder decoder;
    PatchEnds ends(delta, files, progress);
    const std::int32_t outcome = runVcdiff(decoder, ends);
    // A nonzero outcome from the run, decoder or file error, is passed on unchanged.
    if (outcome != 0) return outcome;
    // Even when every piece is consumed without error, the stream must have ended cleanly.
    // Otherwise the result is Unfinished.
    return decoder.complete() ? 0 : result(PatchResult::Unfinished);
}

// Files first, as the programs do: a missing delta still leaves an emptied target.
std::int32_t applyFound(const Platform::Resource* delta, bool showProgress,
                        std::int32_t percentFrom, std::int32_t percentTo,
                        std::uint32_t expectedSize, const char* sourcePath, const char* targetPath,
                        const char* progressText) {
    PatchFiles files;
    if (sourcePath == nullptr || !files.source.open(sourcePath, Platform::OpenMode::Read, false)) {
        return result(PatchResult::SourceUnopened);
    }
    if (targetPath == nullptr ||
        !files.target.open(targetPath, Platform::OpenMode::Truncate, true)) {
        return result(PatchResult::TargetUnopened);
    }
    if (!files.source.size(files.sourceSize)) {
        return result(PatchResult::SourceUnread);
    }
    // A zero-length delta is treated the same as a missing one.
    if (delta == nullptr || delta->data == nullptr || delta->size == 0) {
        return result(PatchResult::NoResource);
    }
    Progress progress(showProgress, percentFrom, percentTo, expectedSize, progressText);
    return decodeInto({delta->data, delta->size}, files, progress);
}

}  // namespace

std::int32_t applyVcdiffPatch(bool showProgress, std::int32_t percentFrom, std::int32_t percentTo,
                              std::uint32_t expectedSize, const char* resourceName,
                              const char* sourcePath, const char* targetPath,
                              const char* progressText) {
    Platform::Resource resource;
    // When resourceName is null or not found, applyFound still opens the files and then returns
    // NoResource.
    const bool found = resourceName != nullptr &&
                       Platform::findResource(resourceName, Platform::kDataResourceType, resource);
    return applyFound(found ? &resource : nullptr, showProgress, percentFrom, percentTo,
                      expectedSize, sourcePath, targetPath, progressText);
}

std::int32_t applyVcdiffDelta(std::span<const std::uint8_t> delta, bool showProgress,
                              std::int32_t percentFrom, std::int32_t percentTo,
                              std::uint32_t expectedSize, const char* sourcePath,
                              const char* targetPath, const char* progressText) {
    // Wrapping the span as a Resource lets both entry points share applyFound; an empty span gives
    // NoResource.
    const Platform::Resource resource{delta.data(), delta.size()};
    return applyFound(&resource, showProgress, percentFrom, percentTo, expectedSize, sourcePath,
                      targetPath, progressText);
}

}  // namespace Ostrak
