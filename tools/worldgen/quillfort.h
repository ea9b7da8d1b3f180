// SPDX-License-Identifier: MIT
// The synthetic world of game Quillfort: two US discs whose game files are placed by
// the game's own file index (sectors 24 to 39), the translation table that names the
// files the French version changes, moves and adds, and the French discs the
// translation program must write. Every size, offset, name and total the program
// relies on is honoured; file sizes and contents are drawn from the seed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/random.h"
#include "tools/worldgen/sink.h"

namespace Ostrak::Worldgen::Quillfort {

inline constexpr std::uint64_t defaultSeed = 0x5155494C4Cull;

inline constexpr std::uint32_t imageSectors[2] = {305586, 292815};
inline constexpr std::uint32_t ownFileCount[2] = {17, 12};
inline constexpr std::int32_t sharedIndexShift[2] = {0, -5};
inline constexpr std::uint32_t firstSharedIndex = 18;
inline constexpr std::uint32_t lastSharedIndex = 4163;
inline constexpr std::uint32_t firstAddedIndex = 4150;
inline constexpr std::uint32_t indexFirstSector = 24;
inline constexpr std::uint32_t indexSectors = 16;
inline constexpr std::uint32_t indexSize = 32768;
inline constexpr std::uint32_t keptSector = 40;  // copied unchanged with the system area
inline constexpr std::uint32_t firstFileSector = 41;
inline constexpr std::uint32_t entrySize = 7;
inline constexpr std::uint32_t rawFileIndex = 14;
inline constexpr std::uint32_t rawFileSectors = 44784;
inline constexpr std::uint32_t perDiscSharedIndex = 21;  // shared entry, other content per disc
inline constexpr std::uint32_t sourceTempSize = 155505645;
inline constexpr std::uint32_t targetTempSize = 183397218;
// Sectors the translation program writes into both output images together.
inline constexpr std::uint32_t writtenSectors = 598324;
// Index bytes that hold another table than file entries (entries 280 to 383 of
// every index), and the table behind the last entry.
inline constexpr std::uint32_t otherTableFirst = 1964;
inline constexpr std::uint32_t otherTableLast = 2683;
inline constexpr std::uint32_t tailTableFirst = 29180;
inline constexpr std::uint32_t tailTableLast = 32763;

inline constexpr const char* volumeIds[2] = {"QUILLFORT_1                     ",
                                             "QUILLFORT_2                     "};
inline constexpr const char* bootNames[2] = {"SXUS_003.33", "SXUS_004.44"};

// One row of the translation table, in the program's field order.
struct Row {
    std::uint16_t index = 0;
    std::uint8_t discMask = 0;
    std::uint8_t raw = 0;
    std::uint8_t added = 0;
    std::uint32_t offset = 0;
    std::uint32_t slotSize = 0;
    std::uint32_t patchedSize = 0;
    std::uint32_t crc = 0;
};

// A game file's bytes are drawn from its key; 0 is no file.
struct Entry {
    std::uint32_t sector = 0;
    std::int32_t size = 0;
    std::uint64_t key = 0;
    bool raw = false;           // whole raw sectors, mixed Form 1 and Form 2
    int row = -1;               // the table row that patches or adds it (new index only)
    std::uint32_t sectors = 0;  // sectors it takes in the image
    std::uint8_t special = 0;   // 1: the boot executable
};

class World {
public:
    explicit World(std::uint64_t seed);

    std::uint64_t seed() const { return seed_; }
    const std::vector<Row>& rows() const { return rows_; }
    // Index entries of disc d (0 or 1), by entry number; US and French.
    const std::vector<Entry>& usEntries(int d) const { return us_[d]; }
    const std::vector<Entry>& frEntries(int d) const { return fr_[d]; }

    // The 32768 bytes of a disc's index.
    std::vector<std::uint8_t> indexBytes(int d, bool french) const;
    // The user data of a Form 1 file, US or French; the raw file as raw sectors
    // numbered from firstLba.
    std::vector<std::uint8_t> fileBytes(const Entry& entry, bool french) const;
    std::vector<std::uint8_t> rawFileBytes(bool french, std::uint32_t firstLba) const;

    // Whole images: the US ones, or the French ones the program writes.
    void writeImage(int d, bool french, ByteSink& sink) const;
    // "~in.tmp" and "~out.tmp" of the translation; their rows' CRC-32 are filled
    // in by writing "~in.tmp".
    void writeSourceTemp(ByteSink& sink);
    void writeTargetTemp(ByteSink& sink) const;

private:
    // The translation table, step by step in the order of their draws.
    void makeTable();
    void placeTellingRows();
    void drawFileRows(Random& random);
    void drawRowSizes(Random& random);
    void drawAddedRows(Random& random);
    // The US and French indexes of both discs, step by step in the order of their draws.
    void makeDiscs();
    void drawOwnFiles(Random& random);
    void drawSharedFiles(Random& random);
    void countSectors();
    void makeFrenchIndexes();
    void sizeFillers();
    void checkImageEnds() const;
    void layOut(std::vector<Entry>& entries, std::uint32_t firstSector,
                std::uint32_t gapBefore) const;
    // What a row's slot of the work file holds before its zero padding.
    std::vector<std::uint8_t> rowBytes(const Row& row, bool french) const;

    std::uint64_t seed_;
    std::vector<Row> rows_;
    // Per row: the key and size of the unpatched file (0 for added rows).
    std::vector<std::uint64_t> rowKeys_;
    std::vector<std::uint32_t> rowUsSizes_;
    std::array<std::vector<Entry>, 2> us_;
    std::array<std::vector<Entry>, 2> fr_;
};

// CRC-32 of each whole US image.
std::array<std::uint32_t, 2> imageCrcs(const World& world);

std::string imageName(bool french, int disc, const char* extension);

// quillfort-us / quillfort-fr: both images of that version with their CUE sheets.
bool writeDiscImages(const World& world, bool french, const std::string& folder,
                     std::string& error);

// The pack of quillfort_fr_patch: game_data.cpp (the table, the image CRC-32
// values) and XDELTA_PATCH made with xdelta3.
bool writeTranslationPack(World& world, const std::string& folder, const std::string& xdelta3,
                          std::string& error);

}  // namespace Ostrak::Worldgen::Quillfort
