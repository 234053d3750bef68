/*
 * Plays a track for pre-listening on an output of its own, which pulls audio from the reader
 * through the Feed wrapper on its own thread. PreListen readies the reader (file, start position,
 * fade-in) before it starts the output. Stop and each failure release the file by giving the
 * reader an empty name.
 */
#include "playback/PreListenPlayer.h"

namespace jk::playback {

PreListenPlayer::PreListenPlayer(std::unique_ptr<platform::AudioOutput> output)
    : output_(std::move(output)) {
    output_->SetSource(&feed_);
}

PreListenPlayer::~PreListenPlayer() {
    // The output's thread must stop pulling before the reader goes.
    output_->Close();
    output_->SetSource(nullptr);
}

bool PreListenPlayer::PreListen(const std::string& path, int start_ms) {
    Stop();
    if (start_ms >= kMaxStartMs || !reader_.SetFileName(path)) {
        reader_.SetFileName("");
        return false;
    }
    reader_.Seek(start_ms);
    reader_.SetFadeInLength(kFadeInMs);
    if (!output_->Start()) {
        reader_.SetFileName("");
        return false;
    }
    return true;
}

void PreListenPlayer::Stop() {
    output_->Stop();
    reader_.SetFileName("");
}

bool PreListenPlayer::Playing() const {
    return output_->IsPlaying() && reader_.IsOpen();
}

} // namespace jk::playback
