/*
 * Maps each setting of the program to its ini key, and reads and writes the settings in groups.
 * Each section has a static table built on first use from Key and NumberedKeys rows, which carry
 * the key name, the load phase and checks such as ranges. BoundSection and SectionOf hide the
 * section types so that SavedSections and OwnerSections can be walked as plain lists.
 * StartUpProgramSection writes into the ini what a later LoadSettings of that ini reads, and
 * LoadSettings reads one phase per call. The save calls pick rows by their window, layout and
 * display-string flags, and the list sections are read and written beside the tables.
 */
#include "core/Settings.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace jk::core {
namespace {

// These are the section names that are used outside the tables: the list sections, and the
// sections into which this file writes single keys by name.
constexpr char kProgram[] = "Program";
constexpr char kSkins[] = "Skins";
constexpr char kPlugin[] = "Plugin";
constexpr char kDisabled[] = "Disabled";
constexpr char kHidden[] = "Hidden";
constexpr char kDaeCdReader[] = "DAE_CDReader";
constexpr char kSearchPaths[] = "SearchPaths";
constexpr char kPlayHistory[] = "PlayHistory";
constexpr char kSkinFiles[] = "SkinFiles";

constexpr auto kFirst = SettingsPhase::First;
constexpr auto kSecond = SettingsPhase::Second;

// Larger than any screen; a saved window size beyond it is damage.
constexpr int kMaxWindowSize = 32767;

// Compares names the way IniFile does, ignoring case only for A to Z, so "DISABLED" matches
// "Disabled" but any other bytes must be equal. A length mismatch returns false before any byte is
// compared.
bool SameAsciiName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

} // namespace

// The tables of the sections, each key in the order a new file gets it.

const SectionTable<Settings::MainFormKeys>& Settings::MainFormKeys::Table() {
    using K = MainFormKeys;
    // The table is a function-local static, built with thread-safe initialisation on the first
    // call; every later call returns that same object. Every Table() below follows this pattern.
    static const SectionTable<K> table(
        "MainForm",
        {
            Key<&K::library_panel_full>("LibraryPanelFull", kFirst).Window(),
            Key<&K::normal_left>("NormalLeft", kFirst).Layout(),
            Key<&K::normal_top>("NormalTop", kFirst).Layout(),
            Key<&K::normal_width>("NormalWidth", kFirst).Range(0, kMaxWindowSize).Layout(),
            Key<&K::normal_height>("NormalHeight", kFirst).Range(0, kMaxWindowSize).Layout(),
            Key<&K::width_index>("WidthIndex", kFirst).Range(0, 3).Layout(),
            Key<&K::full_screen>("FullScreen", kFirst).Layout(),
            // New versions may bring new icon strips: start from the smallest size.
            Key<&K::list_icon_size>("ListIconSize", kFirst)
                .Range(0, 2)
                .Layout()
                .DefaultAtNewVersion(),
            Key<&K::allow_dual_panel_mode>("AllowDualPanelMode", kFirst).Layout(),
            Key<&K::dialog_user_mr>("DialogUserMR", kFirst),
        });
    return table;
}

const SectionTable<Settings::AccessoriesKeys>& Settings::AccessoriesKeys::Table() {
    using K = AccessoriesKeys;
    static const SectionTable<K> table(
        "Accessories", {NumberedKeys<&K::accessories>("Accessory", 1, 1, kFirst).Layout()});
    return table;
}

const SectionTable<Settings::DisplayKeys>& Settings::DisplayKeys::Table() {
    using K = DisplayKeys;
    // Rows marked DisplayString are the only ones GetDisplaySettings and SaveDisplaySettings
    // handle. The other rows of this section are read and written only by the full load and save.
    static const SectionTable<K> table(
        "Display", {
                       Key<&K::normal_names>("NormalNames", kFirst),
                       Key<&K::time_count_up>("TimeCountUp", kFirst),
                       // Only lines (1) and bars (3) exist.
                       Key<&K::spectrum_kind>("SpectrumKind", kFirst).OneOf({1, 3}),
                       Key<&K::fonts>("Fonts", kFirst).DisplayString(),
                       Key<&K::misc_colors>("MiscColors", kFirst).DisplayString(),
                       Key<&K::skin_color_adj>("SkinColorAdj", kFirst).DisplayString(),
                       Key<&K::lt_col_widths>("LTColWidths", kFirst).DisplayString(),
                       Key<&K::tl_col_widths>("TLColWidths", kFirst).DisplayString(),
                       Key<&K::pl_col_widths>("PLColWidths", kFirst).DisplayString(),
                       Key<&K::sl_col_widths>("SLColWidths", kFirst).DisplayString(),
                       Key<&K::other_widths>("OtherWidths", kFirst).DisplayString(),
                       Key<&K::album_nodes_on>("AlbumNodesOn", kFirst),
                       Key<&K::hide_album_nodes>("HideAlbumNodes", kFirst),
                       Key<&K::track_nodes_on>("TrackNodesOn", kFirst),
                   });
    return table;
}

const SectionTable<Settings::ButtonsKeys>& Settings::ButtonsKeys::Table() {
    using K = ButtonsKeys;
    static const SectionTable<K> table(
        "Buttons", {
                       Key<&K::repeat_on>("RepeatOn", kFirst),
                       Key<&K::shuffle_on>("ShuffleOn", kFirst),
                       Key<&K::track_end_action>("TrackEndAction", kFirst).Range(0, 3),
                       Key<&K::turn_filter_on>("TurnFilterOn", kFirst),
                       Key<&K::current_view>("CurrentView", kFirst).Range(0, 83),
                       Key<&K::view_button_pos>("ViewButtonPos", kFirst).Range(0, 83),
                   });
    return table;
}

const SectionTable<Settings::ClockKeys>& Settings::ClockKeys::Table() {
    using K = ClockKeys;
    static const SectionTable<K> table(
        "Clock", {
                     Key<&K::clock_start_time>("ClockStartTime", kFirst).Range(0, 1439),
                     Key<&K::clock_stop_time>("ClockStopTime", kFirst).Range(0, 1439),
                 });
    return table;
}

const SectionTable<Settings::Mp3ToWaveKeys>& Settings::Mp3ToWaveKeys::Table() {
    using K = Mp3ToWaveKeys;
    static const SectionTable<K> table(
        "MP3ToWave",
        {
            Key<&K::wave_path>("WavePath", kFirst).DefaultFrom(ContextDefault::DesktopFolder),
            Key<&K::prefix_wave>("PrefixWave", kFirst),
        });
    return table;
}

const SectionTable<Settings::CopyFilesKeys>& Settings::CopyFilesKeys::Table() {
    using K = CopyFilesKeys;
    static const SectionTable<K> table(
        "CopyFiles", {
                         Key<&K::copy_destination>("CopyDestination", kFirst),
                         Key<&K::prefix_with_folders>("PrefixWithFolders", kFirst),
                         Key<&K::use_file_name_template>("UseFileNameTemplate", kFirst),
                         Key<&K::copy_cd_cover>("CopyCDCover", kFirst),
                         Key<&K::replace_target_files>("ReplaceTargetFiles", kFirst),
                     });
    return table;
}

const SectionTable<Settings::EqualizerKeys>& Settings::EqualizerKeys::Table() {
    using K = EqualizerKeys;
    static const SectionTable<K> table(
        "Equalizer", {
                         NumberedKeys<&K::sliders>("Slider", 1, 2, kFirst).Range(-8, 8),
                         Key<&K::eq_restore>("EqRestore", kFirst),
                     });
    return table;
}

const SectionTable<Settings::CacheKeys>& Settings::CacheKeys::Table() {
    using K = CacheKeys;
    static const SectionTable<K> table(
        "Cache",
        {
            Key<&K::cache_removable>("CacheRemovable", kFirst),
            Key<&K::cache_network>("CacheNetwork", kFirst),
            Key<&K::cache_drive>("CacheDrive", kFirst).DefaultFrom(ContextDefault::ExeVolumeRoot),
            Key<&K::cache_size>("CacheSize", kFirst).DigitsOnly(),
            Key<&K::cache_sync>("CacheSync", kFirst),
            Key<&K::pre_cache>("PreCache", kFirst),
        });
    return table;
}

const SectionTable<Settings::SkinsKeys>& Settings::SkinsKeys::Table() {
    using K = SkinsKeys;
    // StartUpProgramSection erases this section on the first run of a new version. These keys are
    // then absent when LoadSettings reads the file.
    static const SectionTable<K> table("Skins", {
                                                    Key<&K::skin_file_name>("SkinFileName", kFirst),
                                                    Key<&K::load_skins>("LoadSkins", kFirst),
                                                });
    return table;
}

const SectionTable<Settings::BackupKeys>& Settings::BackupKeys::Table() {
    using K = BackupKeys;
    static const SectionTable<K> table("Backup",
                                       {Key<&K::no_of_backups>("NoOfBackups", kFirst).AtLeast(0)});
    return table;
}

const SectionTable<Settings::VolumeKeys>& Settings::VolumeKeys::Table() {
    using K = VolumeKeys;
    // The two volume levels belong to the first phase and the rest of the section to the second.
    // One section can mix phases because LoadSettings filters rows, not sections.
    static const SectionTable<K> table(
        "Volume", {
                      Key<&K::jk_vari_vol>("JKVariVol", kFirst).Range(0, 65535),
                      Key<&K::jk_fixed_vol>("JKFixedVol", kFirst).Range(0, 65535),
                      Key<&K::volume_restore>("VolumeRestore", kSecond),
                      Key<&K::enable_avc>("EnableAVC", kSecond),
                      Key<&K::pre_amp_volume>("PreAmpVolume", kSecond).Range(0, 48000),
                      Key<&K::vol_control>("VolControl", kSecond).Range(0, 2),
                      Key<&K::smooth_fade>("SmoothFade", kSecond),
                  });
    return table;
}

const SectionTable<Settings::SearchPanelKeys>& Settings::SearchPanelKeys::Table() {
    using K = SearchPanelKeys;
    static const SectionTable<K> table("SearchPanel",
                                       {
                                           Key<&K::aa_button>("AAButton", kFirst).Range(0, 4),
                                           Key<&K::ta_button>("TAButton", kFirst).Range(0, 4),
                                           Key<&K::at_button>("ATButton", kFirst).Range(0, 4),
                                           Key<&K::tt_button>("TTButton", kFirst).Range(0, 4),
                                           NumberedKeys<&K::delims>("Delim", 1, 1, kFirst),
                                           Key<&K::include_wav>("IncludeWav", kFirst),
                                           Key<&K::include_short_cuts>("IncludeShortCuts", kFirst),
                                           NumberedKeys<&K::check_tags>("CheckTags", 0, 1, kFirst),
                                       });
    return table;
}

const SectionTable<Settings::LibEditKeys>& Settings::LibEditKeys::Table() {
    using K = LibEditKeys;
    static const SectionTable<K> table(
        "LibEdit", {
                       Key<&K::resize_pixels>("ResizePixels", kFirst).Range(50, 1000),
                       Key<&K::always_convert>("AlwaysConvert", kFirst),
                       Key<&K::always_resize>("AlwaysResize", kFirst),
                   });
    return table;
}

// The section also holds the list of disabled controls (Settings::disabled_controls).
const SectionTable<Settings::DisabledKeys>& Settings::DisabledKeys::Table() {
    using K = DisabledKeys;
    // These rows are second-phase flags, but LoadSettings also uses their names in the first phase
    // to tell them apart from the control names of the list that shares the section.
    static const SectionTable<K> table("Disabled",
                                       {
                                           Key<&K::no_right_click>("NoRightClick", kSecond),
                                           Key<&K::no_caption_edit>("NoCaptionEdit", kSecond),
                                           Key<&K::no_f_keys>("NoFKeys", kSecond),
                                           Key<&K::no_keys>("NoKeys", kSecond),
                                       });
    return table;
}

const SectionTable<Settings::RemoteKeys>& Settings::RemoteKeys::Table() {
    using K = RemoteKeys;
    static const SectionTable<K> table(
        "Remote", {
                      Key<&K::enable_cmd_check>("EnableCmdCheck", kSecond),
                      Key<&K::cmd_check_interval>("CmdCheckInterval", kSecond).AtLeast(1),
                  });
    return table;
}

const SectionTable<Settings::SoundCardsKeys>& Settings::SoundCardsKeys::Table() {
    using K = SoundCardsKeys;
    static const SectionTable<K> table(
        "SoundCards",
        {
            Key<&K::sound_card_name>("SoundCardName", kSecond),
            // Written at every save; read too so that the pre-listen device survives a run.
            Key<&K::pl_device_id>("PLDeviceID", kSecond).AtLeast(-2),
            Key<&K::pre_listen_sldr>("PreListenSldr", kSecond).Range(20000, 50000),
            Key<&K::pre_listen_enabled>("PreListenEnabled", kSecond),
            Key<&K::log_controls>("LogControls", kSecond),
        });
    return table;
}

const SectionTable<Settings::OfflineTracksKeys>& Settings::OfflineTracksKeys::Table() {
    using K = OfflineTracksKeys;
    static const SectionTable<K> table(
        "OfflineTracks",
        {
            Key<&K::wait_for_offline_track>("WaitForOfflineTrack", kSecond).Range(0, 9999),
            Key<&K::poll_drives>("PollDrives", kSecond),
            Key<&K::drives_to_poll>("DrivesToPoll", kSecond),
        });
    return table;
}

const SectionTable<Settings::PerformanceKeys>& Settings::PerformanceKeys::Table() {
    using K = PerformanceKeys;
    static const SectionTable<K> table(
        "Performance",
        {
            Key<&K::priority>("Priority", kSecond).Range(1, 3),
            Key<&K::wave_out_buffer_size>("WaveOutBufferSize", kSecond).Range(2048, 16384),
            Key<&K::bypass_eq>("BypassEq", kSecond),
            Key<&K::disable_smooth_toggle>("DisableSmoothToggle", kSecond),
            Key<&K::enable_event_log>("EnableEventLog", kSecond)
                .DefaultFrom(ContextDefault::TrueUnlessOnNetwork),
        });
    return table;
}

const SectionTable<Settings::NormalizeKeys>& Settings::NormalizeKeys::Table() {
    using K = NormalizeKeys;
    static const SectionTable<K> table(
        "Normalize", {
                         Key<&K::auto_normalize>("AutoNormalize", kSecond),
                         Key<&K::scan_interval_pos>("ScanIntervalPos", kSecond).Range(0, 100),
                     });
    return table;
}

const SectionTable<Settings::HelpKeys>& Settings::HelpKeys::Table() {
    using K = HelpKeys;
    static const SectionTable<K> table("Help", {Key<&K::show_hints>("ShowHints", kSecond)});
    return table;
}

const SectionTable<Settings::ScreenKeys>& Settings::ScreenKeys::Table() {
    using K = ScreenKeys;
    static const SectionTable<K> table(
        "Screen", {
                      Key<&K::disable_power_man>("DisablePowerMan", kSecond),
                      Key<&K::screen_save_delay>("ScreenSaveDelay", kSecond).Range(5, 9999),
                      Key<&K::ss_type>("SSType", kSecond).Range(0, 5),
                      Key<&K::bring_to_front_delay>("BringToFrontDelay", kSecond).Range(10, 9999),
                      Key<&K::bring_to_front_enabled>("BringToFrontEnabled", kSecond),
                      Key<&K::show_banner>("ShowBanner", kSecond),
                      Key<&K::show_buttons>("ShowButtons", kSecond),
                      Key<&K::rotate_captions>("RotateCaptions", kSecond),
                  });
    return table;
}

const SectionTable<Settings::CrossFadeKeys>& Settings::CrossFadeKeys::Table() {
    using K = CrossFadeKeys;
    static const SectionTable<K> table(
        "CrossFade", {
                         Key<&K::before_end>("BeforeEnd", kSecond).Range(0, 15000),
                         Key<&K::fade_out>("FadeOut", kSecond).Range(0, 5000),
                         Key<&K::fade_in>("FadeIn", kSecond).Range(0, 5000),
                         Key<&K::inter_track_delay>("InterTrackDelay", kSecond).Range(0, 600),
                     });
    return table;
}

const SectionTable<Settings::PluginKeys>& Settings::PluginKeys::Table() {
    using K = PluginKeys;
    // On a new version, StartUpProgramSection writes false for LoadVIS and LoadDSP into the file.
    // The second phase then derives auto_load_vis and auto_load_dsp from these rows and the
    // previous shut-down.
    static const SectionTable<K> table("Plugin",
                                       {
                                           Key<&K::vis_gain>("VISGain", kSecond).Range(0, 32767),
                                           Key<&K::vis_name>("VISName", kSecond),
                                           Key<&K::dsp_name>("DSPName", kSecond),
                                           Key<&K::load_vis>("LoadVIS", kSecond),
                                           Key<&K::load_dsp>("LoadDSP", kSecond),
                                           Key<&K::float_vis>("FloatVIS", kSecond),
                                       });
    return table;
}

const SectionTable<Settings::RenameFileKeys>& Settings::RenameFileKeys::Table() {
    using K = RenameFileKeys;
    // The defaults of this section come from two places: the table's defaults when the file has no
    // [RenameFile], and WhenSectionExists for keys missing from a section that is present.
    static const SectionTable<K> table("RenameFile",
                                       {
                                           NumberedKeys<&K::zones>("Zone", 1, 1, kFirst),
                                           NumberedKeys<&K::delims>("Delim", 1, 1, kFirst),
                                           Key<&K::upper_case>("UpperCase", kFirst),
                                           Key<&K::lower_case>("LowerCase", kFirst),
                                           Key<&K::mix_case>("MixCase", kFirst),
                                           Key<&K::phrase>("Phrase", kFirst),
                                           Key<&K::none>("None", kFirst),
                                       });
    return table;
}

Settings::RenameFileKeys Settings::RenameFileKeys::WhenSectionExists() {
    // SectionOf::Read finds this through its requires check. It gives two named zones followed by
    // three empty ones, four empty delimiters, and mixed case as the only case choice that is set.
    RenameFileKeys keys;
    keys.zones = {"Track Num", "Track Title", "", "", ""};
    keys.delims = {"", "", "", ""};
    keys.upper_case = false;
    keys.lower_case = false;
    keys.mix_case = true;
    keys.phrase = false;
    keys.none = false;
    return keys;
}

const SectionTable<Settings::DaeCdReaderKeys>& Settings::DaeCdReaderKeys::Table() {
    using K = DaeCdReaderKeys;
    // The section is named through kDaeCdReader because MarkCleanShutDown writes IgnoreSpeed into
    // the same section by name. The row here and that write must keep the same spelling of the
    // section and key to meet.
    static const SectionTable<K> table(
        kDaeCdReader, {
                          Key<&K::bit_rate>("BitRate", kFirst).Range(0, 13),
                          Key<&K::block_count>("BlockCount", kFirst).Range(1, 50),
                          Key<&K::cbr_abr_vbr>("CbrAbrVbr", kFirst).Range(0, 2),
                          Key<&K::copy_mode>("CopyMode", kFirst).AtLeast(0),
                          Key<&K::device_id>("DeviceID", kFirst).Range(0, 19),
                          NumberedKeys<&K::device_types>("DeviceType", 0, 1, kFirst).AtLeast(0),
                          Key<&K::eject_cd>("EjectCD", kFirst),
                          Key<&K::enable_mp3>("EnableMP3", kFirst),
                          Key<&K::hide_lame>("HideLAME", kFirst),
                          Key<&K::ignore_speed>("IgnoreSpeed", kFirst),
                          Key<&K::mode>("Mode", kFirst).Range(0, 3),
                          Key<&K::pause>("Pause", kFirst),
                          Key<&K::preset>("Preset", kFirst).AtLeast(0),
                          Key<&K::quality>("Quality", kFirst).Range(0, 9),
                          Key<&K::save_pic_in_tag>("SavePicInTag", kFirst),
                          Key<&K::scanner_name>("ScannerName", kFirst),
                          Key<&K::target_location>("TargetLocation", kFirst),
                          Key<&K::use_cd_text>("UseCDText", kFirst),
                          Key<&K::use_preset>("UsePreset", kFirst),
                      });
    return table;
}

namespace {

// A section's table bound to the member of Settings that holds the section, so that the sections
// of different types can be walked in one list.
class BoundSection {
public:
    // Sections are held and destroyed through unique_ptr to this base, which needs the virtual
    // destructor.
    virtual ~BoundSection() = default;
    virtual const std::string& Name() const = 0;
    virtual void SetDefaults(Settings& settings, const SettingsContext& context) const = 0;
    // Reads (writes) the keys for which `take` is true.
    virtual void Read(const IniFile& ini, Settings& settings, const SettingsContext& context,
                      const std::function<bool(const SettingKeyInfo&)>& take) const = 0;
    virtual void Write(IniFile& ini, const Settings& settings,
                       const std::function<bool(const SettingKeyInfo&)>& take) const = 0;
};

// There is one instantiation per section type. It stores only a pointer to the member of Settings
// and reaches the table through the static Keys::Table(), so one bound object serves any Settings
// instance.
template <class Keys> class SectionOf final : public BoundSection {
public:
    explicit SectionOf(Keys Settings::*member) : member_(member) {}

    const std::string& Name() const override { return Keys::Table().Name(); }

    void SetDefaults(Settings& settings, const SettingsContext& context) const override {
        Keys::Table().SetDefaults(settings.*member_, context);
    }

    void Read(const IniFile& ini, Settings& settings, const SettingsContext& context,
              const std::function<bool(const SettingKeyInfo&)>& take) const override {
        const auto& table = Keys::Table();
        // Starts from the table's defaults for the context. For a type that declares
        // WhenSectionExists, checked at compile time by the requires expression, those defaults
        // replace the table's when the file already has the section. The chosen defaults go to the
        // table's Read along with first_run_of_version and the row filter.
        Keys defaults = table.Defaults(context);
        if constexpr (requires { Keys::WhenSectionExists(); }) {
            if (ini.SectionExists(table.Name())) {
                defaults = Keys::WhenSectionExists();
            }
        }
        table.Read(ini, settings.*member_, defaults, context.first_run_of_version, take);
    }

    void Write(IniFile& ini, const Settings& settings,
               const std::function<bool(const SettingKeyInfo&)>& take) const override {
        Keys::Table().Write(ini, settings.*member_, take);
    }

private:
    Keys Settings::*member_;
};

using SectionList = std::vector<std::unique_ptr<const BoundSection>>;

template <class Keys> void Bind(SectionList& list, Keys Settings::*member) {
    list.push_back(std::make_unique<SectionOf<Keys>>(member));
}

// The sections SaveSettings writes, in the order a new file gets them.
const SectionList& SavedSections() {
    // Built once by an immediately invoked lambda. The order of the Bind calls decides the order
    // in which Defaults, LoadSettings and the save calls visit the sections, and so where new
    // sections land in a file.
    static const SectionList sections = [] {
        SectionList list;
        Bind(list, &Settings::main_form);
        Bind(list, &Settings::accessories);
        Bind(list, &Settings::display);
        Bind(list, &Settings::buttons);
        Bind(list, &Settings::clock);
        Bind(list, &Settings::mp3_to_wave);
        Bind(list, &Settings::copy_files);
        Bind(list, &Settings::equalizer);
        Bind(list, &Settings::cache);
        Bind(list, &Settings::skins);
        Bind(list, &Settings::backup);
        Bind(list, &Settings::volume);
        Bind(list, &Settings::search_panel);
        Bind(list, &Settings::disabled);
        Bind(list, &Settings::remote);
        Bind(list, &Settings::sound_cards);
        Bind(list, &Settings::offline_tracks);
        Bind(list, &Settings::performance);
        Bind(list, &Settings::normalize);
        Bind(list, &Settings::help);
        Bind(list, &Settings::screen);
        Bind(list, &Settings::cross_fade);
        Bind(list, &Settings::plugin);
        return list;
    }();
    return sections;
}

// The sections whose windows own them: read at start-up with the first phase, written by
// SaveOwnerSections.
const SectionList& OwnerSections() {
    // Kept apart from SavedSections, so SaveSettings never writes these. LoadSettings reads them
    // in the first phase with every row, whatever phase a row names.
    static const SectionList sections = [] {
        SectionList list;
        Bind(list, &Settings::lib_edit);
        Bind(list, &Settings::rename_file);
        Bind(list, &Settings::dae_cd_reader);
        return list;
    }();
    return sections;
}

// These are filters passed as `take`: one accepts every row, the other only rows marked as display
// strings.
bool AnyKey(const SettingKeyInfo&) {
    return true;
}
bool IsDisplayString(const SettingKeyInfo& key) {
    return key.display_string;
}

} // namespace

// Each bound section, including the owner sections, resets its own member from its table and the
// context. Members outside the tables, such as the lists, program and the auto-load flags, keep
// what default construction gives them.
Settings Settings::Defaults(const SettingsContext& context) {
    Settings settings;
    for (const SectionList* list : {&SavedSections(), &OwnerSections()}) {
        for (const auto& section : *list) {
            section->SetDefaults(settings, context);
        }
    }
    return settings;
}

// Looks up the name case-insensitively in both lists and resets only the first section that
// matches. A name no table has, such as the list section SkinFiles, returns false and leaves the
// settings unchanged.
bool Settings::SetSectionDefaults(std::string_view section, const SettingsContext& context) {
    for (const SectionList* list : {&SavedSections(), &OwnerSections()}) {
        for (const auto& bound : *list) {
            if (SameAsciiName(bound->Name(), section)) {
                bound->SetDefaults(*this, context);
                return true;
            }
        }
    }
    return false;
}

// Reads the previous run's ShutDownOk, then writes false at once, so a run that never reaches
// MarkCleanShutDown is seen as unclean at the next start. A first run of a version drops [Skins]
// and turns off plug-in loading in the file before the current version is stored. These writes
// affect LoadSettings only when it later reads this same ini.
ProgramStartState Settings::StartUpProgramSection(IniFile& ini,
                                                  const std::string& current_version) {
    ProgramStartState state;
    state.previous_shutdown_clean =
        settings_detail::ReadBool(ini, kProgram, "ShutDownOk", ProgramKeys{}.shut_down_ok);
    ini.WriteBool(kProgram, "ShutDownOk", false);
    // Any stored text that differs from current_version counts as a first run, whether it is
    // older, newer or absent.
    state.first_run_of_version = ini.ReadString(kProgram, "Version", "") != current_version;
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

void Settings::LoadSettings(const IniFile& ini, SettingsPhase phase,
                            const SettingsContext& context) {
    // Rows are filtered by phase, so the two calls read disjoint parts of every saved section.
    const auto of_phase = [phase](const SettingKeyInfo& key) { return key.phase == phase; };
    if (phase == SettingsPhase::First) {
        skin_files = ini.ReadIniList(kSkinFiles);
        for (const auto& section : SavedSections()) {
            section->Read(ini, *this, context, of_phase);
        }
        search_paths = ini.ReadIniList(kSearchPaths);
        play_history = ini.ReadIniList(kPlayHistory);
        // [Disabled] also holds named flags after the list; they are not control names.
        const auto& flags = DisabledKeys::Table().Rows();
        // The list is cleared first so that a reload does not add to the old entries. Then the
        // value of each key line whose name is not a flag is taken, whatever the key is called:
        // "000" gives a control name, while "noKeys" matches the flag NoKeys and is skipped.
        disabled_controls.clear();
        for (const auto& entry : ini.SectionEntries(kDisabled)) {
            const bool is_flag =
                std::any_of(flags.begin(), flags.end(), [&entry](const SettingKeyInfo& flag) {
                    return SameAsciiName(entry.first, flag.name);
                });
            if (!is_flag) {
                disabled_controls.push_back(entry.second);
            }
        }
        hidden_controls = ini.ReadIniList(kHidden);
        // The owner sections are read together with the first phase; LoadOwnerSections can also
        // read them on their own.
        LoadOwnerSections(ini);
    } else {
        for (const auto& section : SavedSections()) {
            section->Read(ini, *this, context, of_phase);
        }
        // A plug-in may be what crashed the last run: load it only after a clean shut-down.
        auto_load_vis = plugin.load_vis && context.previous_shutdown_clean;
        auto_load_dsp = plugin.load_dsp && context.previous_shutdown_clean;

        // This runs after the sections are read, so these overrides win over what the file holds.
        if (context.first_run_of_version) {
            // Remembered answers may not fit the dialogs of a new version.
            main_form.dialog_user_mr.clear();
            help.show_hints = true;
        }
    }
}

void Settings::LoadOwnerSections(const IniFile& ini) {
    // No key of these sections has a default from the machine or a new-version rule.
    for (const auto& section : OwnerSections()) {
        section->Read(ini, *this, SettingsContext{}, AnyKey);
    }
}

void Settings::GetDisplaySettings(const IniFile& ini) {
    // Reads only the display-string rows. It starts from a value-initialised DisplayKeys rather
    // than the table's defaults, and the new-version rule is off.
    DisplayKeys::Table().Read(ini, display, DisplayKeys{}, false, IsDisplayString);
}

void Settings::SaveDisplaySettings(IniFile& ini) const {
    DisplayKeys::Table().Write(ini, display, IsDisplayString);
}

void Settings::SaveWindowSettings(IniFile& ini, bool skin_keeps_layout,
                                  bool skin_file_in_use) const {
    for (const auto& section : SavedSections()) {
        // A window row is written unless it is marked Layout and the skin keeps its layout. For
        // example, LibraryPanelFull is a window row without Layout, so it is still written then.
        section->Write(ini, *this, [skin_keeps_layout](const SettingKeyInfo& key) {
            return key.window && !(key.layout && skin_keeps_layout);
        });
    }
    // While a skin file is in use, the [Disabled] and [Hidden] lists in the file are left as they
    // are.
    if (!skin_file_in_use) {
        ini.WriteIniList(kDisabled, disabled_controls);
        ini.WriteIniList(kHidden, hidden_controls);
    }
}

void Settings::SaveSettings(IniFile& ini, bool skin_keeps_layout, bool skin_file_in_use) const {
    // This writes the window rows; the non-window rows follow below. Together, with
    // skin_keeps_layout false, each row of the saved sections is written once.
    SaveWindowSettings(ini, skin_keeps_layout, skin_file_in_use);

    ini.WriteIniList(kSkinFiles, skin_files);
    ini.WriteIniList(kSearchPaths, search_paths);
    ini.WriteIniList(kPlayHistory, play_history);

    // The flags of [Disabled] follow the list written above.
    for (const auto& section : SavedSections()) {
        // WriteIniList erases [Disabled] and rebuilds it from the list alone, so flags written
        // before it would be lost. Written here, they are appended after the list items, where
        // LoadSettings skips them by name.
        section->Write(ini, *this, [](const SettingKeyInfo& key) { return !key.window; });
    }
}

void Settings::SaveOwnerSections(IniFile& ini) const {
    // Every row of the owner sections is written, whatever its phase or flags.
    for (const auto& section : OwnerSections()) {
        section->Write(ini, *this, AnyKey);
    }
}

void Settings::MarkCleanShutDown(IniFile& ini) {
    // Both the members and the file are set. The file now records the clean end, undoing the false
    // that StartUpProgramSection wrote. The member keeps a later SaveOwnerSections from writing
    // the old IgnoreSpeed back.
    dae_cd_reader.ignore_speed = true;
    program.shut_down_ok = true;
    ini.WriteBool(kDaeCdReader, "IgnoreSpeed", true);
    ini.WriteBool(kProgram, "ShutDownOk", true);
}

} // namespace jk::core
