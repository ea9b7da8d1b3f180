// SPDX-License-Identifier: MIT
// The names of the error codes, one enumeration per catalogue (ErrorDomain). Each
// name has one row in core/catalogue.cpp, which words it by that name; the list under
// each enumeration holds every one of its names (a test ties the lists to the rows,
// so a new code goes into its enumeration, its list and the catalogue together).
#pragma once

#include <cstdint>

namespace Ostrak {

// Arguments: word checks on a text line. A code is a kind in its high byte and a
// number type in its low byte: 0x100 not a number of the type, 0x200 out of the
// range, 0x400 not the expected word or number; types 1 char, 2 short, 3 long,
// 4 unsigned, 5 float. The codes below 0x100 are faults of the line or the call.
enum ArgumentError : std::uint32_t {
    kArgumentMissing = 1,
    kArgumentTooMany = 2,  // the record's argument is the first word too many
    kArgumentIntRangeInverted = 3,
    kArgumentUIntRangeInverted = 4,
    kArgumentDoubleRangeInverted = 5,
    kArgumentNotChar = 0x101,
    kArgumentNotShort = 0x102,
    kArgumentNotLong = 0x103,
    kArgumentNotUnsigned = 0x104,
    kArgumentNotFloat = 0x105,
    kArgumentCharOutOfRange = 0x201,
    kArgumentShortOutOfRange = 0x202,
    kArgumentLongOutOfRange = 0x203,
    kArgumentUnsignedOutOfRange = 0x204,
    kArgumentFloatOutOfRange = 0x205,
    kArgumentNotTheWord = 0x401,    // the record's text is the expected word
    kArgumentNotTheNumber = 0x402,  // the record's min is the expected number
};

inline constexpr ArgumentError kArgumentErrors[] = {
    kArgumentMissing,
    kArgumentTooMany,
    kArgumentIntRangeInverted,
    kArgumentUIntRangeInverted,
    kArgumentDoubleRangeInverted,
    kArgumentNotChar,
    kArgumentNotShort,
    kArgumentNotLong,
    kArgumentNotUnsigned,
    kArgumentNotFloat,
    kArgumentCharOutOfRange,
    kArgumentShortOutOfRange,
    kArgumentLongOutOfRange,
    kArgumentUnsignedOutOfRange,
    kArgumentFloatOutOfRange,
    kArgumentNotTheWord,
    kArgumentNotTheNumber,
};

// Files: disk files and folders. The high byte tells the operation: 0 any,
// 0x100 a read, 0x200 a write.
enum FileError : std::uint32_t {
    kFileOpen = 1,
    kFileBufferPosition = 2,  // a position past the end of the object's buffer
    kFileNoSource = 3,        // a copy with no file to copy
    kFileNoFolder = 4,
    kFileResize = 5,
    kFileRead = 0x101,
    kFileReadPosition = 0x102,  // a read that starts or ends past the file's end
    kFileReadTooLong = 0x103,   // a read of more than 1 GiB at once
    kFileNotText = 0x104,
    kFileDamaged = 0x105,      // a compressed image whose structures or data do not check
    kFileUnsupported = 0x106,  // a compressed image of a kind or codec not read here
    kFileNeedsParent = 0x107,  // the record's text is the parent image's SHA-1
    kFileWrite = 0x201,
    kFileWritePosition = 0x202,  // a write that would leave a gap after the file's end
};

inline constexpr FileError kFileErrors[] = {
    kFileOpen,        kFileBufferPosition, kFileNoSource,    kFileNoFolder,      kFileResize,
    kFileRead,        kFileReadPosition,   kFileReadTooLong, kFileNotText,       kFileDamaged,
    kFileUnsupported, kFileNeedsParent,    kFileWrite,       kFileWritePosition,
};

// Whether a Files code is the failure of a read.
[[nodiscard]] constexpr bool isFileReadError(std::uint32_t code) {
    return code >> 8 == kFileRead >> 8;
}

// Images: the PSD and TIM picture codecs. Nothing here raises them; the catalogue
// words them for the programs that do.
enum ImageError : std::uint32_t {
    kImageNotPsd = 1,
    kImageBitsPerColor = 2,
    kImageColorMode = 3,
    kImageBufferTooSmall = 4,
    kImageCompression = 5,
    kImageNoLayer = 6,
    kImageIndexedLayers = 7,
    kImageNotTim = 8,
    kImageNoChannel = 9,
    kImagePaletteMismatch = 10,
    kImageSizeMismatch = 11,
    kImageNoPalette = 12,
};

inline constexpr ImageError kImageErrors[] = {
    kImageNotPsd,      kImageBitsPerColor,    kImageColorMode,     kImageBufferTooSmall,
    kImageCompression, kImageNoLayer,         kImageIndexedLayers, kImageNotTim,
    kImageNoChannel,   kImagePaletteMismatch, kImageSizeMismatch,  kImageNoPalette,
};

// Iso: disc images. The codes of CUE sheets follow as CueError.
enum IsoError : std::uint32_t {
    kIsoNotPs1 = 1,  // the three "not a valid ISO" codes follow the volume kind's order
    kIsoNotPs2 = 2,
    kIsoNotPsp = 3,
    kIsoNoUdf = 4,
    kIsoNoSuchName = 5,  // the record's text is the name looked up
    kIsoNoSuchId = 6,    // the record's argument is the identifier looked up
    kIsoSharedData = 8,  // a file whose sectors another file also covers
    kIsoSessions = 9,    // files among the volume's structures, as after several sessions
};

inline constexpr IsoError kIsoErrors[] = {
    kIsoNotPs1,     kIsoNotPs2,   kIsoNotPsp,     kIsoNoUdf,
    kIsoNoSuchName, kIsoNoSuchId, kIsoSharedData, kIsoSessions,
};

// Iso codes of a CUE sheet: the first three lines are not in the required form (no
// line number), then the codes that name a line. Every Iso code from 128 to 255 names
// a line of a sheet, and its report prints that line's number.
enum CueError : std::uint32_t {
    kCueOk = 0,
    kCueHeaderForm = 7,
    kCueTrackExpected = 128,  // a line where the next TRACK nn AUDIO belongs
    kCueIndexExpected = 129,  // a line where INDEX 01 belongs, or one INDEX line too many
    kCueBadPregap = 130,
    kCueBadIndexTime = 131,
};

inline constexpr CueError kCueErrors[] = {
    kCueHeaderForm, kCueTrackExpected, kCueIndexExpected, kCueBadPregap, kCueBadIndexTime,
};

[[nodiscard]] constexpr bool namesCueLine(std::uint32_t isoCode) {
    return isoCode >= kCueTrackExpected && isoCode <= 0xFF;
}

}  // namespace Ostrak
