// SPDX-License-Identifier: MIT
// Copying a CD from a drive into a raw image file, one 2352-byte sector per call,
// with a one-track CUE sheet beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "discimage/sector.h"
#include "native/ravelin/result.h"
#include "platform/drive.h"
#include "platform/file.h"

namespace Ostrak::Ravelin {

struct ImageCdState {
    std::unique_ptr<Platform::CdDevice> device;
    Platform::File output;
    std::uint32_t sectorCount = 0;
    // Bytes of whole sectors written to the output image.
    std::uint64_t imageLength = 0;
};

// The MMC READ CD command for one raw sector: sync, all headers, user data, EDC and
// ECC (flags 0xF8), no sub-channel.
void buildReadCdCommand(std::uint32_t sector, std::uint8_t* cdb);

// The CUE sheet's path: imagePath with its last three characters replaced by "cue".
[[nodiscard]] std::string cuePathFor(const std::string& imagePath);
// The CUE sheet's text (CR LF line ends, the last line without one).
[[nodiscard]] std::string cueSheetFor(const std::string& imagePath);

// 0 when letter names a CD-ROM drive; otherwise closes the output image and gives 3.
[[nodiscard]] Result imageCdTestDrive(ImageCdState& state, const std::string& letter);
// Writes the CUE sheet, opens the drive and creates the output image. Any earlier
// session is closed first; on failure the state is left closed.
[[nodiscard]] Result imageCdInit(ImageCdState& state, const std::string& letter,
                                 const std::string& imagePath);
[[nodiscard]] std::uint32_t imageCdSectorCount(const ImageCdState& state);
// Appends sector n (0 to the sector count inclusive) to the image. DriveNotOpened
// when no drive is open or the drive cannot deliver the sector, which then is not
// written; FileNotOpened when the image cannot take it (a full disk), and the image
// then ends with the last whole sector.
[[nodiscard]] Result imageCdReadSector(ImageCdState& state, int n);
[[nodiscard]] Result imageCdClose(ImageCdState& state);

}  // namespace Ostrak::Ravelin
