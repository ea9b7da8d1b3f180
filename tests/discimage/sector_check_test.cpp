// SPDX-License-Identifier: MIT
// Sector checks and repairs on sectors vcdimager wrote (Form 1) and on Form 2 sectors
// given their EDC here, each damaged in one field or more.
#include "discimage/sector_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "discimage/ecc.h"
#include "discimage/sector.h"

namespace Ostrak {
namespace {

using Sector = std::vector<std::uint8_t>;

// Reads the whole fixture track into memory in one pass, and each caller reads it again. Sector k
// starts at k * RawSector::size.
std::vector<std::uint8_t> vcdTrack() {
    std::ifstream in(std::string(OSTRAK_DISCIMAGE_DATA) + "/vcd_track1.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sector 20 of the fixture: a Form 1 sector of the volume's directory area.
constexpr std::uint32_t form1Lba = 20;

// Copies one raw sector out of the fixture at byte offset form1Lba * RawSector::size, so the track
// must hold at least form1Lba + 1 sectors.
Sector form1Sector() {
    const std::vector<std::uint8_t> track = vcdTrack();
    const auto at = track.begin() + form1Lba * RawSector::size;
    return Sector(at, at + RawSector::size);
}

// A Form 2 sector at lba; with edc its EDC field holds the EDC, otherwise zero.
Sector form2Sector(std::uint32_t lba, bool edc) {
    // The sector starts all zero, so any byte the steps below leave untouched stays zero.
    Sector sector(RawSector::size);
    // Fills the payload up to the EDC field with a varying pattern, so a single flipped byte
    // changes both the bytes and the EDC. For example, i = 100 gives 703, which is stored as 703
    // mod 256 = 191.
    for (std::size_t i = RawSector::userData; i < RawSector::form2Edc; ++i) {
        sector[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    // The same four subheader bytes go into both copies, so the two copies agree and the form bit
    // marks the sector as Form 2.
    const std::uint8_t subheader[4] = {1, 1, Submode::realTime | Submode::form2 | Submode::audio,
                                       0};
    std::memcpy(&sector[RawSector::subheader], subheader, 4);
    std::memcpy(&sector[RawSector::subheaderCopy], subheader, 4);
    // The sync and header are written before the EDC is computed, so the EDC covers the final
    // header and subheader bytes from edcFirst on.
    writeSyncHeader(sector.data(), lba);
    const std::uint32_t value =
        edc ? computeEdc(sector.data(), RawSector::edcFirst, RawSector::form2Edc - 1) : 0;
    // Stores the EDC low byte first. For example, 0x12345678 becomes 78 56 34 12. With edc false
    // the field stays zero, which is what makes a Form2Bare sector.
    for (int i = 0; i < 4; ++i)
        sector[RawSector::form2Edc + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return sector;
}

// Form2Bare is a Form 2 sector whose EDC field is all zero.
enum class Kind { Form1, Form2, Form2Bare };

// Not called: faults outside what a repair looks at (sync, mode, address alone).
enum class Expect { Corrected, ParityRewritten, Refused, NotCalled };

// One damaged byte: the mask is XORed into the byte at offset, so applying the same flip twice
// restores the byte.
struct Flip {
    std::size_t offset;
    std::uint8_t mask;
};

// One row of the damage table: the sector to build, the bytes to flip, the faults the check must
// report and what the repair must do.
struct DamageCase {
    const char* name;
    Kind kind;
    std::vector<Flip> flips;
    std::uint32_t faults;  // what checkSector reports
    Expect repair;
};

// A change to bytes that the EDC and both parities cover in a Form 1 sector shows up as all three
// faults at once.
constexpr std::uint32_t parity = SectorFault::edc | SectorFault::eccP | SectorFault::eccQ;
// Byte r of P column j of a sector: the code words run down the columns of 86 bytes.
constexpr std::size_t pWord(std::size_t j, std::size_t r) { return RawSector::header + 86 * r + j; }

// Flips every byte in [from, to) with 0x5A. For example, range(10, 13) gives flips at 10, 11 and
// 12.
std::vector<Flip> range(std::size_t from, std::size_t to) {
    std::vector<Flip> flips;
    for (std::size_t at = from; at < to; ++at) flips.push_back({at, 0x5A});
    return flips;
}

// Form 2 payload damage shows up only as an EDC fault and is refused, because no parity covers it.
// Damage to one subheader copy of a Form 2 sector is expected to come back as the original sector.
const DamageCase damageCases[] = {
    {"form1 intact", Kind::Form1, {}, 0, Expect::NotCalled},
    {"form1 user data byte",
     Kind::Form1,
     {{RawSector::userData + 700, 0x40}},
     parity,
     Expect::Corrected},
    {"form1 last user data byte",
     Kind::Form1,
     {{RawSector::edc - 1, 0xFF}},
     parity,
     Expect::Corrected},
    {"form1 two bytes in one P word",
     Kind::Form1,
     {{pWord(40, 3), 0x11}, {pWord(40, 10), 0x80}},
     parity,
     Expect::Corrected},
    {"form1 subheader", Kind::Form1, {{RawSector::subheader, 0x40}}, parity, Expect::Corrected},
    {"form1 subheader copy form bit",
     Kind::Form1,
     {{RawSector::subheaderCopy + 2, Submode::form2}},
     parity | SectorFault::subheader,
     Expect::Corrected},
    {"form1 EDC only",
     Kind::Form1,
     {{RawSector::edc + 1, 0x40}},
     SectorFault::edc,
     Expect::Corrected},
    {"form1 P only",
     Kind::Form1,
     {{RawSector::eccP + 100, 0x40}},
     SectorFault::eccP,
     Expect::Corrected},
    {"form1 Q only",
     Kind::Form1,
     {{RawSector::eccQ + 103, 0x40}},
     SectorFault::eccQ,
     Expect::Corrected},
    {"form1 every P and Q byte", Kind::Form1, range(RawSector::eccP, RawSector::size),
     SectorFault::eccP | SectorFault::eccQ, Expect::ParityRewritten},
    {"form1 a thousand user data bytes", Kind::Form1,
     range(RawSector::userData, RawSector::userData + 1000), parity, Expect::Refused},
    {"form1 address",
     Kind::Form1,
     {{RawSector::header + 2, 0x40}},
     SectorFault::address,
     Expect::NotCalled},
    {"form1 sync", Kind::Form1, {{5, 0x40}}, SectorFault::sync, Expect::NotCalled},
    {"form1 mode", Kind::Form1, {{RawSector::mode, 0x40}}, SectorFault::mode, Expect::NotCalled},
    {"form2 intact", Kind::Form2, {}, 0, Expect::NotCalled},
    {"form2 payload byte",
     Kind::Form2,
     {{RawSector::form2Edc - 1, 0x40}},
     SectorFault::edc,
     Expect::Refused},
    {"form2 two bytes in one P word",
     Kind::Form2,
     {{pWord(40, 3), 0x11}, {pWord(40, 10), 0x80}},
     SectorFault::edc,
     Expect::Refused},
    {"form2 subheader",
     Kind::Form2,
     {{RawSector::subheader, 0x40}},
     SectorFault::edc,
     Expect::Corrected},
    {"form2 subheader lost its form bit",
     Kind::Form2,
     {{RawSector::subheader + 2, Submode::form2}},
     parity | SectorFault::subheader,
     Expect::Corrected},
    {"form2 subheader copy",
     Kind::Form2,
     {{RawSector::subheaderCopy + 1, 0x40}},
     SectorFault::edc,
     Expect::Corrected},
    {"form2 EDC only",
     Kind::Form2,
     {{RawSector::form2Edc + 3, 0x40}},
     SectorFault::edc,
     Expect::Refused},
    {"form2 bytes where form1 has ECC",
     Kind::Form2,
     {{RawSector::eccQ + 3, 0x40}},
     SectorFault::edc,
     Expect::Refused},
    {"form2 address",
     Kind::Form2,
     {{RawSector::header, 0x40}},
     SectorFault::address,
     Expect::NotCalled},
    {"form2 without EDC, payload",
     Kind::Form2Bare,
     {{RawSector::userData, 0x40}},
     0,
     Expect::NotCalled},
    {"form2 without EDC, subheader lost its form bit",
     Kind::Form2Bare,
     {{RawSector::subheader + 2, Submode::form2}},
     parity | SectorFault::subheader,
     Expect::Refused},
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class SectorDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SectorDamage, CheckFindsTheFaultAndRepairRestoresOrRefuses) {
    const DamageCase& c = GetParam();
    // Form 2 sectors are built at 4500 and checked at that same lba, so their header address
    // matches.
    const std::uint32_t lba = c.kind == Kind::Form1 ? form1Lba : 4500;
    const Sector original =
        c.kind == Kind::Form1 ? form1Sector() : form2Sector(lba, c.kind == Kind::Form2);
    Sector sector = original;
    // Flips go into a copy, so original stays available for comparing after the repair.
    for (const Flip& flip : c.flips) sector[flip.offset] ^= flip.mask;

    const SectorCheck check = checkSector(sector.data(), lba);
    EXPECT_EQ(check.faults, c.faults);
    // Sync or mode faults mean no form is read. A subheader fault, where the two copies disagree
    // on the form bit, is expected to read as Form1. For example, "form2 subheader lost its form
    // bit" expects Form1 even though it was built as Form 2.
    const SectorForm form = c.faults & (SectorFault::sync | SectorFault::mode) ? SectorForm::None
                            : c.faults & SectorFault::subheader                ? SectorForm::Form1
                            : c.kind == Kind::Form1                            ? SectorForm::Form1
                            : c.kind == Kind::Form2                            ? SectorForm::Form2
                                                    : SectorForm::Form2Bare;
    EXPECT_EQ(check.form, form);
    // Cases marked NotCalled end here, and repairSector is not called for them.
    if (c.repair == Expect::NotCalled) return;

    // Kept so a refusal can be shown to leave the damaged bytes exactly as they were.
    const Sector damaged = sector;
    std::uint32_t corrected = 0;
    const SectorRepair repair = repairSector(sector.data(), corrected);
    switch (c.repair) {
        case Expect::Corrected:
            EXPECT_EQ(repair, SectorRepair::Corrected);
            EXPECT_EQ(sector, original);
            // The count of mended bytes must equal the number of flips. For example, it is 2 for
            // the two bytes in one P word.
            EXPECT_EQ(corrected, c.flips.size());
            break;
        case Expect::ParityRewritten:
            EXPECT_EQ(repair, SectorRepair::ParityRewritten);
            EXPECT_EQ(sector, original);
            break;
        // Only Refused reaches here, because NotCalled has already returned.
        default:
            EXPECT_EQ(repair, SectorRepair::Refused);
            EXPECT_EQ(sector, damaged);
            EXPECT_EQ(corrected, 0u);
            break;
    }
}

// Test names must be alphanumeric or underscore, so every other character becomes '_'. For
// example, "form2 without EDC, payload" becomes "form2_without_EDC__payload".
INSTANTIATE_TEST_SUITE_P(Cases, SectorDamage, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Every single wrong byte of the parts the parity covers, at every place and with
// several values, comes back; the header, outside the parity, is kept as it is.
TEST(SectorRepair, EverySingleByteOfAForm1SectorComesBack) {
    // The loop starts at the subheader, so sync and header bytes are never damaged here. ASSERT
    // stops at the first failing offset, which is streamed into the message.
    const Sector original = form1Sector();
    for (std::size_t at = RawSector::subheader; at < RawSector::size; ++at) {
        for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            Sector sector = original;
            sector[at] ^= mask;
            std::uint32_t corrected = 0;
            ASSERT_EQ(repairSector(sector.data(), corrected), SectorRepair::Corrected) << at;
            ASSERT_EQ(sector, original) << at;
            ASSERT_EQ(corrected, 1u) << at;
        }
    }
}

// A Form 2 sector of zeros whose first subheader lost its form bit also decodes as
// a Form 1 sector of zeros, by taking its EDC for four wrong bytes: the reading that
// changes fewer bytes, one subheader byte, holds.
TEST(SectorRepair, AZeroForm2SectorKeepsItsPayloadAndEdc) {
    // A Form 2 sector of zeros whose only nonzero bytes are the two form bits, the sync, the
    // header and the EDC.
    Sector original(RawSector::size, 0);
    original[RawSector::subheader + 2] = Submode::form2;
    original[RawSector::subheaderCopy + 2] = Submode::form2;
    writeSyncHeader(original.data(), 300);
    const std::uint32_t value =
        computeEdc(original.data(), RawSector::edcFirst, RawSector::form2Edc - 1);
    for (int i = 0; i < 4; ++i)
        original[RawSector::form2Edc + i] = static_cast<std::uint8_t>(value >> (8 * i));
    Sector sector = original;
    // Only the first subheader loses its form bit, while the copy keeps it.
    sector[RawSector::subheader + 2] = 0;
    std::uint32_t corrected = 0;
    EXPECT_EQ(repairSector(sector.data(), corrected), SectorRepair::Corrected);
    EXPECT_EQ(sector, original);
    EXPECT_EQ(corrected, 1u);
}

// Every sector of the fixture must check clean as Form 1 when checked at its own lba.
TEST(SectorCheck, EveryVcdimagerSectorIsGood) {
    const std::vector<std::uint8_t> track = vcdTrack();
    // The integer division skips any partial sector at the end of the file.
    for (std::uint32_t lba = 0; lba < track.size() / RawSector::size; ++lba) {
        const SectorCheck check =
            checkSector(track.data() + std::size_t{lba} * RawSector::size, lba);
        EXPECT_EQ(check.faults, 0u) << lba;
        EXPECT_EQ(check.form, SectorForm::Form1) << lba;
    }
    // The same good sector checked one lba off must report only an address fault.
    EXPECT_EQ(checkSector(track.data() + form1Lba * RawSector::size, form1Lba + 1).faults,
              SectorFault::address);
}

// A run of sectors as a program reads them: only an EDC that fails counts, a sector
// one wrong byte away is mended and told, and the check stops at one that cannot be.
TEST(SectorRange, ChecksTheEdcMendsWhatItCanAndStopsAtTheRest) {
    // checked is the count checkSectorRange must return, and told lists the lbas its callback must
    // receive, in order.
    struct Case {
        const char* name;
        // Bytes of sector 1 (Form 1) flipped: count of them from first, step apart.
        std::size_t first, count, step;
        std::size_t checked;
        std::vector<std::uint32_t> told;
    };
    // The step eccPColumns keeps both bytes of the third row in one P column. With 600 flips the
    // range stops at sector 1, having checked only sector 0.
    const Case cases[] = {
        {"sound", 0, 0, 1, 6, {}},
        {"one wrong byte", RawSector::userData + 100, 1, 1, 6, {form1Lba + 1}},
        {"two wrong bytes in one column", RawSector::userData, 2, eccPColumns, 6, {form1Lba + 1}},
        {"the EDC", RawSector::edc, 1, 1, 6, {form1Lba + 1}},
        {"more than the parity can mend", RawSector::userData, 600, 1, 1, {}},
    };
    for (const Case& c : cases) {
        // A Form 1 sector, the damaged one, a Form 2 sector, a Form 2 sector without EDC
        // whose payload differs from what its EDC would say, a sector of zeros (no sync)
        // and one of another mode.
        std::vector<Sector> run = {form1Sector(),
                                   form1Sector(),
                                   form2Sector(4500, true),
                                   form2Sector(4501, false),
                                   Sector(RawSector::size, 0),
                                   form1Sector()};
        // Sector 3 has a zero EDC field, so changing its payload must not count as a fault. Sector
        // 5 gets mode 1 and a flipped user byte.
        run[3][RawSector::userData] ^= 0x40;
        run[5][RawSector::mode] = 1;
        run[5][RawSector::userData] ^= 0x40;
        // Snapshot taken before sector 1 is damaged, so the mended bytes can be compared with it.
        const std::vector<Sector> sound = run;
        for (std::size_t k = 0; k < c.count; ++k) run[1][c.first + k * c.step] ^= 0x5A;
        std::vector<std::uint8_t> bytes;
        for (const Sector& sector : run) bytes.insert(bytes.end(), sector.begin(), sector.end());
        std::vector<std::uint32_t> told;
        // Lbas are numbered from form1Lba by position in the run, so the damaged sector 1 is told
        // as 20 + 1 = 21.
        EXPECT_EQ(checkSectorRange(bytes.data(), run.size(), form1Lba,
                                   [&](std::uint32_t lba) { told.push_back(lba); }),
                  c.checked)
            << c.name;
        EXPECT_EQ(told, c.told) << c.name;
        // Only a run checked to its end has its sector 1 compared, showing that the mend was
        // written back into bytes in place.
        if (c.checked == run.size()) {
            const Sector mended(bytes.begin() + RawSector::size,
                                bytes.begin() + 2 * RawSector::size);
            EXPECT_EQ(mended, sound[1]) << c.name;
        }
    }
}

// The function returns the characters written. No faults gives 0 and an empty string, and fault
// names are joined with ", ".
TEST(SectorCheck, FaultText) {
    char text[64];
    EXPECT_EQ(sectorFaultText(0, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    sectorFaultText(SectorFault::address | SectorFault::edc | SectorFault::eccQ, text, sizeof text);
    EXPECT_STREQ(text, "address, EDC, ECC Q");
    char small[8];
    // With an 8-byte buffer the text is cut to 7 characters plus the terminator, so "sync,
    // address" becomes "sync, a" and 7 is returned.
    EXPECT_EQ(sectorFaultText(SectorFault::sync | SectorFault::address, small, sizeof small), 7u);
    EXPECT_STREQ(small, "sync, a");
}

}  // namespace
}  // namespace Ostrak
