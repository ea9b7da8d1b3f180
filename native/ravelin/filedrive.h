// SPDX-License-Identifier: MIT
// CD-ROM drives backed by image files, put in place of the machine's drives to run
// the imaging code without hardware: the drive with letter L exists when the file
// "<folder>\cdrom_L.bin" (raw 2352-byte sectors) exists. Its capacity is its number
// of whole sectors, and reading a sector past the end fails as a drive would.
#pragma once

#include <string>

#include "platform/drive.h"

namespace Ostrak::Ravelin {

class FileCdDrives final : public Platform::CdDrives {
public:
    explicit FileCdDrives(std::string folder) : folder_(std::move(folder)) {}

    [[nodiscard]] bool isCdRom(const std::string& name) override;
    [[nodiscard]] std::uint32_t totalClusters(const std::string& name) override;
    [[nodiscard]] std::unique_ptr<Platform::CdDevice> open(const std::string& name) override;

    [[nodiscard]] std::string imagePath(const std::string& name) const;

private:
    std::string folder_;
};

}  // namespace Ostrak::Ravelin
