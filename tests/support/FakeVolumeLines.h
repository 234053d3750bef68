/*
 * Keeps a wave line and a master line in memory, each with its own levels and its own flag for
 * whether the line exists. Get and Set succeed only while the line exists; RemoveLine clears that
 * flag and leaves the stored levels as they were. Set clamps both channels before storing them and
 * appends what it stored to sets. ChangeOutside stores levels without clamping or recording them,
 * then calls the registered change callback before it returns.
 */
#pragma once

#include "playback/VolumeLines.h"

#include <algorithm>
#include <vector>

namespace jk::test {

// Two volume lines held in memory. Each line can be taken away; ChangeOutside plays another
// program moving a line (the change callback runs at once). Every Set is recorded.
class FakeVolumeLines final : public playback::VolumeLines {
public:
    struct SetCall {
        Line line;
        Levels levels;
    };

    FakeVolumeLines(Levels wave = {32767, 32767}, Levels master = {32767, 32767})
        : wave_(wave), master_(master) {}

    bool HasLine(Line line) const override { return line == Line::Wave ? has_wave_ : has_master_; }
    bool Get(Line line, Levels& levels) const override {
        if (!HasLine(line)) {
            return false;
        }
        levels = line == Line::Wave ? wave_ : master_;
        return true;
    }
    bool Set(Line line, Levels levels) override {
        if (!HasLine(line)) {
            return false;
        }
        // For example, a request of {70000, -5} is stored and recorded as {65535, 0}, so sets
        // always shows what Get would return afterwards.
        levels.left = std::clamp(levels.left, 0, 65535);
        levels.right = std::clamp(levels.right, 0, 65535);
        (line == Line::Wave ? wave_ : master_) = levels;
        sets.push_back({line, levels});
        return true;
    }
    void SetChangeCallback(ChangeCallback callback) override { callback_ = std::move(callback); }

    void RemoveLine(Line line) { (line == Line::Wave ? has_wave_ : has_master_) = false; }
    // Unlike Set, this neither clamps the levels nor adds them to sets, so a test can tell changes
    // made from outside from writes made by the code under test.
    void ChangeOutside(Line line, Levels levels) {
        (line == Line::Wave ? wave_ : master_) = levels;
        if (callback_) {
            callback_(line);
        }
    }
    Levels Wave() const { return wave_; }
    Levels Master() const { return master_; }

    std::vector<SetCall> sets;

private:
    Levels wave_;
    Levels master_;
    bool has_wave_ = true;
    bool has_master_ = true;
    ChangeCallback callback_;
};

} // namespace jk::test
