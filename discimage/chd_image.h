// SPDX-License-Identifier: MIT
// A CD stored as a compressed-hunks image (discimage/chd_format.h), seen as the image
// its tracks make laid end to end: for each track, each stored frame's sector bytes
// as the track's type uses them (all 2352 for raw data and audio), audio samples
// little-endian as in a BIN file. Padding frames and subcode are left out. tracks()
// gives the layout a CUE sheet would describe.
//
// Hunks are decompressed on demand and checked against their CRC; the last few are
// kept. Faults are recorded in the Files domain against the container's name: a
// damaged structure or hunk (kFileDamaged), an image this reader cannot read
// (kFileUnsupported), one that needs its parent (kFileNeedsParent, the record's text
// the parent's SHA-1 in hexadecimal), and the container's own read errors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "discimage/chd_codecs.h"
#include "discimage/chd_format.h"
#include "discimage/image_source.h"

namespace Ostrak {

class ChdImage final : public ImageSource {
public:
    // True when the container starts with the compressed-hunks tag; false, with no
    // error, for any other content (or a container too short to tell); false with the
    // container's error when it cannot be read.
    [[nodiscard]] static bool recognise(const ImageSource& container);

    // Reads the header, map and track list of container; null with the error set.
    [[nodiscard]] static std::unique_ptr<ChdImage> open(std::unique_ptr<ImageSource> container);

    ChdImage(const ChdImage&) = delete;
    ChdImage& operator=(const ChdImage&) = delete;
    ~ChdImage() override;

    [[nodiscard]] bool size(std::uint64_t& size) const override;
    [[nodiscard]] bool read(std::uint64_t pos, std::uint32_t length, Buffer& out) const override;
    // Null: the image's bytes are not the file's.
    const Dir* file() const override { return nullptr; }
    void keepOpenIn(FileIo::OpenFiles* held) override { container_->keepOpenIn(held); }

    const std::vector<ChdTrack>& tracks() const { return tracks_; }
    const ChdHeader& header() const { return header_; }

private:
    struct CachedHunk {
        std::uint32_t index = 0;
        bool valid = false;
        std::uint64_t lastUse = 0;
        std::vector<std::uint8_t> bytes;
    };
    static constexpr std::size_t kCachedHunks = 3;

    ChdImage(std::unique_ptr<ImageSource> container, const ChdHeader& header);
    bool readMap(std::uint64_t fileSize);
    bool readTracks(std::uint64_t fileSize);
    // The decompressed hunk, from the cache or the file; null with the error set.
    const std::uint8_t* hunk(std::uint32_t index) const;
    bool loadHunk(std::uint32_t index, std::uint8_t* out) const;
    bool copyFrom(const ChdTrack& track, std::uint64_t offset, std::uint32_t length,
                  std::uint8_t* out) const;
    bool damaged() const;

    std::unique_ptr<ImageSource> container_;
    ChdHeader header_;
    std::vector<ChdHunk> map_;
    std::vector<ChdTrack> tracks_;
    std::uint64_t size_ = 0;
    mutable ChdHunkDecoder decoder_;
    mutable std::array<CachedHunk, kCachedHunks> cache_;
    mutable std::uint64_t uses_ = 0;
    mutable Buffer compressed_;
};

}  // namespace Ostrak
