// SPDX-License-Identifier: MIT
// The head of every CUE sheet written here: one data file whose first track holds
// raw Mode 2 sectors from 00:00:00. Audio track lines, when a disc has any, follow
// it. Lines end with CR LF. Header only and free of other libraries, so that every
// writer of sheets (library, programs, tools, tests) takes its lines from here.
#pragma once

namespace Ostrak {

// The data track's lines, without the FILE line that names its file.
inline constexpr const char cueDataTrack[] = "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";

// Appends the FILE line naming dataFile (a name without folders, quoted). Text is
// any text type whose append of a C string or of a Name returns the text.
template <class Text, class Name>
Text& appendCueFileLine(Text& sheet, const Name& dataFile) {
    return sheet.append("FILE \"").append(dataFile).append("\" BINARY\r\n");
}

// Appends the FILE line naming dataFile and the data track's lines.
template <class Text, class Name>
Text& appendCueDataTrackLines(Text& sheet, const Name& dataFile) {
    return appendCueFileLine(sheet, dataFile).append(cueDataTrack);
}

}  // namespace Ostrak
