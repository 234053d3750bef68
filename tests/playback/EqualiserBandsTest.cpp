/*
 * Tests EqualiserBands, which holds ten slider positions, adds each track's per-band offsets, and
 * writes the sums as gains into an Equaliser; it also tests MasterPitch, which drives a
 * PitchShifter. The fixture records in `shown` every position that the bands report back through
 * the position callback. This lets tests tell sliders moved by code apart from the one the user
 * moved, which is never reported back.
 */
#include "playback/EqualiserBands.h"
#include "playback/MasterPitch.h"

#include <gtest/gtest.h>

#include <map>

namespace jk::playback {
namespace {

using Curve = EqualiserBands::Curve;

class EqualiserBandsTest : public ::testing::Test {
protected:
    EqualiserBandsTest() {
        bands.SetPositionCallback([this](int band, int position) { shown[band] = position; });
    }
    // Reads the equaliser's current gains back as whole decibels for comparison with positions.
    Curve Gains() const {
        Curve gains{};
        for (int band = 0; band < EqualiserBands::kBands; ++band) {
            gains[band] = static_cast<int>(equaliser.BandGain(band));
        }
        return gains;
    }

    Equaliser equaliser;
    EqualiserBands bands{equaliser};
    std::map<int, int> shown;
};

TEST_F(EqualiserBandsTest, LoadShowsAndAppliesTheStoredPositions) {
    core::Settings::EqualizerKeys keys;
    // The stored 12 is clamped to the slider limit of 8, while eq_restore is kept verbatim through
    // Load and Store.
    keys.sliders = {1, 2, 3, 4, 5, 6, 7, 8, -8, 12};
    keys.eq_restore = "1,1,";
    bands.Load(keys);
    EXPECT_EQ(bands.Positions(), (Curve{1, 2, 3, 4, 5, 6, 7, 8, -8, 8}));
    EXPECT_EQ(Gains(), (Curve{1, 2, 3, 4, 5, 6, 7, 8, -8, 8}));
    EXPECT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[9], 8);
    core::Settings::EqualizerKeys stored;
    bands.Store(stored);
    EXPECT_EQ(stored.sliders, bands.Positions());
    EXPECT_EQ(stored.eq_restore, "1,1,");
}

TEST_F(EqualiserBandsTest, GainIsPositionPlusTheTracksOffset) {
    // Gain = position + offset: band 0 is 0+2 = 2, band 2 is 1-3 = -2, and band 9 is 8+20 = 28,
    // which the equaliser caps at 24.
    bands.SetOffsets({2, 0, -3, 0, 0, 0, 0, 0, 0, 20});
    bands.MasterEq01SldrChange(5, 3, false);
    bands.MasterEq01SldrChange(2, 1, false);
    bands.MasterEq01SldrChange(9, 8, false);
    EXPECT_EQ(Gains(), (Curve{2, 0, -2, 0, 0, 3, 0, 0, 0, 24})) << "the equaliser clamps at 24";
    EXPECT_TRUE(shown.empty()) << "a slider moved by the user is not moved back";
}

TEST_F(EqualiserBandsTest, CtrlOrTheMiddleButtonMovesAllBandsByTheSameAmount) {
    bands.MasterEq01SldrChange(0, 7, false);
    bands.MasterEq01SldrChange(1, -2, false);
    // Moving band 1 from -2 to 0 is a step of +2 applied to every band: band 0 goes from 7 to 9,
    // clamped to 8, and the others go from 0 to 2; band 1 is not reported back because the user
    // moved it.
    bands.MasterEq01SldrChange(1, 0, true); // +2 for everyone
    EXPECT_EQ(bands.Positions(), (Curve{8, 0, 2, 2, 2, 2, 2, 2, 2, 2})) << "clamped at +8";
    EXPECT_EQ(Gains(), bands.Positions());
    EXPECT_EQ(shown.count(1), 0u);
    EXPECT_EQ(shown[0], 8);
    EXPECT_EQ(shown[9], 2);
}

TEST_F(EqualiserBandsTest, SliderEventsCausedByItsOwnMoveAreIgnored) {
    // The panel fires a change event for every slider the move sets.
    bands.SetPositionCallback(
        [this](int band, int position) { bands.MasterEq01SldrChange(band, position + 1, true); });
    bands.MasterEq01SldrChange(0, 3, true);
    EXPECT_EQ(bands.Positions(), (Curve{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
}

TEST_F(EqualiserBandsTest, ResetTwiceReturnsToThePreviousCurve) {
    const Curve curve{1, -2, 3, -4, 5, -6, 7, -8, 0, 2};
    for (int band = 0; band < EqualiserBands::kBands; ++band) {
        bands.MasterEq01SldrChange(band, curve[band], false);
    }
    // The first reset saves the curve in EqRestore as comma-terminated values and flattens it; the
    // second reset restores the saved curve and reports each band back.
    bands.ResetMasterEqBtnClick();
    EXPECT_EQ(bands.Positions(), Curve{});
    EXPECT_EQ(Gains(), Curve{});
    EXPECT_EQ(bands.EqRestore(), "1,-2,3,-4,5,-6,7,-8,0,2,");
    EXPECT_EQ(shown[7], 0);
    bands.ResetMasterEqBtnClick();
    EXPECT_EQ(bands.Positions(), curve);
    EXPECT_EQ(Gains(), curve);
    EXPECT_EQ(shown[7], -8);
}

TEST_F(EqualiserBandsTest, AStoredCurveIsReadDefensively) {
    struct Case {
        const char* text;
        Curve curve;
    };
    // Each field is trimmed and parsed on its own: a non-number, empty field, "2.5", "+2" or an
    // overflowing number gives 0, values are clamped to ±8, fields past the tenth are dropped, and
    // unfilled bands stay 0.
    const Case cases[] = {
        {"1,2,3,4,5,6,7,8,-8,-7,", {1, 2, 3, 4, 5, 6, 7, 8, -8, -7}},
        {"1,2,3,4,5,6,7,8,-8,-7", {1, 2, 3, 4, 5, 6, 7, 8, -8, -7}},
        {"", {}},
        {"3,", {3}},
        {" 4 , -5 ,x,, 9,-99,2.5,", {4, -5, 0, 0, 8, -8, 0}},
        {"1,1,1,1,1,1,1,1,1,1,1,1,1,", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"99999999999999999999,+2,", {0, 0}},
        {",,,,,,,,,,,,", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualiserBands::ParseCurve(c.text), c.curve) << '"' << c.text << '"';
    }
    // FormatCurve writes every value followed by a comma, including the last.
    EXPECT_EQ(EqualiserBands::FormatCurve({0, 0, 0, 0, 0, 0, 0, 0, 0, -1}),
              "0,0,0,0,0,0,0,0,0,-1,");
}

TEST_F(EqualiserBandsTest, TheMessageWhileABandIsDragged) {
    bands.SetOffsets({0, 0, 0, 0, 0, 2, 0, 0, -3, 0});
    bands.MasterEq01SldrChange(5, 3, false);
    // The message shows position, signed offset and their sum, e.g. -6-3=-9; the bypass flag
    // replaces it entirely.
    EXPECT_EQ(bands.BandMessage(5, false), "[ Filter << 1000Hz >> Gain = 3+2=5 dB ]");
    bands.MasterEq01SldrChange(8, -6, false);
    EXPECT_EQ(bands.BandMessage(8, false), "[ Filter << 8000Hz >> Gain = -6-3=-9 dB ]");
    EXPECT_EQ(bands.BandMessage(0, false), "[ Filter << 32Hz >> Gain = 0+0=0 dB ]");
    EXPECT_EQ(bands.BandMessage(5, true), "[ Equalizer is Bypassed ]");
}

TEST(MasterPitch, ThePitchFollowsTheSliderWithinItsRange) {
    PitchShifter shifter;
    MasterPitch pitch(shifter);
    int shown = 99;
    pitch.SetPositionCallback([&](int position) { shown = position; });
    // The user's move is applied but not echoed, while SetPosition clamps -45 to -30 and reports
    // the clamped value.
    pitch.MasterPitchSldrChange(12);
    EXPECT_EQ(shifter.Pitch(), 12);
    EXPECT_EQ(shown, 99) << "the user's own move is not shown back";
    pitch.SetPosition(-45);
    EXPECT_EQ(shifter.Pitch(), -30);
    EXPECT_EQ(shown, -30);
    pitch.ResetPitchBtnClick();
    EXPECT_EQ(shifter.Pitch(), 0);
    EXPECT_EQ(pitch.Position(), 0);
    EXPECT_EQ(shown, 0);
}

} // namespace
} // namespace jk::playback
