// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include "platform/win32/windows_api.h"

namespace Ostrak::Platform {

// Console text is produced as code page 850, not UTF-8.
ConsoleEncoding consoleEncoding() { return ConsoleEncoding::CodePage850; }

bool userLanguageIsFrench() { return isFrenchLanguageId(GetUserDefaultLangID()); }

}  // namespace Ostrak::Platform
