#include "platform/memory.h"

namespace Ostrak::Platform {

// The Windows heap hands large freed blocks back to the system by itself.
void releaseFreeMemory() {}

}  // namespace Ostrak::Platform
