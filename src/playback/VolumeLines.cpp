/*
 * Adapts platform::MixerLines to VolumeLines: reads and writes pass straight through, while
 * reports from the sound server's thread only raise a flag per line, which DeliverChanges turns
 * into callback calls on the user-interface thread.
 */
#include "playback/VolumeLines.h"

namespace jk::playback {

MixerVolumeLines::MixerVolumeLines(platform::MixerLines& lines) : lines_(lines) {
    // The lambda holds its own copy of the shared pointer, so a late report still finds the flags
    // alive.
    lines_.SetChangeCallback([pending = pending_](Line line) {
        (line == Line::Master ? pending->master : pending->wave).store(true);
    });
}

MixerVolumeLines::~MixerVolumeLines() {
    lines_.SetChangeCallback({});
}

bool MixerVolumeLines::HasLine(Line line) const {
    return lines_.HasLine(line);
}

bool MixerVolumeLines::Get(Line line, Levels& levels) const {
    return lines_.Get(line, levels);
}

bool MixerVolumeLines::Set(Line line, Levels levels) {
    return lines_.Set(line, levels);
}

void MixerVolumeLines::SetChangeCallback(ChangeCallback callback) {
    callback_ = std::move(callback);
}

void MixerVolumeLines::DeliverChanges() {
    // Both flags are cleared even with no callback set, so such changes are dropped rather than
    // kept.
    const bool wave = pending_->wave.exchange(false);
    const bool master = pending_->master.exchange(false);
    if (!callback_) {
        return;
    }
    if (wave) {
        callback_(Line::Wave);
    }
    if (master) {
        callback_(Line::Master);
    }
}

} // namespace jk::playback
