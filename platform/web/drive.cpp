// SPDX-License-Identifier: MIT
// A page reaches no CD drive.
#include "platform/drive.h"

namespace Ostrak::Platform {

namespace {

// Stands in for the drives on a page: no name is a CD-ROM, every name has 0 clusters, and open
// always yields nullptr.
class NoDrives final : public CdDrives {
public:
    bool isCdRom(const std::string& name) override {
        (void)name;
        return false;
    }
    std::uint32_t totalClusters(const std::string& name) override {
        (void)name;
        return 0;
    }
    std::unique_ptr<CdDevice> open(const std::string& name) override {
        (void)name;
        return nullptr;
    }
};

CdDrives* replaced = nullptr;

}  // namespace

CdDrives& cdDrives() {
    static NoDrives none;
    // A set replacement wins over the built-in empty set, and passing nullptr to setCdDrives
    // brings the empty set back.
    return replaced != nullptr ? *replaced : none;
}

// The caller keeps ownership of the replacement, which must outlive its use through cdDrives.
void setCdDrives(CdDrives* replacement) { replaced = replacement; }

}  // namespace Ostrak::Platform
