// SPDX-License-Identifier: MIT
#include "programs/vorna_discs/vorna_discs.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "discimage/iso_layout.h"
#include "discimage/sector_buffer.h"
#include "platform/memory.h"
#include "programs/common/disc_walk.h"

namespace Ostrak {

namespace {

// Byte offsets in a raw image. Sector 16 × 2352 + 24 + 40: the primary volume
// descriptor's volume identifier. Sector 22 × 2352 + 24 + 342: the extent location
// of the boot executable's record, at byte 340 of the root directory's first sector.
constexpr std::uint64_t volumeIdOffset = 37696;
constexpr std::uint32_t volumeIdSize = 32;
static_assert(volumeIdOffset + volumeIdSize == vornaVolumeIdEnd);
constexpr std::uint64_t bootExtentOffset = 52110;
// The EDC field of a Mode 2 Form 1 sector (ECMA-130: after the 24 header bytes and
// the 2048 user data bytes).
constexpr std::uint64_t sectorEdcOffset = 2072;
constexpr std::uint32_t rootDirectoryLba = 22;
constexpr std::uint32_t bootRecordPosition = 340;
static_assert(volumeIdOffset == RawSector::userDataAt(Pvd::lba, Pvd::volumeId));
static_assert(volumeIdSize == Pvd::idFieldSize);
static_assert(bootExtentOffset ==
              RawSector::userDataAt(rootDirectoryLba, bootRecordPosition + DirRecord::extent));
static_assert(sectorEdcOffset == RawSector::edc);

constexpr const char* volumeIds[2] = {"VORNA_THE_GLASS_TIDE_LEGEND_1   ",
                                      "VORNA_THE_GLASS_TIDE_LEGEND_2   "};

// Inside a combined image the scan for track 2 starts 150 sectors after the data
// track; the audio data starts at the first non-zero little-endian word, which
// reads this marker.
constexpr std::uint64_t track2Gap = 352800;
constexpr std::uint32_t track2Marker = 0xFFDCFFDD;

// Track 2 runs 11,147 sectors; its pregap is 150 sectors (2 seconds).
constexpr std::uint32_t track2Sectors = 11147;
constexpr std::uint32_t pregapSectors = 150;
static_assert(track2Gap == pregapSectors * RawSector::size);
// The audio file's extent: where track 2 begins on a written disc (T + 149 sectors
// of track 1 in the file, the 150-sector pregap and the sector of index 00).
constexpr std::uint32_t audioFileSectorOffset = 300;
constexpr const char* audioFileName = "VORNA_DA.PCM";
constexpr std::uint32_t audioLeadZeros = 359668;
constexpr std::uint32_t audioTailZeros = 8742008;
static_assert(audioLeadZeros + track2Size + audioTailZeros == audioBlockSize);
// Share of the rebuild step's percentage at the end of each disc's rebuild.
constexpr int rebuildPercent[3] = {0, 48, 96};

// Position of the first non-zero little-endian word of the buffer when that word is
// the track-2 marker.
bool findTrack2Marker(const FileBin& buffer, std::uint32_t& position) {
    const std::uint32_t end = buffer.bufferSize() & ~3u;
    for (std::uint32_t pos = 0; pos < end; pos += 4) {
        const std::uint32_t word = buffer.getU32LE(pos);
        if (word != 0) {
            position = pos;
            return word == track2Marker;
        }
    }
    return false;
}

String msf(std::uint32_t lba) {
    String text;
    lbaToMsfText(lba, text);
    return text;
}

// Tracks 2 and 3 behind a data track of t sectors (times from lbaToMsfText, which
// adds the 150-sector lead-in).
String audioTrackLines(std::uint32_t t) {
    String lines("  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 ");
    lines.append(msf(t - 1)).append("\r\n    INDEX 01 ").append(msf(t));
    lines.append("\r\n  TRACK 03 AUDIO\r\n    INDEX 00 ").append(msf(t + track2Sectors));
    lines.append("\r\n    INDEX 01 ").append(msf(t + track2Sectors + pregapSectors)).append("\r\n");
    return lines;
}

// Zero bytes that complete the last second of the disc's data track.
std::uint32_t trackFill(const VornaDisc& disc) {
    return static_cast<std::uint32_t>(std::uint64_t{disc.trackSectors} * RawSector::size -
                                      disc.dataEnd);
}

void appendZeros(Buffer& buffer, std::uint32_t count) {
    const std::uint32_t start = buffer.size();
    buffer.resize(start + count);
    std::memset(buffer.pointerAt(start), 0, count);
}

// The buffer becomes lead zero bytes (the longer track fill), then the audio block.
bool buildAudioBlock(FileBin& block, const Track2Source& track2, std::uint32_t lead) {
    block.clear();
    block.reserve(lead + audioBlockSize);
    appendZeros(block, lead + audioLeadZeros);
    block = track2.file;
    if (!block.loadAppend(track2.offset, track2Size)) return false;
    appendZeros(block, audioTailZeros);
    return true;
}

}  // namespace

bool readExactly(FileBin& file, std::uint64_t filePos, std::uint32_t length) {
    return file.load(filePos, length) != 0 && file.bufferSize() == length;
}

int readVornaVolume(FileBin& file, unsigned accepted) {
    if (!readExactly(file, volumeIdOffset, volumeIdSize)) return -1;
    const String id = file.textAt(0, volumeIdSize);
    for (int number = 1; number <= 2; ++number) {
        if (id == volumeIds[number - 1] && (accepted & (1u << (number - 1))) == 0) return number;
    }
    return 0;
}

BootSector readBootSectorEdc(FileBin& file, std::uint64_t fileSize, std::uint64_t& sectorStart,
                             std::uint32_t& edc) {
    if (fileSize < bootExtentOffset + 4) return BootSector::Outside;
    if (!readExactly(file, bootExtentOffset, 4)) return BootSector::Unreadable;
    sectorStart = std::uint64_t{file.getU32LE(0)} * RawSector::size;
    if (fileSize < sectorStart + sectorEdcOffset + 4) return BootSector::Outside;
    if (!readExactly(file, sectorStart + sectorEdcOffset, 4)) return BootSector::Unreadable;
    edc = file.getU32LE(0);
    return BootSector::Read;
}

bool scanBehindDataTrack(FileBin& file, std::uint64_t fileSize, std::uint64_t dataEnd,
                         Track2Source& track2) {
    const std::uint64_t start = dataEnd + track2Gap;
    if (fileSize < start + track2Size) return true;
    if (!readExactly(file, start, track2Size)) return false;
    std::uint32_t position = 0;
    if (findTrack2Marker(file, position)) track2 = {file.path(), start + position, true};
    file.release();
    return true;
}

Track2Walk findTrack2File(FileBin& walker, Track2Source& track2) {
    walker.resetSearch();
    if (track2.found) {
        walker.release();
        return Track2Walk::AlreadyFound;
    }
    for (;;) {
        if (!nextCandidate(walker, nullptr)) return Track2Walk::Missing;
        const std::uint64_t fileSize = walker.size();
        if (errorRecord.failed()) return Track2Walk::Unreadable;
        if (fileSize < track2Size) continue;
        if (!readExactly(walker, 0, track2Size)) return Track2Walk::Unreadable;
        std::uint32_t position = 0;
        if (findTrack2Marker(walker, position)) {
            track2 = {walker.path(), position, true};
            walker.release();
            return Track2Walk::Found;
        }
    }
}

bool openVornaImage(VornaDisc& disc) {
    disc.iso.reset();
    disc.iso =
        std::make_unique<FileIso>(disc.input, kImagePs1, nullptr, 0, 0, false, nullptr, true);
    // The discs are known by their checksums: their files are read by their first
    // sector's form.
    disc.iso->formsByFirstSector();
    return !errorRecord.failed();
}

bool holdsEveryFile(const FileIso& image) {
    for (std::uint32_t i = 0; i < image.entryCount(); ++i) {
        const IsoEntry& row = image.entry(i);
        if (row.isAbsent != 0 && row.path.text() != audioFileName) return false;
    }
    return true;
}

void stageOutputs(VornaDiscs& discs, StagedOutputs& outputs) {
    for (VornaDisc& disc : discs) {
        disc.staging = outputs.add(disc.output);
        Dir sheet(disc.output);
        sheet.setExtension("cue");
        outputs.add(sheet);
    }
}

void planAudioTracks(VornaDisc& disc) {
    disc.dataEnd += static_cast<std::uint64_t>(static_cast<std::int64_t>(disc.iso->sizeDelta()));
    const std::uint64_t sectors = disc.dataEnd / RawSector::size;
    disc.trackSectors = static_cast<std::uint32_t>(roundUp(sectors, sectorsPerSecond));
    // The CUE text itself, not the sheet's path, which FileTxt also carries.
    String& cueText = disc.iso->cueText();
    cueText.append(audioTrackLines(disc.trackSectors));
    disc.iso->moveAbsentFile(audioFileName, disc.trackSectors + audioFileSectorOffset);
}

bool rebuildVornaImages(VornaDiscs& discs, const String& englishUpdate,
                        const String& frenchUpdate) {
    for (int index = 0; index < 2; ++index) {
        VornaDisc& disc = discs[index];
        if (!disc.iso->rebuild(disc.staging, 0, true, rebuildPercent[index],
                               rebuildPercent[index + 1], englishUpdate, frenchUpdate)) {
            return false;
        }
    }
    return true;
}

AudioWrite appendAudioBlocks(FileBin& work, const Track2Source& track2, VornaDiscs& discs,
                             int& failedDisc) {
    const std::uint32_t lead = std::max(trackFill(discs[0]), trackFill(discs[1]));
    // The block is the run's largest allocation: what the heap holds free goes back
    // first.
    Platform::releaseFreeMemory();
    if (!buildAudioBlock(work, track2, lead)) return AudioWrite::Track2Unreadable;
    for (int number = 1; number <= 2; ++number) {
        VornaDisc& disc = discs[number - 1];
        const std::uint32_t fill = trackFill(disc);
        failedDisc = number;
        work = disc.staging;
        if (work.writeAt(disc.dataEnd, lead - fill) == 0) return AudioWrite::ImageUnwritable;
        disc.dataEnd += fill + audioBlockSize;
        if (!work.resize(static_cast<std::uint32_t>(disc.dataEnd))) {
            return AudioWrite::ImageUnwritable;
        }
    }
    work.release();
    return AudioWrite::Written;
}

}  // namespace Ostrak
