// SPDX-License-Identifier: MIT
// The two discs of Vorna as both of its programs find and rebuild them: the checks
// that recognise a disc image, the search for the track-2 audio (behind disc 1's
// data track or in a file of its own), and the audio tracks that follow each rebuilt
// data track: CUE lines and the audio block written behind it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/dir.h"
#include "core/file.h"
#include "core/string.h"
#include "discimage/fileiso.h"
#include "discimage/sector.h"
#include "programs/common/staged_outputs.h"

namespace Ostrak {

// Bytes of the track-2 audio that each output image carries.
inline constexpr std::uint32_t track2Size = 25510356;
// The audio block behind each output data track (14,716 sectors): zeros, the track-2
// audio, zeros.
inline constexpr std::uint32_t audioBlockSize = 34612032;
// Each output data track is rounded up to whole seconds of sectors.
inline constexpr std::uint32_t sectorsPerSecond = 75;

struct VornaDisc {
    Dir input;                     // the image as found
    std::unique_ptr<FileIso> iso;  // the opened volume
    Dir output;                    // the image to write, by its final path
    Dir staging;                   // where it is written until the run succeeds
    // End of the data track in the image file: the input's, then the rebuilt
    // track's, and finally the size of the finished output image.
    std::uint64_t dataEnd = 0;
    std::uint32_t trackSectors = 0;  // T: the output data track in whole seconds
};

using VornaDiscs = std::array<VornaDisc, 2>;

struct Track2Source {
    Dir file;                  // the image or file that holds the audio
    std::uint64_t offset = 0;  // of its first non-zero 32-bit word
    bool found = false;
};

// Reads length bytes at filePos of file into its buffer; false when the read fails
// or ends short.
bool readExactly(FileBin& file, std::uint64_t filePos, std::uint32_t length);

// The bytes a raw image must hold for readVornaVolume: up to the end of the primary
// volume descriptor's volume identifier.
inline constexpr std::uint64_t vornaVolumeIdEnd = 37728;
// The disc (1 or 2) whose volume identifier the raw image file carries, 0 for
// another volume or for a disc in accepted (bit 0: disc 1, bit 1: disc 2), -1 when
// the read fails.
int readVornaVolume(FileBin& file, unsigned accepted);

enum class BootSector { Read, Outside, Unreadable };
// Reads where the boot executable's first raw sector starts (bytes) and the EDC
// field of that sector. Outside: the file ends before that field, so the image is
// not the release the caller looks for.
BootSector readBootSectorEdc(FileBin& file, std::uint64_t fileSize, std::uint64_t& sectorStart,
                             std::uint32_t& edc);

// Looks for track 2 behind disc 1's data track, which ends at dataEnd in the image
// file (fileSize bytes); sets track2 when it is there. False when a read fails. The
// file's buffer is left empty and its block freed.
bool scanBehindDataTrack(FileBin& file, std::uint64_t fileSize, std::uint64_t dataEnd,
                         Track2Source& track2);

enum class Track2Walk { AlreadyFound, Found, Missing, Unreadable };
// Unless track2 is already found, walks the files of the current folder (bare
// names) from the start for one that begins with the track-2 audio and sets track2.
// Unreadable: walker's current file could not be read. The buffer is left empty, its
// block freed, unless the walk fails.
Track2Walk findTrack2File(FileBin& walker, Track2Source& track2);

// Opens disc's input as a raw PS1 image (no identifier check, base 0, the whole
// file, UDF search on, no trailing files); false when the error record failed.
bool openVornaImage(VornaDisc& disc);

// Registers each disc's output image and the CUE sheet the rebuild writes beside it
// with outputs, and sets the disc's staging path.
void stageOutputs(VornaDiscs& discs, StagedOutputs& outputs);

// Whether the image holds every file its directories name, but the audio file whose
// extent lies in track 2: false for an image cut short (an incomplete copy), whose
// rebuild would leave out the files past the cut.
bool holdsEveryFile(const FileIso& image);

// Adds the rebuilt size to dataEnd, rounds the data track up to whole seconds and
// appends tracks 2 and 3 to the disc's CUE text; the audio file's extent moves to
// where track 2 starts on a written disc.
void planAudioTracks(VornaDisc& disc);

// Rebuilds both images into their staging paths, with the progress line update (its
// English and French forms) over 0 to 96 %. Stops at the first failure.
bool rebuildVornaImages(VornaDiscs& discs, const String& englishUpdate, const String& frenchUpdate);

enum class AudioWrite { Written, Track2Unreadable, ImageUnwritable };
// Writes behind each staged output data track the zeros that complete its last
// second and the audio block, read once for both discs into work's buffer; work is
// released after success. ImageUnwritable: failedDisc receives the disc whose output
// failed.
AudioWrite appendAudioBlocks(FileBin& work, const Track2Source& track2, VornaDiscs& discs,
                             int& failedDisc);

}  // namespace Ostrak
