#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jk::core {

// The main window's size steps ([MainForm] "WidthIndex" 0..3). The column and panel layouts are
// kept once per step, so each size of the window keeps its own.
inline constexpr int kWidthIndexCount = 4;

// One column of a list pane: its width in pixels (0: not known, the pane's default width stays)
// and its place counted from the left (0 first).
struct ColumnPlace {
    int width = 0;
    int position = 0;
    bool operator==(const ColumnPlace&) const = default;
};

// A list pane's column layouts, one per width index, as the settings keep them ([Display]
// "LTColWidths", "TLColWidths", "PLColWidths", "SLColWidths"): for each width index in turn one
// pair width, position per column, each value followed by ",".
class ColumnWidths {
public:
    // Columns in each pane's text. A window may show fewer: the rest are kept as they were read.
    static constexpr int kLibTreeColumns = 14;
    static constexpr int kTrackListColumns = 13;
    static constexpr int kPlayListColumns = 15;
    static constexpr int kSavedListColumns = 3;
    // Widths beyond this are damage.
    static constexpr int kMaxWidth = 32767;

    // Nothing stored for any width index.
    explicit ColumnWidths(int columns);

    int Columns() const { return columns_; }
    bool Empty() const;
    // The layout of `width_index` in column order (Columns() entries), or an empty list when
    // none is stored or the index is not 0..3.
    const std::vector<ColumnPlace>& At(int width_index) const;
    // Stores the layout of the first layout.size() columns (extra entries are ignored) for
    // `width_index`; the other columns keep their stored width (0 when none) and are placed after
    // them. Positions are renumbered 0.. in the order they give, so the result is always a valid
    // layout. Does nothing for an empty layout or an index that is not 0..3.
    void Set(int width_index, const std::vector<ColumnPlace>& layout);

    // The settings text; empty when nothing is stored. A width index that has no layout of its
    // own takes that of the nearest stored one, so the text always holds all four.
    [[nodiscard]] std::string Encode() const;
    // Reads a settings text. An empty text stores nothing. A damaged text (a count of values
    // other than 4 x columns x 2, text where a number belongs, a width outside 0..kMaxWidth,
    // positions of one width index that are not 0..columns-1 once each) gives nothing: the
    // caller then keeps the pane's default layout.
    [[nodiscard]] static std::optional<ColumnWidths> Decode(std::string_view text, int columns);

private:
    int columns_;
    std::array<std::vector<ColumnPlace>, kWidthIndexCount> layouts_;
};

// The sizes and shown states of the main window's panels, per width index ([Display]
// "OtherWidths"): for each width index in turn seven pairs size, shown ("1" or "0"), each value
// followed by ",". A size of 0 is not known: the window's default size stays.
class PanelWidths {
public:
    enum Panel : int {
        kLibHeader = 0,      // height of the library header (view bar), 27..80 when applied
        kLibTree = 1,        // width of the library's left panel (the tree)
        kPlayList = 2,       // height of the playlist above the saved lists
        kPlaylistMaster = 3, // width of the playlist panel
        kLibrary = 4,        // width of the library panel; shown or hidden
        kTrackList = 5,      // width of the track list; shown or hidden
        kSavedList = 6,      // height of the saved lists; shown or hidden
        kPanelCount = 7,
    };
    static constexpr int kMinLibHeaderHeight = 27;
    static constexpr int kMaxLibHeaderHeight = 80;
    static constexpr int kMaxSize = 32767;

    struct Place {
        int size = 0;
        bool shown = true;
        bool operator==(const Place&) const = default;
    };
    using Layout = std::array<Place, kPanelCount>;

    bool Empty() const;
    // The layout of `width_index`; nothing when none is stored or the index is not 0..3.
    const std::optional<Layout>& At(int width_index) const;
    // Does nothing for an index that is not 0..3.
    void Set(int width_index, const Layout& layout);

    // As ColumnWidths::Encode and ColumnWidths::Decode: an empty text stores nothing; a damaged
    // one (a count other than 4 x 7 x 2, a size outside 0..kMaxSize, a shown state other than
    // 0 or 1) gives nothing.
    [[nodiscard]] std::string Encode() const;
    [[nodiscard]] static std::optional<PanelWidths> Decode(std::string_view text);

private:
    std::array<std::optional<Layout>, kWidthIndexCount> layouts_;
};

} // namespace jk::core
