// SPDX-License-Identifier: MIT
// Win32 CD-ROM drives: drive type and free-space queries on the root "X:\", and
// SCSI pass-through on the device "\\.\X:".
#include "platform/drive.h"

// clang-format off
#include <windows.h>  // first: the others build on its types
#include <winioctl.h>
#include <ntddscsi.h>
// clang-format on

#include <cstring>

namespace Ostrak::Platform {
namespace {

// The request block of IOCTL_SCSI_PASS_THROUGH_DIRECT: 44 bytes on 32-bit Windows,
// 56 on 64-bit, where the data pointer is 8 bytes wide and 8-aligned.
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == (sizeof(void*) == 8 ? 56 : 44));
// The control codes are pinned to fixed values, so a header that defines them differently fails
// the build.
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x0004D014);
static_assert(IOCTL_DISK_MEDIA_REMOVAL == 0x00074804);

bool isDriveLetter(const std::string& name) {
    // Only a single ASCII letter names a drive; "D:" or "D:\" are refused.
    return name.size() == 1 &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Turns "D" into "D:\", the root form that GetDriveTypeA and GetDiskFreeSpaceA take.
std::string rootPath(const std::string& letter) { return letter + ":\\"; }

// Sends commands to one opened drive and owns its device handle, closing it on destruction.
class WinCdDevice final : public CdDevice {
public:
    explicit WinCdDevice(HANDLE device) : device_(device) {}
    ~WinCdDevice() override { CloseHandle(device_); }

    bool commandIn(const std::uint8_t* cdb, std::uint8_t* data, std::size_t length,
                   unsigned timeoutSeconds) override {
        SCSI_PASS_THROUGH_DIRECT request;
        // Zeroing the request leaves every field that is not set below at zero, including the
        // sense area.
        std::memset(&request, 0, sizeof request);
        request.Length = sizeof request;
        request.CdbLength = kCdbLength;
        request.SenseInfoLength = 0;
        request.DataIn = SCSI_IOCTL_DATA_IN;
        request.DataTransferLength = static_cast<ULONG>(length);
        request.TimeOutValue = timeoutSeconds;
        // With the direct request, the driver moves data straight into the caller's buffer, so
        // data must hold length bytes.
        request.DataBuffer = data;
        request.SenseInfoOffset = 0;
        std::memcpy(request.Cdb, cdb, kCdbLength);
        DWORD returned = 0;
        if (!DeviceIoControl(device_, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
                             nullptr, 0, &returned, nullptr)) {
            return false;
        }
        // A successful ioctl is not enough: the SCSI status must be 0 and the full requested
        // length must have moved. A short transfer counts as failure.
        return request.ScsiStatus == 0 && request.DataTransferLength == length;
    }

    void allowMediumRemoval() override {
        PREVENT_MEDIA_REMOVAL removal = {};
        removal.PreventMediaRemoval = FALSE;
        DWORD returned = 0;
        // The ioctl's result is ignored, since this method returns nothing.
        DeviceIoControl(device_, IOCTL_DISK_MEDIA_REMOVAL, &removal, sizeof removal, nullptr, 0,
                        &returned, nullptr);
    }

private:
    HANDLE device_;
};

class WinCdDrives final : public CdDrives {
public:
    bool isCdRom(const std::string& name) override {
        return isDriveLetter(name) && GetDriveTypeA(rootPath(name).c_str()) == DRIVE_CDROM;
    }

    std::uint32_t totalClusters(const std::string& name) override {
        if (!isDriveLetter(name)) return 0;
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
        if (!GetDiskFreeSpaceA(rootPath(name).c_str(), &sectorsPerCluster, &bytesPerSector,
                               &freeClusters, &clusters)) {
            return 0;
        }
        // Gives the total cluster count of the volume. Any failure gives 0, the same answer as for
        // a name that is not a drive letter.
        return clusters;
    }

    std::unique_ptr<CdDevice> open(const std::string& name) override {
        if (!isDriveLetter(name)) return nullptr;
        // Turns "D" into "\\.\D:", the device itself rather than its root folder.
        std::string path = "\\\\.\\" + name + ":";
        HANDLE device =
            CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<WinCdDevice>(device);
    }
};

WinCdDrives systemDrives;
CdDrives* drivesInUse = &systemDrives;

}  // namespace

CdDrives& cdDrives() { return *drivesInUse; }

// nullptr restores the system drives, so drivesInUse is never null.
void setCdDrives(CdDrives* replacement) { drivesInUse = replacement ? replacement : &systemDrives; }

}  // namespace Ostrak::Platform
