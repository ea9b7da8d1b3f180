// SPDX-License-Identifier: MIT
#include "discimage/sector_copy.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "discimage/sector.h"

namespace Ostrak {

namespace {

using Outcome = SectorCopyResult::Outcome;

std::uint32_t sectorOf(std::uint64_t offset) {
    return static_cast<std::uint32_t>(offset / RawSector::size);
}

// Gives the raw sectors of data the headers of sectors firstLba, firstLba + 1, ...
// as form asks; false when AllHeaders met a sector without sync.
bool giveHeaders(CopyForm form, std::uint8_t* data, std::size_t size, std::uint32_t firstLba) {
    const std::size_t count = size / RawSector::size;
    switch (form) {
        case CopyForm::AsTheyAre:
            return true;
        case CopyForm::SyncedHeaders:
            for (std::size_t k = 0; k < count;) {
                k += renumberSectors(data + k * RawSector::size, (count - k) * RawSector::size,
                                     firstLba + static_cast<std::uint32_t>(k));
                ++k;  // a sector without sync, or past the end
            }
            return true;
        case CopyForm::AllHeaders:
            return renumberSectors(data, size, firstLba) == count;
        case CopyForm::Stamped:
        case CopyForm::UserData:
            writeSyncHeaders(data, size, 0, firstLba, 0);
            return true;
    }
    return true;
}

// The sinks' own copies of the range, a piece at a time when someone counts them.
SectorCopyResult sinkCopies(const ImageSource& source, std::uint64_t from, std::uint64_t length,
                            std::span<const SectorTarget> targets, const SectorCopy& how,
                            bool& offered) {
    offered = true;
    const std::uint64_t piece = how.written ? std::uint64_t{how.piece} : length;
    for (std::uint64_t copied = 0; copied < length;) {
        const std::uint64_t size = std::min(piece, length - copied);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const ImageSink::Copy result =
                targets[t].sink->copyFrom(source, from + copied, targets[t].dest + copied, size);
            if (result == ImageSink::Copy::NotOffered) {
                offered = false;
                return {};
            }
            if (result == ImageSink::Copy::Failed) {
                // A source that ends inside the range failed the read, as when the piece
                // is loaded; anything else failed the write. The copy's error stays.
                const ErrorRecord failure = errorRecord;
                std::uint64_t sourceSize = 0;
                const bool shortSource =
                    source.size(sourceSize) && sourceSize < from + copied + size;
                errorRecord = failure;
                return {shortSource ? Outcome::ReadFailed : Outcome::WriteFailed, t};
            }
            if (how.written) how.written(size);
        }
        copied += size;
    }
    return {};
}

}  // namespace

SectorCopyResult copySectors(const ImageSource& source, std::uint64_t from, std::uint64_t length,
                             std::span<const SectorTarget> targets, const SectorCopy& how,
                             Buffer& work, const std::function<void()>& onHeaderFailure) {
    if (length == 0 || targets.empty()) return {};
    if (how.sinkCopy && !how.check) {
        bool offered = false;
        const SectorCopyResult result = sinkCopies(source, from, length, targets, how, offered);
        if (offered) return result;
    }
    const std::uint32_t outUnit =
        how.form == CopyForm::UserData ? static_cast<std::uint32_t>(RawSector::size) : how.unit;
    const std::uint64_t units = (length + how.unit - 1) / how.unit;
    const std::uint64_t pieceUnits = how.piece / how.unit;
    // Pieces fall on the same units either way; backward takes the last one first.
    const std::uint64_t pieces = (units + pieceUnits - 1) / pieceUnits;
    for (std::uint64_t step = 0; step < pieces; ++step) {
        const std::uint64_t index = how.backward ? pieces - 1 - step : step;
        const std::uint64_t firstUnit = index * pieceUnits;
        const std::uint64_t count = std::min(pieceUnits, units - firstUnit);
        const std::uint64_t at = firstUnit * how.unit;
        const auto readLength = static_cast<std::uint32_t>(std::min(length - at, count * how.unit));
        if (!source.read(from + at, readLength, work) || (how.check && !how.check(work, from + at)))
            return {Outcome::ReadFailed, 0};
        const auto padded = static_cast<std::uint32_t>(count * how.unit);
        work.resize(padded);
        std::memset(work.data() + readLength, 0, padded - readLength);
        const bool last = index == pieces - 1;
        if (how.form == CopyForm::UserData) {
            work.resize(static_cast<std::uint32_t>(count * RawSector::size));
            userDataToRaw(work.data(), padded, sectorOf(targets[0].dest + firstUnit * outUnit),
                          last);
        }
        const auto sourceSector = static_cast<std::int64_t>(firstUnit) + how.sourceSector;
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const std::uint64_t dest = targets[t].dest + firstUnit * outUnit;
            // The first target's headers (UserData made them already), unless its
            // sectors keep their numbers; a later one's where it lands elsewhere.
            const bool headers = t == 0
                                     ? how.form != CopyForm::UserData &&
                                           (how.sourceSector < 0 || sourceSector != sectorOf(dest))
                                     : sectorOf(targets[t].dest) != sectorOf(targets[t - 1].dest);
            const CopyForm form = how.form == CopyForm::UserData ? CopyForm::Stamped : how.form;
            if (headers && !giveHeaders(form, work.data(), work.size(), sectorOf(dest)) &&
                onHeaderFailure) {
                onHeaderFailure();
            }
            if (!targets[t].sink->write(dest, work, 0, work.size())) {
                return {Outcome::WriteFailed, t};
            }
            if (how.written) how.written(work.size());
        }
    }
    return {};
}

}  // namespace Ostrak
