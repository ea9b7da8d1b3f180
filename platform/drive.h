// SPDX-License-Identifier: MIT
// CD-ROM drives read sector by sector with the MMC READ CD command.
//
// A drive is named the way its operating system names it:
// - Win32: one letter ("D"); the root "D:\" answers the drive-type and free-space
//   queries and the device "\\.\D:" takes SCSI pass-through requests.
// - Linux: a device path ("/dev/sr0"), or one letter, where "D" is the first optical
//   drive "/dev/sr0", "E" the second "/dev/sr1", and so on (A to C name no drive).
//
// The drives in use can be replaced as a whole (setCdDrives), so that tests run the
// imaging code against drives backed by image files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Ostrak::Platform {

// A 12-byte MMC command descriptor block.
constexpr std::size_t kCdbLength = 12;

// One opened drive device.
class CdDevice {
public:
    CdDevice() = default;
    CdDevice(const CdDevice&) = delete;
    CdDevice& operator=(const CdDevice&) = delete;
    virtual ~CdDevice() = default;

    // Sends cdb (kCdbLength bytes) and receives exactly length bytes from the device
    // into data, within timeoutSeconds. False when the request or the command fails.
    [[nodiscard]] virtual bool commandIn(const std::uint8_t* cdb, std::uint8_t* data,
                                         std::size_t length, unsigned timeoutSeconds) = 0;
    // Allows the medium to be ejected again; failures are ignored.
    virtual void allowMediumRemoval() = 0;
};

// The drives of the machine.
class CdDrives {
public:
    virtual ~CdDrives() = default;

    // True when name names a CD-ROM drive.
    [[nodiscard]] virtual bool isCdRom(const std::string& name) = 0;
    // The drive's capacity in 2048-byte units (Win32: the total number of clusters of
    // the free-space query); 0 when it cannot be told.
    [[nodiscard]] virtual std::uint32_t totalClusters(const std::string& name) = 0;
    // Opens the device for reading and writing, sharing both; null on failure.
    [[nodiscard]] virtual std::unique_ptr<CdDevice> open(const std::string& name) = 0;
};

// The drives in use: the operating system's unless replaced.
CdDrives& cdDrives();
// Puts replacement in place of the operating system's drives (null restores them).
// The replacement must outlive its use.
void setCdDrives(CdDrives* replacement);

}  // namespace Ostrak::Platform
