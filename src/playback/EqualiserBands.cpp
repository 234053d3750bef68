/*
 * Keeps the slider positions, the track's offsets and the remembered curve, and turns each band's
 * position plus offset into a gain on the equaliser. Single-band changes go through ApplyBand one
 * band at a time, while Load and the reset button redraw every slider through show_ and send all
 * ten gains in one SetGains call. Each move made from here sets applying_ through Applying, so
 * change events the panel fires in response return early in MasterEq01SldrChange.
 */
#include "playback/EqualiserBands.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jk::playback {

namespace {

int ClampPosition(int position) {
    return std::clamp(position, EqualiserBands::kMinPosition, EqualiserBands::kMaxPosition);
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Keeps the panel's slider events out while positions are moved from here.
class Applying {
public:
    explicit Applying(bool& flag) : flag_(flag) { flag_ = true; }
    // Clears rather than restores the flag; MasterEq01SldrChange returns early while it is set,
    // and ShowAndApplyAll is reached only from Load and the reset.
    ~Applying() { flag_ = false; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

private:
    bool& flag_;
};

} // namespace

EqualiserBands::EqualiserBands(Equaliser& equaliser) : equaliser_(equaliser) {}

void EqualiserBands::Load(const core::Settings::EqualizerKeys& keys) {
    for (int band = 0; band < kBands; ++band) {
        positions_[band] = ClampPosition(keys.sliders[band]);
    }
    eq_restore_ = keys.eq_restore;
    ShowAndApplyAll();
}

void EqualiserBands::Store(core::Settings::EqualizerKeys& keys) const {
    keys.sliders = positions_;
    keys.eq_restore = eq_restore_;
}

int EqualiserBands::Position(int band) const {
    return band >= 0 && band < kBands ? positions_[band] : 0;
}

void EqualiserBands::MasterEq01SldrChange(int band, int position, bool all_bands) {
    if (applying_ || band < 0 || band >= kBands) {
        return;
    }
    Applying applying(applying_);
    position = ClampPosition(position);
    if (!all_bands) {
        positions_[band] = position;
        ApplyBand(band);
        return;
    }
    // Each band is clamped on its own, so bands at a limit stop there: band 3 moving from 2 to 5
    // gives delta 3, and band 0 at 6 ends at 8, not 9.
    const int delta = position - positions_[band];
    for (int other = 0; other < kBands; ++other) {
        positions_[other] = ClampPosition(positions_[other] + delta);
        // The moved band's slider already shows its position, so only the others are redrawn.
        if (other != band && show_) {
            show_(other, positions_[other]);
        }
        ApplyBand(other);
    }
}

void EqualiserBands::SetOffsets(const Curve& offsets) {
    offsets_ = offsets;
    for (int band = 0; band < kBands; ++band) {
        ApplyBand(band);
    }
}

void EqualiserBands::ResetMasterEqBtnClick() {
    const bool flat =
        std::all_of(positions_.begin(), positions_.end(), [](int p) { return p == 0; });
    if (flat) {
        positions_ = ParseCurve(eq_restore_);
    } else {
        eq_restore_ = FormatCurve(positions_);
        positions_.fill(0);
    }
    ShowAndApplyAll();
}

std::string EqualiserBands::BandMessage(int band, bool bypassed) const {
    if (bypassed) {
        return "[ Equalizer is Bypassed ]";
    }
    if (band < 0 || band >= kBands) {
        return {};
    }
    const int offset = offsets_[band];
    // The equaliser's clamped gain, truncated toward zero, so it can differ from position plus
    // offset: position 8 with offset 20 reads 8+20=24.
    const int gain = static_cast<int>(std::trunc(equaliser_.BandGain(band)));
    // A negative offset brings its own minus sign from to_string, so 3 and -2 read 3-2=1.
    return "[ Filter << " + std::to_string(kCentres[band]) +
           "Hz >> Gain = " + std::to_string(positions_[band]) + (offset >= 0 ? "+" : "") +
           std::to_string(offset) + "=" + std::to_string(gain) + " dB ]";
}

EqualiserBands::Curve EqualiserBands::ParseCurve(std::string_view text) {
    Curve curve{};
    for (int band = 0; band < kBands && !text.empty(); ++band) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = Trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        int value = 0;
        const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
        // The whole trimmed entry must be a number: "3x", an empty entry or a leading "+" (which
        // from_chars rejects) leaves 0.
        if (error == std::errc() && end == entry.data() + entry.size()) {
            curve[band] = ClampPosition(value);
        }
    }
    return curve;
}

std::string EqualiserBands::FormatCurve(const Curve& curve) {
    std::string text;
    for (int position : curve) {
        // The comma after the tenth value does no harm, since ParseCurve stops after ten bands.
        text += std::to_string(position) + ",";
    }
    return text;
}

void EqualiserBands::ApplyBand(int band) {
    equaliser_.SetBandGain(band, positions_[band] + offsets_[band]);
}

void EqualiserBands::ShowAndApplyAll() {
    Applying applying(applying_);
    std::array<double, kBands> gains{};
    for (int band = 0; band < kBands; ++band) {
        gains[band] = positions_[band] + offsets_[band];
        if (show_) {
            show_(band, positions_[band]);
        }
    }
    equaliser_.SetGains(gains);
}

} // namespace jk::playback
