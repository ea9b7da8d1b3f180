// SPDX-License-Identifier: MIT
// CUE sheets of PS1 images, read from their text alone: one data file, its first
// track TRACK 01 MODE2/2352 at INDEX 01 00:00:00, then audio tracks numbered from 02
// in the same file. A FILE line for a second data file between tracks ends the
// sheet; whatever follows it is not read.
//
// Words are separated by blanks and tabs; a word that begins with a double quote
// runs to the next double quote (quotes excluded); lines end at LF, and a CR ends
// the words of its line.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error_codes.h"
#include "core/string.h"
#include "discimage/cue_lines.h"

namespace Ostrak {

// One INDEX line of an audio track.
struct CueTrack {
    std::uint32_t textOffset = 0;  // position of its time word in the stored text
    std::uint32_t lba = 0;         // INDEX time in frames minus 150
};

// The most INDEX lines a sheet may hold.
inline constexpr std::uint32_t maxCueTracks = 128;

// What a sheet says about its image. The stored text is the sheet from its second
// line on (storedFrom); writers put a new FILE line in front of it.
struct CueSheet {
    String dataFile;                 // second word of the first line with words, as written
    std::uint32_t storedFrom = 0;    // offset of the line after the FILE line (the size: none)
    std::vector<CueTrack> tracks;    // INDEX lines of audio tracks, in text order
    bool dataTrackEndKnown = false;  // an INDEX time was met
    // Sector after the data track: the first INDEX time plus the pregap before it,
    // modulo 2^32 (a time below the lead-in plus its pregap lands back on the sector
    // it means).
    std::uint32_t dataTrackEnd = 0;
    CueError error = kCueOk;
    std::uint32_t errorLine = 0;  // codes naming a line: the line, its FILE line being 1
};

// Reads text as a PS1 sheet; never touches the error record. On an error the fields
// before it stay filled (dataFile and storedFrom always are).
[[nodiscard]] CueSheet parseCueSheet(const String& text);

// A FILE line of a sheet, whatever its form, and the INDEX times of the lines after
// it up to the next FILE line.
struct CueFileLine {
    String name;                  // second word, as written (quotes removed)
    std::uint32_t nameStart = 0;  // where the name's characters start in the text
    std::uint32_t nameLength = 0;
    bool indexed = false;         // an INDEX line with a valid time follows
    std::uint32_t lastIndex = 0;  // the highest such time, in frames from the file's start
};

// Every FILE line of text, in order; never touches the error record.
[[nodiscard]] std::vector<CueFileLine> listCueFiles(const String& text);

// Writes each track's lba as its time word (MM:SS:FF) over the old one in the stored
// text, and moves the offsets of later tracks when a time changes length (times of
// 100 minutes or more take more than 8 characters).
void rewriteCueTimes(String& storedText, std::vector<CueTrack>& tracks);

}  // namespace Ostrak
