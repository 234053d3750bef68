#include "database/Database.h"

#include "core/Dialogs.h"
#include "core/SideBySide.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/RecordDisplay.h"

#include <algorithm>
#include <numeric>

namespace jk::database {

namespace {

const std::string kEmptyLine;

// Below this many records a second thread costs more than it saves.
constexpr int kRecordsWorthAThread = 20000;

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string CleanViewNameText(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

// True when `text` begins with `prefix`, ignoring case.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    if (text.size() >= prefix.size() && CompareDbText(text.substr(0, prefix.size()), prefix) == 0) {
        return true;
    }
    // Case folding may change a character's byte length: compare by characters.
    const std::size_t chars = core::Utf8Length(prefix);
    return core::EqualsIgnoreCase(core::Utf8Substr(text, 0, chars), prefix);
}

// Many texts kept in one buffer, so building the sort texts of a large list costs two
// allocations instead of one per record.
class TextArena {
public:
    explicit TextArena(std::size_t count, std::size_t bytes_hint) {
        starts_.reserve(count + 1);
        buffer_.reserve(bytes_hint);
    }
    std::string& Buffer() { return buffer_; }
    void EndText() { starts_.push_back(static_cast<std::uint32_t>(buffer_.size())); }
    void Begin() { starts_.push_back(0); }
    std::string_view Text(std::size_t i) const {
        const std::uint32_t begin = starts_[i];
        return std::string_view(buffer_).substr(begin, starts_[i + 1] - begin);
    }

private:
    std::string buffer_;
    std::vector<std::uint32_t> starts_;
};

} // namespace

Database::Database() {
    LoadDefaultViewNames();
}

// --- The list --------------------------------------------------------------------------------

int Database::TabCount(int index) const {
    return ValidIndex(index) ? records_[static_cast<std::size_t>(index)].TabCount() : 0;
}

bool Database::HasNul(int index) const {
    return ValidIndex(index) && records_[static_cast<std::size_t>(index)].HasNul();
}

const std::string& Database::GetRecordLine(int index) const {
    return ValidIndex(index) ? records_[static_cast<std::size_t>(index)].Line() : kEmptyLine;
}

bool Database::SetRecordLine(int index, std::string line) {
    if (!ValidIndex(index)) {
        return false;
    }
    records_[static_cast<std::size_t>(index)].SetLine(std::move(line));
    return true;
}

int Database::AppendRecord(std::string line) {
    records_.emplace_back(std::move(line));
    marks_.push_back(0);
    indexed_count_ = -1;
    return Count() - 1;
}

bool Database::DeleteRecord(int index) {
    if (!ValidIndex(index)) {
        return false;
    }
    records_.erase(records_.begin() + index);
    marks_.erase(marks_.begin() + index);
    indexed_count_ = -1;
    return true;
}

void Database::Clear() {
    records_.clear();
    marks_.clear();
    key_index_.clear();
    filis_.clear();
    album_index_.clear();
    indexed_count_ = -1;
    sort_pending_ = false;
    removal_pending_ = false;
    view_reload_ = false;
}

// --- Field access ----------------------------------------------------------------------------

std::string Database::GetDbField(int index, int field) const {
    return std::string(TrimView(GetDbFieldRaw(index, field)));
}

std::string_view Database::GetDbFieldRaw(int index, int field) const {
    if (!ValidIndex(index)) {
        return {};
    }
    return records_[static_cast<std::size_t>(index)].RawField(field);
}

std::int64_t Database::GetDbFieldInt(int index, int field) const {
    return GetLineFieldInt(GetDbFieldRaw(index, field), 1);
}

double Database::GetDbFieldFloat(int index, int field) const {
    return GetLineFieldFloat(GetDbFieldRaw(index, field), 1);
}

bool Database::SetDbField(int index, std::string_view value, int field) {
    if (!ValidIndex(index)) {
        return false;
    }
    if (!records_[static_cast<std::size_t>(index)].SetField(field, value)) {
        return false;
    }
    StartSaveCountdown();
    if (sort_pending_ && (marks_[static_cast<std::size_t>(index)] & MarkInView) != 0) {
        view_reload_ = true;
    }
    return true;
}

bool Database::SetDbFieldInt(int index, std::int64_t value, int field) {
    return SetDbField(index, core::IntToField(value), field);
}

bool Database::SetDbFieldFlag(int index, bool value, int field) {
    return SetDbField(index, core::BoolToFlag(value), field);
}

bool Database::CopyDbField(int source, int destination, int field) {
    if (!ValidIndex(source)) {
        return false;
    }
    return SetDbField(destination, GetDbField(source, field), field);
}

bool Database::DbFieldIsSet(int index, int field) const {
    const std::string_view text = TrimView(GetDbFieldRaw(index, field));
    return !text.empty() && text != "0";
}

bool Database::IsFavorite(int index) const {
    return DbFieldIsSet(index, Favorite);
}

bool Database::IsSubTrack(int index) const {
    return GetDbFieldRaw(index, DatabaseKey).find(kSubTrackKeyMark) != std::string_view::npos;
}

int Database::ParentIndex(int index) const {
    if (!ValidIndex(index)) {
        return -1;
    }
    const std::string_view key = TrimView(GetDbFieldRaw(index, DatabaseKey));
    const std::size_t mark = key.find(kSubTrackKeyMark);
    if (mark == std::string_view::npos) {
        return index;
    }
    return FindDbKey(key.substr(0, mark));
}

std::string Database::GetTrackFile(int index) const {
    const int owner = ParentIndex(index);
    return owner < 0 ? std::string() : GetDbField(owner, FileName);
}

FileKind Database::TrackFileKind(int index) const {
    const int owner = ParentIndex(index);
    return owner < 0 ? FileKind::Other : FileKindOf(GetDbField(owner, FileName));
}

// --- Key index -------------------------------------------------------------------------------

namespace {

// The key index holds record positions; a position left stale by a deletion reads as empty.
struct KeyOf {
    const Database& db;
    std::string_view operator()(int index) const {
        return TrimView(db.GetDbFieldRaw(index, DatabaseKey));
    }
};

} // namespace

int Database::FindDbKey(std::string_view key) const {
    key = TrimView(key);
    if (key.empty()) {
        return -1;
    }
    const KeyOf key_of{*this};
    const auto it = std::lower_bound(
        key_index_.begin(), key_index_.end(), key,
        [&](int entry, std::string_view k) { return CompareDbText(key_of(entry), k) < 0; });
    if (it == key_index_.end() || CompareDbText(key_of(*it), key) != 0) {
        return -1;
    }
    return *it;
}

int Database::NextSubTrack(int index) const {
    if (!ValidIndex(index)) {
        return -1;
    }
    const KeyOf key_of{*this};
    const std::string_view key = key_of(index);
    if (key.empty()) {
        return -1;
    }
    const std::size_t mark = key.find(kSubTrackKeyMark);
    const std::string prefix =
        std::string(key.substr(0, mark == std::string_view::npos ? key.size() : mark)) +
        std::string(kSubTrackKeyMark);
    // A parent starts at the first key beginning with its prefix (other files' keys may sort
    // between the parent's and its sub-tracks'); a sub-track steps to the entry after its own.
    const std::string_view from = mark == std::string_view::npos ? std::string_view(prefix) : key;
    auto it = std::lower_bound(
        key_index_.begin(), key_index_.end(), from,
        [&](int entry, std::string_view k) { return CompareDbText(key_of(entry), k) < 0; });
    if (mark != std::string_view::npos) {
        if (it == key_index_.end() || CompareDbText(key_of(*it), key) != 0) {
            return -1;
        }
        ++it;
    }
    if (it == key_index_.end() || *it == index || !StartsWithIgnoreCase(key_of(*it), prefix)) {
        return -1;
    }
    return *it;
}

void Database::BuildDBKeyIndex() {
    const KeyOf key_of{*this};
    std::vector<std::string_view> record_keys(records_.size());
    for (int i = 0; i < Count(); ++i) {
        record_keys[static_cast<std::size_t>(i)] = key_of(i);
    }
    BuildDBKeyIndex(record_keys);
}

void Database::BuildDBKeyIndex(const std::vector<std::string_view>& record_keys) {
    std::vector<std::pair<std::string_view, int>> keys;
    keys.reserve(records_.size());
    bool all_ascii = true;
    for (int i = 0; i < Count(); ++i) {
        const std::string_view key = record_keys[static_cast<std::size_t>(i)];
        if (!key.empty()) { // a record without a key cannot be found
            keys.emplace_back(key, i);
            for (const char c : key) {
                all_ascii = all_ascii && static_cast<unsigned char>(c) < 0x80;
            }
        }
    }
    if (all_ascii) {
        // Made keys are plain ASCII: folding them once into one buffer lets the sort compare
        // bytes, which orders exactly as CompareDbText does for ASCII text.
        std::string folded;
        folded.reserve(keys.size() * 24);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans; // offset, length
        spans.reserve(keys.size());
        for (const auto& [key, index] : keys) {
            spans.emplace_back(static_cast<std::uint32_t>(folded.size()),
                               static_cast<std::uint32_t>(key.size()));
            for (const char c : key) {
                folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        auto text_of = [&](std::uint32_t n) {
            return std::string_view(folded).substr(spans[n].first, spans[n].second);
        };
        // The first eight bytes as one big-endian number decide most comparisons at once.
        struct Item {
            std::uint64_t prefix;
            std::uint32_t n;
        };
        std::vector<Item> order(keys.size());
        for (std::uint32_t n = 0; n < order.size(); ++n) {
            const std::string_view text = text_of(n);
            std::uint64_t prefix = 0;
            for (std::size_t b = 0; b < 8; ++b) {
                prefix =
                    (prefix << 8) | (b < text.size() ? static_cast<unsigned char>(text[b]) : 0u);
            }
            order[n] = Item{prefix, n};
        }
        // Ties go to the lower index, so of duplicate keys the first record is the one found.
        std::sort(order.begin(), order.end(), [&](const Item& a, const Item& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            const int c = text_of(a.n).compare(text_of(b.n));
            return c != 0 ? c < 0 : keys[a.n].second < keys[b.n].second;
        });
        key_index_.clear();
        key_index_.reserve(keys.size());
        for (std::size_t n = 0; n < order.size(); ++n) {
            if (n == 0 || text_of(order[n - 1].n) != text_of(order[n].n)) {
                key_index_.push_back(keys[order[n].n].second);
            }
        }
        indexed_count_ = Count();
        return;
    }
    // Ties go to the lower index, so of duplicate keys the first record is the one found.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        const int order = CompareDbText(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    key_index_.clear();
    key_index_.reserve(keys.size());
    for (std::size_t n = 0; n < keys.size(); ++n) {
        if (n == 0 || CompareDbText(keys[n - 1].first, keys[n].first) != 0) {
            key_index_.push_back(keys[n].second);
        }
    }
    indexed_count_ = Count();
}

// --- Marks -----------------------------------------------------------------------------------

bool Database::HasMark(int index, RecordMark mark) const {
    return ValidIndex(index) && (marks_[static_cast<std::size_t>(index)] & mark) != 0;
}

void Database::SetMark(int index, RecordMark mark) {
    if (!ValidIndex(index)) {
        return;
    }
    marks_[static_cast<std::size_t>(index)] |= mark;
    if (mark == MarkRemove || mark == MarkDeleteFile) {
        removal_pending_ = true;
    }
}

void Database::ClearMark(int index, RecordMark mark) {
    if (ValidIndex(index)) {
        marks_[static_cast<std::size_t>(index)] &= static_cast<std::uint8_t>(~mark);
    }
}

void Database::ClearMarks(int index) {
    if (ValidIndex(index)) {
        marks_[static_cast<std::size_t>(index)] = 0;
    }
}

void Database::SetMarksInViewOnly(int index) {
    if (ValidIndex(index)) {
        marks_[static_cast<std::size_t>(index)] = MarkInView;
    }
}

std::uint8_t Database::Marks(int index) const {
    return ValidIndex(index) ? marks_[static_cast<std::size_t>(index)] : 0;
}

void Database::MarkForRemoval(int index) {
    if (!ValidIndex(index)) {
        return;
    }
    SetMark(index, MarkRemove);
    if (IsSubTrack(index)) {
        return;
    }
    if (indexed_count_ != Count()) {
        BuildDBKeyIndex();
    }
    int guard = Count();
    for (int sub = NextSubTrack(index); sub >= 0 && guard-- > 0; sub = NextSubTrack(sub)) {
        SetMark(sub, MarkRemove);
    }
}

// --- Changes in place ------------------------------------------------------------------------

std::string Database::AlbumText(int index) const {
    std::string text(TrimView(GetDbFieldRaw(index, AlbumTitle)));
    text += TrimView(GetDbFieldRaw(index, AlbumArtist));
    return text;
}

void Database::CheckSortPosition(int first, int last) {
    if (records_.empty()) {
        return;
    }
    first = std::clamp(first, 0, Count() - 1);
    last = std::clamp(last, 0, Count() - 1);
    if (static_cast<int>(filis_.size()) != Count()) {
        sort_pending_ = true;
    }
    const int mode = view_mode_;
    auto position_text = [&](int i) {
        std::string text = GroupValue(i);
        for (int field : {AlbumTitle, TrackNumber, SubTrack, TrackTitle}) {
            text += '\t';
            text += TrimView(GetDbFieldRaw(i, field));
        }
        text += '\t';
        return text;
    };
    for (int i = first; i <= last && !sort_pending_; ++i) {
        const std::string own = position_text(i);
        const std::string group = GroupValue(i);
        const std::string album = AlbumText(i);
        for (int neighbour : {i - 1, i + 1}) {
            if (!ValidIndex(neighbour)) {
                continue;
            }
            const std::string other = position_text(neighbour);
            if ((neighbour < i && other > own) || (neighbour > i && own > other)) {
                sort_pending_ = true;
                break;
            }
            const Filis& a = filis_[static_cast<std::size_t>(i)];
            const Filis& b = filis_[static_cast<std::size_t>(neighbour)];
            const bool same_group = CompareDbText(group, GroupValue(neighbour)) == 0;
            const bool same_album = CompareDbText(album, AlbumText(neighbour)) == 0;
            if (mode != 5 && (same_group != (a.first_of_group == b.first_of_group) ||
                              same_album != (a.first_of_album == b.first_of_album))) {
                sort_pending_ = true;
                break;
            }
        }
    }
    if (sort_pending_) {
        view_reload_ = true;
    }
}

void Database::SetSubTracksField(int parent, std::string_view value, int field) {
    int guard = Count();
    for (int sub = NextSubTrack(parent); sub >= 0 && guard-- > 0; sub = NextSubTrack(sub)) {
        if (SetDbField(sub, value, field)) {
            CheckSortPosition(sub, sub);
        }
    }
}

// --- Sorting and indexes ---------------------------------------------------------------------

std::string Database::GroupValue(int index) {
    return GetGroupValue(*this, index, view_mode_);
}

void Database::DoAppropriateDbSort() {
    DoAppropriateDbSort(nullptr, nullptr);
}

void Database::DoAppropriateDbSort(std::vector<std::string>* groups_out, KeyCopies* keys_out) {
    const std::size_t count = records_.size();
    std::vector<std::string> groups;
    if (groups_out != nullptr) {
        groups.reserve(count);
    }
    if (keys_out != nullptr) {
        keys_out->text.clear();
        keys_out->text.reserve(count * 24);
        keys_out->ends.clear();
        keys_out->ends.reserve(count);
    }
    TextArena texts(count, count * 96);
    texts.Begin();
    std::string& out = texts.Buffer();
    auto field = [this](int i, int f) { return TrimView(GetDbFieldRaw(i, f)); };
    // Every mode's sort text ends with the track's place in its album.
    auto append_track = [&](int i) {
        out += field(i, TrackNumber);
        out += '\t';
        out += field(i, SubTrack);
        out += '\t';
        out += field(i, TrackTitle);
        out += '\t';
    };
    for (std::size_t n = 0; n < count; ++n) {
        const int i = static_cast<int>(n);
        std::string group = GroupValue(i);
        if (keys_out != nullptr) {
            // Copied while the record is at hand: the key index needs every key again.
            keys_out->text += TrimView(GetDbFieldRaw(i, DatabaseKey));
            keys_out->ends.push_back(static_cast<std::uint32_t>(keys_out->text.size()));
        }
        switch (view_mode_) {
        case 0:
        case 1:
            out += group;
            out += '\t';
            out += field(i, AlbumTitle);
            out += '\t';
            append_track(i);
            break;
        case 5: {
            out += group;
            out += '\t';
            out += field(i, TrackTitle);
            out += '\t';
            out += field(i, AlbumTitle);
            const std::string_view artist = field(i, TrackArtist);
            out += artist.empty() ? field(i, AlbumArtist) : artist;
            out += '\t';
            break;
        }
        default:
            if (view_mode_ == 8) {
                // Newest month first: 999999 - yyyymm, six digits. Records without a month
                // sort after every dated one.
                bool dated = group.size() >= 6;
                for (std::size_t k : {0u, 1u, 2u, 3u}) {
                    dated = dated && group[k] >= '0' && group[k] <= '9';
                }
                for (std::size_t k = group.size() >= 2 ? group.size() - 2 : 0;
                     dated && k < group.size(); ++k) {
                    dated = group[k] >= '0' && group[k] <= '9';
                }
                if (dated) {
                    const int number = std::stoi(group.substr(0, 4)) * 100 +
                                       std::stoi(group.substr(group.size() - 2));
                    std::string digits = std::to_string(999999 - number);
                    out.append(digits.size() < 6 ? 6 - digits.size() : 0, '0');
                    out += digits;
                } else {
                    out += '~';
                }
            } else {
                out += group;
            }
            out += '\t';
            out += field(i, AlbumTitle);
            out += field(i, AlbumArtist);
            out += '\t';
            append_track(i);
            break;
        }
        texts.EndText();
        if (groups_out != nullptr) {
            groups.push_back(std::move(group));
        }
    }

    bool sorted = true;
    for (std::size_t n = 1; n < count && sorted; ++n) {
        sorted = CompareDbText(texts.Text(n - 1), texts.Text(n)) <= 0;
    }
    if (!sorted) {
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&texts](std::uint32_t a, std::uint32_t b) {
            return CompareDbText(texts.Text(a), texts.Text(b)) < 0;
        });
        std::vector<TrackRecord> reordered;
        reordered.reserve(count);
        for (std::uint32_t from : order) {
            reordered.push_back(std::move(records_[from]));
        }
        records_ = std::move(reordered);
        if (groups_out != nullptr) {
            std::vector<std::string> ordered;
            ordered.reserve(count);
            for (std::uint32_t from : order) {
                ordered.push_back(std::move(groups[from]));
            }
            groups = std::move(ordered);
        }
        if (keys_out != nullptr) {
            keys_out->order = std::move(order);
        }
    } else if (keys_out != nullptr) {
        keys_out->order.clear();
    }
    std::fill(marks_.begin(), marks_.end(), std::uint8_t{0});
    if (groups_out != nullptr) {
        *groups_out = std::move(groups);
    }
}

void Database::RebuildDatabaseIndexes(bool force_sort) {
    if (removal_pending_) {
        removal_pending_ = false;
        if (indexed_count_ != Count()) {
            BuildDBKeyIndex();
        }
        constexpr std::uint8_t kGoing = MarkRemove | MarkDeleteFile;
        for (int i = 0; i < Count(); ++i) {
            if ((marks_[static_cast<std::size_t>(i)] & kGoing) != 0 && !IsSubTrack(i)) {
                int guard = Count();
                for (int sub = NextSubTrack(i); sub >= 0 && guard-- > 0; sub = NextSubTrack(sub)) {
                    marks_[static_cast<std::size_t>(sub)] |= MarkRemove;
                }
            }
        }
        // Keep the survivors in order in one pass.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if ((marks_[i] & kGoing) == 0) {
                if (kept != i) {
                    records_[kept] = std::move(records_[i]);
                    marks_[kept] = marks_[i];
                }
                ++kept;
            }
        }
        records_.resize(kept);
        marks_.resize(kept);
        indexed_count_ = -1;
        sort_pending_ = true;
    }
    if (force_sort) {
        sort_pending_ = true;
    }
    if (!sort_pending_) {
        return;
    }
    ShowMessage("Sorting Database by " + ViewModeCaption(view_mode_));
    // The sort works out every record's group value; the FILIs need the same values.
    std::vector<std::string> groups;
    KeyCopies keys;
    DoAppropriateDbSort(&groups, &keys);
    StartSaveCountdown();
    sort_pending_ = false;
    std::vector<std::string_view> record_keys(records_.size());
    for (std::size_t n = 0; n < record_keys.size(); ++n) {
        const std::size_t from = keys.order.empty() ? n : keys.order[n];
        const std::uint32_t begin = from == 0 ? 0 : keys.ends[from - 1];
        record_keys[n] = std::string_view(keys.text).substr(begin, keys.ends[from] - begin);
    }
    // The key index, the FILIs and the album index read the records and each fill their own
    // table, so a large database builds the key index on a second core.
    jk::core::RunSideBySide([&] { BuildDBKeyIndex(record_keys); },
                            [&] {
                                BuildFILIs(&groups);
                                MakeAlbumIndex();
                            },
                            Count() >= kRecordsWorthAThread);
    HideMessage();
}

void Database::BuildFILIs() {
    BuildFILIs(nullptr);
}

void Database::BuildFILIs(const std::vector<std::string>* known_groups) {
    const int count = Count();
    filis_.assign(static_cast<std::size_t>(count), Filis{});
    if (count == 0) {
        return;
    }
    if (view_mode_ == 5) {
        for (Filis& f : filis_) {
            f = Filis{0, 0, count - 1, count - 1};
        }
        return;
    }
    std::vector<std::string> computed;
    if (known_groups == nullptr || known_groups->size() != static_cast<std::size_t>(count)) {
        computed.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            computed[static_cast<std::size_t>(i)] = GroupValue(i);
        }
        known_groups = &computed;
    }
    const std::vector<std::string>& groups = *known_groups;
    auto same_album = [this](int a, int b) {
        const std::string_view title_a = TrimView(GetDbFieldRaw(a, AlbumTitle));
        const std::string_view title_b = TrimView(GetDbFieldRaw(b, AlbumTitle));
        const std::string_view artist_a = TrimView(GetDbFieldRaw(a, AlbumArtist));
        const std::string_view artist_b = TrimView(GetDbFieldRaw(b, AlbumArtist));
        if (title_a.size() == title_b.size() && artist_a.size() == artist_b.size()) {
            return CompareDbText(title_a, title_b) == 0 && CompareDbText(artist_a, artist_b) == 0;
        }
        return CompareDbText(AlbumText(a), AlbumText(b)) == 0;
    };
    // Where a group or an album starts is decided once; both passes read the same answers.
    std::vector<std::uint8_t> starts(static_cast<std::size_t>(count), 0); // 1 album, 2 group
    for (int i = 1; i < count; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (CompareDbText(groups[n], groups[n - 1]) != 0) {
            starts[n] = 2;
        } else if (!same_album(i, i - 1)) {
            starts[n] = 1;
        }
    }
    int group_start = 0;
    int album_start = 0;
    for (int i = 0; i < count; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (i == 0 || starts[n] == 2) {
            group_start = i;
            album_start = i;
        } else if (starts[n] == 1) {
            album_start = i;
        }
        filis_[n].first_of_group = group_start;
        filis_[n].first_of_album = album_start;
    }
    int group_end = count - 1;
    int album_end = count - 1;
    for (int i = count - 1; i >= 0; --i) {
        const auto n = static_cast<std::size_t>(i);
        const std::uint8_t next = i == count - 1 ? 2 : starts[n + 1];
        if (next == 2) {
            group_end = i;
            album_end = i;
        } else if (next == 1) {
            album_end = i;
        }
        filis_[n].last_of_group = group_end;
        filis_[n].last_of_album = album_end;
    }
}

void Database::MakeAlbumIndex() {
    album_index_.clear();
    if (view_mode_ == 0 || view_mode_ == 4) {
        return;
    }
    struct Entry {
        std::string album; // album artist TAB album title
        std::string track; // track number TAB sub-track TAB title
        int index;
    };
    std::vector<Entry> entries;
    entries.reserve(records_.size());
    for (int i = 0; i < Count(); ++i) {
        std::string album(TrimView(GetDbFieldRaw(i, AlbumArtist)));
        album += '\t';
        album += TrimView(GetDbFieldRaw(i, AlbumTitle));
        std::string track(TrimView(GetDbFieldRaw(i, TrackNumber)));
        track += '\t';
        track += TrimView(GetDbFieldRaw(i, SubTrack));
        track += '\t';
        track += TrimView(GetDbFieldRaw(i, TrackTitle));
        entries.push_back({std::move(album), std::move(track), i});
    }
    // Album first, then track order within it: the order of the texts joined by a character
    // below every printable one.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int by_album = CompareDbText(a.album, b.album);
        return by_album != 0 ? by_album < 0 : CompareDbText(a.track, b.track) < 0;
    });
    album_index_.reserve(entries.size());
    for (Entry& e : entries) {
        album_index_.push_back({std::move(e.album), e.index});
    }
}

Filis Database::GetFilis(int index) const {
    if (index < 0 || index >= static_cast<int>(filis_.size())) {
        return Filis{};
    }
    return filis_[static_cast<std::size_t>(index)];
}

void Database::GetAlbumDbIndexes(int index, std::vector<int>& result) const {
    result.clear();
    if (!ValidIndex(index)) {
        return;
    }
    if (view_mode_ == 0 || view_mode_ == 4) {
        if (index >= static_cast<int>(filis_.size())) {
            return;
        }
        const Filis& f = filis_[static_cast<std::size_t>(index)];
        for (int i = f.first_of_album; i <= f.last_of_album && i < Count(); ++i) {
            result.push_back(i);
        }
        return;
    }
    std::string album(TrimView(GetDbFieldRaw(index, AlbumArtist)));
    album += '\t';
    album += TrimView(GetDbFieldRaw(index, AlbumTitle));
    auto it = std::lower_bound(album_index_.begin(), album_index_.end(), album,
                               [](const AlbumIndexEntry& e, const std::string& text) {
                                   return CompareDbText(e.text, text) < 0;
                               });
    for (; it != album_index_.end() && CompareDbText(it->text, album) == 0; ++it) {
        result.push_back(it->index);
    }
}

// --- Header, view mode and view names --------------------------------------------------------

std::string Database::MakeDBHeader() const {
    std::string header =
        std::string(kLayout) + '\t' + std::to_string(view_mode_) + "\tView Names\t";
    for (const std::string& name : view_names_) {
        header += name;
        header += '\t';
    }
    header += "End\t";
    return header;
}

void Database::SetViewMode(int mode) {
    if (mode >= 0 && mode < kViewModeCount) {
        view_mode_ = mode;
    }
}

std::string Database::ViewModeCaption(int mode) {
    static const char* const kCaptions[kViewModeCount] = {
        "Album Artist", "Track Artist",  "Composer", "Conductor",      "Albums",
        "Tracks",       "Year Recorded", "Genre",    "Month Cataloged"};
    return mode >= 0 && mode < kViewModeCount ? kCaptions[mode] : std::string();
}

void Database::SetViewName(int view_index, std::string_view name) {
    if (view_index < 0 || view_index >= kViewCount) {
        return;
    }
    const auto n = static_cast<std::size_t>(view_index);
    view_names_[n] = CleanViewNameText(name);
    view_kinds_[n] = ClassifyReservedViewName(view_names_[n]);
}

void Database::LoadDefaultViewNames() {
    view_names_ = {"Search Result", "~ New ~",  "~ All ~", "My Music", "Rock",    "Blues",
                   "R & B",         "Pop",      "Jazz",    "Folk",     "Country", "Classical",
                   "Other",         "Playlist", "-",       "#"};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        view_names_.emplace_back(1, letter);
    }
    view_names_.emplace_back("-");
    while (static_cast<int>(view_names_.size()) < kViewCount) {
        view_names_.push_back("View " + std::to_string(view_names_.size() + 1));
    }
    view_kinds_.resize(view_names_.size());
    for (std::size_t i = 0; i < view_names_.size(); ++i) {
        view_kinds_[i] = ClassifyReservedViewName(view_names_[i]);
    }
}

ViewKind Database::GetViewKind(int view_index) const {
    if (view_index < 0 || view_index >= static_cast<int>(view_kinds_.size())) {
        return ViewKind::vkUser;
    }
    return view_kinds_[static_cast<std::size_t>(view_index)];
}

void Database::SetViewKinds(const std::vector<ViewKind>& kinds) {
    for (std::size_t i = 0; i < kinds.size() && i < view_kinds_.size(); ++i) {
        view_kinds_[i] = kinds[i];
    }
}

ViewKind Database::ClassifyReservedViewName(std::string_view name) {
    using core::EqualsIgnoreCase;
    if (EqualsIgnoreCase(name, "~ All ~") || EqualsIgnoreCase(name, "~All~") ||
        EqualsIgnoreCase(name, "All Music")) {
        return ViewKind::vkAll;
    }
    if (EqualsIgnoreCase(name, "~ New ~") || EqualsIgnoreCase(name, "~New~")) {
        return ViewKind::vkNew;
    }
    if (EqualsIgnoreCase(name, "Playlist")) {
        return ViewKind::vkPlaylist;
    }
    if (name == "#") {
        return ViewKind::vkDigits;
    }
    std::string spaceless;
    for (char c : core::ToUpperUtf8(name)) {
        if (c != ' ') {
            spaceless.push_back(c);
        }
    }
    if (spaceless == "~FAV~") {
        return ViewKind::vkFavorites;
    }
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (spaceless.size() == 3 && capital(spaceless[0]) && spaceless[1] == '-' &&
        capital(spaceless[2]) && spaceless[2] >= spaceless[0]) {
        return ViewKind::vkLetters;
    }
    static constexpr std::string_view kAlphabet =
        "# 1 2 3 4 5 6 7 8 9 0 ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (!spaceless.empty() && kAlphabet.find(spaceless) != std::string_view::npos) {
        return ViewKind::vkLetters;
    }
    if (spaceless == "NOGENRE" || spaceless == "NOCATG." || spaceless == "OTHER") {
        return ViewKind::vkNoGenre;
    }
    return ViewKind::vkUser;
}

bool Database::AddViewCode(int view_index, std::string& user_views) const {
    return database::AddViewCode(view_index, user_views, GetViewKind(view_index));
}

bool Database::HasAllTracksView() const {
    return std::find(view_kinds_.begin(), view_kinds_.end(), ViewKind::vkAll) != view_kinds_.end();
}

// --- Messages --------------------------------------------------------------------------------

void Database::ShowMessage(const std::string& message) {
    if (dialogs_ != nullptr) {
        dialogs_->ShowTempMsg(message, core::TempMsgKind::Large, core::Dialogs::kNoLimit, false);
    }
}

void Database::HideMessage() {
    if (dialogs_ != nullptr) {
        dialogs_->HideTempMsg(true);
    }
}

// --- Text of the database file ---------------------------------------------------------------

std::vector<std::string_view> Database::HeaderFields(std::string_view header) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t tab = header.find('\t', start);
        if (tab == std::string_view::npos) {
            tab = header.size();
        }
        fields.push_back(header.substr(start, tab - start));
        start = tab + 1;
    }
    return fields;
}

bool Database::ApplyHeader(std::string_view header, bool* has_view_names) {
    const std::vector<std::string_view> fields = HeaderFields(header);
    bool swap = false;
    if (fields.size() >= 2) {
        const std::string_view mode = TrimView(fields[1]);
        if (mode == "A" || mode == "a") {
            view_mode_ = 0;
        } else if (mode == "T" || mode == "t") {
            view_mode_ = 1;
            swap = true;
        } else {
            const int value = core::StrToIntOrZero(mode);
            view_mode_ = value >= 0 && value < kViewModeCount ? value : 0;
        }
    }
    LoadDefaultViewNames();
    const bool names = fields.size() >= 3 && TrimView(fields[2]) == "View Names";
    if (names) {
        // The names end at the last "End": a view may itself be named "End".
        std::size_t end = fields.size();
        for (std::size_t f = fields.size(); f > 3; --f) {
            if (fields[f - 1] == "End") {
                end = f - 1;
                break;
            }
        }
        for (std::size_t f = 3, v = 0; f < end && v < view_names_.size(); ++f, ++v) {
            SetViewName(static_cast<int>(v), fields[f]);
        }
    }
    if (has_view_names != nullptr) {
        *has_view_names = names;
    }
    return swap;
}

LoadResult Database::LoadFromText(std::string_view text) {
    Clear();
    LoadResult result;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty()) {
        return result;
    }
    result.header = std::string(lines.front());
    const int order = std::string_view(result.header).substr(0, 6).compare(kLayout);
    result.status = order == 0  ? LayoutStatus::Current
                    : order < 0 ? LayoutStatus::Older
                                : LayoutStatus::Later;
    // Each record indexes its own line; the two halves of a large file are taken on two cores.
    records_.resize(lines.size() - 1);
    auto take = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            records_[i] = TrackRecord(std::string(lines[i + 1]));
        }
    };
    const std::size_t half = records_.size() / 2;
    jk::core::RunSideBySide([&] { take(half, records_.size()); }, [&] { take(0, half); },
                            records_.size() >= static_cast<std::size_t>(kRecordsWorthAThread));
    marks_.assign(records_.size(), 0);
    indexed_count_ = -1;
    if (result.status == LayoutStatus::Current) {
        result.swap_artists = ApplyHeader(result.header, &result.has_view_names);
    }
    return result;
}

std::string Database::ToText() const {
    const std::string header = MakeDBHeader();
    std::size_t size = header.size() + 2;
    for (const TrackRecord& record : records_) {
        size += record.Line().size() + 2;
    }
    std::string text;
    text.reserve(size);
    text += header;
    text += "\r\n";
    for (const TrackRecord& record : records_) {
        text += record.Line();
        text += "\r\n";
    }
    return text;
}

} // namespace jk::database
