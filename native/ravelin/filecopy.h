// SPDX-License-Identifier: MIT
// Small file helpers shared by the operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace Ostrak::Ravelin {

// Copies length bytes from the current position of from to the current position of
// to, through one 2048-byte block. False when either side fails.
bool copyBytes(Platform::File& from, Platform::File& to, std::uint64_t length);

bool readWord(Platform::File& file, std::uint32_t& value);
bool writeWord(Platform::File& file, std::uint32_t value);

}  // namespace Ostrak::Ravelin
