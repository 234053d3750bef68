/*
 * Pulls a source block by block into one vector until `frames` are in or a Read returns nothing,
 * then trims the vector to what was written; block sizes below 1 count as 1.
 */
#include "playback/AudioSource.h"

#include <algorithm>

namespace jk::playback {

std::vector<std::int16_t> RenderFrames(AudioSource& source, int frames, int block) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(std::max(frames, 0)) * kChannels);
    int done = 0;
    block = std::max(block, 1);
    while (done < frames) {
        const int want = std::min(block, frames - done);
        const int got = source.Read(out.data() + static_cast<std::size_t>(done) * kChannels, want);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    out.resize(static_cast<std::size_t>(done) * kChannels);
    return out;
}

} // namespace jk::playback
