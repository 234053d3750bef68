#pragma once

#include "core/IniFile.h"

#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace jk::core {

// Start-up reads the settings file in two phases: the first before the main window is shown (its
// place and size, the lists, the library, the owner sections), the second once the program is set
// up (sound, screen, plug-ins, ...).
enum class SettingsPhase { First, Second };

// What some defaults and the start-up rules depend on.
struct SettingsContext {
    std::string desktop_folder;  // default of [MP3ToWave] "WavePath"
    std::string exe_volume_root; // default of [Cache] "CacheDrive": a mount point ending in "/"
    bool user_files_on_network = false; // [Performance] "EnableEventLog" then defaults to false
    bool first_run_of_version = false;
    bool previous_shutdown_clean = true;
};

// A default that depends on the machine instead of the section struct's initial value.
enum class ContextDefault {
    None,
    DesktopFolder,       // SettingsContext::desktop_folder
    ExeVolumeRoot,       // SettingsContext::exe_volume_root
    TrueUnlessOnNetwork, // !SettingsContext::user_files_on_network
};

// Everything about a key except where its value lives: its name, the values it may take, the
// phase that reads it and how it is written.
struct SettingKeyInfo {
    // The key's name; for a numbered key (an array member) the prefix of the names.
    std::string name;
    // A numbered key stands for `count` keys named name + number, the numbers counted from
    // `first_number` and padded with zeros to `number_width` digits ("Slider01".."Slider10").
    std::size_t count = 1;
    bool numbered = false;
    int first_number = 0;
    int number_width = 1;

    SettingsPhase phase = SettingsPhase::First;
    // Integers: the valid range, or (when not empty) the only values allowed.
    int min = INT_MIN;
    int max = INT_MAX;
    std::vector<int> one_of;
    // Text: decimal digits only (a count of bytes held as text).
    bool digits_only = false;
    ContextDefault context_default = ContextDefault::None;
    // Written with the window settings; `layout` keys only while the skin leaves the layout free.
    bool window = false;
    bool layout = false;
    // One of the display strings (widths, fonts, colours) that also travel with a skin.
    bool display_string = false;
    // At the first run of a new version the key takes its default instead of being read.
    bool default_at_new_version = false;

    // The name of the key `index` (0 .. count-1).
    std::string NameOf(std::size_t index) const;
};

// Where a key's value lives in its section struct: a member, or the elements of an array member.
template <class Keys, class T> struct SettingField {
    T& (*at)(Keys&, std::size_t) = nullptr;
    const T& (*at_const)(const Keys&, std::size_t) = nullptr;

    T& In(Keys& keys, std::size_t index) const { return at(keys, index); }
    const T& In(const Keys& keys, std::size_t index) const { return at_const(keys, index); }
};

// One row of a section's table: a key (or a numbered run of keys) and the member holding it. The
// default is the member's value in a default-constructed section struct, unless the row names a
// context default.
template <class Keys> struct SettingKey : SettingKeyInfo {
    std::variant<SettingField<Keys, bool>, SettingField<Keys, int>, SettingField<Keys, std::string>>
        field;

    SettingKey Range(int lowest, int highest) && {
        min = lowest;
        max = highest;
        return std::move(*this);
    }
    SettingKey AtLeast(int lowest) && {
        min = lowest;
        return std::move(*this);
    }
    SettingKey OneOf(std::vector<int> allowed) && {
        one_of = std::move(allowed);
        return std::move(*this);
    }
    SettingKey DigitsOnly() && {
        digits_only = true;
        return std::move(*this);
    }
    SettingKey DefaultFrom(ContextDefault from) && {
        context_default = from;
        return std::move(*this);
    }
    SettingKey Window() && {
        window = true;
        return std::move(*this);
    }
    SettingKey Layout() && {
        window = true;
        layout = true;
        return std::move(*this);
    }
    SettingKey DisplayString() && {
        display_string = true;
        return std::move(*this);
    }
    SettingKey DefaultAtNewVersion() && {
        default_at_new_version = true;
        return std::move(*this);
    }
};

namespace settings_detail {

template <class Member> struct MemberOf;
template <class K, class T> struct MemberOf<T K::*> {
    using Keys = K;
    using Type = T;
};

template <class T> struct ArrayOf;
template <class T, std::size_t N> struct ArrayOf<std::array<T, N>> {
    using Element = T;
    static constexpr std::size_t kSize = N;
};

// Reading one value: a missing key gives `def`; a value that is not valid gives `def` and a line
// in the event log.
bool ReadBool(const IniFile& ini, std::string_view section, std::string_view key, bool def);
int ReadInt(const IniFile& ini, std::string_view section, std::string_view key, int def,
            const SettingKeyInfo& info);
std::string ReadText(const IniFile& ini, std::string_view section, std::string_view key,
                     const std::string& def, const SettingKeyInfo& info);

} // namespace settings_detail

// A key held in `member` (bool, int or std::string) of its section struct.
template <auto member>
SettingKey<typename settings_detail::MemberOf<decltype(member)>::Keys> Key(std::string name,
                                                                           SettingsPhase phase) {
    using Traits = settings_detail::MemberOf<decltype(member)>;
    using Keys = typename Traits::Keys;
    using T = typename Traits::Type;
    SettingKey<Keys> key;
    key.name = std::move(name);
    key.phase = phase;
    key.field = SettingField<Keys, T>{
        [](Keys& keys, std::size_t) -> T& { return keys.*member; },
        [](const Keys& keys, std::size_t) -> const T& { return keys.*member; }};
    return key;
}

// The numbered keys held in the array `member`: `prefix` followed by the numbers from
// `first_number`, padded with zeros to `width` digits.
template <auto member>
SettingKey<typename settings_detail::MemberOf<decltype(member)>::Keys>
NumberedKeys(std::string prefix, int first_number, int width, SettingsPhase phase) {
    using Traits = settings_detail::MemberOf<decltype(member)>;
    using Keys = typename Traits::Keys;
    using Array = settings_detail::ArrayOf<typename Traits::Type>;
    using T = typename Array::Element;
    SettingKey<Keys> key;
    key.name = std::move(prefix);
    key.count = Array::kSize;
    key.numbered = true;
    key.first_number = first_number;
    key.number_width = width;
    key.phase = phase;
    key.field = SettingField<Keys, T>{
        [](Keys& keys, std::size_t index) -> T& { return (keys.*member)[index]; },
        [](const Keys& keys, std::size_t index) -> const T& { return (keys.*member)[index]; }};
    return key;
}

// The table of one section of the settings file: its keys in the order they are written to a new
// file. Reading, writing, validation and resetting to the defaults all walk it.
template <class Keys> class SectionTable {
public:
    SectionTable(std::string name, std::vector<SettingKey<Keys>> rows)
        : name_(std::move(name)), rows_(std::move(rows)) {}

    const std::string& Name() const { return name_; }
    const std::vector<SettingKey<Keys>>& Rows() const { return rows_; }

    // The defaults of every key, those of context defaults taken from `context`.
    Keys Defaults(const SettingsContext& context) const {
        Keys keys{};
        for (const auto& row : rows_) {
            if (row.context_default != ContextDefault::None) {
                std::visit(
                    [&](const auto& field) {
                        for (std::size_t i = 0; i < row.count; ++i) {
                            SetFromContext(field.In(keys, i), row.context_default, context);
                        }
                    },
                    row.field);
            }
        }
        return keys;
    }

    // Every key of the section takes its default (the settings dialog's "Set Page Defaults").
    void SetDefaults(Keys& keys, const SettingsContext& context) const { keys = Defaults(context); }

    // Reads the keys `take` accepts, leaving the others as they are. A missing key takes its value
    // in `defaults`; so does a value that is not valid, which is reported in the event log.
    template <class Filter>
    void Read(const IniFile& ini, Keys& keys, const Keys& defaults, bool first_run_of_version,
              Filter take) const {
        for (const auto& row : rows_) {
            if (!take(static_cast<const SettingKeyInfo&>(row))) {
                continue;
            }
            std::visit(
                [&](const auto& field) {
                    for (std::size_t i = 0; i < row.count; ++i) {
                        auto& value = field.In(keys, i);
                        const auto& def = field.In(defaults, i);
                        if (row.default_at_new_version && first_run_of_version) {
                            value = def;
                        } else {
                            value = ReadValue(ini, row, i, def);
                        }
                    }
                },
                row.field);
        }
    }

    // Writes the keys `take` accepts, in table order.
    template <class Filter> void Write(IniFile& ini, const Keys& keys, Filter take) const {
        for (const auto& row : rows_) {
            if (!take(static_cast<const SettingKeyInfo&>(row))) {
                continue;
            }
            std::visit(
                [&](const auto& field) {
                    for (std::size_t i = 0; i < row.count; ++i) {
                        WriteValue(ini, row.NameOf(i), field.In(keys, i));
                    }
                },
                row.field);
        }
    }

private:
    template <class T>
    static void SetFromContext(T& value, ContextDefault from, const SettingsContext& context) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (from == ContextDefault::DesktopFolder) {
                value = context.desktop_folder;
            } else if (from == ContextDefault::ExeVolumeRoot) {
                value = context.exe_volume_root;
            }
        } else if constexpr (std::is_same_v<T, bool>) {
            if (from == ContextDefault::TrueUnlessOnNetwork) {
                value = !context.user_files_on_network;
            }
        }
    }

    bool ReadValue(const IniFile& ini, const SettingKeyInfo& row, std::size_t i, bool def) const {
        return settings_detail::ReadBool(ini, name_, row.NameOf(i), def);
    }
    int ReadValue(const IniFile& ini, const SettingKeyInfo& row, std::size_t i, int def) const {
        return settings_detail::ReadInt(ini, name_, row.NameOf(i), def, row);
    }
    std::string ReadValue(const IniFile& ini, const SettingKeyInfo& row, std::size_t i,
                          const std::string& def) const {
        return settings_detail::ReadText(ini, name_, row.NameOf(i), def, row);
    }

    void WriteValue(IniFile& ini, const std::string& key, bool value) const {
        ini.WriteBool(name_, key, value);
    }
    void WriteValue(IniFile& ini, const std::string& key, int value) const {
        ini.WriteInteger(name_, key, value);
    }
    void WriteValue(IniFile& ini, const std::string& key, const std::string& value) const {
        ini.WriteString(name_, key, value);
    }

    std::string name_;
    std::vector<SettingKey<Keys>> rows_;
};

} // namespace jk::core
