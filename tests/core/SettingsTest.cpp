/*
 * Tests how Settings reads and writes the program's ini file through IniFile: the two load phases,
 * range checks with logged fallbacks, version and shut-down handling in [Program], the owner
 * sections saved apart, and byte-for-byte golden files. Start-up runs StartUpProgramSection, then
 * LoadSettings with the First and then the Second phase; shut-down runs SaveSettings,
 * SaveOwnerSections and MarkCleanShutDown in that order. Each test works in its own temporary
 * folder, and the fixture detaches the process-wide event log afterwards. Several tests hand the
 * results of StartUpProgramSection to LoadSettings through the context.
 */
#include "core/Settings.h"
#include "core/EventLog.h"
#include "core/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace jk::core {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and tests apart; remove_all first
        // clears a folder left by an interrupted earlier run.
        dir_ = fs::temp_directory_path() /
               ("jk_settings_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Defaults read these: the MP3ToWave wave path comes from the desktop folder and the cache
        // drive from the volume root, as MissingFileGivesTheDefaults checks.
        context_.desktop_folder = "/home/jo/Desktop";
        context_.exe_volume_root = "/media/music/";
    }
    void TearDown() override {
        // EventLog is a single shared instance, so the listener capturing into this fixture must
        // go before the fixture does, and the log file name must be reset before its folder is
        // removed.
        EventLog::Instance().SetLineListener({});
        EventLog::Instance().SetFileName("");
        std::error_code ec;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // Both start-up phases over the given file text.
    Settings LoadBothPhases(const std::string& text) const {
        IniFile ini;
        // Text with problems still loads; only Unreadable is rejected here, and EXPECT rather than
        // ASSERT is used because the helper returns a value.
        EXPECT_NE(ini.Parse(text), IniFile::LoadStatus::Unreadable);
        Settings settings = Settings::Defaults(context_);
        settings.LoadSettings(ini, SettingsPhase::First, context_);
        settings.LoadSettings(ini, SettingsPhase::Second, context_);
        return settings;
    }

    // Lines written to the event log from now on.
    void CaptureLog() {
        EventLog& log = EventLog::Instance();
        // The log file goes into the test folder, which TearDown removes after resetting the name.
        log.SetFileName(PathOf("test.log"));
        log.SetEnabled(true);
        // The lambda holds this, which is why TearDown clears the listener.
        log.SetLineListener([this](const std::string& line) { log_lines_.push_back(line); });
    }
    bool LogMentions(const std::string& text) const {
        for (const auto& line : log_lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    fs::path dir_;
    SettingsContext context_;
    std::vector<std::string> log_lines_;
};

// A value other than the default in every key.
Settings NonDefaultSettings() {
    // Values are chosen to differ from the defaults in every key, so a key dropped on save or load
    // shows up as an inequality.
    Settings s;
    s.main_form = {-1920, 40, 1100, 700, 1, true, 2, false, true, "1020000000000000000003"};
    s.display = {true,    false,   3,       true,    true,    true,    "Arial,8",
                 "1,2,3", "0,0,5", "10,20", "30,40", "50,60", "70,80", "90"};
    s.buttons = {true, true, 2, true, 83, 12};
    s.clock = {600, 1439};
    s.mp3_to_wave = {"/tmp/wave out", false};
    s.copy_files = {"/mnt/usb", false, true, false, true};
    s.equalizer = {{-8, -7, -1, 0, 1, 2, 3, 4, 5, 8}, "1,2,3,4,5,6,7,8,9,10,"};
    s.cache = {true, true, "/srv/", "250000000", true, true};
    s.skins = {"Dark.skn", true};
    s.backup = {0};
    s.volume = {65535, 0, true, false, 48000, 0, false};
    s.search_panel = {0, 1, 2, 4, {"/", "-", "--", " - "}, true, true, {false, true, false, true}};
    s.accessories = {{"Spectrum", "Meters", "Clock", "Cover"}};
    s.lib_edit = {1000, false, false};
    s.disabled = {true, true, true, true};
    s.remote = {true, 50};
    s.sound_cards = {"Built-in Audio", 3, 20000, true, true};
    s.offline_tracks = {0, false, "/media/a/;/media/b/"};
    s.performance = {3, 16384, true, true, false};
    s.normalize = {false, 100};
    s.help = {false};
    s.screen = {true, 9999, 0, 10, true, true, true, false};
    s.cross_fade = {15000, 0, 5000, 600};
    s.plugin = {0, "/opt/vis.so", "/opt/dsp.so", true, true, true};
    s.rename_file = {{"Genre", "Year", "", "Composer", "Conductor"},
                     {"", "###", "@", "="},
                     true,
                     false,
                     false,
                     false,
                     false};
    // The aggregate leaves device_types zeroed; indexes 0 and 19 are then set so that both ends of
    // the array carry a value.
    Settings::DaeCdReaderKeys& d = s.dae_cd_reader;
    d = {13, 50,   2, 1, 19,   {},        true,          false, true, false,
         3,  true, 4, 9, true, "Scanner", "/music/rips", true,  true};
    d.device_types[0] = 2;
    d.device_types[19] = 1;
    s.search_paths = {"1/music/a", "0/music/b"};
    s.play_history = {"1234567890", "987654321~st02"};
    s.skin_files = {"Dark.skn", "Light.skn"};
    s.disabled_controls = {"PlayBtn", "StopBtn"};
    s.hidden_controls = {"ClockPnl"};
    s.auto_load_vis = true;
    s.auto_load_dsp = true;
    return s;
}

// The file a shut-down writes from scratch: [Program] first, as start-up writes it, then every
// section the shut-down saves, then the clean shut-down mark.
std::string ShutDownText(Settings settings, bool skin_keeps_layout = false,
                         bool skin_file_in_use = false) {
    IniFile ini;
    // [Program] is written first, as start-up writes it, so that it heads the file.
    settings.StartUpProgramSection(ini, "5.3.012");
    settings.SaveSettings(ini, skin_keeps_layout, skin_file_in_use);
    settings.SaveOwnerSections(ini);
    // MarkCleanShutDown runs last; CleanShutDownMarksTheFile shows it also writes DAE_CDReader's
    // IgnoreSpeed.
    settings.MarkCleanShutDown(ini);
    return ini.ToText();
}

std::string GoldenPath(const std::string& name) {
    return std::string(JK_TEST_DATA_DIR) + "/" + name;
}

// Compares `text` with the golden file; on a difference the text written is left next to the
// temporary folder so that it can be compared by hand.
void ExpectSameAsGoldenFile(const std::string& text, const std::string& name) {
    const std::string golden = test::ReadFile(GoldenPath(name));
    // The whole text is compared, so key order and line endings count; the copy is written in
    // binary so that no line ending is translated.
    if (text != golden) {
        const fs::path written = fs::temp_directory_path() / ("jk_settings_written_" + name);
        std::ofstream(written, std::ios::binary) << text;
        ADD_FAILURE() << "the settings file differs from " << GoldenPath(name) << "; written "
                      << written.string();
    }
}

TEST_F(SettingsTest, TheFileWrittenIsByteForByteTheGoldenFile) {
    ExpectSameAsGoldenFile(ShutDownText(NonDefaultSettings()), "settings_every_key.ini");
    ExpectSameAsGoldenFile(ShutDownText(Settings::Defaults(context_)), "settings_defaults.ini");
    // A skin that fixes the layout and carries its own control lists leaves those keys out.
    ExpectSameAsGoldenFile(ShutDownText(NonDefaultSettings(), true, true),
                           "settings_every_key_skin_fixes_layout.ini");
}

// A run over an existing file writes the list sections anew at its end, so a file written from
// scratch changes once, at its first run, and from then on stays byte for byte the same.
TEST_F(SettingsTest, AGoldenFileReadAndWrittenAgainIsByteForByteTheSame) {
    struct Case {
        const char* read;
        const char* written;
    };
    // A file written from scratch becomes its after_a_run form after one run, and that form is
    // read and written unchanged, so each family is tested for both its single change and its
    // fixed point.
    const Case cases[] = {
        {"settings_every_key.ini", "settings_every_key_after_a_run.ini"},
        {"settings_every_key_after_a_run.ini", "settings_every_key_after_a_run.ini"},
        {"settings_defaults.ini", "settings_defaults_after_a_run.ini"},
        {"settings_defaults_after_a_run.ini", "settings_defaults_after_a_run.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        const std::string path = PathOf("Jukora.ini");
        // One path is reused for every case, and copy_file fails by default when the target
        // exists, so the old copy is removed first.
        fs::remove(path);
        fs::copy_file(GoldenPath(c.read), path);

        // As the program runs: start-up reads the file, shut-down writes into the same content.
        IniFile ini;
        ASSERT_EQ(ini.Load(path), IniFile::LoadStatus::Ok);
        Settings settings = Settings::Defaults(context_);
        const ProgramStartState start = settings.StartUpProgramSection(ini, "5.3.012");
        // These hold only because the golden files carry this same version and the clean shut-down
        // mark; another version would take the new-version reset path.
        EXPECT_FALSE(start.first_run_of_version);
        EXPECT_TRUE(start.previous_shutdown_clean);
        settings.LoadSettings(ini, SettingsPhase::First, context_);
        settings.LoadSettings(ini, SettingsPhase::Second, context_);
        settings.SaveSettings(ini);
        settings.SaveOwnerSections(ini);
        settings.MarkCleanShutDown(ini);
        std::string error;
        // Save takes no path and writes back to the file Load opened, which is then read from that
        // path.
        ASSERT_TRUE(ini.Save(&error)) << error;
        ExpectSameAsGoldenFile(test::ReadFile(path), c.written);

        // What was read, written from scratch, is the file written from scratch.
        const bool every_key = std::string(c.read).starts_with("settings_every_key");
        ExpectSameAsGoldenFile(ShutDownText(settings),
                               every_key ? "settings_every_key.ini" : "settings_defaults.ini");
    }
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
    IniFile ini;
    ASSERT_EQ(ini.Load(PathOf("Jukora.ini")), IniFile::LoadStatus::Missing);
    // This starts from a default-constructed Settings, not Defaults, so the equality shows that
    // loading a missing file sets the context-derived values by itself.
    Settings settings;
    settings.LoadSettings(ini, SettingsPhase::First, context_);
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_EQ(settings, Settings::Defaults(context_));
    EXPECT_EQ(settings.mp3_to_wave.wave_path, "/home/jo/Desktop");
    EXPECT_EQ(settings.cache.cache_drive, "/media/music/");
    EXPECT_TRUE(settings.performance.enable_event_log);
    EXPECT_EQ(settings.search_panel.delims[0], "\\");
    EXPECT_EQ(settings.rename_file.zones[0], "Album Artist");
    EXPECT_TRUE(settings.rename_file.none);

    // Event logging defaults to on, but a Second-phase load with user files on a network turns it
    // off even after an earlier load set it.
    context_.user_files_on_network = true;
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_FALSE(settings.performance.enable_event_log);
}

TEST_F(SettingsTest, EveryKeySurvivesSaveAndLoad) {
    const Settings original = NonDefaultSettings();
    const Settings defaults = Settings::Defaults(context_);
    // Guard against a section left at its defaults by the fixture.
    EXPECT_NE(original.main_form, defaults.main_form);
    EXPECT_NE(original.dae_cd_reader, defaults.dae_cd_reader);
    EXPECT_NE(original.rename_file, defaults.rename_file);

    IniFile ini(PathOf("Jukora.ini"));
    // Nothing writes [Program] here; loading does not need it.
    original.SaveSettings(ini);
    original.SaveOwnerSections(ini);
    std::string error;
    ASSERT_TRUE(ini.Save(&error)) << error;

    IniFile reread;
    ASSERT_EQ(reread.Load(PathOf("Jukora.ini")), IniFile::LoadStatus::Ok);
    Settings loaded = Settings::Defaults(context_);
    loaded.LoadSettings(reread, SettingsPhase::First, context_);
    loaded.LoadSettings(reread, SettingsPhase::Second, context_);
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(loaded.dae_cd_reader, original.dae_cd_reader);
    EXPECT_EQ(loaded.rename_file, original.rename_file);
    EXPECT_EQ(loaded.search_panel, original.search_panel);
}

TEST_F(SettingsTest, SaveSettingsLeavesProgramAndOwnerSectionsToTheirOwners) {
    IniFile ini;
    NonDefaultSettings().SaveSettings(ini);
    // SaveSettings writes neither [Program] nor the three owner sections; SaveOwnerSections writes
    // exactly those three, in this order.
    for (const char* section : {"Program", "LibEdit", "RenameFile", "DAE_CDReader"}) {
        EXPECT_FALSE(ini.SectionExists(section)) << section;
    }
    IniFile owners;
    NonDefaultSettings().SaveOwnerSections(owners);
    EXPECT_EQ(owners.SectionNames(),
              (std::vector<std::string>{"LibEdit", "RenameFile", "DAE_CDReader"}));
}

TEST_F(SettingsTest, GarbageFileGivesDefaultsForWhatIsMissing) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero byte, where a plain literal would end the string.
    std::string text = "\x01\x02\xff\xfe binary\0junk\n"s;
    text += "just some words\n"
            "[Buttons]\n"
            "RepeatOn=1\n"
            "nonsense line\n"
            "[MainForm]\n"
            "WidthIndex=2\n"
            "[buttons]\n"
            "ShuffleOn=1\n"
            "RepeatOn=0\n";
    IniFile ini;
    EXPECT_EQ(ini.Parse(text), IniFile::LoadStatus::HadProblems);
    // Three lines are not ini syntax. The lower-case [buttons] section is merged with [Buttons]:
    // its ShuffleOn is taken, but its later RepeatOn does not replace the earlier one.
    EXPECT_GE(ini.Problems().size(), 3u);
    Settings settings = Settings::Defaults(context_);
    settings.LoadSettings(ini, SettingsPhase::First, context_);
    settings.LoadSettings(ini, SettingsPhase::Second, context_);

    Settings expected = Settings::Defaults(context_);
    expected.buttons.repeat_on = true; // the first RepeatOn wins
    expected.buttons.shuffle_on = true;
    expected.main_form.width_index = 2;
    EXPECT_EQ(settings, expected);
}

TEST_F(SettingsTest, InvalidValuesFallBackToTheDefaultAndAreLogged) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each value is outside its key's range or not a number; loaded alone in its section, it must
    // leave Settings equal to the defaults and be logged.
    const Case cases[] = {
        {"Buttons", "TrackEndAction", "7"},
        {"Buttons", "TrackEndAction", "-1"},
        {"Buttons", "RepeatOn", "yes"},
        {"Buttons", "CurrentView", "84"},
        {"MainForm", "WidthIndex", "4"},
        {"MainForm", "ListIconSize", "3"},
        {"MainForm", "NormalLeft", "left"},
        {"Display", "SpectrumKind", "2"},
        {"Clock", "ClockStartTime", "1440"},
        {"Equalizer", "Slider05", "9"},
        {"Cache", "CacheSize", "-5"},
        {"Cache", "CacheSize", "100 MB"},
        {"Backup", "NoOfBackups", "-3"},
        {"Volume", "JKVariVol", "65536"},
        {"Volume", "JKFixedVol", "-1"},
        {"Volume", "PreAmpVolume", "48001"},
        {"Volume", "VolControl", "3"},
        {"SearchPanel", "AAButton", "5"},
        {"LibEdit", "ResizePixels", "49"},
        {"Remote", "CmdCheckInterval", "0"},
        {"SoundCards", "PreListenSldr", "60000"},
        {"OfflineTracks", "WaitForOfflineTrack", "10000"},
        {"Performance", "Priority", "0"},
        {"Performance", "WaveOutBufferSize", "-4096"},
        {"Normalize", "ScanIntervalPos", "101"},
        {"Normalize", "ScanIntervalPos", "-1"},
        {"Screen", "SSType", "6"},
        {"Screen", "ScreenSaveDelay", "4"},
        {"Screen", "BringToFrontDelay", "9"},
        {"CrossFade", "BeforeEnd", "15001"},
        {"CrossFade", "InterTrackDelay", "ten"},
        {"Plugin", "VISGain", "32768"},
        {"Plugin", "LoadVIS", "on"},
        {"DAE_CDReader", "BlockCount", "0"},
        {"DAE_CDReader", "Mode", "4"},
        {"DAE_CDReader", "BitRate", "14"},
    };
    CaptureLog();
    const Settings defaults = Settings::Defaults(context_);
    for (const Case& c : cases) {
        log_lines_.clear();
        const Settings loaded =
            LoadBothPhases(std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
        const std::string what =
            std::string("[") + c.section + "] " + c.key + " = \"" + c.value + "\" ignored, default";
        EXPECT_EQ(loaded, defaults) << what;
        EXPECT_TRUE(LogMentions("Settings: " + what)) << what;
    }
}

TEST_F(SettingsTest, TrackEndActionSevenReadsAsZero) {
    // 7 is rejected and 0 is the default, while 3 is in range and kept.
    EXPECT_EQ(LoadBothPhases("[Buttons]\nTrackEndAction=7\n").buttons.track_end_action, 0);
    EXPECT_EQ(LoadBothPhases("[Buttons]\nTrackEndAction=3\n").buttons.track_end_action, 3);
}

TEST_F(SettingsTest, ValuesAtTheEdgesOfTheirRangesAreKept) {
    // Each value sits just inside a rejected one from the cases above: WidthIndex 0 below 4,
    // CmdCheckInterval 1 above 0, JKVariVol 65535 below 65536, ScanIntervalPos 0 above -1 and
    // SSType 5 below 6; SpectrumKind 3 is kept though 2 is rejected.
    const Settings s = LoadBothPhases("[MainForm]\nWidthIndex=0\nNormalLeft=-1920\n"
                                      "[Normalize]\nScanIntervalPos=0\n"
                                      "[Remote]\nCmdCheckInterval=1\n"
                                      "[Volume]\nJKVariVol=65535\nVolControl=0\n"
                                      "[Screen]\nSSType=5\n"
                                      "[Display]\nSpectrumKind=3\n");
    EXPECT_EQ(s.main_form.width_index, 0);
    EXPECT_EQ(s.main_form.normal_left, -1920);
    EXPECT_EQ(s.normalize.scan_interval_pos, 0);
    EXPECT_EQ(s.remote.cmd_check_interval, 1);
    EXPECT_EQ(s.volume.jk_vari_vol, 65535);
    EXPECT_EQ(s.volume.vol_control, 0);
    EXPECT_EQ(s.screen.ss_type, 5);
    EXPECT_EQ(s.display.spectrum_kind, 3);
}

TEST_F(SettingsTest, ListSectionsAreReadInFileOrderWhateverTheKeys) {
    // List sections take their values in file order and ignore the key names; [Disabled] mixes
    // control names with the NoKeys and NoRightClick flags, which must not join the list.
    const Settings s = LoadBothPhases("[SearchPaths]\na=1/music/first\nb=0/music/second\n"
                                      "[Disabled]\n000=PlayBtn\nNoKeys=1\n001=StopBtn\n"
                                      "NoRightClick=0\n");
    EXPECT_EQ(s.search_paths, (std::vector<std::string>{"1/music/first", "0/music/second"}));
    // The flags sharing [Disabled] are not control names.
    EXPECT_EQ(s.disabled_controls, (std::vector<std::string>{"PlayBtn", "StopBtn"}));
    EXPECT_TRUE(s.disabled.no_keys);
}

TEST_F(SettingsTest, PhasesReadOnlyTheirOwnKeys) {
    IniFile ini;
    ASSERT_EQ(ini.Parse("[Buttons]\nRepeatOn=1\n[Screen]\nSSType=1\n"), IniFile::LoadStatus::Ok);
    Settings settings = Settings::Defaults(context_);
    // The First phase reads [Buttons] but not [Screen], so SSType keeps its default of 3 until the
    // Second phase.
    settings.LoadSettings(ini, SettingsPhase::First, context_);
    EXPECT_TRUE(settings.buttons.repeat_on);
    EXPECT_EQ(settings.screen.ss_type, 3);
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_EQ(settings.screen.ss_type, 1);
    // Clearing repeat_on and loading Second again shows that phase does not read [Buttons].
    settings.buttons.repeat_on = false;
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_FALSE(settings.buttons.repeat_on);
}

TEST_F(SettingsTest, NewVersionResetsOnlyWhatItShould) {
    IniFile ini;
    ASSERT_EQ(ini.Parse("[Program]\nVersion=5.2.010\nShutDownOk=1\n"
                        "[MainForm]\nListIconSize=2\nDialogUserMR=1200000000000000000000\n"
                        "[Help]\nShowHints=0\n"
                        "[Skins]\nSkinFileName=Dark.skn\nLoadSkins=1\n"
                        "[Plugin]\nLoadVIS=1\nLoadDSP=1\nVISName=/opt/vis.so\n"
                        "[Buttons]\nRepeatOn=1\n"),
              IniFile::LoadStatus::Ok);
    Settings settings = Settings::Defaults(context_);
    // The stored version differs, so the [Program] step rewrites the file content itself: it sets
    // the new version, sets ShutDownOk to 0 until MarkCleanShutDown, removes [Skins] and turns
    // plugin loading off, all before LoadSettings reads the file.
    const ProgramStartState start = settings.StartUpProgramSection(ini, "5.3.012");
    EXPECT_TRUE(start.first_run_of_version);
    EXPECT_TRUE(start.previous_shutdown_clean);
    EXPECT_EQ(ini.ReadString("Program", "Version", ""), "5.3.012");
    EXPECT_EQ(ini.ReadString("Program", "ShutDownOk", ""), "0");
    EXPECT_FALSE(ini.SectionExists("Skins"));
    EXPECT_EQ(ini.ReadString("Plugin", "LoadVIS", ""), "0");
    EXPECT_EQ(ini.ReadString("Plugin", "LoadDSP", ""), "0");

    // LoadSettings learns of the new version only through the context; with it set, ListIconSize,
    // DialogUserMR and ShowHints return to their defaults.
    context_.first_run_of_version = start.first_run_of_version;
    context_.previous_shutdown_clean = start.previous_shutdown_clean;
    settings.LoadSettings(ini, SettingsPhase::First, context_);
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_EQ(settings.main_form.list_icon_size, 0);
    EXPECT_EQ(settings.main_form.dialog_user_mr, "");
    EXPECT_TRUE(settings.help.show_hints);
    EXPECT_EQ(settings.skins, Settings::SkinsKeys{});
    EXPECT_FALSE(settings.plugin.load_vis);
    EXPECT_FALSE(settings.auto_load_vis);
    // Everything else is kept.
    EXPECT_TRUE(settings.buttons.repeat_on);
    EXPECT_EQ(settings.plugin.vis_name, "/opt/vis.so");
}

TEST_F(SettingsTest, SameVersionKeepsEverything) {
    IniFile ini;
    ASSERT_EQ(ini.Parse("[Program]\nVersion=5.3.012\n[MainForm]\nListIconSize=2\n"
                        "DialogUserMR=12\n[Help]\nShowHints=0\n[Skins]\nLoadSkins=1\n"),
              IniFile::LoadStatus::Ok);
    Settings settings = Settings::Defaults(context_);
    const ProgramStartState start = settings.StartUpProgramSection(ini, "5.3.012");
    EXPECT_FALSE(start.first_run_of_version);
    EXPECT_TRUE(start.previous_shutdown_clean); // no ShutDownOk key: clean
    context_.first_run_of_version = false;
    settings.LoadSettings(ini, SettingsPhase::First, context_);
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_EQ(settings.main_form.list_icon_size, 2);
    EXPECT_EQ(settings.main_form.dialog_user_mr, "12");
    EXPECT_FALSE(settings.help.show_hints);
    EXPECT_TRUE(settings.skins.load_skins);
}

TEST_F(SettingsTest, PluginsLoadOnlyAfterACleanShutDownButTheChoiceIsKept) {
    IniFile ini;
    ASSERT_EQ(
        ini.Parse("[Program]\nVersion=5.3.012\nShutDownOk=0\n[Plugin]\nLoadVIS=1\nLoadDSP=1\n"),
        IniFile::LoadStatus::Ok);
    Settings settings = Settings::Defaults(context_);
    const ProgramStartState start = settings.StartUpProgramSection(ini, "5.3.012");
    EXPECT_FALSE(start.previous_shutdown_clean);
    context_.previous_shutdown_clean = start.previous_shutdown_clean;
    // After an unclean shut-down the auto-load flags stay off for this run, while load_vis keeps
    // the user's choice and SaveSettings writes it back as 1.
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_FALSE(settings.auto_load_vis);
    EXPECT_FALSE(settings.auto_load_dsp);
    EXPECT_TRUE(settings.plugin.load_vis);
    settings.SaveSettings(ini);
    EXPECT_EQ(ini.ReadString("Plugin", "LoadVIS", ""), "1");

    // The same file loaded as if after a clean shut-down turns auto-loading on.
    context_.previous_shutdown_clean = true;
    settings.LoadSettings(ini, SettingsPhase::Second, context_);
    EXPECT_TRUE(settings.auto_load_vis);
    EXPECT_TRUE(settings.auto_load_dsp);
}

TEST_F(SettingsTest, CleanShutDownMarksTheFile) {
    IniFile ini;
    Settings settings = Settings::Defaults(context_);
    settings.StartUpProgramSection(ini, "5.3.012");
    // IgnoreSpeed saved as 0 is found as 1 after MarkCleanShutDown, so the mark rewrites that key
    // too.
    settings.dae_cd_reader.ignore_speed = false;
    settings.SaveOwnerSections(ini);
    EXPECT_EQ(ini.ReadString("DAE_CDReader", "IgnoreSpeed", ""), "0");
    settings.MarkCleanShutDown(ini);
    EXPECT_EQ(ini.ReadString("Program", "ShutDownOk", ""), "1");
    EXPECT_EQ(ini.ReadString("DAE_CDReader", "IgnoreSpeed", ""), "1");
    EXPECT_TRUE(settings.StartUpProgramSection(ini, "5.3.012").previous_shutdown_clean);
}

TEST_F(SettingsTest, SkinFlagsLimitWhatTheWindowSettingsWrite) {
    const Settings settings = NonDefaultSettings();
    IniFile ini;
    // With both skin flags set, LibraryPanelFull is still written, but the window position and
    // size keys, the [Accessories] section and the control list sections are left out.
    settings.SaveWindowSettings(ini, true, true);
    EXPECT_EQ(ini.ReadString("MainForm", "LibraryPanelFull", ""), "1");
    for (const char* key : {"NormalLeft", "NormalTop", "NormalWidth", "NormalHeight", "WidthIndex",
                            "FullScreen", "ListIconSize", "AllowDualPanelMode"}) {
        EXPECT_FALSE(ini.KeyExists("MainForm", key)) << key;
    }
    EXPECT_FALSE(ini.SectionExists("Accessories"));
    EXPECT_FALSE(ini.SectionExists("Disabled"));
    EXPECT_FALSE(ini.SectionExists("Hidden"));

    IniFile full;
    settings.SaveWindowSettings(full, false, false);
    EXPECT_EQ(full.ReadInteger("MainForm", "NormalLeft", 0), -1920);
    EXPECT_EQ(full.ReadInteger("MainForm", "NormalWidth", 0), 1100);
    EXPECT_EQ(full.ReadInteger("MainForm", "NormalHeight", 0), 700);
    EXPECT_EQ(full.ReadString("Accessories", "Accessory4", ""), "Cover");
    EXPECT_EQ(full.ReadIniList("Hidden"), std::vector<std::string>{"ClockPnl"});
    EXPECT_EQ(full.ReadIniList("Disabled"), (std::vector<std::string>{"PlayBtn", "StopBtn"}));
}

TEST_F(SettingsTest, NamingTemplateDefaultsDependOnWhetherItsSectionExists) {
    // A missing [RenameFile] takes the RenameFileKeys defaults, which start with Album Artist and
    // have none set; a section that exists but lacks keys gets different ones: Track Num and Track
    // Title first, empty delimiters, mix_case on and none off.
    const Settings absent = LoadBothPhases("");
    EXPECT_EQ(absent.rename_file, Settings::RenameFileKeys{});

    const Settings partial = LoadBothPhases("[RenameFile]\nZone3=Genre\n");
    EXPECT_EQ(partial.rename_file.zones,
              (std::array<std::string, 5>{"Track Num", "Track Title", "Genre", "", ""}));
    EXPECT_EQ(partial.rename_file.delims, (std::array<std::string, 4>{"", "", "", ""}));
    EXPECT_TRUE(partial.rename_file.mix_case);
    EXPECT_FALSE(partial.rename_file.none);
}

TEST_F(SettingsTest, SetSectionDefaultsResetsEveryKeyOfThatSectionAndNothingElse) {
    struct Case {
        const char* section;
        void (*take_defaults)(Settings& settings, const Settings& defaults);
    };
    // Each case names a section and copies from the defaults only the part of Settings that this
    // section should reset; the lower-case dae_cdreader shows that section names match regardless
    // of case.
    const Case cases[] = {
        {"CrossFade", [](Settings& s, const Settings& d) { s.cross_fade = d.cross_fade; }},
        {"Equalizer", [](Settings& s, const Settings& d) { s.equalizer = d.equalizer; }},
        // Defaults that come from the machine.
        {"MP3ToWave", [](Settings& s, const Settings& d) { s.mp3_to_wave = d.mp3_to_wave; }},
        {"Cache", [](Settings& s, const Settings& d) { s.cache = d.cache; }},
        {"Performance", [](Settings& s, const Settings& d) { s.performance = d.performance; }},
        // The flags only: the list of disabled controls sharing the section stays.
        {"Disabled", [](Settings& s, const Settings& d) { s.disabled = d.disabled; }},
        // The defaults of a missing section, not those of keys missing from a section.
        {"RenameFile", [](Settings& s, const Settings& d) { s.rename_file = d.rename_file; }},
        {"dae_cdreader", [](Settings& s, const Settings& d) { s.dae_cd_reader = d.dae_cd_reader; }},
    };
    // With user files on a network, the Performance defaults turn event logging off, which the
    // check after the loop confirms.
    context_.user_files_on_network = true;
    const Settings defaults = Settings::Defaults(context_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Settings settings = NonDefaultSettings();
        EXPECT_TRUE(settings.SetSectionDefaults(c.section, context_));
        Settings expected = NonDefaultSettings();
        c.take_defaults(expected, defaults);
        // The copied defaults must differ from the fixture, or a reset that did nothing would
        // still pass.
        EXPECT_NE(expected, NonDefaultSettings());
        EXPECT_EQ(settings, expected);
    }
    EXPECT_EQ(defaults.mp3_to_wave.wave_path, "/home/jo/Desktop");
    EXPECT_EQ(defaults.cache.cache_drive, "/media/music/");
    EXPECT_FALSE(defaults.performance.enable_event_log);

    // List-only sections, [Program], unknown names and the empty name return false and change
    // nothing.
    for (const char* section : {"SearchPaths", "Hidden", "Program", "Nonsense", ""}) {
        Settings settings = NonDefaultSettings();
        EXPECT_FALSE(settings.SetSectionDefaults(section, context_)) << section;
        EXPECT_EQ(settings, NonDefaultSettings()) << section;
    }
}

TEST_F(SettingsTest, DisplayStringsHaveTheirOwnReadAndWrite) {
    Settings settings;
    settings.display.fonts = "Arial,9";
    settings.display.other_widths = "1,2";
    IniFile ini;
    settings.SaveDisplaySettings(ini);
    // SaveDisplaySettings writes [Display] and nothing else, and GetDisplaySettings reads it back
    // without either load phase.
    EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"Display"});
    Settings reread;
    reread.GetDisplaySettings(ini);
    EXPECT_EQ(reread.display, settings.display);
}

} // namespace
} // namespace jk::core
