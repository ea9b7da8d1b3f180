// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <cstdlib>

namespace Ostrak::Platform {

ConsoleEncoding consoleEncoding() { return ConsoleEncoding::Utf8; }

bool userLanguageIsFrench() {
    return isFrenchLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace Ostrak::Platform
