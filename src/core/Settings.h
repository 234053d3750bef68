#pragma once

#include "core/IniFile.h"
#include "core/SettingsTable.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace jk::core {

// What StartUpProgramSection found in [Program].
struct ProgramStartState {
    bool previous_shutdown_clean = true;
    bool first_run_of_version = false;
};

// Every key of the settings file, one struct per section. A member's initial value is the key's
// default; the section's Table() names each key once, with its member, valid range and start-up
// phase, and reading, writing, validation and resetting to the defaults all walk that table.
// Values read from the file are checked against their valid range; a value out of range, or text
// where a number belongs, is replaced by the default and the replacement is written to the event
// log.
//
// The file is read in two phases at start-up (LoadSettings First and Second) and written at
// shut-down (SaveSettings, SaveOwnerSections). The IniFile is owned by the caller; these functions
// only read or change its content and never save it.
struct Settings {
    struct ProgramKeys {
        bool shut_down_ok = true; // false while the program runs
        std::string version;      // version "." build of the last run
        bool operator==(const ProgramKeys&) const = default;
    };
    struct MainFormKeys {
        int normal_left = 0;
        int normal_top = 0;
        // Size of the window's normal (not maximised) state in pixels; 0 while never saved (the
        // window's own default size then applies).
        int normal_width = 0;
        int normal_height = 0;
        int width_index = 3;
        bool full_screen = false; // the window covers the screen (maximised)
        int list_icon_size = 0;
        bool allow_dual_panel_mode = true;
        bool library_panel_full = false;
        std::string dialog_user_mr; // remembered dialog answers, one digit per dialog slot
        bool operator==(const MainFormKeys&) const = default;
        static const SectionTable<MainFormKeys>& Table();
    };
    struct DisplayKeys {
        bool normal_names = false;
        bool time_count_up = true;
        int spectrum_kind = 1; // 1 lines, 3 bars
        bool album_nodes_on = false;
        bool hide_album_nodes = false;
        bool track_nodes_on = false;
        std::string fonts;
        std::string misc_colors;
        std::string skin_color_adj;
        std::string lt_col_widths;
        std::string tl_col_widths;
        std::string pl_col_widths;
        std::string sl_col_widths;
        std::string other_widths;
        bool operator==(const DisplayKeys&) const = default;
        static const SectionTable<DisplayKeys>& Table();
    };
    struct ButtonsKeys {
        bool repeat_on = false;
        bool shuffle_on = false;
        int track_end_action = 0;
        bool turn_filter_on = false;
        int current_view = 0;
        int view_button_pos = 0;
        bool operator==(const ButtonsKeys&) const = default;
        static const SectionTable<ButtonsKeys>& Table();
    };
    struct ClockKeys {
        int clock_start_time = 0; // minute of the day
        int clock_stop_time = 0;
        bool operator==(const ClockKeys&) const = default;
        static const SectionTable<ClockKeys>& Table();
    };
    struct Mp3ToWaveKeys {
        std::string wave_path; // defaults to the desktop folder
        bool prefix_wave = true;
        bool operator==(const Mp3ToWaveKeys&) const = default;
        static const SectionTable<Mp3ToWaveKeys>& Table();
    };
    struct CopyFilesKeys {
        std::string copy_destination;
        bool prefix_with_folders = true;
        bool use_file_name_template = false;
        bool copy_cd_cover = true;
        bool replace_target_files = false;
        bool operator==(const CopyFilesKeys&) const = default;
        static const SectionTable<CopyFilesKeys>& Table();
    };
    struct EqualizerKeys {
        std::array<int, 10> sliders{}; // "Slider01".."Slider10"
        std::string eq_restore;        // up to ten integers, each followed by ","
        bool operator==(const EqualizerKeys&) const = default;
        static const SectionTable<EqualizerKeys>& Table();
    };
    struct CacheKeys {
        bool cache_removable = false;
        bool cache_network = false;
        std::string cache_drive; // mount point ending in "/"; defaults to the exe folder's volume
        std::string cache_size = "0"; // bytes, decimal digits only
        bool cache_sync = false;
        bool pre_cache = false;
        bool operator==(const CacheKeys&) const = default;
        static const SectionTable<CacheKeys>& Table();
    };
    struct SkinsKeys {
        std::string skin_file_name;
        bool load_skins = false;
        bool operator==(const SkinsKeys&) const = default;
        static const SectionTable<SkinsKeys>& Table();
    };
    struct BackupKeys {
        int no_of_backups = 15;
        bool operator==(const BackupKeys&) const = default;
        static const SectionTable<BackupKeys>& Table();
    };
    struct VolumeKeys {
        int jk_vari_vol = 32767; // mixer levels
        int jk_fixed_vol = 32767;
        bool volume_restore = false;
        bool enable_avc = true;
        int pre_amp_volume = 16383; // 16384 = unity
        int vol_control = 2;        // 0 wave, 1 master, 2 both
        bool smooth_fade = true;
        bool operator==(const VolumeKeys&) const = default;
        static const SectionTable<VolumeKeys>& Table();
    };
    struct SearchPanelKeys {
        int aa_button = 2; // name part 0..4 for the album artist
        int ta_button = 4; // ... the track artist
        int at_button = 1; // ... the album title
        int tt_button = 3; // ... the track number and title
        std::array<std::string, 4> delims{"\\", "\\", "-", "~~"}; // "Delim1".."Delim4"
        bool include_wav = false;
        bool include_short_cuts = false;
        std::array<bool, 4> check_tags{true, true, true, true}; // "CheckTags0".."CheckTags3"
        bool operator==(const SearchPanelKeys&) const = default;
        static const SectionTable<SearchPanelKeys>& Table();
    };
    struct AccessoriesKeys {
        std::array<std::string, 4> accessories; // "Accessory1".."Accessory4"
        bool operator==(const AccessoriesKeys&) const = default;
        static const SectionTable<AccessoriesKeys>& Table();
    };
    struct LibEditKeys {
        int resize_pixels = 450;
        bool always_convert = true;
        bool always_resize = true;
        bool operator==(const LibEditKeys&) const = default;
        static const SectionTable<LibEditKeys>& Table();
    };
    struct DisabledKeys {
        bool no_right_click = false;
        bool no_caption_edit = false;
        bool no_f_keys = false;
        bool no_keys = false;
        bool operator==(const DisabledKeys&) const = default;
        static const SectionTable<DisabledKeys>& Table();
    };
    struct RemoteKeys {
        bool enable_cmd_check = false;
        int cmd_check_interval = 5; // tenths of a second
        bool operator==(const RemoteKeys&) const = default;
        static const SectionTable<RemoteKeys>& Table();
    };
    struct SoundCardsKeys {
        std::string sound_card_name = "None";
        int pl_device_id = -2;       // pre-listen device; -2 none
        int pre_listen_sldr = 30000; // ms
        bool pre_listen_enabled = false;
        bool log_controls = false;
        bool operator==(const SoundCardsKeys&) const = default;
        static const SectionTable<SoundCardsKeys>& Table();
    };
    struct OfflineTracksKeys {
        int wait_for_offline_track = 60; // seconds
        bool poll_drives = true;
        std::string drives_to_poll;
        bool operator==(const OfflineTracksKeys&) const = default;
        static const SectionTable<OfflineTracksKeys>& Table();
    };
    struct PerformanceKeys {
        int priority = 1;                // 1 highest, 2 high, 3 normal
        int wave_out_buffer_size = 4096; // bytes
        bool bypass_eq = false;
        bool disable_smooth_toggle = false;
        bool enable_event_log = true; // defaults to false when the user files are on a network
        bool operator==(const PerformanceKeys&) const = default;
        static const SectionTable<PerformanceKeys>& Table();
    };
    struct NormalizeKeys {
        bool auto_normalize = true;
        int scan_interval_pos = 75;
        bool operator==(const NormalizeKeys&) const = default;
        static const SectionTable<NormalizeKeys>& Table();
    };
    struct HelpKeys {
        bool show_hints = true;
        bool operator==(const HelpKeys&) const = default;
        static const SectionTable<HelpKeys>& Table();
    };
    struct ScreenKeys {
        bool disable_power_man = false;
        int screen_save_delay = 600; // seconds
        int ss_type = 3;
        int bring_to_front_delay = 500; // seconds
        bool bring_to_front_enabled = false;
        bool show_banner = false;
        bool show_buttons = false;
        bool rotate_captions = true;
        bool operator==(const ScreenKeys&) const = default;
        static const SectionTable<ScreenKeys>& Table();
    };
    struct CrossFadeKeys {
        int before_end = 10000;     // ms
        int fade_out = 2500;        // ms
        int fade_in = 1500;         // ms
        int inter_track_delay = 80; // tenths of a second
        bool operator==(const CrossFadeKeys&) const = default;
        static const SectionTable<CrossFadeKeys>& Table();
    };
    struct PluginKeys {
        int vis_gain = 24575;
        std::string vis_name;
        std::string dsp_name;
        // The user's "always load" choices as stored. Whether to load now is auto_load_vis and
        // auto_load_dsp below: a crash must not switch the choice off for good.
        bool load_vis = false;
        bool load_dsp = false;
        bool float_vis = false;
        bool operator==(const PluginKeys&) const = default;
        static const SectionTable<PluginKeys>& Table();
    };
    struct RenameFileKeys {
        // Defaults of the naming dialog's "Set Defaults", used when the section is absent. When
        // the section exists, a missing zone reads as "Track Num", "Track Title", then empty, a
        // missing delimiter as empty and a missing case flag as the dialog's initial choice
        // (MixCase, "Capitalize Words").
        std::array<std::string, 5> zones{"Album Artist", "Track Num", "Track Title", "Track Artist",
                                         ""};
        std::array<std::string, 4> delims{"-", "", "~~", ""};
        bool upper_case = false;
        bool lower_case = false;
        bool mix_case = false;
        bool phrase = false;
        bool none = true; // "Leave as is"
        bool operator==(const RenameFileKeys&) const = default;
        // The defaults of the keys missing from a section that exists.
        static RenameFileKeys WhenSectionExists();
        static const SectionTable<RenameFileKeys>& Table();
    };
    struct DaeCdReaderKeys {
        // Keys without a stated default take false, 0 or empty; the ripper window is their owner.
        int bit_rate = 8; // index into 32..320 kbps
        int block_count = 10;
        int cbr_abr_vbr = 0;
        int copy_mode = 0;
        int device_id = 0;
        std::array<int, 20> device_types{}; // "DeviceType0".."DeviceType19"
        bool eject_cd = false;
        bool enable_mp3 = true;
        bool hide_lame = false;
        bool ignore_speed = true;
        int mode = 2; // 0 mono, 1 stereo, 2 joint stereo, 3 dual channel
        bool pause = false;
        int preset = 0;
        int quality = 5;
        bool save_pic_in_tag = false;
        std::string scanner_name;
        std::string target_location;
        bool use_cd_text = false;
        bool use_preset = false;
        bool operator==(const DaeCdReaderKeys&) const = default;
        static const SectionTable<DaeCdReaderKeys>& Table();
    };

    ProgramKeys program;
    MainFormKeys main_form;
    DisplayKeys display;
    ButtonsKeys buttons;
    ClockKeys clock;
    Mp3ToWaveKeys mp3_to_wave;
    CopyFilesKeys copy_files;
    EqualizerKeys equalizer;
    CacheKeys cache;
    SkinsKeys skins;
    BackupKeys backup;
    VolumeKeys volume;
    SearchPanelKeys search_panel;
    AccessoriesKeys accessories;
    LibEditKeys lib_edit;
    DisabledKeys disabled;
    RemoteKeys remote;
    SoundCardsKeys sound_cards;
    OfflineTracksKeys offline_tracks;
    PerformanceKeys performance;
    NormalizeKeys normalize;
    HelpKeys help;
    ScreenKeys screen;
    CrossFadeKeys cross_fade;
    PluginKeys plugin;
    RenameFileKeys rename_file;
    DaeCdReaderKeys dae_cd_reader;

    // List sections.
    std::vector<std::string> search_paths;      // [SearchPaths]: "1" or "0" followed by the folder
    std::vector<std::string> play_history;      // [PlayHistory]
    std::vector<std::string> skin_files;        // [SkinFiles]
    std::vector<std::string> disabled_controls; // [Disabled] list: names of disabled controls
    std::vector<std::string> hidden_controls;   // [Hidden] list: names of hidden controls

    // Decided by LoadSettings phase 2, not stored: load the plug-ins at start-up only when the
    // user chose it and the previous run shut down cleanly.
    bool auto_load_vis = false;
    bool auto_load_dsp = false;

    bool operator==(const Settings&) const = default;

    // The values a missing file gives.
    static Settings Defaults(const SettingsContext& context);

    // The start-up handling of [Program]: reads "ShutDownOk" (default true) and writes it false;
    // compares "Version" with `current_version`; when they differ (the first run of this version)
    // erases [Skins] and writes [Plugin] "LoadVIS" and "LoadDSP" false; writes the current version.
    // `program` is updated to match the file.
    ProgramStartState StartUpProgramSection(IniFile& ini, const std::string& current_version);

    // Reads the keys of one start-up phase, leaving all other members as they are; a key missing
    // from the file takes its default.
    // First: [SkinFiles]; the keys of phase First in the order of the sections' tables (the
    // window, the library buttons, display and search settings, ...); at the first run of a
    // version "ListIconSize" is 0 instead of being read. Then the lists [SearchPaths],
    // [PlayHistory], [Disabled] and [Hidden], and the owner sections (LoadOwnerSections), so that
    // a shut-down that saves them never writes defaults over the user's values.
    // Second: the keys of phase Second (sound, screen, plug-ins, ...). At the first run of a
    // version "DialogUserMR" is cleared and "ShowHints" is true.
    void LoadSettings(const IniFile& ini, SettingsPhase phase, const SettingsContext& context);

    // Reads [LibEdit], [RenameFile] and [DAE_CDReader].
    void LoadOwnerSections(const IniFile& ini);

    // Writes every key LoadSettings reads except [Program] and the owner sections: first
    // SaveWindowSettings with the two skin flags, then everything else, the four boolean keys of
    // [Disabled] last in that section.
    void SaveSettings(IniFile& ini, bool skin_keeps_layout = false,
                      bool skin_file_in_use = false) const;

    // Writes [MainForm] "LibraryPanelFull" and, unless `skin_keeps_layout` (the current skin fixes
    // the window layout), "NormalLeft", "NormalTop", "NormalWidth", "NormalHeight", "WidthIndex",
    // "FullScreen", "ListIconSize", "AllowDualPanelMode" and the four [Accessories] names. Unless
    // `skin_file_in_use` (the user's skin is then saved with the skin instead), writes the lists
    // [Disabled] and [Hidden].
    void SaveWindowSettings(IniFile& ini, bool skin_keeps_layout, bool skin_file_in_use) const;

    // Writes [LibEdit], [RenameFile] and [DAE_CDReader].
    void SaveOwnerSections(IniFile& ini) const;

    // "Set Page Defaults": every key of the section named (as in the file, "CrossFade") takes its
    // default. False, changing nothing, for a name that is no section of keys: a list section,
    // [Program] or an unknown name.
    bool SetSectionDefaults(std::string_view section, const SettingsContext& context);

    // The [Display] width, font and colour strings.
    void GetDisplaySettings(const IniFile& ini);
    void SaveDisplaySettings(IniFile& ini) const;

    // The last writes of a completed shut-down: [DAE_CDReader] "IgnoreSpeed" and [Program]
    // "ShutDownOk" true (the members follow).
    void MarkCleanShutDown(IniFile& ini);
};

} // namespace jk::core
