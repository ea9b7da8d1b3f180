// SPDX-License-Identifier: MIT
// disc_edit: makes the failure fixtures of the vorna_fr_patch tests from a copy of a
// generated US disc.
//
//   disc_edit <image> <range> <offset> <hex bytes>
//
// Writes the bytes at offset, then sets the last 4 bytes of [0, range) so that the
// CRC-32 of that range is what it was before the edit. The edited disc therefore
// still passes the program's checksum step and shows a fault that only a later
// step sees (a renamed file, a changed game file). The last 4 bytes of a data
// track are the ECC of its last raw sector, which nothing reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// CRC-32 (reflected, polynomial 0xEDB88320) on its internal register, without the
// initial and final inversion.
struct Crc {
    std::uint32_t table[256];
    std::uint8_t indexOfTop[256];  // the table entry whose top byte is the index

    Crc() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
            indexOfTop[c >> 24] = static_cast<std::uint8_t>(i);
        }
    }
    std::uint32_t update(std::uint32_t r, const std::uint8_t* p, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) r = (r >> 8) ^ table[(r ^ p[i]) & 0xFF];
        return r;
    }
    // The 4 bytes that take the register from `from` to `to`.
    void forge(std::uint32_t from, std::uint32_t to, std::uint8_t out[4]) const {
        std::uint32_t r = to;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t index = indexOfTop[r >> 24];
            r = ((r ^ table[index]) << 8) | index;
        }
        r ^= from;
        for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
};

bool parseHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return !bytes.empty();
}

// Register over [0, range) of the file with edit written at offset (not to disk).
bool registers(std::fstream& file, std::uint64_t range, std::uint64_t offset,
               const std::vector<std::uint8_t>& edit, const Crc& crc, std::uint32_t& original,
               std::uint32_t& editedBeforeTail) {
    std::vector<std::uint8_t> chunk(1u << 24);
    original = 0xFFFFFFFFu;
    editedBeforeTail = 0xFFFFFFFFu;
    file.seekg(0);
    for (std::uint64_t pos = 0; pos < range;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), range - pos));
        if (!file.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(n)))
            return false;
        original = crc.update(original, chunk.data(), n);
        for (std::size_t i = 0; i < edit.size(); ++i) {
            if (offset + i >= pos && offset + i < pos + n) chunk[offset + i - pos] = edit[i];
        }
        const std::uint64_t tail = range - 4;
        const std::size_t counted =
            pos + n <= tail ? n : static_cast<std::size_t>(tail > pos ? tail - pos : 0);
        editedBeforeTail = crc.update(editedBeforeTail, chunk.data(), counted);
        pos += n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint8_t> edit;
    if (argc != 5 || !parseHex(argv[4], edit)) {
        std::fputs("usage: disc_edit <image> <range> <offset> <hex bytes>\n", stderr);
        return 2;
    }
    const std::uint64_t range = std::strtoull(argv[2], nullptr, 0);
    const std::uint64_t offset = std::strtoull(argv[3], nullptr, 0);
    if (range < 4 || offset + edit.size() > range - 4) {
        std::fputs("disc_edit: the edit must lie in the range, before its last 4 bytes\n", stderr);
        return 2;
    }
    std::fstream file(argv[1], std::ios::in | std::ios::out | std::ios::binary);
    const Crc crc;
    std::uint32_t original = 0;
    std::uint32_t edited = 0;
    if (!file || !registers(file, range, offset, edit, crc, original, edited)) {
        std::fprintf(stderr, "disc_edit: cannot read %s\n", argv[1]);
        return 1;
    }
    std::uint8_t tail[4];
    crc.forge(edited, original, tail);
    if (crc.update(edited, tail, 4) != original) {
        std::fputs("disc_edit: forging failed\n", stderr);
        return 1;
    }
    file.clear();
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(edit.data()),
               static_cast<std::streamsize>(edit.size()));
    file.seekp(static_cast<std::streamoff>(range - 4));
    file.write(reinterpret_cast<const char*>(tail), 4);
    return file ? 0 : 1;
}
