// SPDX-License-Identifier: MIT
// Java strings are UTF-16; file names reach the platform layer as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Ostrak::Ravelin {

// The UTF-8 form of units. False for a lone surrogate, which no UTF-8 text holds.
[[nodiscard]] bool utf16ToUtf8(std::u16string_view units, std::string& text);

}  // namespace Ostrak::Ravelin
