/*
 * Reads and edits tab-separated track record lines. TrackRecord keeps the line plus the uint16_t
 * offsets of its first 55 tabs, recomputed by Index after every change, and falls back to
 * ScanField for lines too long for those offsets. The free line-level functions either scan the
 * text directly or wrap it in a temporary TrackRecord and return the edited line. CompareDbText
 * orders texts with an ASCII fast path and hands non-ASCII differences to core::CompareIgnoreCase.
 * View codes are single code points kept in a UserViews text, and MakeSubTrackRecords copies a
 * parent record once per description line and overwrites its per-piece fields.
 */
#include "database/TrackRecord.h"

#include "core/TextUtils.h"
#include "core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jk::database {

namespace {

// The largest offset a uint16_t entry of ends_ can hold; longer lines are never indexed and are
// scanned instead.
constexpr std::size_t kMaxShortLine = std::numeric_limits<std::uint16_t>::max();

using core::TrimView;

// The stored text of field n by scanning: the text after the (n-1)th tab up to the next one.
std::string_view ScanField(std::string_view line, int field) {
    if (field < 1) {
        return {};
    }
    std::size_t start = 0;
    // Skips field-1 tabs: in "a\tb\tc", field 3 skips the tabs at 1 and 3 and returns "c", while
    // field 4 finds no third tab and returns empty.
    for (int i = 1; i < field; ++i) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            return {};
        }
        start = tab + 1;
    }
    const std::size_t end = line.find('\t', start);
    return line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
}

// Tabs and line breaks would split the record; they become blanks.
std::string CleanFieldValue(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

unsigned char AsciiFold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool ParseInt64(std::string_view text, std::int64_t& value) {
    text = TrimView(text);
    if (text.empty()) {
        return false;
    }
    // Only an optional '-' followed by ASCII digits passes, so "+5" and "5 x" fail; from_chars
    // then reports a value that does not fit, such as twenty nines, as out of range and the
    // function returns false.
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty()) {
        return false;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    return err == std::errc() && end == text.data() + text.size();
}

} // namespace

// --- TrackRecord ---------------------------------------------------------------------------

TrackRecord::TrackRecord(std::string line) : line_(std::move(line)) {
    Index();
}

void TrackRecord::SetLine(std::string line) {
    line_ = std::move(line);
    Index();
}

void TrackRecord::Index() {
    // Decided before scanning so that note_tab knows whether offsets may be stored at all.
    long_line_ = line_.size() > kMaxShortLine;
    const char* data = line_.data();
    const std::size_t size = line_.size();
    std::size_t tabs = 0;
    auto note_tab = [&](std::size_t pos) {
        // Only the first 55 tabs get an offset, but every tab is counted, so TabCount can exceed
        // 55 on a damaged line.
        if (tabs < static_cast<std::size_t>(kFieldCount) && !long_line_) {
            ends_[tabs] = static_cast<std::uint16_t>(pos);
        }
        ++tabs;
    };
    std::size_t pos = 0;
    has_nul_ = false;
#if defined(__SSE2__)
    // Opening a database indexes every line; sixteen bytes at a time keeps that close to the
    // cost of reading the file. The same pass notes NUL bytes for the integrity check.
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i nul = _mm_setzero_si128();
    for (; pos + 16 <= size; pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        has_nul_ = has_nul_ || _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, nul)) != 0;
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab)));
        // Bit k of the mask marks a tab at pos+k; ctz takes the lowest set bit and mask &= mask -
        // 1 clears it. Tabs at bytes 3 and 9 give mask 0x208, noting pos+3 and then pos+9 in
        // ascending order.
        while (mask != 0) {
            note_tab(pos + static_cast<std::size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
#endif
    // Handles the last bytes that do not fill sixteen, or the whole line when SSE2 is not
    // available.
    for (; pos < size; ++pos) {
        if (data[pos] == '\t') {
            note_tab(pos);
        } else if (data[pos] == '\0') {
            has_nul_ = true;
        }
    }
    if (!long_line_) {
        // A field without a closing tab ends at the line's end: in "a\tb", ends_[0] is 1 and the
        // rest are 3, so field 2 runs from 2 to 3 and reads "b".
        for (std::size_t i = tabs; i < static_cast<std::size_t>(kFieldCount); ++i) {
            ends_[i] = static_cast<std::uint16_t>(size);
        }
    }
    // Saturates rather than wraps, so a line with more than 65535 tabs still reports a large
    // count.
    tab_count_ = static_cast<std::uint16_t>(
        std::min<std::size_t>(tabs, std::numeric_limits<std::uint16_t>::max()));
}

std::string_view TrackRecord::RawField(int field) const {
    // The field just after the last tab is allowed, since it runs to the end of the line; any
    // later field is empty.
    if (field < 1 || field > kFieldCount || field > TabCount() + 1) {
        return {};
    }
    if (long_line_) {
        return ScanField(line_, field);
    }
    // A field starts one byte past the tab that ends the field before it.
    const std::size_t start =
        field == 1 ? 0 : static_cast<std::size_t>(ends_[static_cast<std::size_t>(field - 2)]) + 1;
    const std::size_t end = ends_[static_cast<std::size_t>(field - 1)];
    if (start > end) {
        return {};
    }
    return std::string_view(line_).substr(start, end - start);
}

std::string TrackRecord::Field(int field) const {
    return std::string(TrimView(RawField(field)));
}

bool TrackRecord::SetField(int field, std::string_view value) {
    if (field < 1 || field > kFieldCount) {
        return false;
    }
    const std::string clean = CleanFieldValue(value);
    // Compares with the stored text untrimmed, so a stored " x" is still rewritten to "x".
    if (RawField(field) == clean) {
        return false;
    }
    // Appends tabs until field `field` has its closing tab: a line with 2 tabs and field 5 gets 3
    // more. tab_count_ is raised by hand because Index only runs at the end.
    while (TabCount() < field) {
        line_.push_back('\t');
        ++tab_count_;
    }
    // Field `field` now ends with a tab; find its bounds by scanning (the offsets may be stale).
    std::size_t start = 0;
    // Rescans because ends_ does not cover the appended tabs and is unused for long lines.
    for (int i = 1; i < field; ++i) {
        start = line_.find('\t', start) + 1;
    }
    const std::size_t end = line_.find('\t', start);
    line_.replace(start, end - start, clean);
    // The replacement shifts every later offset, so the whole line is indexed again.
    Index();
    return true;
}

// --- Line-level operations -----------------------------------------------------------------

std::string GetLineField(std::string_view line, int field) {
    return std::string(TrimView(ScanField(line, field)));
}

std::int64_t GetLineFieldInt(std::string_view line, int field) {
    std::int64_t value = 0;
    // A failed parse and a stored "0" both give 0.
    return ParseInt64(ScanField(line, field), value) ? value : 0;
}

double GetLineFieldFloat(std::string_view line, int field) {
    std::string text(TrimView(ScanField(line, field)));
    if (text.empty()) {
        return 0.0;
    }
    // Every comma is replaced, so "1,25" reads 1.25 but "1,000.5" becomes "1.000.5", leaves text
    // after the value and gives 0.
    for (char& c : text) {
        if (c == ',') {
            c = '.'; // files written under a locale with a decimal comma
        }
    }
    // from_chars takes neither a leading "+" nor a leading ".": accept the plain forms only.
    const char first = text.front();
    if (!((first >= '0' && first <= '9') || first == '-' || first == '.')) {
        return 0.0;
    }
    double value = 0.0;
    const auto [end, err] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Fixed format does not read an exponent: "1e3" stops at 'e', leaves text unread and gives 0.
    if (err != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

bool LineFieldIsSet(std::string_view line, int field) {
    const std::string_view text = TrimView(ScanField(line, field));
    // Only the exact text "0" counts as unset; "00" or "0.0" count as set.
    return !text.empty() && text != "0";
}

std::string SetLineField(std::string_view line, int field, std::string_view value) {
    TrackRecord record{std::string(line)};
    // When SetField declines, the record's line is still the copy of `line`, so the input comes
    // back unchanged.
    record.SetField(field, value);
    return record.Line();
}

bool SetListField(std::vector<std::string>& list, int entry, int field, std::string_view value) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= list.size()) {
        return false;
    }
    TrackRecord record{list[static_cast<std::size_t>(entry)]};
    if (!record.SetField(field, value)) {
        return false;
    }
    // The entry is written back only when the field actually changed.
    list[static_cast<std::size_t>(entry)] = record.Line();
    return true;
}

FileKind FileKindOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // Only '/' separates directories, so a dot in a directory name, as in "dir.d/file", is never
    // taken as the extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return FileKind::Other;
    }
    // The extension is the text from the last dot on: "a.mp3.lnk" gives ".LNK", and a name ".mp3"
    // gives ".MP3".
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        c = AsciiUpper(c);
    }
    if (ext == ".MP3") {
        return FileKind::Mp3;
    }
    if (ext == ".WAV") {
        return FileKind::Wav;
    }
    if (ext == ".JKL") {
        return FileKind::Playlist;
    }
    if (ext == ".M3U") {
        return FileKind::M3u;
    }
    return FileKind::Other;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        const char c = text[pos];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, pos - start));
            // CR LF counts as one break, so "a\r\n\nb" gives "a", "", "b".
            if (c == '\r' && pos + 1 < size && text[pos + 1] == '\n') {
                ++pos;
            }
            start = pos + 1;
        }
        ++pos;
    }
    // After a final break start equals size, so no empty last line is added.
    if (start < size) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

int CompareDbText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const char* pa = a.data();
    const char* pb = b.data();
    std::size_t i = 0;
    // Equal texts share their leading bytes: skip those whole, then fold where they differ.
    while (i < n) {
        // Bytes equal in both texts are skipped without folding.
        while (i < n && pa[i] == pb[i]) {
            ++i;
        }
        if (i == n) {
            break;
        }
        const auto ca = static_cast<unsigned char>(pa[i]);
        const auto cb = static_cast<unsigned char>(pb[i]);
        if ((ca | cb) >= 0x80) {
            // Restart at the last ASCII boundary: the bytes before it are identical whole
            // characters in both texts, so the rest decides the order.
            std::size_t from = i;
            // Steps back over bytes of 0x80 and above to the start of the character: for two
            // two-byte characters with the same lead byte, the comparison restarts at that lead
            // byte and sees both whole characters. Since bytes before i are equal, scanning a
            // alone is enough.
            while (from > 0 && static_cast<unsigned char>(pa[from - 1]) >= 0x80) {
                --from;
            }
            return core::CompareIgnoreCase(a.substr(from), b.substr(from));
        }
        // ASCII letters fold to lower case, so "_x" sorts before "Ax": 'A' folds to 'a' (0x61),
        // which is above '_' (0x5F).
        const unsigned char fa = AsciiFold(ca);
        const unsigned char fb = AsciiFold(cb);
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
        ++i;
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // One text is a prefix of the other byte for byte; a trailing non-ASCII tail may still
    // need decoding (an invalid byte sorts after every character), so let the full rule decide.
    const std::string_view longer = a.size() > b.size() ? a : b;
    if (static_cast<unsigned char>(longer[n]) >= 0x80 ||
        (n > 0 && static_cast<unsigned char>(longer[n - 1]) >= 0x80)) {
        std::size_t from = n;
        while (from > 0 && static_cast<unsigned char>(pa[from - 1]) >= 0x80) {
            --from;
        }
        return core::CompareIgnoreCase(a.substr(from), b.substr(from));
    }
    // With an ASCII boundary at the split the shorter text sorts first: "abc" before "abcd".
    return a.size() < b.size() ? -1 : 1;
}

// --- View codes ----------------------------------------------------------------------------

bool IsComputedViewKind(ViewKind kind) {
    const int k = static_cast<int>(kind);
    // Relies on vkAll to vkPlaylist being the contiguous numbers 2 to 8.
    return k >= static_cast<int>(ViewKind::vkAll) && k <= static_cast<int>(ViewKind::vkPlaylist);
}

std::string ViewCode(int view_index) {
    if (view_index < 0 || view_index >= kViewCount) {
        return " ";
    }
    std::string out;
    // View 0 is U+0032, a one-byte character; view 83 is 50 + 83 = 133, which needs two bytes in
    // UTF-8.
    core::AppendUtf8(out, kFirstViewCode + static_cast<char32_t>(view_index));
    return out;
}

namespace {

bool HoldsCodePoint(std::string_view text, char32_t code) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const core::Utf8Char ch = core::DecodeUtf8Char(text, pos);
        // Decoded characters are compared rather than bytes, so a code's bytes inside another
        // character never match.
        if (ch.valid && ch.code_point == code) {
            return true;
        }
        pos += ch.length;
    }
    return false;
}

} // namespace

bool AddViewCode(int view_index, std::string& user_views, ViewKind kind) {
    if (view_index < 0 || view_index >= kViewCount || IsComputedViewKind(kind)) {
        return false;
    }
    const char32_t code = kFirstViewCode + static_cast<char32_t>(view_index);
    // A code already present is not added again, so each view appears at most once from this
    // function.
    if (HoldsCodePoint(user_views, code)) {
        return false;
    }
    core::AppendUtf8(user_views, code);
    return true;
}

bool RemoveViewCode(int view_index, std::string& user_views) {
    if (view_index < 0 || view_index >= kViewCount) {
        return false;
    }
    const char32_t code = kFirstViewCode + static_cast<char32_t>(view_index);
    std::string out;
    out.reserve(user_views.size());
    bool changed = false;
    std::size_t pos = 0;
    while (pos < user_views.size()) {
        const core::Utf8Char ch = core::DecodeUtf8Char(user_views, pos);
        if (ch.valid && ch.code_point == code) {
            changed = true;
        } else {
            // Every other character, valid or not, is copied through byte for byte.
            out.append(user_views, pos, ch.length);
        }
        pos += ch.length;
    }
    if (changed) {
        user_views = std::move(out);
    }
    return changed;
}

// --- Sub-tracks ----------------------------------------------------------------------------

std::vector<std::string> MakeSubTrackRecords(std::string_view parent, std::string_view description,
                                             std::string_view volume_root) {
    std::vector<std::string> records;
    std::vector<std::string> numbers_made;
    const std::string parent_key = GetLineField(parent, DatabaseKey);
    for (const std::string_view line : SplitLines(description)) {
        // Items "name=value" separated by tabs; names compared ignoring case.
        struct Item {
            std::string name;
            std::string value;
        };
        std::vector<Item> items;
        std::size_t start = 0;
        // `<=` also visits the empty item after a trailing tab; the loop ends when start passes
        // the line's size. Items without '=' are dropped.
        while (start <= line.size()) {
            std::size_t tab = line.find('\t', start);
            if (tab == std::string_view::npos) {
                tab = line.size();
            }
            const std::string_view item = line.substr(start, tab - start);
            const std::size_t eq = item.find('=');
            if (eq != std::string_view::npos) {
                items.push_back({std::string(TrimView(item.substr(0, eq))),
                                 std::string(TrimView(item.substr(eq + 1)))});
            }
            start = tab + 1;
        }
        // With a name repeated, the first item wins; a missing name gives empty text.
        auto value_of = [&items](std::string_view name) -> std::string {
            for (const Item& item : items) {
                if (core::EqualsIgnoreCase(item.name, name)) {
                    return item.value;
                }
            }
            return {};
        };

        const std::string number_text = value_of("SubTrack");
        // Digits only, so "+3" or "3a" skip the line.
        if (number_text.empty() ||
            number_text.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string number = core::PadLeftZeros(number_text, 2);
        bool repeated = false;
        // "3" and "03" both pad to "03", so the second line with either is skipped as a repeat.
        for (const std::string& made : numbers_made) {
            repeated = repeated || made == number;
        }
        if (repeated) {
            continue;
        }
        numbers_made.push_back(number);

        // Each piece starts as a full copy of the parent, so every field not set below keeps the
        // parent's text.
        TrackRecord record{std::string(parent)};
        record.SetField(SubTrack, number);
        record.SetField(DatabaseKey, parent_key + std::string(kSubTrackKeyMark) + number);
        record.SetField(AlbumArtist, value_of("AlbArtist"));
        record.SetField(TrackArtist, value_of("TrArtist"));
        record.SetField(Composer, value_of("Composer"));
        record.SetField(Conductor, value_of("Conductor"));
        record.SetField(Comment, value_of("Comment"));
        record.SetField(TrackTitle, value_of("Track"));
        const std::string start_text = value_of("Start");
        // The text is stored as given, even when not numeric; only the FadeOutStart sum counts it
        // as 0.
        record.SetField(StartTime, start_text);
        record.SetField(FadeInDuration, value_of("FadeIn"));
        std::int64_t start_ms = 0;
        if (!ParseInt64(start_text, start_ms)) {
            start_ms = 0;
        }
        std::int64_t length_ms = 0;
        std::int64_t end_ms = 0;
        // Start 1000 and Length 5000 store "6000"; a bad Length or a sum that overflows int64
        // stores "-1".
        if (ParseInt64(value_of("Length"), length_ms) &&
            !__builtin_add_overflow(start_ms, length_ms, &end_ms)) {
            record.SetField(FadeOutStart, std::to_string(end_ms));
        } else {
            record.SetField(FadeOutStart, "-1");
        }
        record.SetField(FadeOutDuration, value_of("FadeOut"));
        record.SetField(FileName, volume_root);
        records.push_back(record.Line());
    }
    return records;
}

} // namespace jk::database
