/*
 * Stores a layout for each width index, both for list columns (width and display position) and for
 * panels (size and shown flag), and converts each to and from a text of comma-terminated integer
 * pairs. Set turns what it is given into the stored form. Decode returns nothing for a text whose
 * value count, ranges or positions are off, never a partial result. Encode fills each of the four
 * indexes from the nearest stored one, so a non-empty text always covers every index. An empty
 * store encodes as an empty text, which decodes back to an empty store.
 */
#include "core/DisplayWidths.h"

#include "core/IniFile.h"

#include <algorithm>
#include <numeric>

namespace jk::core {
namespace {

using Pair = std::array<int, 2>;

// The pairs of a width text: `pairs_per_index` pairs for each of the four width indexes, each
// value followed by ",". Nothing when the count is wrong or a value is not a number.
std::optional<std::vector<Pair>> ParsePairs(std::string_view text, int pairs_per_index) {
    std::vector<int> values;
    while (!text.empty()) {
        const auto comma = text.find(',');
        if (comma == std::string_view::npos) {
            return std::nullopt; // the last value lacks its ","
        }
        const auto value = IniFile::ParseInteger(text.substr(0, comma));
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        text.remove_prefix(comma + 1);
    }
    // For example, with 2 columns the text must hold 4 indexes x 2 columns x 2 = 16 values; any
    // other count is refused rather than read in part.
    if (values.size() != static_cast<std::size_t>(kWidthIndexCount * pairs_per_index * 2)) {
        return std::nullopt;
    }
    std::vector<Pair> pairs;
    // The count check above makes the value count even, so values[i + 1] always exists.
    for (std::size_t i = 0; i < values.size(); i += 2) {
        pairs.push_back({values[i], values[i + 1]});
    }
    return pairs;
}

void AppendPair(std::string& text, int first, int second) {
    text += std::to_string(first);
    text += ',';
    text += std::to_string(second);
    text += ',';
}

// The stored width index nearest to `index` (the lower one on a tie); -1 when none is stored.
template <typename Stored>
int NearestStored(const std::array<Stored, kWidthIndexCount>& layouts, int index,
                  bool (*stored)(const Stored&)) {
    // Distance 0 comes first, then the lower index before the higher one at each distance; for
    // example, with only indexes 0 and 2 stored, index 1 takes index 0.
    for (int distance = 0; distance < kWidthIndexCount; ++distance) {
        for (int candidate : {index - distance, index + distance}) {
            if (candidate >= 0 && candidate < kWidthIndexCount && stored(layouts[candidate])) {
                return candidate;
            }
        }
    }
    return -1;
}

bool ValidIndex(int width_index) {
    return width_index >= 0 && width_index < kWidthIndexCount;
}

} // namespace

// --- ColumnWidths ---------------------------------------------------------------------------

ColumnWidths::ColumnWidths(int columns) : columns_(std::max(columns, 0)) {}

bool ColumnWidths::Empty() const {
    return std::all_of(layouts_.begin(), layouts_.end(),
                       [](const auto& layout) { return layout.empty(); });
}

const std::vector<ColumnPlace>& ColumnWidths::At(int width_index) const {
    static const std::vector<ColumnPlace> kNone;
    // An out-of-range index gets a shared empty vector instead of failing.
    return ValidIndex(width_index) ? layouts_[width_index] : kNone;
}

void ColumnWidths::Set(int width_index, const std::vector<ColumnPlace>& layout) {
    if (!ValidIndex(width_index) || layout.empty() || columns_ == 0) {
        return;
    }
    // Entries beyond columns_ are dropped; for example, 5 entries for 3 columns use only the first
    // 3.
    const int given = std::min(static_cast<int>(layout.size()), columns_);
    std::vector<ColumnPlace>& stored = layouts_[width_index];
    std::vector<ColumnPlace> result(static_cast<std::size_t>(columns_));
    // The given columns in the order their positions say (ties keep column order) take the
    // places 0..given-1; the others follow in column order.
    std::vector<int> order(static_cast<std::size_t>(given));
    std::iota(order.begin(), order.end(), 0);
    // For example, positions {7, 2, 2} give order 1, 2, 0, so columns 1, 2 and 0 take places 0, 1
    // and 2. Stored positions are therefore always 0..given-1, whatever values were passed in.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return layout[a].position < layout[b].position; });
    for (int place = 0; place < given; ++place) {
        const int column = order[place];
        result[column] = {std::clamp(layout[column].width, 0, kMaxWidth), place};
    }
    for (int column = given; column < columns_; ++column) {
        // Columns not given keep their stored width when this index already had a layout
        // (otherwise 0) and take their own column number as position, which comes after every
        // given place.
        const int width = stored.empty() ? 0 : stored[column].width;
        result[column] = {width, column};
    }
    stored = std::move(result);
}

std::string ColumnWidths::Encode() const {
    std::string text;
    if (Empty()) {
        return text;
    }
    for (int index = 0; index < kWidthIndexCount; ++index) {
        // Empty() was false, so at least one layout is stored and the nearest index is never -1.
        const int from = NearestStored<std::vector<ColumnPlace>>(
            layouts_, index, [](const std::vector<ColumnPlace>& l) { return !l.empty(); });
        for (const ColumnPlace& column : layouts_[from]) {
            AppendPair(text, column.width, column.position);
        }
    }
    return text;
}

std::optional<ColumnWidths> ColumnWidths::Decode(std::string_view text, int columns) {
    ColumnWidths widths(columns);
    if (text.empty()) {
        return widths;
    }
    const auto pairs = ParsePairs(text, widths.columns_);
    // A non-empty text is refused when there are no columns.
    if (!pairs || widths.columns_ == 0) {
        return std::nullopt;
    }
    for (int index = 0; index < kWidthIndexCount; ++index) {
        std::vector<ColumnPlace> layout;
        std::vector<bool> taken(static_cast<std::size_t>(widths.columns_), false);
        for (int column = 0; column < widths.columns_; ++column) {
            const auto [width, position] = (*pairs)[index * widths.columns_ + column];
            // Positions must be a permutation of 0..columns-1 within each index; two columns at
            // position 1, for example, make the whole text fail.
            if (width < 0 || width > kMaxWidth || position < 0 || position >= widths.columns_ ||
                taken[position]) {
                return std::nullopt;
            }
            taken[position] = true;
            layout.push_back({width, position});
        }
        widths.layouts_[index] = std::move(layout);
    }
    return widths;
}

// --- PanelWidths ----------------------------------------------------------------------------

bool PanelWidths::Empty() const {
    return std::none_of(layouts_.begin(), layouts_.end(),
                        [](const auto& layout) { return layout.has_value(); });
}

const std::optional<PanelWidths::Layout>& PanelWidths::At(int width_index) const {
    static const std::optional<Layout> kNone;
    return ValidIndex(width_index) ? layouts_[width_index] : kNone;
}

void PanelWidths::Set(int width_index, const Layout& layout) {
    if (!ValidIndex(width_index)) {
        return;
    }
    // Sizes are clamped to 0..kMaxSize and the shown flags are copied; unlike the column Set, any
    // valid index is always overwritten.
    Layout clean = layout;
    for (Place& place : clean) {
        place.size = std::clamp(place.size, 0, kMaxSize);
    }
    layouts_[width_index] = clean;
}

std::string PanelWidths::Encode() const {
    std::string text;
    if (Empty()) {
        return text;
    }
    for (int index = 0; index < kWidthIndexCount; ++index) {
        const int from = NearestStored<std::optional<Layout>>(
            layouts_, index, [](const std::optional<Layout>& l) { return l.has_value(); });
        for (const Place& place : *layouts_[from]) {
            AppendPair(text, place.size, place.shown ? 1 : 0);
        }
    }
    return text;
}

std::optional<PanelWidths> PanelWidths::Decode(std::string_view text) {
    PanelWidths widths;
    if (text.empty()) {
        return widths;
    }
    const auto pairs = ParsePairs(text, kPanelCount);
    if (!pairs) {
        return std::nullopt;
    }
    for (int index = 0; index < kWidthIndexCount; ++index) {
        Layout layout;
        for (int panel = 0; panel < kPanelCount; ++panel) {
            const auto [size, shown] = (*pairs)[index * kPanelCount + panel];
            // The shown value must be exactly 0 or 1. Every index receives a layout, so a decoded
            // non-empty text fills all four.
            if (size < 0 || size > kMaxSize || (shown != 0 && shown != 1)) {
                return std::nullopt;
            }
            layout[panel] = {size, shown == 1};
        }
        widths.layouts_[index] = layout;
    }
    return widths;
}

} // namespace jk::core
