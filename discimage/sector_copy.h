// SPDX-License-Identifier: MIT
// The one way the library and the programs copy a range of sectors from an image
// source into image sinks: piece by piece through a work buffer, from the start or
// from the end, each piece given the headers of the sectors it lands on; or, for
// sectors that keep their bytes, by the sink's own copy where it offers one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/buffer.h"
#include "discimage/image_sink.h"
#include "discimage/image_source.h"

namespace Ostrak {

// What the sectors become on their way.
enum class CopyForm {
    AsTheyAre,      // bytes unchanged
    SyncedHeaders,  // raw sectors with a sync get the header of their new place; others stay
    AllHeaders,     // every raw sector gets the header of its new place; one without sync
                    // is a failure the copy goes on past
    Stamped,        // every raw sector gets a sync and the header of its new place
    UserData,       // 2048-byte user data becomes Form 1 sectors, the range's last sector
                    // marked as the end of its file
};

// Where a copy goes: byte dest of sink, whose first sector is sector dest ÷ 2352 of
// a raw image.
struct SectorTarget {
    ImageSink* sink;
    std::uint64_t dest;
};

struct SectorCopy {
    CopyForm form = CopyForm::AsTheyAre;
    // Bytes of a sector of the source; the range's last is completed with zeros.
    std::uint32_t unit = 2352;
    // Bytes of source read at a time: a whole number of units.
    std::uint32_t piece = 0;
    // Pieces from the end of the range, so that a range moved towards the end of its
    // own file is read before it is written over.
    bool backward = false;
    // The sinks may copy the range as it is by themselves: its sectors keep their
    // bytes. Where a sink does not offer it, or a check must see the bytes, the copy
    // goes through the work buffer in its form.
    bool sinkCopy = false;
    // Looks at each piece as read (bytes, and their offset in the source) before
    // anything is written from it, and may mend it in place; false stops the copy as
    // a failed read, with the error record set by the check.
    std::function<bool(Buffer&, std::uint64_t)> check;
    // The sector number the source's first sector carries, when known: the first
    // target then keeps the bytes of sectors that land on their own number.
    std::int64_t sourceSector = -1;
    // Told each piece written to a target, with its size in bytes.
    std::function<void(std::uint64_t)> written;
};

struct SectorCopyResult {
    enum class Outcome { Copied, ReadFailed, WriteFailed };
    Outcome outcome = Outcome::Copied;
    std::size_t target = 0;  // the target whose write failed
    [[nodiscard]] bool ok() const { return outcome == Outcome::Copied; }
};

// Copies length bytes at from of source into every target, each piece read once and
// written to the targets in turn. The error record holds the failure of a read, a
// check or a write; work is the buffer the pieces go through. For each piece in which
// AllHeaders meets a sector without sync, onHeaderFailure is called and the copy goes
// on.
[[nodiscard]] SectorCopyResult copySectors(const ImageSource& source, std::uint64_t from,
                                           std::uint64_t length,
                                           std::span<const SectorTarget> targets,
                                           const SectorCopy& how, Buffer& work,
                                           const std::function<void()>& onHeaderFailure = {});

}  // namespace Ostrak
