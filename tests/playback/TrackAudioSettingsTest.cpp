/*
 * Tests how a track's record line becomes playback settings: the gain read from its preset volume,
 * the stage volume derived from that gain, the pitch and the equaliser offsets. The last test
 * loads these settings into an audio chain. Records are built by RecordLine from field and value
 * pairs.
 */
#include "playback/TrackAudioSettings.h"

#include "platform/NullOutput.h"
#include "playback/AudioChain.h"
#include "playback/MasterPitch.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <memory>

namespace jk::playback {
namespace {

using database::DisableNorm;
using database::PresetPitch;
using database::PresetVolume;
using test::RecordLine;

TEST(TrackAudioSettings, GainOfARecord) {
    struct Case {
        std::string preset;
        std::string disable_norm;
        double gain;
    };
    // Any preset that is empty, zero, negative, not a number or too large to hold gives the
    // neutral gain 1.0. DisableNorm "1" also forces 1.0, while "0" leaves the preset in force.
    const Case cases[] = {
        {"4", "", 4.0},  {"1.25", "", 1.25}, {"0,5", "", 0.5}, // a decimal comma as well
        {"", "", 1.0},   {"0", "", 1.0},     {"abc", "", 1.0}, // not measured, unreadable
        {"-2", "", 1.0}, {"nan", "", 1.0},   {"1e400", "", 1.0},
        {"4", "1", 1.0}, {"4", "0", 4.0}, // DisableNorm "0" is not set
    };
    for (const Case& c : cases) {
        const std::string line =
            RecordLine({{PresetVolume, c.preset}, {DisableNorm, c.disable_norm}});
        EXPECT_DOUBLE_EQ(TrackAudioSettings::TrackGain(line), c.gain)
            << '"' << c.preset << "\" disable \"" << c.disable_norm << '"';
    }
}

TEST(TrackAudioSettings, StageVolumeFromTheGain) {
    struct Case {
        double gain;
        bool normalise;
        int volume;
    };
    // The cases fit sqrt(gain) × 16384 × 0.95, rounded and clamped. For example, 100 gives 10 ×
    // 15564.8 = 155648, which is clamped to 65535.
    const Case cases[] = {
        {4.0, true, 31130},   // Round(2 × 16384 × 0.95)
        {1.0, true, 15565},   // Round(15564.8)
        {4.0, false, 15565},  // normalisation off
        {0.25, true, 7782},   // Round(7782.4)
        {100.0, true, 65535}, // clamped to the stage's range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackAudioSettings::NormalizeTrackVolume(c.gain, c.normalise), c.volume)
            << c.gain << (c.normalise ? " on" : " off");
    }
}

TEST(TrackAudioSettings, PitchAndOffsetsOfARecord) {
    const std::string line = RecordLine({{PresetVolume, "4"},
                                         {PresetPitch, "-45"},
                                         {database::Eq1, "3"},
                                         {database::Eq2, "-2"},
                                         {database::Eq5, "x"},
                                         {database::Eq10, "99999999999"}});
    // Gain 4 gives 31130, as above. The pitch -45 comes back as -30. An unreadable band offset
    // reads as 0, and an oversized one comes back as 24.
    const TrackAudioSettings settings = TrackAudioSettings::FromRecord(line, true);
    EXPECT_EQ(settings.stage_volume, 31130);
    EXPECT_EQ(settings.pitch, -30);
    EXPECT_EQ(settings.eq_offsets, (EqualiserBands::Curve{3, -2, 0, 0, 0, 0, 0, 0, 0, 24}));
    // A damaged line, short of fields, plays as a plain track.
    const TrackAudioSettings plain = TrackAudioSettings::FromRecord("only\tthree\tfields", true);
    EXPECT_EQ(plain, TrackAudioSettings{});
}

TEST(TrackAudioSettings, LoadingAppliesThemToTheCurrentPairAndTheMixer) {
    AudioChain chain(std::make_unique<platform::NullOutput>(platform::NullOutput::Pace::Manual));
    MasterPitch pitch(chain.PitchControl());
    EqualiserBands bands(chain.Equalizer());
    // Master band 5 is set to 3 dB first, so the track's offset adds to it rather than replacing
    // it.
    bands.MasterEq01SldrChange(5, 3, false);
    chain.SwitchAudioIn(); // pair 1 is current
    const std::string line =
        RecordLine({{PresetVolume, "4"}, {PresetPitch, "7"}, {database::Eq6, "2"}});
    // 20000 goes to the wave mixer's volume.
    LoadTrackAudioSettings(TrackAudioSettings::FromRecord(line, true), 20000, chain, pitch, bands);
    // Both stages of the current pair take the track's stage volume.
    EXPECT_EQ(chain.AFVol1().Volume(), 31130);
    EXPECT_EQ(chain.AF1().Volume(), 31130);
    EXPECT_EQ(chain.AFVol0().Volume(), 16384) << "the other pair is left alone";
    EXPECT_EQ(chain.WavMixer().Volume(), 20000);
    EXPECT_EQ(chain.PitchControl().Pitch(), 7);
    EXPECT_EQ(pitch.Position(), 7);
    // Eq6 feeds band 5: the master's 3 dB plus the track's 2 dB gives 5 dB.
    EXPECT_DOUBLE_EQ(chain.Equalizer().BandGain(5), 5.0);
    EXPECT_EQ(bands.BandMessage(5, false), "[ Filter << 1000Hz >> Gain = 3+2=5 dB ]");
}

} // namespace
} // namespace jk::playback
