#pragma once

#include "core/Settings.h"
#include "playback/Equaliser.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace jk::playback {

// The ten band sliders of the master equaliser panel (`MasterEq01Sldr` .. `MasterEq10Sldr`, band
// 0 .. 9) and what they do to the chain's equaliser: each band has a position of -8 .. +8 (the
// settings "Slider01" .. "Slider10") and the playing track's offset (its Eq1 .. Eq10 fields); the
// gain of equaliser band n := position + offset, in dB (the equaliser clamps it to its range).
//
// The panel draws the positions this object decides: positions it moves itself (all bands at
// once, the reset, loading) go out through the position callback, and a slider change event that
// arrives while such a move is being applied is ignored, so a move never feeds back into itself.
//
// User-interface thread only. The equaliser is not owned and must outlive this object.
class EqualiserBands {
public:
    static constexpr int kBands = Equaliser::kBands;
    static constexpr int kMinPosition = -8;
    static constexpr int kMaxPosition = 8;
    // Band centres in Hz, as the panel labels them.
    static constexpr std::array<int, kBands> kCentres{32,   63,   125,  250,  500,
                                                      1000, 2000, 4000, 8000, 16000};
    using Curve = std::array<int, kBands>;
    // Shows `position` on the slider of `band` (without firing its change event).
    using PositionCallback = std::function<void(int band, int position)>;

    explicit EqualiserBands(Equaliser& equaliser);

    void SetPositionCallback(PositionCallback callback) { show_ = std::move(callback); }

    // Takes the positions and the remembered curve from the settings, shows and applies them.
    void Load(const core::Settings::EqualizerKeys& keys);
    void Store(core::Settings::EqualizerKeys& keys) const;

    const Curve& Positions() const { return positions_; }
    const Curve& Offsets() const { return offsets_; }
    // The position of `band`; 0 for a band out of range.
    int Position(int band) const;

    // A band slider moved to `position` (`MasterEq01SldrChange`): only that band moves, or every
    // band by the same amount with `all_bands` (Ctrl held or the middle button down), each
    // clamped to -8 .. +8. Each moved band's gain is applied. Ignored during a move of this
    // object's own and for a band out of range.
    void MasterEq01SldrChange(int band, int position, bool all_bands);
    // The playing track's offsets (its Eq1 .. Eq10); every band's gain is applied again.
    void SetOffsets(const Curve& offsets);

    // The reset button toggles: with every band at 0 the remembered curve comes back; otherwise
    // the present curve is remembered and every band goes to 0.
    void ResetMasterEqBtnClick();
    // The remembered curve as stored ("EqRestore"): ten integers, each followed by ",".
    const std::string& EqRestore() const { return eq_restore_; }

    // The player's message while band `band` is dragged (`MasterEq01SldrTrack`):
    // "[ Filter << 1000Hz >> Gain = 3+2=5 dB ]" (position, signed offset, the filter's gain
    // truncated), or "[ Equalizer is Bypassed ]" when `bypassed`.
    std::string BandMessage(int band, bool bypassed) const;

    // A stored curve read defensively: up to ten integers separated by ","; blanks around them
    // are allowed; an entry that is missing or not an integer reads as 0; each is clamped to
    // -8 .. +8; anything after the tenth is ignored.
    static Curve ParseCurve(std::string_view text);
    // "p1,p2,...,p10," as "EqRestore" stores it.
    static std::string FormatCurve(const Curve& curve);

private:
    void ApplyBand(int band);
    void ShowAndApplyAll();

    Equaliser& equaliser_;
    PositionCallback show_;
    Curve positions_{};
    Curve offsets_{};
    std::string eq_restore_;
    bool applying_ = false;
};

} // namespace jk::playback
