// SPDX-License-Identifier: MIT
#include "native/ravelin/filedrive.h"

#include <algorithm>
#include <cstdint>

#include "core/byte_order.h"
#include "native/ravelin/filecopy.h"
#include "native/ravelin/imagecd.h"
#include "platform/file.h"

namespace Ostrak::Ravelin {
namespace {

using Platform::File;
using Platform::OpenMode;

// Only a single ASCII letter names a drive, so a file such as cdrom_AB.bin is never seen as one.
bool isLetter(const std::string& name) {
    return name.size() == 1 &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Answers READ CD for one raw sector (flags 0xF8) from the image; any other command
// fails.
class FileCdDevice final : public Platform::CdDevice {
public:
    explicit FileCdDevice(std::string path) : path_(std::move(path)) {}

    bool commandIn(const std::uint8_t* cdb, std::uint8_t* data, std::size_t length,
                   unsigned) override {
        // Only the shape buildReadCdCommand produces is accepted: opcode 0xBE, a transfer length
        // of one sector in bytes 6 to 8, flags 0xF8 and a buffer of one raw sector. Bytes 1, 10
        // and 11 go unchecked.
        if (cdb[0] != 0xBE || cdb[6] != 0 || cdb[7] != 0 || cdb[8] != 1 || cdb[9] != 0xF8 ||
            length != RawSector::size) {
            return false;
        }
        // The sector address is big-endian in bytes 2 to 5.
        const std::uint32_t sector = readBe32(cdb + 2);
        // The image is opened afresh for each read, so no handle is held between commands, and the
        // timeout goes unused.
        File image;
        return image.open(path_.c_str(), OpenMode::Read, false) &&
               image.seek(static_cast<std::uint64_t>(sector) * RawSector::size) &&
               image.read(data, length);
    }

    void allowMediumRemoval() override {}

private:
    std::string path_;
};

}  // namespace

std::string FileCdDrives::imagePath(const std::string& name) const {
    return folder_ + "\\cdrom_" + name + ".bin";
}

bool FileCdDrives::isCdRom(const std::string& name) {
    File image;
    return isLetter(name) && image.open(imagePath(name).c_str(), OpenMode::Read, false);
}

std::uint32_t FileCdDrives::totalClusters(const std::string& name) {
    File image;
    std::uint64_t length = 0;
    if (!isLetter(name) || !image.open(imagePath(name).c_str(), OpenMode::Read, false) ||
        !image.size(length)) {
        return 0;
    }
    // Only whole sectors count, clamped to 32 bits: 1000 sectors plus 100 bytes gives 1000, and a
    // missing image gives 0.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(length / RawSector::size, UINT32_MAX));
}

std::unique_ptr<Platform::CdDevice> FileCdDrives::open(const std::string& name) {
    if (!isCdRom(name)) return nullptr;
    return std::make_unique<FileCdDevice>(imagePath(name));
}

}  // namespace Ostrak::Ravelin
