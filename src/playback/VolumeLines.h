#pragma once

#include "platform/MixerLines.h"

#include <atomic>
#include <functional>
#include <memory>

namespace jk::playback {

// The two volume lines of the player's sound card as the volume control sees them: the wave line
// (this program's stream) and the master line (the device), each with a left and a right level
// of 0 .. 65535. A line may be absent (no device, no stream): it is then neither read nor set.
//
// User-interface thread only, the change callback included.
class VolumeLines {
public:
    using Line = platform::MixerLine;
    using Levels = platform::MixerLevels;
    // A line changed outside the program (another mixer, the desktop's volume keys).
    using ChangeCallback = std::function<void(Line line)>;

    virtual ~VolumeLines() = default;

    virtual bool HasLine(Line line) const = 0;
    // The line's levels; false (levels untouched) when the line is absent.
    virtual bool Get(Line line, Levels& levels) const = 0;
    // Sets left and right as given (each clamped to 0 .. 65535); false when the line is absent.
    virtual bool Set(Line line, Levels levels) = 0;
    virtual void SetChangeCallback(ChangeCallback callback) = 0;
};

// The lines of a real sound card (platform::MixerLines, not owned; it must outlive this object).
// The sound server reports outside changes on its own thread: they are kept here and handed to
// the change callback by DeliverChanges, which the owner calls on the user-interface thread (its
// 100 ms tick), so the callback never runs on another thread.
class MixerVolumeLines final : public VolumeLines {
public:
    explicit MixerVolumeLines(platform::MixerLines& lines);
    ~MixerVolumeLines() override;
    MixerVolumeLines(const MixerVolumeLines&) = delete;
    MixerVolumeLines& operator=(const MixerVolumeLines&) = delete;

    bool HasLine(Line line) const override;
    bool Get(Line line, Levels& levels) const override;
    bool Set(Line line, Levels levels) override;
    void SetChangeCallback(ChangeCallback callback) override;

    // Calls the change callback once for each line that changed outside since the last call.
    void DeliverChanges();

private:
    platform::MixerLines& lines_;
    ChangeCallback callback_;
    struct Pending {
        std::atomic<bool> wave{false};
        std::atomic<bool> master{false};
    };
    // Shared with the server's thread, which may still be inside a report when this object goes.
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

} // namespace jk::playback
