// SPDX-License-Identifier: MIT
// Sector checks and parity refresh on sectors vcdimager wrote (Form 1) and on Form 2
// sectors given their EDC here, each damaged in one field.
#include "discimage/sector_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "discimage/sector.h"

namespace Ostrak {
namespace {

using Sector = std::vector<std::uint8_t>;

std::vector<std::uint8_t> vcdTrack() {
    std::ifstream in(std::string(OSTRAK_DISCIMAGE_DATA) + "/vcd_track1.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sector 20 of the fixture: a Form 1 sector of the volume's directory area.
constexpr std::uint32_t form1Lba = 20;

Sector form1Sector() {
    const std::vector<std::uint8_t> track = vcdTrack();
    const auto at = track.begin() + form1Lba * RawSector::size;
    return Sector(at, at + RawSector::size);
}

// A Form 2 sector at lba; with edc its EDC field holds the EDC, otherwise zero.
Sector form2Sector(std::uint32_t lba, bool edc) {
    Sector sector(RawSector::size);
    for (std::size_t i = RawSector::userData; i < RawSector::form2Edc; ++i) {
        sector[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const std::uint8_t subheader[4] = {1, 1, Submode::realTime | Submode::form2 | Submode::audio,
                                       0};
    std::memcpy(&sector[RawSector::subheader], subheader, 4);
    std::memcpy(&sector[RawSector::subheaderCopy], subheader, 4);
    writeSyncHeader(sector.data(), lba);
    const std::uint32_t value =
        edc ? computeEdc(sector.data(), RawSector::edcFirst, RawSector::form2Edc - 1) : 0;
    for (int i = 0; i < 4; ++i)
        sector[RawSector::form2Edc + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return sector;
}

enum class Kind { Form1, Form2, Form2Bare };

struct DamageCase {
    const char* name;
    Kind kind;
    std::size_t offset;    // byte flipped (xor 0x40)
    std::uint32_t faults;  // what checkSector reports
    bool refreshRestores;  // refreshSectorParity gives back the original
};

const DamageCase damageCases[] = {
    {"form1 intact", Kind::Form1, 0, 0, true},
    {"form1 user data", Kind::Form1, RawSector::userData + 700,
     SectorFault::edc | SectorFault::eccP | SectorFault::eccQ, false},
    {"form1 subheader", Kind::Form1, RawSector::subheader,
     SectorFault::edc | SectorFault::eccP | SectorFault::eccQ, false},
    {"form1 EDC", Kind::Form1, RawSector::edc + 1, SectorFault::edc, true},
    {"form1 P", Kind::Form1, RawSector::eccP + 100, SectorFault::eccP, true},
    {"form1 Q", Kind::Form1, RawSector::eccQ + 103, SectorFault::eccQ, true},
    {"form1 address", Kind::Form1, RawSector::header + 2, SectorFault::address, false},
    {"form1 sync", Kind::Form1, 5, SectorFault::sync, false},
    {"form1 mode", Kind::Form1, RawSector::mode, SectorFault::mode, false},
    {"form2 intact", Kind::Form2, 0, 0, true},
    {"form2 user data", Kind::Form2, RawSector::form2Edc - 1, SectorFault::edc, false},
    {"form2 EDC", Kind::Form2, RawSector::form2Edc + 3, SectorFault::edc, true},
    {"form2 address", Kind::Form2, RawSector::header, SectorFault::address, false},
    {"form2 without EDC, user data", Kind::Form2Bare, RawSector::userData, 0, false},
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class SectorDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SectorDamage, CheckFindsTheFaultAndRefreshMendsOnlyParity) {
    const DamageCase& c = GetParam();
    const std::uint32_t lba = c.kind == Kind::Form1 ? form1Lba : 4500;
    const Sector original =
        c.kind == Kind::Form1 ? form1Sector() : form2Sector(lba, c.kind == Kind::Form2);
    Sector sector = original;
    if (c.offset != 0) sector[c.offset] ^= 0x40;

    const SectorCheck check = checkSector(sector.data(), lba);
    EXPECT_EQ(check.faults, c.faults);
    const SectorForm form = c.faults & (SectorFault::sync | SectorFault::mode) ? SectorForm::None
                            : c.kind == Kind::Form1                            ? SectorForm::Form1
                            : c.kind == Kind::Form2                            ? SectorForm::Form2
                                                    : SectorForm::Form2Bare;
    EXPECT_EQ(check.form, form);

    const Sector damaged = sector;
    const std::uint32_t parity = SectorFault::edc | SectorFault::eccP | SectorFault::eccQ;
    EXPECT_EQ(refreshSectorParity(sector.data()), (c.faults & parity) != 0);
    EXPECT_EQ(checkSector(sector.data(), lba).faults, c.faults & ~parity);
    if (c.refreshRestores) {
        EXPECT_EQ(sector, original);
    }
    if ((c.faults & parity) == 0) {
        EXPECT_EQ(sector, damaged);
    }
    // Only the parity fields may change.
    EXPECT_EQ(0, std::memcmp(sector.data(), damaged.data(),
                             c.kind == Kind::Form1 ? RawSector::edc : RawSector::form2Edc));
}

INSTANTIATE_TEST_SUITE_P(Cases, SectorDamage, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(SectorCheck, EveryVcdimagerSectorIsGood) {
    const std::vector<std::uint8_t> track = vcdTrack();
    for (std::uint32_t lba = 0; lba < track.size() / RawSector::size; ++lba) {
        const SectorCheck check =
            checkSector(track.data() + std::size_t{lba} * RawSector::size, lba);
        EXPECT_EQ(check.faults, 0u) << lba;
        EXPECT_EQ(check.form, SectorForm::Form1) << lba;
    }
    EXPECT_EQ(checkSector(track.data() + form1Lba * RawSector::size, form1Lba + 1).faults,
              SectorFault::address);
}

TEST(SectorCheck, FaultText) {
    char text[64];
    EXPECT_EQ(sectorFaultText(0, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    sectorFaultText(SectorFault::address | SectorFault::edc | SectorFault::eccQ, text, sizeof text);
    EXPECT_STREQ(text, "address, EDC, ECC Q");
    char small[8];
    EXPECT_EQ(sectorFaultText(SectorFault::sync | SectorFault::address, small, sizeof small), 7u);
    EXPECT_STREQ(small, "sync, a");
}

}  // namespace
}  // namespace Ostrak
