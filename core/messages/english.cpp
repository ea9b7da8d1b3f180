// SPDX-License-Identifier: MIT
// Message mode of a program: linked in as an object, ahead of the core library.
#include "core/console.h"

namespace Ostrak {
extern const MessageMode messageMode = MessageMode::EnglishOnly;
}
