// SPDX-License-Identifier: MIT
// The mode of a program that links no message-mode target. Alone in its object file
// so that a program's own definition (ostrak_messages_*) keeps the linker from
// taking this one out of the archive.
#include "core/console.h"

namespace Ostrak {
extern const MessageMode messageMode = MessageMode::Bilingual;
}
