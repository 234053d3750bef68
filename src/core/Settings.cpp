#include "core/Settings.h"

#include "core/EventLog.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <initializer_list>

namespace jk::core {
namespace {

constexpr char kProgram[] = "Program";
constexpr char kMainForm[] = "MainForm";
constexpr char kDisplay[] = "Display";
constexpr char kButtons[] = "Buttons";
constexpr char kClock[] = "Clock";
constexpr char kMp3ToWave[] = "MP3ToWave";
constexpr char kCopyFiles[] = "CopyFiles";
constexpr char kEqualizer[] = "Equalizer";
constexpr char kCache[] = "Cache";
constexpr char kSkins[] = "Skins";
constexpr char kBackup[] = "Backup";
constexpr char kVolume[] = "Volume";
constexpr char kSearchPanel[] = "SearchPanel";
constexpr char kAccessories[] = "Accessories";
constexpr char kLibEdit[] = "LibEdit";
constexpr char kDisabled[] = "Disabled";
constexpr char kHidden[] = "Hidden";
constexpr char kRemote[] = "Remote";
constexpr char kSoundCards[] = "SoundCards";
constexpr char kOfflineTracks[] = "OfflineTracks";
constexpr char kPerformance[] = "Performance";
constexpr char kNormalize[] = "Normalize";
constexpr char kHelp[] = "Help";
constexpr char kScreen[] = "Screen";
constexpr char kCrossFade[] = "CrossFade";
constexpr char kPlugin[] = "Plugin";
constexpr char kRenameFile[] = "RenameFile";
constexpr char kDaeCdReader[] = "DAE_CDReader";
constexpr char kSearchPaths[] = "SearchPaths";
constexpr char kPlayHistory[] = "PlayHistory";
constexpr char kSkinFiles[] = "SkinFiles";

// The boolean keys that share the [Disabled] section with the list of disabled controls.
// Larger than any screen; a saved window size beyond it is damage.
constexpr int kMaxWindowSize = 32767;

constexpr const char* kDisabledFlagKeys[] = {"NoRightClick", "NoCaptionEdit", "NoFKeys", "NoKeys"};

bool SameAsciiName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string NumberedKey(const char* prefix, int number, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*d", prefix, width, number);
    return text;
}

// Reads typed values and replaces invalid ones by their defaults, saying so in the event log.
class Reader {
public:
    explicit Reader(const IniFile& ini) : ini_(ini) {}

    int Int(std::string_view section, std::string_view key, int def, int min = INT_MIN,
            int max = INT_MAX) const {
        const auto text = ini_.Find(section, key);
        if (!text) {
            return def;
        }
        const auto value = IniFile::ParseInteger(*text);
        if (!value || *value < min || *value > max) {
            Ignored(section, key, *text, std::to_string(def));
            return def;
        }
        return *value;
    }

    int OneOf(std::string_view section, std::string_view key, int def,
              std::initializer_list<int> allowed) const {
        const auto text = ini_.Find(section, key);
        if (!text) {
            return def;
        }
        const auto value = IniFile::ParseInteger(*text);
        if (!value || std::find(allowed.begin(), allowed.end(), *value) == allowed.end()) {
            Ignored(section, key, *text, std::to_string(def));
            return def;
        }
        return *value;
    }

    bool Bool(std::string_view section, std::string_view key, bool def) const {
        const auto text = ini_.Find(section, key);
        if (!text) {
            return def;
        }
        const auto value = IniFile::ParseInteger(*text);
        if (!value) {
            Ignored(section, key, *text, def ? "1" : "0");
            return def;
        }
        return *value != 0;
    }

    std::string Text(std::string_view section, std::string_view key, const std::string& def) const {
        return ini_.ReadString(section, key, def);
    }

    // A count of bytes held as text: decimal digits only.
    std::string Digits(std::string_view section, std::string_view key,
                       const std::string& def) const {
        const auto text = ini_.Find(section, key);
        if (!text) {
            return def;
        }
        if (text->empty() || text->size() > 19 ||
            !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
            Ignored(section, key, *text, "\"" + def + "\"");
            return def;
        }
        return *text;
    }

private:
    static void Ignored(std::string_view section, std::string_view key, const std::string& value,
                        const std::string& def) {
        constexpr std::size_t kMaxShown = 60;
        std::string shown = value.substr(0, kMaxShown);
        if (value.size() > kMaxShown) {
            shown += "...";
        }
        WriteLog("Settings: [" + std::string(section) + "] " + std::string(key) + " = \"" + shown +
                 "\" ignored, default " + def + " used");
    }

    const IniFile& ini_;
};

} // namespace

Settings Settings::Defaults(const SettingsContext& context) {
    Settings settings;
    settings.mp3_to_wave.wave_path = context.desktop_folder;
    settings.cache.cache_drive = context.exe_volume_root;
    settings.performance.enable_event_log = !context.user_files_on_network;
    return settings;
}

ProgramStartState Settings::StartUpProgramSection(IniFile& ini,
                                                  const std::string& current_version) {
    const Reader read(ini);
    ProgramStartState state;
    state.previous_shutdown_clean = read.Bool(kProgram, "ShutDownOk", true);
    ini.WriteBool(kProgram, "ShutDownOk", false);
    state.first_run_of_version = read.Text(kProgram, "Version", "") != current_version;
    if (state.first_run_of_version) {
        ini.EraseSection(kSkins);
        ini.WriteBool(kPlugin, "LoadVIS", false);
        ini.WriteBool(kPlugin, "LoadDSP", false);
    }
    ini.WriteString(kProgram, "Version", current_version);
    program.shut_down_ok = false;
    program.version = current_version;
    return state;
}

void Settings::LoadSettings(const IniFile& ini, int phase, const SettingsContext& context) {
    const Reader read(ini);
    if (phase == 1) {
        skin_files = ini.ReadIniList(kSkinFiles);

        main_form.normal_left = read.Int(kMainForm, "NormalLeft", 0);
        main_form.normal_top = read.Int(kMainForm, "NormalTop", 0);
        main_form.normal_width = read.Int(kMainForm, "NormalWidth", 0, 0, kMaxWindowSize);
        main_form.normal_height = read.Int(kMainForm, "NormalHeight", 0, 0, kMaxWindowSize);
        main_form.width_index = read.Int(kMainForm, "WidthIndex", 3, 0, 3);
        main_form.full_screen = read.Bool(kMainForm, "FullScreen", false);
        // New versions may bring new icon strips: start from the smallest size.
        main_form.list_icon_size =
            context.first_run_of_version ? 0 : read.Int(kMainForm, "ListIconSize", 0, 0, 2);
        main_form.allow_dual_panel_mode = read.Bool(kMainForm, "AllowDualPanelMode", true);
        main_form.library_panel_full = read.Bool(kMainForm, "LibraryPanelFull", false);
        main_form.dialog_user_mr = read.Text(kMainForm, "DialogUserMR", "");

        display.normal_names = read.Bool(kDisplay, "NormalNames", false);

        buttons.repeat_on = read.Bool(kButtons, "RepeatOn", false);
        buttons.shuffle_on = read.Bool(kButtons, "ShuffleOn", false);
        buttons.track_end_action = read.Int(kButtons, "TrackEndAction", 0, 0, 3);
        buttons.turn_filter_on = read.Bool(kButtons, "TurnFilterOn", false);
        buttons.current_view = read.Int(kButtons, "CurrentView", 0, 0, 83);
        buttons.view_button_pos = read.Int(kButtons, "ViewButtonPos", 0, 0, 83);

        clock.clock_start_time = read.Int(kClock, "ClockStartTime", 0, 0, 1439);
        clock.clock_stop_time = read.Int(kClock, "ClockStopTime", 0, 0, 1439);

        mp3_to_wave.wave_path = read.Text(kMp3ToWave, "WavePath", context.desktop_folder);
        mp3_to_wave.prefix_wave = read.Bool(kMp3ToWave, "PrefixWave", true);

        copy_files.copy_destination = read.Text(kCopyFiles, "CopyDestination", "");
        copy_files.prefix_with_folders = read.Bool(kCopyFiles, "PrefixWithFolders", true);
        copy_files.use_file_name_template = read.Bool(kCopyFiles, "UseFileNameTemplate", false);
        copy_files.copy_cd_cover = read.Bool(kCopyFiles, "CopyCDCover", true);
        copy_files.replace_target_files = read.Bool(kCopyFiles, "ReplaceTargetFiles", false);

        for (int band = 0; band < 10; ++band) {
            equalizer.sliders[band] =
                read.Int(kEqualizer, NumberedKey("Slider", band + 1, 2), 0, -8, 8);
        }
        equalizer.eq_restore = read.Text(kEqualizer, "EqRestore", "");

        cache.cache_removable = read.Bool(kCache, "CacheRemovable", false);
        cache.cache_network = read.Bool(kCache, "CacheNetwork", false);
        cache.cache_drive = read.Text(kCache, "CacheDrive", context.exe_volume_root);
        cache.cache_size = read.Digits(kCache, "CacheSize", "0");
        cache.cache_sync = read.Bool(kCache, "CacheSync", false);
        cache.pre_cache = read.Bool(kCache, "PreCache", false);

        display.time_count_up = read.Bool(kDisplay, "TimeCountUp", true);
        // Only lines (1) and bars (3) exist.
        display.spectrum_kind = read.OneOf(kDisplay, "SpectrumKind", 1, {1, 3});
        GetDisplaySettings(ini);
        display.album_nodes_on = read.Bool(kDisplay, "AlbumNodesOn", false);
        display.hide_album_nodes = read.Bool(kDisplay, "HideAlbumNodes", false);
        display.track_nodes_on = read.Bool(kDisplay, "TrackNodesOn", false);

        skins.skin_file_name = read.Text(kSkins, "SkinFileName", "");
        skins.load_skins = read.Bool(kSkins, "LoadSkins", false);

        backup.no_of_backups = read.Int(kBackup, "NoOfBackups", 15, 0);

        volume.jk_vari_vol = read.Int(kVolume, "JKVariVol", 32767, 0, 65535);
        volume.jk_fixed_vol = read.Int(kVolume, "JKFixedVol", 32767, 0, 65535);

        search_panel.aa_button = read.Int(kSearchPanel, "AAButton", 2, 0, 4);
        search_panel.ta_button = read.Int(kSearchPanel, "TAButton", 4, 0, 4);
        search_panel.at_button = read.Int(kSearchPanel, "ATButton", 1, 0, 4);
        search_panel.tt_button = read.Int(kSearchPanel, "TTButton", 3, 0, 4);
        const SearchPanelKeys search_defaults;
        for (int i = 0; i < 4; ++i) {
            search_panel.delims[i] =
                read.Text(kSearchPanel, NumberedKey("Delim", i + 1, 1), search_defaults.delims[i]);
        }
        search_panel.include_wav = read.Bool(kSearchPanel, "IncludeWav", false);
        search_panel.include_short_cuts = read.Bool(kSearchPanel, "IncludeShortCuts", false);
        for (int i = 0; i < 4; ++i) {
            search_panel.check_tags[i] =
                read.Bool(kSearchPanel, NumberedKey("CheckTags", i, 1), true);
        }

        for (int i = 0; i < 4; ++i) {
            accessories.accessories[i] =
                read.Text(kAccessories, NumberedKey("Accessory", i + 1, 1), "");
        }

        lib_edit.resize_pixels = read.Int(kLibEdit, "ResizePixels", 450, 50, 1000);

        search_paths = ini.ReadIniList(kSearchPaths);
        play_history = ini.ReadIniList(kPlayHistory);
        // [Disabled] also holds four named flags after the list; they are not control names.
        disabled_controls.clear();
        for (const auto& entry : ini.SectionEntries(kDisabled)) {
            const bool is_flag = std::any_of(
                std::begin(kDisabledFlagKeys), std::end(kDisabledFlagKeys),
                [&entry](const char* flag) { return SameAsciiName(entry.first, flag); });
            if (!is_flag) {
                disabled_controls.push_back(entry.second);
            }
        }
        hidden_controls = ini.ReadIniList(kHidden);
        LoadOwnerSections(ini);
    } else if (phase == 2) {
        disabled.no_right_click = read.Bool(kDisabled, "NoRightClick", false);
        disabled.no_caption_edit = read.Bool(kDisabled, "NoCaptionEdit", false);
        disabled.no_f_keys = read.Bool(kDisabled, "NoFKeys", false);
        disabled.no_keys = read.Bool(kDisabled, "NoKeys", false);

        remote.enable_cmd_check = read.Bool(kRemote, "EnableCmdCheck", false);
        remote.cmd_check_interval = read.Int(kRemote, "CmdCheckInterval", 5, 1);

        sound_cards.sound_card_name = read.Text(kSoundCards, "SoundCardName", "None");
        // Written at every save; read here too so that the pre-listen device survives a run.
        sound_cards.pl_device_id = read.Int(kSoundCards, "PLDeviceID", -2, -2);
        sound_cards.pre_listen_sldr = read.Int(kSoundCards, "PreListenSldr", 30000, 20000, 50000);
        sound_cards.pre_listen_enabled = read.Bool(kSoundCards, "PreListenEnabled", false);
        sound_cards.log_controls = read.Bool(kSoundCards, "LogControls", false);

        offline_tracks.wait_for_offline_track =
            read.Int(kOfflineTracks, "WaitForOfflineTrack", 60, 0, 9999);
        offline_tracks.poll_drives = read.Bool(kOfflineTracks, "PollDrives", true);
        offline_tracks.drives_to_poll = read.Text(kOfflineTracks, "DrivesToPoll", "");

        performance.priority = read.Int(kPerformance, "Priority", 1, 1, 3);
        performance.wave_out_buffer_size =
            read.Int(kPerformance, "WaveOutBufferSize", 4096, 2048, 16384);
        performance.bypass_eq = read.Bool(kPerformance, "BypassEq", false);
        performance.disable_smooth_toggle = read.Bool(kPerformance, "DisableSmoothToggle", false);
        performance.enable_event_log =
            read.Bool(kPerformance, "EnableEventLog", !context.user_files_on_network);

        normalize.auto_normalize = read.Bool(kNormalize, "AutoNormalize", true);
        normalize.scan_interval_pos = read.Int(kNormalize, "ScanIntervalPos", 75, 0, 100);

        help.show_hints = read.Bool(kHelp, "ShowHints", true);

        screen.disable_power_man = read.Bool(kScreen, "DisablePowerMan", false);
        screen.screen_save_delay = read.Int(kScreen, "ScreenSaveDelay", 600, 5, 9999);
        screen.ss_type = read.Int(kScreen, "SSType", 3, 0, 5);
        screen.bring_to_front_delay = read.Int(kScreen, "BringToFrontDelay", 500, 10, 9999);
        screen.bring_to_front_enabled = read.Bool(kScreen, "BringToFrontEnabled", false);
        screen.show_banner = read.Bool(kScreen, "ShowBanner", false);
        screen.show_buttons = read.Bool(kScreen, "ShowButtons", false);
        screen.rotate_captions = read.Bool(kScreen, "RotateCaptions", true);

        volume.volume_restore = read.Bool(kVolume, "VolumeRestore", false);
        volume.enable_avc = read.Bool(kVolume, "EnableAVC", true);
        volume.pre_amp_volume = read.Int(kVolume, "PreAmpVolume", 16383, 0, 48000);
        volume.vol_control = read.Int(kVolume, "VolControl", 2, 0, 2);
        volume.smooth_fade = read.Bool(kVolume, "SmoothFade", true);

        cross_fade.before_end = read.Int(kCrossFade, "BeforeEnd", 10000, 0, 15000);
        cross_fade.fade_out = read.Int(kCrossFade, "FadeOut", 2500, 0, 5000);
        cross_fade.fade_in = read.Int(kCrossFade, "FadeIn", 1500, 0, 5000);
        cross_fade.inter_track_delay = read.Int(kCrossFade, "InterTrackDelay", 80, 0, 600);

        plugin.vis_gain = read.Int(kPlugin, "VISGain", 24575, 0, 32767);
        plugin.vis_name = read.Text(kPlugin, "VISName", "");
        plugin.dsp_name = read.Text(kPlugin, "DSPName", "");
        plugin.load_vis = read.Bool(kPlugin, "LoadVIS", false);
        plugin.load_dsp = read.Bool(kPlugin, "LoadDSP", false);
        plugin.float_vis = read.Bool(kPlugin, "FloatVIS", false);
        // A plug-in may be what crashed the last run: load it only after a clean shut-down.
        auto_load_vis = plugin.load_vis && context.previous_shutdown_clean;
        auto_load_dsp = plugin.load_dsp && context.previous_shutdown_clean;

        if (context.first_run_of_version) {
            // Remembered answers may not fit the dialogs of a new version.
            main_form.dialog_user_mr.clear();
            help.show_hints = true;
        }
    }
}

void Settings::LoadOwnerSections(const IniFile& ini) {
    const Reader read(ini);
    lib_edit.resize_pixels = read.Int(kLibEdit, "ResizePixels", 450, 50, 1000);
    lib_edit.always_convert = read.Bool(kLibEdit, "AlwaysConvert", true);
    lib_edit.always_resize = read.Bool(kLibEdit, "AlwaysResize", true);

    rename_file = RenameFileKeys{};
    if (ini.SectionExists(kRenameFile)) {
        const std::array<std::string, 5> zone_defaults{"Track Num", "Track Title", "", "", ""};
        for (int i = 0; i < 5; ++i) {
            rename_file.zones[i] =
                read.Text(kRenameFile, NumberedKey("Zone", i + 1, 1), zone_defaults[i]);
        }
        for (int i = 0; i < 4; ++i) {
            rename_file.delims[i] = read.Text(kRenameFile, NumberedKey("Delim", i + 1, 1), "");
        }
        rename_file.upper_case = read.Bool(kRenameFile, "UpperCase", false);
        rename_file.lower_case = read.Bool(kRenameFile, "LowerCase", false);
        rename_file.mix_case = read.Bool(kRenameFile, "MixCase", true);
        rename_file.phrase = read.Bool(kRenameFile, "Phrase", false);
        rename_file.none = read.Bool(kRenameFile, "None", false);
    }

    DaeCdReaderKeys& dae = dae_cd_reader;
    dae.bit_rate = read.Int(kDaeCdReader, "BitRate", 8, 0, 13);
    dae.block_count = read.Int(kDaeCdReader, "BlockCount", 10, 1, 50);
    dae.cbr_abr_vbr = read.Int(kDaeCdReader, "CbrAbrVbr", 0, 0, 2);
    dae.copy_mode = read.Int(kDaeCdReader, "CopyMode", 0, 0);
    dae.device_id = read.Int(kDaeCdReader, "DeviceID", 0, 0, 19);
    for (int i = 0; i < 20; ++i) {
        dae.device_types[i] = read.Int(kDaeCdReader, NumberedKey("DeviceType", i, 1), 0, 0);
    }
    dae.eject_cd = read.Bool(kDaeCdReader, "EjectCD", false);
    dae.enable_mp3 = read.Bool(kDaeCdReader, "EnableMP3", true);
    dae.hide_lame = read.Bool(kDaeCdReader, "HideLAME", false);
    dae.ignore_speed = read.Bool(kDaeCdReader, "IgnoreSpeed", true);
    dae.mode = read.Int(kDaeCdReader, "Mode", 2, 0, 3);
    dae.pause = read.Bool(kDaeCdReader, "Pause", false);
    dae.preset = read.Int(kDaeCdReader, "Preset", 0, 0);
    dae.quality = read.Int(kDaeCdReader, "Quality", 5, 0, 9);
    dae.save_pic_in_tag = read.Bool(kDaeCdReader, "SavePicInTag", false);
    dae.scanner_name = read.Text(kDaeCdReader, "ScannerName", "");
    dae.target_location = read.Text(kDaeCdReader, "TargetLocation", "");
    dae.use_cd_text = read.Bool(kDaeCdReader, "UseCDText", false);
    dae.use_preset = read.Bool(kDaeCdReader, "UsePreset", false);
}

void Settings::GetDisplaySettings(const IniFile& ini) {
    display.fonts = ini.ReadString(kDisplay, "Fonts", "");
    display.misc_colors = ini.ReadString(kDisplay, "MiscColors", "");
    display.skin_color_adj = ini.ReadString(kDisplay, "SkinColorAdj", "");
    display.lt_col_widths = ini.ReadString(kDisplay, "LTColWidths", "");
    display.tl_col_widths = ini.ReadString(kDisplay, "TLColWidths", "");
    display.pl_col_widths = ini.ReadString(kDisplay, "PLColWidths", "");
    display.sl_col_widths = ini.ReadString(kDisplay, "SLColWidths", "");
    display.other_widths = ini.ReadString(kDisplay, "OtherWidths", "");
}

void Settings::SaveDisplaySettings(IniFile& ini) const {
    ini.WriteString(kDisplay, "Fonts", display.fonts);
    ini.WriteString(kDisplay, "MiscColors", display.misc_colors);
    ini.WriteString(kDisplay, "SkinColorAdj", display.skin_color_adj);
    ini.WriteString(kDisplay, "LTColWidths", display.lt_col_widths);
    ini.WriteString(kDisplay, "TLColWidths", display.tl_col_widths);
    ini.WriteString(kDisplay, "PLColWidths", display.pl_col_widths);
    ini.WriteString(kDisplay, "SLColWidths", display.sl_col_widths);
    ini.WriteString(kDisplay, "OtherWidths", display.other_widths);
}

void Settings::SaveWindowSettings(IniFile& ini, bool skin_keeps_layout,
                                  bool skin_file_in_use) const {
    ini.WriteBool(kMainForm, "LibraryPanelFull", main_form.library_panel_full);
    if (!skin_keeps_layout) {
        ini.WriteInteger(kMainForm, "NormalLeft", main_form.normal_left);
        ini.WriteInteger(kMainForm, "NormalTop", main_form.normal_top);
        ini.WriteInteger(kMainForm, "NormalWidth", main_form.normal_width);
        ini.WriteInteger(kMainForm, "NormalHeight", main_form.normal_height);
        ini.WriteInteger(kMainForm, "WidthIndex", main_form.width_index);
        ini.WriteBool(kMainForm, "FullScreen", main_form.full_screen);
        ini.WriteInteger(kMainForm, "ListIconSize", main_form.list_icon_size);
        ini.WriteBool(kMainForm, "AllowDualPanelMode", main_form.allow_dual_panel_mode);
        for (int i = 0; i < 4; ++i) {
            ini.WriteString(kAccessories, NumberedKey("Accessory", i + 1, 1),
                            accessories.accessories[i]);
        }
    }
    if (!skin_file_in_use) {
        ini.WriteIniList(kDisabled, disabled_controls);
        ini.WriteIniList(kHidden, hidden_controls);
    }
}

void Settings::SaveSettings(IniFile& ini, bool skin_keeps_layout, bool skin_file_in_use) const {
    SaveWindowSettings(ini, skin_keeps_layout, skin_file_in_use);

    ini.WriteIniList(kSkinFiles, skin_files);
    ini.WriteIniList(kSearchPaths, search_paths);
    ini.WriteIniList(kPlayHistory, play_history);

    ini.WriteString(kMainForm, "DialogUserMR", main_form.dialog_user_mr);

    ini.WriteBool(kDisplay, "NormalNames", display.normal_names);
    ini.WriteBool(kDisplay, "TimeCountUp", display.time_count_up);
    ini.WriteInteger(kDisplay, "SpectrumKind", display.spectrum_kind);
    SaveDisplaySettings(ini);
    ini.WriteBool(kDisplay, "AlbumNodesOn", display.album_nodes_on);
    ini.WriteBool(kDisplay, "HideAlbumNodes", display.hide_album_nodes);
    ini.WriteBool(kDisplay, "TrackNodesOn", display.track_nodes_on);

    ini.WriteBool(kButtons, "RepeatOn", buttons.repeat_on);
    ini.WriteBool(kButtons, "ShuffleOn", buttons.shuffle_on);
    ini.WriteInteger(kButtons, "TrackEndAction", buttons.track_end_action);
    ini.WriteBool(kButtons, "TurnFilterOn", buttons.turn_filter_on);
    ini.WriteInteger(kButtons, "CurrentView", buttons.current_view);
    ini.WriteInteger(kButtons, "ViewButtonPos", buttons.view_button_pos);

    ini.WriteInteger(kClock, "ClockStartTime", clock.clock_start_time);
    ini.WriteInteger(kClock, "ClockStopTime", clock.clock_stop_time);

    ini.WriteString(kMp3ToWave, "WavePath", mp3_to_wave.wave_path);
    ini.WriteBool(kMp3ToWave, "PrefixWave", mp3_to_wave.prefix_wave);

    ini.WriteString(kCopyFiles, "CopyDestination", copy_files.copy_destination);
    ini.WriteBool(kCopyFiles, "PrefixWithFolders", copy_files.prefix_with_folders);
    ini.WriteBool(kCopyFiles, "UseFileNameTemplate", copy_files.use_file_name_template);
    ini.WriteBool(kCopyFiles, "CopyCDCover", copy_files.copy_cd_cover);
    ini.WriteBool(kCopyFiles, "ReplaceTargetFiles", copy_files.replace_target_files);

    for (int band = 0; band < 10; ++band) {
        ini.WriteInteger(kEqualizer, NumberedKey("Slider", band + 1, 2), equalizer.sliders[band]);
    }
    ini.WriteString(kEqualizer, "EqRestore", equalizer.eq_restore);

    ini.WriteBool(kCache, "CacheRemovable", cache.cache_removable);
    ini.WriteBool(kCache, "CacheNetwork", cache.cache_network);
    ini.WriteString(kCache, "CacheDrive", cache.cache_drive);
    ini.WriteString(kCache, "CacheSize", cache.cache_size);
    ini.WriteBool(kCache, "CacheSync", cache.cache_sync);
    ini.WriteBool(kCache, "PreCache", cache.pre_cache);

    ini.WriteString(kSkins, "SkinFileName", skins.skin_file_name);
    ini.WriteBool(kSkins, "LoadSkins", skins.load_skins);

    ini.WriteInteger(kBackup, "NoOfBackups", backup.no_of_backups);

    ini.WriteInteger(kVolume, "JKVariVol", volume.jk_vari_vol);
    ini.WriteInteger(kVolume, "JKFixedVol", volume.jk_fixed_vol);
    ini.WriteBool(kVolume, "VolumeRestore", volume.volume_restore);
    ini.WriteBool(kVolume, "EnableAVC", volume.enable_avc);
    ini.WriteInteger(kVolume, "PreAmpVolume", volume.pre_amp_volume);
    ini.WriteInteger(kVolume, "VolControl", volume.vol_control);
    ini.WriteBool(kVolume, "SmoothFade", volume.smooth_fade);

    ini.WriteInteger(kSearchPanel, "AAButton", search_panel.aa_button);
    ini.WriteInteger(kSearchPanel, "TAButton", search_panel.ta_button);
    ini.WriteInteger(kSearchPanel, "ATButton", search_panel.at_button);
    ini.WriteInteger(kSearchPanel, "TTButton", search_panel.tt_button);
    for (int i = 0; i < 4; ++i) {
        ini.WriteString(kSearchPanel, NumberedKey("Delim", i + 1, 1), search_panel.delims[i]);
    }
    ini.WriteBool(kSearchPanel, "IncludeWav", search_panel.include_wav);
    ini.WriteBool(kSearchPanel, "IncludeShortCuts", search_panel.include_short_cuts);
    for (int i = 0; i < 4; ++i) {
        ini.WriteBool(kSearchPanel, NumberedKey("CheckTags", i, 1), search_panel.check_tags[i]);
    }

    ini.WriteBool(kDisabled, "NoRightClick", disabled.no_right_click);
    ini.WriteBool(kDisabled, "NoCaptionEdit", disabled.no_caption_edit);
    ini.WriteBool(kDisabled, "NoFKeys", disabled.no_f_keys);
    ini.WriteBool(kDisabled, "NoKeys", disabled.no_keys);

    ini.WriteBool(kRemote, "EnableCmdCheck", remote.enable_cmd_check);
    ini.WriteInteger(kRemote, "CmdCheckInterval", remote.cmd_check_interval);

    ini.WriteString(kSoundCards, "SoundCardName", sound_cards.sound_card_name);
    ini.WriteInteger(kSoundCards, "PLDeviceID", sound_cards.pl_device_id);
    ini.WriteInteger(kSoundCards, "PreListenSldr", sound_cards.pre_listen_sldr);
    ini.WriteBool(kSoundCards, "PreListenEnabled", sound_cards.pre_listen_enabled);
    ini.WriteBool(kSoundCards, "LogControls", sound_cards.log_controls);

    ini.WriteInteger(kOfflineTracks, "WaitForOfflineTrack", offline_tracks.wait_for_offline_track);
    ini.WriteBool(kOfflineTracks, "PollDrives", offline_tracks.poll_drives);
    ini.WriteString(kOfflineTracks, "DrivesToPoll", offline_tracks.drives_to_poll);

    ini.WriteInteger(kPerformance, "Priority", performance.priority);
    ini.WriteInteger(kPerformance, "WaveOutBufferSize", performance.wave_out_buffer_size);
    ini.WriteBool(kPerformance, "BypassEq", performance.bypass_eq);
    ini.WriteBool(kPerformance, "DisableSmoothToggle", performance.disable_smooth_toggle);
    ini.WriteBool(kPerformance, "EnableEventLog", performance.enable_event_log);

    ini.WriteBool(kNormalize, "AutoNormalize", normalize.auto_normalize);
    ini.WriteInteger(kNormalize, "ScanIntervalPos", normalize.scan_interval_pos);

    ini.WriteBool(kHelp, "ShowHints", help.show_hints);

    ini.WriteBool(kScreen, "DisablePowerMan", screen.disable_power_man);
    ini.WriteInteger(kScreen, "ScreenSaveDelay", screen.screen_save_delay);
    ini.WriteInteger(kScreen, "SSType", screen.ss_type);
    ini.WriteInteger(kScreen, "BringToFrontDelay", screen.bring_to_front_delay);
    ini.WriteBool(kScreen, "BringToFrontEnabled", screen.bring_to_front_enabled);
    ini.WriteBool(kScreen, "ShowBanner", screen.show_banner);
    ini.WriteBool(kScreen, "ShowButtons", screen.show_buttons);
    ini.WriteBool(kScreen, "RotateCaptions", screen.rotate_captions);

    ini.WriteInteger(kCrossFade, "BeforeEnd", cross_fade.before_end);
    ini.WriteInteger(kCrossFade, "FadeOut", cross_fade.fade_out);
    ini.WriteInteger(kCrossFade, "FadeIn", cross_fade.fade_in);
    ini.WriteInteger(kCrossFade, "InterTrackDelay", cross_fade.inter_track_delay);

    ini.WriteInteger(kPlugin, "VISGain", plugin.vis_gain);
    ini.WriteString(kPlugin, "VISName", plugin.vis_name);
    ini.WriteString(kPlugin, "DSPName", plugin.dsp_name);
    ini.WriteBool(kPlugin, "LoadVIS", plugin.load_vis);
    ini.WriteBool(kPlugin, "LoadDSP", plugin.load_dsp);
    ini.WriteBool(kPlugin, "FloatVIS", plugin.float_vis);
}

void Settings::SaveOwnerSections(IniFile& ini) const {
    ini.WriteInteger(kLibEdit, "ResizePixels", lib_edit.resize_pixels);
    ini.WriteBool(kLibEdit, "AlwaysConvert", lib_edit.always_convert);
    ini.WriteBool(kLibEdit, "AlwaysResize", lib_edit.always_resize);

    for (int i = 0; i < 5; ++i) {
        ini.WriteString(kRenameFile, NumberedKey("Zone", i + 1, 1), rename_file.zones[i]);
    }
    for (int i = 0; i < 4; ++i) {
        ini.WriteString(kRenameFile, NumberedKey("Delim", i + 1, 1), rename_file.delims[i]);
    }
    ini.WriteBool(kRenameFile, "UpperCase", rename_file.upper_case);
    ini.WriteBool(kRenameFile, "LowerCase", rename_file.lower_case);
    ini.WriteBool(kRenameFile, "MixCase", rename_file.mix_case);
    ini.WriteBool(kRenameFile, "Phrase", rename_file.phrase);
    ini.WriteBool(kRenameFile, "None", rename_file.none);

    const DaeCdReaderKeys& dae = dae_cd_reader;
    ini.WriteInteger(kDaeCdReader, "BitRate", dae.bit_rate);
    ini.WriteInteger(kDaeCdReader, "BlockCount", dae.block_count);
    ini.WriteInteger(kDaeCdReader, "CbrAbrVbr", dae.cbr_abr_vbr);
    ini.WriteInteger(kDaeCdReader, "CopyMode", dae.copy_mode);
    ini.WriteInteger(kDaeCdReader, "DeviceID", dae.device_id);
    for (int i = 0; i < 20; ++i) {
        ini.WriteInteger(kDaeCdReader, NumberedKey("DeviceType", i, 1), dae.device_types[i]);
    }
    ini.WriteBool(kDaeCdReader, "EjectCD", dae.eject_cd);
    ini.WriteBool(kDaeCdReader, "EnableMP3", dae.enable_mp3);
    ini.WriteBool(kDaeCdReader, "HideLAME", dae.hide_lame);
    ini.WriteBool(kDaeCdReader, "IgnoreSpeed", dae.ignore_speed);
    ini.WriteInteger(kDaeCdReader, "Mode", dae.mode);
    ini.WriteBool(kDaeCdReader, "Pause", dae.pause);
    ini.WriteInteger(kDaeCdReader, "Preset", dae.preset);
    ini.WriteInteger(kDaeCdReader, "Quality", dae.quality);
    ini.WriteBool(kDaeCdReader, "SavePicInTag", dae.save_pic_in_tag);
    ini.WriteString(kDaeCdReader, "ScannerName", dae.scanner_name);
    ini.WriteString(kDaeCdReader, "TargetLocation", dae.target_location);
    ini.WriteBool(kDaeCdReader, "UseCDText", dae.use_cd_text);
    ini.WriteBool(kDaeCdReader, "UsePreset", dae.use_preset);
}

void Settings::MarkCleanShutDown(IniFile& ini) {
    dae_cd_reader.ignore_speed = true;
    program.shut_down_ok = true;
    ini.WriteBool(kDaeCdReader, "IgnoreSpeed", true);
    ini.WriteBool(kProgram, "ShutDownOk", true);
}

} // namespace jk::core
