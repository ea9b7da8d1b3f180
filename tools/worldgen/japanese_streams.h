// SPDX-License-Identifier: MIT
// The voice track and the videos that the undub package carries in their Japanese cut:
// name, length in sectors, and the discs that hold them (bit 0 disc 1, bit 1 disc 2),
// in package order. The US discs carry the same files in a cut of about that length.
#pragma once

#include <cstdint>

namespace Ostrak::Worldgen {

struct JapaneseStream {
    const char* name;
    std::uint32_t sectors;
    std::uint8_t discMask;
};

inline constexpr JapaneseStream japaneseStreams[] = {
    {"_AUDIO.XA", 12352, 3}, {"_B000.STR", 15888, 3}, {"_B001.STR", 6848, 1},
    {"_B002.STR", 3408, 1},  {"_B003.STR", 14192, 1}, {"_B004.STR", 10032, 1},
    {"_B006.STR", 5552, 1},  {"_B007.STR", 4176, 1},  {"_B008.STR", 23136, 1},
    {"_B009.STR", 1824, 1},  {"_B010.STR", 4672, 1},  {"_B011.STR", 5120, 1},
    {"_B012.STR", 4512, 1},  {"_B014.STR", 5712, 1},  {"_B015.STR", 7648, 1},
    {"_B016.STR", 5296, 1},  {"_B017.STR", 6160, 1},  {"_B018.STR", 4208, 1},
    {"_B019.STR", 4512, 1},  {"_B020.STR", 9120, 1},  {"_B021.STR", 15328, 1},
    {"_B022.STR", 4672, 1},  {"_B024.STR", 2864, 1},  {"_B028.STR", 2400, 1},
    {"_B029.STR", 3008, 1},  {"_B030.STR", 3088, 1},  {"_B031.STR", 1664, 1},
    {"_B035.STR", 3008, 1},  {"_B038.STR", 40528, 2}, {"_B040.STR", 19616, 2},
    {"_B043.STR", 9168, 2},  {"_B044.STR", 3920, 2},  {"_B049.STR", 28832, 2},
    {"_B050.STR", 30496, 2},
};

}  // namespace Ostrak::Worldgen
