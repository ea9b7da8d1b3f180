// SPDX-License-Identifier: MIT
// Linux CD-ROM drives: block devices of the SCSI CD-ROM driver, queried with the
// CD-ROM ioctls and read with SG_IO.
#include "platform/drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Ostrak::Platform {
namespace {

// "D" is the first optical drive, as on a typical Windows machine.
std::string devicePath(const std::string& name) {
    if (name.size() == 1) {
        char letter = name[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'D' || letter > 'Z') return {};
        return "/dev/sr" + std::to_string(letter - 'D');
    }
    if (!name.empty() && name[0] == '/') return name;
    return {};
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// O_NONBLOCK lets a drive without a medium open, as the Win32 device does.
int openDevice(const std::string& name, int access) {
    std::string path = devicePath(name);
    if (path.empty()) return -1;
    return ::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
}

class LinuxCdDevice final : public CdDevice {
public:
    explicit LinuxCdDevice(int fd) : fd_(fd) {}

    bool commandIn(const std::uint8_t* cdb, std::uint8_t* data, std::size_t length,
                   unsigned timeoutSeconds) override {
        unsigned char command[kCdbLength];
        for (std::size_t i = 0; i < kCdbLength; ++i) command[i] = cdb[i];
        unsigned char sense[32] = {};
        sg_io_hdr_t request = {};
        request.interface_id = 'S';
        request.dxfer_direction = SG_DXFER_FROM_DEV;
        request.cmd_len = kCdbLength;
        request.cmdp = command;
        request.dxfer_len = static_cast<unsigned>(length);
        request.dxferp = data;
        request.mx_sb_len = sizeof sense;
        request.sbp = sense;
        request.timeout = timeoutSeconds * 1000;
        if (::ioctl(fd_.get(), SG_IO, &request) < 0) return false;
        return (request.info & SG_INFO_OK_MASK) == SG_INFO_OK && request.resid == 0;
    }

    void allowMediumRemoval() override { ::ioctl(fd_.get(), CDROM_LOCKDOOR, 0); }

private:
    Descriptor fd_;
};

class LinuxCdDrives final : public CdDrives {
public:
    bool isCdRom(const std::string& name) override {
        Descriptor fd(openDevice(name, O_RDONLY));
        return fd.get() >= 0 && ::ioctl(fd.get(), CDROM_GET_CAPABILITY, 0) >= 0;
    }

    std::uint32_t totalClusters(const std::string& name) override {
        Descriptor fd(openDevice(name, O_RDONLY));
        std::uint64_t bytes = 0;
        if (fd.get() < 0 || ::ioctl(fd.get(), BLKGETSIZE64, &bytes) < 0) return 0;
        std::uint64_t clusters = bytes / 2048;
        return clusters > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(clusters);
    }

    std::unique_ptr<CdDevice> open(const std::string& name) override {
        int fd = openDevice(name, O_RDWR);
        if (fd < 0) return nullptr;
        return std::make_unique<LinuxCdDevice>(fd);
    }
};

LinuxCdDrives systemDrives;
CdDrives* drivesInUse = &systemDrives;

}  // namespace

CdDrives& cdDrives() { return *drivesInUse; }

void setCdDrives(CdDrives* replacement) { drivesInUse = replacement ? replacement : &systemDrives; }

}  // namespace Ostrak::Platform
