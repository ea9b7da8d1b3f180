// SPDX-License-Identifier: MIT
// The file table as tab-separated text for a person to read.
#include "core/errors.h"
#include "discimage/fileiso.h"

namespace Ostrak {

namespace {

HexNumber hex(std::uint64_t value) { return HexNumber(value, HexNumber::kPrefix0x, 8); }

}  // namespace

// A row whose later sectors are streamed though its first is not; one that cannot be
// read is listed by its first sector, and the listing sets no error.
bool FileIso::mixedRow(std::uint32_t index) const {
    const ErrorRecord before = errorRecord;
    bool mixed = false;
    if (!scanMixed(index, mixed)) errorRecord = before;
    return mixed;
}

String& FileIso::listFiles(String& out) const {
    const bool raw = volume_.kind == kImagePs1;
    out.clear();
    out.append(raw ? "#File addr\t#File size\t#Data_mode\t#File name"
                   : "#File addr\t#File size\t#File name");
    out.appendLineEnd().appendLineEnd();
    // Without any row the whole data track counts as header.
    const std::uint64_t firstRow = volume_.rows.empty() ? volume_.isoEnd : volume_.rows[0].offset;
    out.append(hex(volume_.base)).appendChar('\t').append(hex(firstRow));
    out.append(raw ? "\t2352\t\t_iso_header" : "\t_iso_header").appendLineEnd();
    for (std::uint32_t i = 0; i < volume_.rows.size(); ++i) {
        const IsoEntry& row = volume_.rows[i];
        if (!raw) {
            out.append(hex(row.offset))
                .appendChar('\t')
                .append(hex(row.dataLength))
                .appendChar('\t');
            out.append(row.path.text());
            if (row.isAbsent != 0) out.append(" (Absent)");
            if (row.isAssociated != 0) out.append(" (Associated)");
            out.appendLineEnd();
            continue;
        }
        if (row.isExtraData != 0) continue;
        out.append(hex(row.offset)).appendChar('\t');
        if (row.isAbsent != 0 || row.isIsoEnd != 0) {
            out.append(hex(row.sizeInImage)).append("\t2352\t\t");
        } else if (row.isXa != 0) {
            out.append(hex(row.sizeInImage)).append("\t2352/XA\t\t");
        } else if (mixedRow(i)) {
            out.append(hex(row.sizeInImage)).append("\t2352/Mixed\t\t");
        } else {
            out.append(hex(row.dataLength)).append("\t2048\t\t");
        }
        out.append(row.path.text());
        if (row.isAbsent != 0) out.append(" (Absent)");
        if (row.isAssociated != 0) out.append(" (Associated)");
        out.appendLineEnd();
    }
    out.appendLineEnd();
    return out;
}

}  // namespace Ostrak
