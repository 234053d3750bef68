/*
 * Asks the C allocator to hand freed heap pages back to the system.
 */
#include "platform/Memory.h"

#include <malloc.h>

namespace jk::platform {

void ReleaseFreedMemory() {
    malloc_trim(0);
}

} // namespace jk::platform
