// SPDX-License-Identifier: MIT
// The sector conversions of sector.h on a Buffer, converting in place with one
// resize, and the MM:SS:FF text conversions on String.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/string.h"
#include "discimage/sector.h"

namespace Ostrak {

// Raw Form 1 sectors to their user data; a trailing partial sector is dropped.
void rawToUserData(Buffer& buffer);

// 2048-byte sectors to complete Form 1 sectors for firstLba, firstLba + 1, ...; a
// trailing partial sector is dropped (callers pad first).
void userDataToRaw(Buffer& buffer, std::uint32_t firstLba, bool markEnd);

// Sync and header on count raw sectors from byte offset (count 0: as many whole
// sectors as fit); see sector.h.
void writeSyncHeaders(Buffer& buffer, std::uint64_t offset, std::uint32_t firstLba,
                      std::uint32_t count);

// out = "MM:SS:FF" of lba.
void lbaToMsfText(std::uint32_t lba, String& out);

// The LBA of text "MM:SS:FF"; 0 when malformed.
[[nodiscard]] std::uint32_t msfTextToLba(const String& text, bool noOffset);

}  // namespace Ostrak
