// SPDX-License-Identifier: MIT
// The page shows the standard output as UTF-8 text and speaks the browser's language.
#include "platform/console.h"

#include "platform/web/volume.h"

namespace Ostrak::Platform {

ConsoleEncoding consoleEncoding() { return ConsoleEncoding::Utf8; }

bool userLanguageIsFrench() { return Volume::languageIsFrench(); }

}  // namespace Ostrak::Platform
