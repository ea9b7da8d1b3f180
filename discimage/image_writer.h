// SPDX-License-Identifier: MIT
// The writer: carries a rebuild plan out, writing the new image through an image
// sink. It reads the image, the files and the memory blocks that hold new content,
// and changes none of them, nor the volume or the plan.
#pragma once

#include <cstdint>
#include <functional>

#include "core/buffer.h"
#include "core/errors.h"
#include "core/open_files.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"
#include "discimage/rebuild_plan.h"
#include "discimage/volume.h"

namespace Ostrak {

// Told the bytes of the new image written so far and its total size, after each
// row of the file table.
using RebuildProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct WriteOptions {
    // Where the new image starts in the sink; the volume's own base in place.
    std::uint64_t newBase = 0;
    // The sink is the image's own file: only what moves or changes is written, each
    // range before anything it would be written over is read.
    bool inPlace = false;
    // Looks at the bytes read from the image (and their offset there) before they are
    // written, and may mend them; false stops the write as a failed read, with the
    // error record set. Empty: no check, and the sink may copy unchanged ranges
    // itself.
    std::function<bool(Buffer&, std::uint64_t)> check;
    // The open files the reads of new content keep theirs in (null: none).
    FileIo::OpenFiles* held = nullptr;
    RebuildProgress progress;
};

struct WriteResult {
    ErrorRecord failure;  // the first failure; code 0: none
    bool wentOn = false;  // the writer went on past it to the image's end, uncommitted
    [[nodiscard]] bool ok() const { return !failure.failed(); }
};

// Writes the image plan makes of volume, read from source, into out and commits it.
// A sector of an XA row that cannot be renumbered is a failure the writer goes on
// past; any other stops it.
[[nodiscard]] WriteResult writePlannedImage(const ImageSource& source, const Volume& volume,
                                            const RebuildPlan& plan, ImageSink& out,
                                            const WriteOptions& options);

}  // namespace Ostrak
