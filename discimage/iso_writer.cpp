// SPDX-License-Identifier: MIT
#include "discimage/iso_writer.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "discimage/iso_layout.h"

namespace Ostrak::IsoWriter {

namespace {

// Five characters placed with no terminator; descriptor copies exactly standardId.size() bytes of
// it.
constexpr std::string_view standardId = "CD001";

// Copies text into a field of width bytes, the rest filled with fill.
void putText(std::uint8_t* field, std::size_t width, std::string_view text, std::uint8_t fill) {
    // Text longer than the field is cut at width and never overruns it: with width 32 and "ABC"
    // the field gets 3 letters and 29 fill bytes, and empty text gives width fill bytes.
    const std::size_t count = std::min(width, text.size());
    std::copy_n(text.begin(), count, field);
    std::fill_n(field + count, width - count, fill);
}

// Type, "CD001" and version 1: the start of every volume descriptor (ECMA-119 8.1).
std::vector<std::uint8_t> descriptor(std::uint8_t type) {
    // Starting from an all-zero block leaves every byte that the descriptors do not write at 0.
    std::vector<std::uint8_t> block(blockSize, 0);
    block[Pvd::type] = type;
    putText(&block[Pvd::standardId], standardId.size(), standardId, 0);
    block[Pvd::version] = 1;
    return block;
}

// Views into the identifier passed to partsOf, so they stay valid only while that text lives.
struct IdentifierParts {
    std::string_view name;
    std::string_view extension;
    std::string_view version;
};

// Splits at the first ';' for the version, then at the first '.' before it for the extension:
// "A.B.C;2" gives name "A", extension "B.C", version "2". A missing '.' or ';' leaves that part
// empty, and the single-byte 0 and 1 identifiers become names.
IdentifierParts partsOf(std::string_view identifier) {
    IdentifierParts parts;
    const std::size_t semicolon = identifier.find(';');
    if (semicolon != std::string_view::npos) {
        parts.version = identifier.substr(semicolon + 1);
        identifier = identifier.substr(0, semicolon);
    }
    const std::size_t dot = identifier.find('.');
    parts.name = identifier.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = identifier.substr(dot + 1);
    return parts;
}

// Compares as if the shorter were padded with blanks: -1, 0 or 1.
int comparePadded(std::string_view a, std::string_view b) {
    // Bytes compare as unsigned, so "A" against "A!" compares blank 0x20 with 0x21 and gives -1,
    // while "AB" and "AB " are equal.
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Versions are digits: the longer (once leading zeros would matter, never on a disc)
// is the larger.
bool versionGreater(std::string_view a, std::string_view b) {
    // "10" beats "9" by length; equal lengths compare lexicographically, and an empty version
    // loses to any non-empty one.
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

}  // namespace

std::vector<std::uint8_t> directoryRecord(const RecordFields& fields) {
    const std::size_t idLength = fields.identifier.size();
    // The pad keeps the whole record even in length: "FILE.BIN;1" has 10 bytes, takes one pad byte
    // and gives 33 + 10 + 1 = 44 bytes before the system use, while a single-byte identifier takes
    // none.
    const std::size_t padding = idLength % 2 == 0 ? 1 : 0;
    std::vector<std::uint8_t> record(
        DirRecord::identifier + idLength + padding + fields.systemUse.size(), 0);
    // The length byte counts the pad and the system use field too.
    record[DirRecord::length] = static_cast<std::uint8_t>(record.size());
    writeBoth32(&record[DirRecord::extent], fields.extent);
    writeBoth32(&record[DirRecord::dataLength], fields.dataLength);
    std::copy(fields.date.begin(), fields.date.end(), &record[DirRecord::date]);
    record[DirRecord::flags] = fields.directory ? DirRecord::flagDirectory : 0;
    // Volume sequence number 1 in both byte orders, matching the volume set of one that
    // primaryVolumeDescriptor writes.
    writeBoth16(&record[DirRecord::volumeSequence], 1);
    record[DirRecord::identifierLength] = static_cast<std::uint8_t>(idLength);
    std::copy(fields.identifier.begin(), fields.identifier.end(), &record[DirRecord::identifier]);
    // System use goes at the very end of the record, so it follows the pad byte when there is one.
    std::copy(fields.systemUse.begin(), fields.systemUse.end(),
              record.end() - static_cast<std::ptrdiff_t>(fields.systemUse.size()));
    return record;
}

std::array<std::uint8_t, 14> xaSystemUse(std::uint16_t attributes, std::uint8_t fileNumber) {
    // Bytes not written here stay 0 from the value-initialised array; only the attributes word,
    // stored big-endian, the two signature letters and the file number are set.
    static_assert(XaRecord::size == 14);
    std::array<std::uint8_t, XaRecord::size> field{};
    writeBe16(&field[XaRecord::attributes], attributes);
    field[XaRecord::signature] = 'X';
    field[XaRecord::signature + 1] = 'A';
    field[XaRecord::fileNumber] = fileNumber;
    return field;
}

// A strict ordering for sorting records: equal name and extension put the higher version first, so
// "A;2" precedes "A;1", and identical identifiers compare false both ways. "A" precedes "A.B"
// because the missing extension compares as blanks.
bool identifierLess(std::string_view a, std::string_view b) {
    const IdentifierParts x = partsOf(a);
    const IdentifierParts y = partsOf(b);
    if (const int byName = comparePadded(x.name, y.name); byName != 0) return byName < 0;
    if (const int byExtension = comparePadded(x.extension, y.extension); byExtension != 0)
        return byExtension < 0;
    return versionGreater(x.version, y.version);
}

std::size_t DirectoryArea::add(std::span<const std::uint8_t> record) {
    // used is the fill of the last block, 0 when the area ends on a block boundary. With 2040
    // bytes and a 34-byte record, 2074 > 2048, so 8 zero bytes finish the block and the record
    // starts at 2048; a record that exactly fills the block stays in it.
    const std::size_t used = bytes_.size() % blockSize;
    if (used + record.size() > blockSize) bytes_.resize(bytes_.size() + blockSize - used, 0);
    const std::size_t position = bytes_.size();
    bytes_.insert(bytes_.end(), record.begin(), record.end());
    return position;
}

std::uint32_t DirectoryArea::blocks() const {
    // Rounds up: an empty area has 0 blocks, and 2049 bytes take 2.
    return static_cast<std::uint32_t>((bytes_.size() + blockSize - 1) / blockSize);
}

std::vector<std::uint8_t> DirectoryArea::bytes() const {
    std::vector<std::uint8_t> area = bytes_;
    // Pads a copy with zeros to the block count; an empty area gives an empty vector.
    area.resize(std::size_t{blocks()} * blockSize, 0);
    return area;
}

std::vector<std::uint8_t> pathTable(std::span<const PathEntry> entries, bool bigEndian) {
    std::vector<std::uint8_t> table;
    for (const PathEntry& entry : entries) {
        const auto idLength = static_cast<std::uint8_t>(entry.identifier.size());
        // Records go back to back in entry order, and each parent number is written as given, so
        // the entries must already be in path table order.
        const std::size_t at = table.size();
        // The zeroed resize leaves every byte not written below at 0.
        table.resize(at + PathRecord::length(idLength), 0);
        std::uint8_t* record = &table[at];
        record[PathRecord::identifierLength] = idLength;
        // Only the extent and the parent number depend on the table type; the identifier length is
        // a single byte.
        if (bigEndian) {
            writeBe32(record + PathRecord::extent, entry.extent);
            writeBe16(record + PathRecord::parent, entry.parent);
        } else {
            writeLe32(record + PathRecord::extent, entry.extent);
            writeLe16(record + PathRecord::parent, entry.parent);
        }
        std::copy(entry.identifier.begin(), entry.identifier.end(),
                  record + PathRecord::identifier);
    }
    return table;
}

std::vector<std::uint8_t> primaryVolumeDescriptor(const VolumeFields& fields) {
    std::vector<std::uint8_t> block = descriptor(Pvd::typePrimary);
    std::uint8_t* p = block.data();
    putText(p + Pvd::systemId, Pvd::idFieldSize, fields.systemId, ' ');
    putText(p + Pvd::volumeId, Pvd::idFieldSize, fields.volumeId, ' ');
    writeBoth32(p + Pvd::volumeSpaceSize, fields.volumeBlocks);
    writeBoth16(p + Pvd::volumeSetSize, 1);
    writeBoth16(p + Pvd::volumeSequence, 1);
    writeBoth16(p + Pvd::blockSize, blockSize);
    writeBoth32(p + Pvd::pathTableSize, fields.pathTableSize);
    writeLe32(p + Pvd::pathTableL, fields.pathTableL);
    writeLe32(p + Pvd::pathTableLCopy, fields.pathTableLCopy);
    writeBe32(p + Pvd::pathTableM, fields.pathTableM);
    writeBe32(p + Pvd::pathTableMCopy, fields.pathTableMCopy);
    // Works on a copy, so the caller's root keeps its system use while the descriptor's root
    // record is written without one.
    RecordFields root = fields.root;
    root.systemUse = {};
    const std::vector<std::uint8_t> rootRecord = directoryRecord(root);
    // Copies at most Pvd::rootRecordSize bytes, so the record never spills into the next field.
    std::memcpy(p + Pvd::rootRecord, rootRecord.data(),
                std::min<std::size_t>(rootRecord.size(), Pvd::rootRecordSize));
    putText(p + Pvd::volumeSetId, Pvd::longIdFieldSize, "", ' ');
    putText(p + Pvd::publisherId, Pvd::longIdFieldSize, fields.publisherId, ' ');
    putText(p + Pvd::preparerId, Pvd::longIdFieldSize, fields.preparerId, ' ');
    putText(p + Pvd::applicationId, Pvd::longIdFieldSize, fields.applicationId, ' ');
    putText(p + Pvd::copyrightFile, std::size_t{3} * Pvd::fileIdFieldSize, "", ' ');
    // ECMA-119 8.4.26.1: a date not specified is sixteen digits 0 and a zone of 0.
    for (std::uint32_t d = 0; d < 4; ++d) {
        std::uint8_t* date = p + Pvd::dates + std::size_t{d} * Pvd::dateSize;
        // Only the first two dates, creation and modification, take fields.date. A date shorter
        // than the digit field is filled out with '0' digits, and an empty one leaves all digits
        // '0' with zone 0.
        const bool recorded = d < 2 && !fields.date.empty();
        putText(date, Pvd::dateSize - 1, recorded ? fields.date : "", '0');
        date[Pvd::dateSize - 1] = recorded ? fields.dateZone : 0;
    }
    p[Pvd::fileStructureVersion] = 1;
    // Eight bytes with no terminator, written only when xaMarker is set.
    if (fields.xaMarker) putText(p + Pvd::xaMarker, 8, "CD-XA001", 0);
    return block;
}

// The terminator is the common descriptor start, with every other byte 0.
std::vector<std::uint8_t> setTerminator() { return descriptor(Svd::typeTerminator); }

}  // namespace Ostrak::IsoWriter
