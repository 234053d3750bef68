// Header readers of music files over arbitrary bytes: the MPEG frame search with its tag and
// variable-bit-rate headers, and the RIFF WAVE chunk walk.

#include "metadata/MpegInfo.h"
#include "metadata/WavInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jk::metadata::TAudioInfo info;
    info.LoadFromMemory(data, size);
    info.SetSearchLimit(jk::metadata::TAudioInfo::kProgramSearchLimit);
    info.LoadFromMemory(data, size);

    jk::metadata::TMpegFrameHdr header;
    header.FindHeader(data, size);

    jk::metadata::TWAVFile wav;
    wav.LoadFromMemory(data, size);
    wav.Duration();
    wav.DurationMs();
    return 0;
}
