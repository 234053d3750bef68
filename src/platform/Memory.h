#pragma once

namespace jk::platform {

// Hands memory that the program has freed back to the system. Opening a large database reads
// the whole file and builds temporary lists; without this the process would keep that peak
// resident for the rest of the run.
void ReleaseFreedMemory();

} // namespace jk::platform
