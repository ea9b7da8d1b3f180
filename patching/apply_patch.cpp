#include "patching/apply_patch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console.h"
#include "patching/vcdiff_decoder.h"
#include "platform/file.h"
#include "platform/resource.h"

namespace Ostrak {

namespace {

// The delta is handed to the decoder in pieces of this size, straight from memory.
constexpr std::size_t kChunkSize = 16384;

constexpr std::int32_t result(PatchResult value) { return static_cast<std::int32_t>(value); }

// The progress line: one update whenever the whole percentage changes.
class Progress {
public:
    Progress(bool show, std::int32_t from, std::int32_t to, std::uint32_t expected,
             const char* text)
        : show_(show && text != nullptr), from_(from), to_(to), expected_(expected), text_(text) {}

    void advance(std::size_t bytes) {
        if (!show_) {
            return;
        }
        written_ += bytes;
        const std::int32_t percent = current();
        if (percent != last_) {
            last_ = percent;
            const std::string line = text_ + std::to_string(percent) + " %)";
            Print(line.c_str());
        }
    }

private:
    std::int32_t current() const {
        if (expected_ == 0) {
            return to_;
        }
        const double share =
            std::trunc((static_cast<double>(to_) - from_) * static_cast<double>(written_) /
                       static_cast<double>(expected_));
        const double value = static_cast<double>(from_) + share;
        // Only an expectedSize far below the real output gets here; keep the
        // conversion defined.
        return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
    }

    bool show_;
    std::int32_t from_;
    std::int32_t to_;
    std::uint32_t expected_;
    const char* text_;
    std::uint64_t written_ = 0;
    std::int32_t last_ = 0;
};

struct PatchFiles {
    Platform::File source;
    Platform::File target;
    std::uint64_t sourceSize = 0;
    // Where the next source read starts without a seek: copies mostly walk forward.
    std::uint64_t sourcePosition = 0;
};

// Serves the block the decoder asks for: from the source, or from the target
// already written (a VCD_TARGET window). Exact lengths are known, so a short read is
// a failure of the file, not its end.
std::int32_t loadBlock(VcdiffDecoder& decoder, PatchFiles& files) {
    const VcdiffBlockRequest request = decoder.blockRequest();
    const bool fromSource = request.origin == VcdiffBlockOrigin::Source;
    const std::uint64_t fileSize = fromSource ? files.sourceSize : decoder.targetWritten();
    const std::uint64_t start = request.number * VcdiffDecoder::kBlockSize;
    const auto buffer = decoder.blockBuffer();
    std::size_t count = 0;
    if (start < fileSize) {
        count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), fileSize - start));
        if (fromSource) {
            const bool placed = start == files.sourcePosition || files.source.seek(start);
            files.sourcePosition = start + count;
            if (!placed || !files.source.read(buffer.data(), count)) {
                files.sourcePosition = ~std::uint64_t{0};
                return result(PatchResult::SourceUnread);
            }
        } else if (!files.target.seek(start) || !files.target.read(buffer.data(), count) ||
                   !files.target.seekToEnd()) {
            return result(PatchResult::TargetUnread);
        }
    }
    decoder.blockLoaded(count);
    return 0;
}

std::int32_t decodeInto(std::span<const std::uint8_t> delta, PatchFiles& files,
                        Progress& progress) {
    VcdiffDecoder decoder;
    std::size_t fed = 0;
    bool flushed = false;
    for (;;) {
        const VcdiffStatus status = decoder.decode();
        switch (status) {
            case VcdiffStatus::InputNeeded: {
                if (flushed) {
                    return decoder.complete() ? 0 : result(PatchResult::Unfinished);
                }
                // The last chunk always carries the flush flag, even when it is a full
                // one, so that a delta cut short is an error and not an early success.
                const std::size_t length = std::min(kChunkSize, delta.size() - fed);
                flushed = fed + length == delta.size();
                decoder.feed(delta.data() + fed, length, flushed);
                fed += length;
                break;
            }
            case VcdiffStatus::OutputReady: {
                const auto output = decoder.output();
                if (!files.target.write(output.data(), output.size())) {
                    return result(PatchResult::TargetUnwritten);
                }
                progress.advance(output.size());
                decoder.consumeOutput();
                break;
            }
            case VcdiffStatus::BlockNeeded:
                if (const std::int32_t failure = loadBlock(decoder, files); failure != 0) {
                    return failure;
                }
                break;
            case VcdiffStatus::HeaderDecoded:
            case VcdiffStatus::WindowStarted:
            case VcdiffStatus::WindowFinished:
                break;
            default:
                return static_cast<std::int32_t>(status);
        }
    }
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
    const bool found = resourceName != nullptr &&
                       Platform::findResource(resourceName, Platform::kDataResourceType, resource);
    return applyFound(found ? &resource : nullptr, showProgress, percentFrom, percentTo,
                      expectedSize, sourcePath, targetPath, progressText);
}

std::int32_t applyVcdiffDelta(std::span<const std::uint8_t> delta, bool showProgress,
                              std::int32_t percentFrom, std::int32_t percentTo,
                              std::uint32_t expectedSize, const char* sourcePath,
                              const char* targetPath, const char* progressText) {
    const Platform::Resource resource{delta.data(), delta.size()};
    return applyFound(&resource, showProgress, percentFrom, percentTo, expectedSize, sourcePath,
                      targetPath, progressText);
}

}  // namespace Ostrak
