// SPDX-License-Identifier: MIT
#include "native/ravelin/imagecd.h"

#include <algorithm>
#include <array>

namespace Ostrak::Ravelin {
namespace {

using Platform::File;
using Platform::OpenMode;

// This is the limit passed with each READ CD command to the device.
constexpr unsigned kReadTimeoutSeconds = 5;

std::string fileNameOf(const std::string& path) {
    // Both separators are accepted; a path holding neither is returned whole.
    std::size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? path : path.substr(last + 1);
}

bool writeCueSheet(const std::string& imagePath) {
    File cue;
    std::string text = cueSheetFor(imagePath);
    // An existing CUE sheet is truncated and replaced.
    return cue.open(cuePathFor(imagePath).c_str(), OpenMode::Truncate, false) &&
           cue.write(text.data(), text.size());
}

}  // namespace

void buildReadCdCommand(std::uint32_t sector, std::uint8_t* cdb) {
    std::fill(cdb, cdb + Platform::kCdbLength, 0);
    cdb[0] = 0xBE;  // READ CD, any sector type
    // The sector number goes big-endian into bytes 2 to 5, so sector 0x00012345 gives 00 01 23 45.
    for (int i = 0; i < 4; ++i) cdb[2 + i] = static_cast<std::uint8_t>(sector >> (24 - 8 * i));
    cdb[8] = 1;     // transfer length: one sector
    cdb[9] = 0xF8;  // sync, all headers, user data, EDC and ECC
    cdb[10] = 0;    // no sub-channel data
}

std::string cuePathFor(const std::string& imagePath) {
    // The extension is not checked: "disc.bin" and "disc.iso" both give "disc.cue", "image" gives
    // "imcue", and a path of three or fewer characters gives just "cue".
    return imagePath.substr(0, imagePath.size() - std::min<std::size_t>(3, imagePath.size())) +
           "cue";
}

std::string cueSheetFor(const std::string& imagePath) {
    return "FILE \"" + fileNameOf(imagePath) +
           "\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00";
}

Result imageCdTestDrive(ImageCdState& state, const std::string& letter) {
    if (Platform::cdDrives().isCdRom(letter)) return Success;
    state.output.close();
    return NotCdRomDrive;
}

Result imageCdInit(ImageCdState& state, const std::string& letter, const std::string& imagePath) {
    static_cast<void>(imageCdClose(state));
    // The CUE sheet is written before the drive is checked, so it remains even when the drive then
    // fails.
    if (!writeCueSheet(imagePath)) return FileNotOpened;
    Platform::CdDrives& drives = Platform::cdDrives();
    if (!drives.isCdRom(letter)) return NotCdRomDrive;
    std::uint32_t sectorCount = drives.totalClusters(letter);
    std::unique_ptr<Platform::CdDevice> device = drives.open(letter);
    if (!device || sectorCount == 0) return DriveNotOpened;
    // The state takes the device and count only after the output opens, so every failure leaves it
    // closed, as imageCdClose left it.
    if (!state.output.open(imagePath.c_str(), OpenMode::Truncate, true)) return FileNotOpened;
    state.device = std::move(device);
    state.sectorCount = sectorCount;
    return Success;
}

std::uint32_t imageCdSectorCount(const ImageCdState& state) { return state.sectorCount; }

Result imageCdReadSector(ImageCdState& state, int n) {
    if (!state.device) return DriveNotOpened;
    // Sector numbers from 0 to sectorCount inclusive are accepted.
    if (n < 0 || static_cast<std::uint32_t>(n) > state.sectorCount) return SectorOutOfRange;
    std::uint8_t cdb[Platform::kCdbLength];
    buildReadCdCommand(static_cast<std::uint32_t>(n), cdb);
    std::array<std::uint8_t, RawSector::size> sector{};
    if (!state.device->commandIn(cdb, sector.data(), sector.size(), kReadTimeoutSeconds))
        return DriveNotOpened;
    if (!state.output.write(sector.data(), sector.size())) {
        // A write cut short leaves part of a sector; the image keeps whole ones only.
        if (state.output.seek(state.imageLength)) static_cast<void>(state.output.setEnd());
        return FileNotOpened;
    }
    state.imageLength += sector.size();
    return Success;
}

Result imageCdClose(ImageCdState& state) {
    // The drive is released before the device is dropped.
    if (state.device) state.device->allowMediumRemoval();
    state.device.reset();
    state.output.close();
    state.sectorCount = 0;
    state.imageLength = 0;
    return Success;
}

}  // namespace Ostrak::Ravelin
