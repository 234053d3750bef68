#include "database/Database.h"

#include "core/Collation.h"
#include "core/SideBySide.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/FileKey.h"
#include "database/FoldedSort.h"
#include "database/RecordDisplay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

namespace jk::database {

namespace {

const std::string kEmptyLine;

// Below this many records a second thread costs more than it saves.
constexpr int kRecordsWorthAThread = 20000;

using core::TrimView;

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

// --- Sort pieces: the user's collation over the folded bytes --------------------------------
//
// Texts are shown in the order of the user's language (jk::core::Collation). A sort text is
// made of pieces, one per text it holds, each followed by a tab (jk::core::AppendSortPiece: the
// collation key of the folded text, and a mark of the folded text where the key does not tell
// it), so that the bytes order as the language does and texts equal ignoring case make equal
// pieces: the groups and albums the FILIs find by their folded texts stay contiguous. A
// collation key costs far more than folding: a pass keeps the pieces of the texts that repeat
// (groups, albums, track numbers) and makes each once, and the pieces of the titles are kept
// from one sort to the next (TitlePieces).

// Appends the piece of `folded` (a text folded by AppendFolded, the same bytes as
// jk::core::AppendFoldedForSort, not inside `out`).
void AppendPieceOfFolded(ByteBuffer& out, std::string_view folded) {
    std::size_t room = 4 * folded.size() + 16;
    std::size_t size = core::SortPiece(folded, out.Room(room), room);
    if (size > room) {
        room = size;
        size = core::SortPiece(folded, out.Room(room), room);
    }
    out.Grow(size);
}

// What a piece stands for, each kind with its own memory of the pieces made. A Month piece is
// its text itself (digits already in the order wanted).
enum class PieceKind { Group, Album, Number, SubTrack, Month, Title, Count };

// Bytes of a piece's rank in a ranked sort text (RankPieces).
constexpr std::size_t kRankBytes = 4;

// Makes the pieces of one pass (one thread).
//
// A pass that sorts every record ranks them instead (`ranked`): the texts that repeat take the
// most room in a sort text and are what most records share with their neighbours, so that the
// sort must read on through them. Such a piece is written as a place for its rank among all
// pieces of its kind, filled by RankPieces once the pass is over: four big-endian bytes that
// order as the pieces do, equal for equal pieces, and need no tab after them.
class PieceMaker {
public:
    PieceMaker() = default;
    explicit PieceMaker(bool ranked) : ranked_(ranked) {}

    // Appends the piece of the text `first` directly followed by `second`, as stored (folded
    // here), and a tab; or the place of its rank.
    void Put(ByteBuffer& out, std::string_view first, PieceKind kind,
             std::string_view second = {}) {
        AppendPiece(out, first, kind, second);
        if (!ranked_ || kind == PieceKind::Title) {
            out.Append('\t');
        }
    }
    // The same without the tab (a piece that a text ends with, or that is followed by bytes
    // of the caller's).
    void AppendPiece(ByteBuffer& out, std::string_view first, PieceKind kind,
                     std::string_view second = {}) {
        if (kind == PieceKind::Title) {
            // Titles seldom repeat: their pieces are kept with the records instead.
            MakePiece(first, second, kind);
            out.Append(piece_.View());
            return;
        }
        Table& table = tables_[static_cast<std::size_t>(kind)];
        std::size_t slot = table.last;
        if (slot == kNone || !table.Matches(slot, first, second)) {
            const std::uint64_t hash = Hash(first, second);
            slot = table.Find(hash, first, second);
            if (slot == kNone) {
                MakePiece(first, second, kind);
                slot = table.Add(hash, first, second, piece_.View(), !ranked_);
            }
            table.last = slot;
        }
        if (ranked_) {
            places_.push_back(
                {static_cast<std::uint32_t>(out.Size()), static_cast<std::uint32_t>(slot), kind});
            std::memset(out.Room(kRankBytes), 0, kRankBytes);
            out.Grow(kRankBytes);
        } else {
            out.Append(table.PieceAt(slot));
        }
    }

    // Fills the places of the ranks that ranked makers left in the buffers they wrote to (each
    // maker with its buffer): each piece's rank among the different pieces of its kind that any
    // of them made.
    static void Rank(std::initializer_list<std::pair<PieceMaker*, ByteBuffer*>> passes);

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    // Pieces kept per kind: open addressing over texts and pieces kept back to back, so that
    // finding one costs a probe or two in memory close together.
    struct Entry {
        std::uint64_t hash = 0;
        std::uint32_t at = 0; // first, second and the piece follow one another from here
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::uint32_t piece = 0;
    };
    struct Table {
        std::vector<Entry> entries;
        std::vector<std::uint32_t> slots; // entry + 1, 0 when free
        std::string texts;
        std::size_t last = kNone; // the entry the last text asked for

        bool Matches(std::size_t e, std::string_view first, std::string_view second) const {
            const Entry& entry = entries[e];
            return entry.first == first.size() && entry.second == second.size() &&
                   std::string_view(texts).substr(entry.at, first.size()) == first &&
                   std::string_view(texts).substr(entry.at + entry.first, second.size()) == second;
        }
        std::string_view PieceAt(std::size_t e) const {
            const Entry& entry = entries[e];
            return std::string_view(texts).substr(entry.at + entry.first + entry.second,
                                                  entry.piece);
        }
        std::size_t Find(std::uint64_t hash, std::string_view first,
                         std::string_view second) const {
            if (slots.empty()) {
                return kNone;
            }
            const std::size_t mask = slots.size() - 1;
            for (std::size_t s = hash & mask; slots[s] != 0; s = (s + 1) & mask) {
                const std::size_t e = slots[s] - 1;
                if (entries[e].hash == hash && Matches(e, first, second)) {
                    return e;
                }
            }
            return kNone;
        }
        // `may_forget`: the pieces need not stay where they were found before.
        std::size_t Add(std::uint64_t hash, std::string_view first, std::string_view second,
                        std::string_view piece, bool may_forget) {
            if (may_forget && texts.size() > kMaxTextBytes) {
                entries.clear();
                slots.clear();
                texts.clear();
            }
            if (2 * (entries.size() + 1) > slots.size()) {
                slots.assign(std::max<std::size_t>(1024, 2 * slots.size()), 0);
                for (std::size_t e = 0; e < entries.size(); ++e) {
                    Place(e);
                }
            }
            Entry entry;
            entry.hash = hash;
            entry.at = static_cast<std::uint32_t>(texts.size());
            entry.first = static_cast<std::uint32_t>(first.size());
            entry.second = static_cast<std::uint32_t>(second.size());
            entry.piece = static_cast<std::uint32_t>(piece.size());
            texts.append(first);
            texts.append(second);
            texts.append(piece);
            entries.push_back(entry);
            Place(entries.size() - 1);
            return entries.size() - 1;
        }
        void Place(std::size_t e) {
            const std::size_t mask = slots.size() - 1;
            std::size_t s = entries[e].hash & mask;
            while (slots[s] != 0) {
                s = (s + 1) & mask;
            }
            slots[s] = static_cast<std::uint32_t>(e + 1);
        }
    };
    // A pass over a huge list of different texts starts afresh beyond this.
    static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 28;

    static std::uint64_t Hash(std::string_view first, std::string_view second) {
        const std::uint64_t a = std::hash<std::string_view>{}(first);
        if (second.empty()) {
            return a;
        }
        const std::uint64_t b = std::hash<std::string_view>{}(second);
        return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
    void MakePiece(std::string_view first, std::string_view second, PieceKind kind) {
        std::string_view text = first;
        if (!second.empty()) {
            joined_.assign(first);
            joined_ += second;
            text = joined_;
        }
        piece_.Clear();
        if (kind == PieceKind::Month) {
            piece_.Append(text);
            return;
        }
        folded_.Clear();
        AppendFolded(folded_, text);
        AppendPieceOfFolded(piece_, folded_.View());
    }

    // Where a ranked pass left the place of a piece's rank.
    struct Place {
        std::uint32_t at; // in the buffer written to
        std::uint32_t entry;
        PieceKind kind;
    };

    bool ranked_ = false;
    std::array<Table, static_cast<std::size_t>(PieceKind::Count)> tables_;
    std::vector<Place> places_;
    std::string joined_;
    ByteBuffer folded_;
    ByteBuffer piece_;
};

// Appends the sort text of record `i` in view mode `mode` (`group` is its group value,
// `title_piece` the piece of its TrackTitle): its pieces one after the other, each followed by
// a tab, or their ranks' places (PieceMaker).
void AppendSortText(const Database& db, ViewMode mode, int i, std::string_view group,
                    std::string_view title_piece, PieceMaker& pieces, ByteBuffer& out) {
    auto field = [&db](int index, int f) { return TrimView(db.GetDbFieldRaw(index, f)); };
    const std::string_view title = field(i, AlbumTitle);
    const std::string_view artist = field(i, AlbumArtist);
    auto put_title = [&] {
        out.Append(title_piece);
        out.Append('\t');
    };
    // A title and an artist that sort as one text make one piece.
    auto put_joined = [&](std::string_view first, std::string_view second) {
        pieces.Put(out, first, PieceKind::Album, second);
    };
    auto put_track = [&] {
        pieces.Put(out, field(i, TrackNumber), PieceKind::Number);
        pieces.Put(out, field(i, SubTrack), PieceKind::SubTrack);
        put_title();
    };
    switch (mode) {
    case database::ViewMode::AlbumArtist:
    case database::ViewMode::TrackArtist:
        pieces.Put(out, group, PieceKind::Group);
        pieces.Put(out, title, PieceKind::Album);
        put_track();
        break;
    case database::ViewMode::Tracks: {
        pieces.Put(out, group, PieceKind::Group);
        put_title();
        const std::string_view track_artist = field(i, TrackArtist);
        put_joined(title, track_artist.empty() ? artist : track_artist);
        break;
    }
    default:
        if (mode == database::ViewMode::MonthCataloged) {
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
            std::string month = "~";
            if (dated) {
                const int number = std::stoi(std::string(group.substr(0, 4))) * 100 +
                                   std::stoi(std::string(group.substr(group.size() - 2)));
                month = std::to_string(999999 - number);
                month.insert(0, 6 - std::min<std::size_t>(month.size(), 6), '0');
            }
            pieces.Put(out, month, PieceKind::Month);
        } else {
            pieces.Put(out, group, PieceKind::Group);
        }
        put_joined(title, artist);
        put_track();
        break;
    }
}

void PrefetchLineStart(const std::string& line) {
    const char* const data = line.data();
    for (std::size_t offset = 0; offset < line.size() && offset < 192; offset += 64) {
        __builtin_prefetch(data + offset);
    }
}

void PieceMaker::Rank(std::initializer_list<std::pair<PieceMaker*, ByteBuffer*>> passes) {
    constexpr auto kKinds = static_cast<std::size_t>(PieceKind::Count);
    // Per kind: the rank of every entry of every pass, the passes' entries one after the other
    // from firsts[kind][pass] on.
    std::array<std::vector<std::uint32_t>, kKinds> ranks;
    std::array<std::vector<std::size_t>, kKinds> firsts;
    std::vector<std::string_view> pieces;
    std::vector<std::uint32_t> ids;
    SortSpace space;
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        pieces.clear();
        for (const auto& [maker, out] : passes) {
            firsts[kind].push_back(pieces.size());
            const Table& table = maker->tables_[kind];
            for (std::size_t e = 0; e < table.entries.size(); ++e) {
                pieces.push_back(table.PieceAt(e));
            }
        }
        ids.resize(pieces.size());
        std::iota(ids.begin(), ids.end(), 0u);
        SortIdsByText(
            ids, [&pieces](std::uint32_t id) { return pieces[id]; }, space);
        ranks[kind].resize(pieces.size());
        std::uint32_t rank = 0;
        for (std::size_t n = 0; n < ids.size(); ++n) {
            if (n > 0 && pieces[ids[n]] != pieces[ids[n - 1]]) {
                ++rank;
            }
            ranks[kind][ids[n]] = rank;
        }
    }
    std::size_t pass = 0;
    for (const auto& [maker, out] : passes) {
        for (const Place& place : maker->places_) {
            const auto kind = static_cast<std::size_t>(place.kind);
            std::uint32_t rank = ranks[kind][firsts[kind][pass] + place.entry];
            if constexpr (std::endian::native == std::endian::little) {
                rank = __builtin_bswap32(rank);
            }
            std::memcpy(out->Data() + place.at, &rank, kRankBytes);
        }
        maker->places_.clear();
        ++pass;
    }
}

} // namespace

// Many texts kept back to back in one buffer, so building a text for every record of a large
// list costs a few allocations instead of one per record.
class Database::TextArena {
public:
    void Reserve(std::size_t count, std::size_t bytes) {
        ends_.reserve(count);
        buffer_.Reserve(bytes);
    }
    // Append the next text here, then call EndText.
    ByteBuffer& Buffer() { return buffer_; }
    void EndText() { ends_.push_back(static_cast<std::uint32_t>(buffer_.Size())); }
    std::size_t Count() const { return ends_.size(); }
    std::string_view Text(std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return {buffer_.Data() + begin, ends_[i] - begin};
    }
    std::size_t Bytes() const { return buffer_.Size(); }
    // Every text back to back.
    std::string_view View() const { return buffer_.View(); }
    // Adds the texts of `other` after these.
    void Append(const TextArena& other) {
        const auto offset = static_cast<std::uint32_t>(buffer_.Size());
        buffer_.Append(other.buffer_.View());
        ends_.reserve(ends_.size() + other.ends_.size());
        for (const std::uint32_t end : other.ends_) {
            ends_.push_back(offset + end);
        }
    }

private:
    ByteBuffer buffer_;
    std::vector<std::uint32_t> ends_;
};

// Gathered per record in the order before the sort; `order` maps new positions to old ones.
// The pieces of the records' track titles as a sort made them (in the order it left the
// records), with a hash of each title: titles seldom repeat, so their pieces cost the most to
// make, and a later sort takes each one again while the record at that position still has the
// same title and the locale is the same.
struct Database::TitlePieces {
    std::string locale;
    TextArena pieces; // in the order the sort gathered the records
    // By position: the hash of the title and where its piece is in `pieces`.
    std::vector<std::uint64_t> hashes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;

    // The piece kept for `position` when it was made from a title with `hash`, else null.
    const std::string_view* Find(std::size_t position, std::uint64_t hash,
                                 std::string_view& piece) const {
        if (position >= hashes.size() || hashes[position] != hash) {
            return nullptr;
        }
        piece = pieces.View().substr(spans[position].first, spans[position].second);
        return &piece;
    }
    // Asks for the piece of `position` ahead of its use (the pieces are scattered).
    void Prefetch(std::size_t position) const {
        if (position < spans.size()) {
            __builtin_prefetch(pieces.View().data() + spans[position].first);
        }
    }
};

struct Database::SortScratch {
    // What to gather besides the sort texts: the FILIs' groups and albums, the keys.
    bool for_filis = false;
    bool for_keys = false;
    std::string locale;   // the collation locale the pieces are made in
    TextArena sort_texts; // sort pieces, those that repeat ranked (see above)
    PieceMaker pieces{true};
    // Each record's TrackTitle piece and the hash of the title (TitlePieces).
    TextArena title_pieces;
    std::vector<std::uint64_t> title_hashes;
    // Folded group value, AlbumTitle and AlbumArtist (texts 3r, 3r+1 and 3r+2, side by side as
    // the FILIs read them together); the sizes of title and artist as stored (trimmed) and
    // whether they MayJoin.
    TextArena filis_texts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> album_sizes;
    std::vector<bool> album_joins;
    TextArena keys; // folded DatabaseKey
    std::vector<std::uint32_t> order;
    // Positions of the records with a key in the order of their folded keys (SortKeys), and the
    // working memory of that sort.
    std::vector<std::uint32_t> sorted_keys;
    SortSpace key_space;
    // The month view: records whose CatMonth is to be stored, with the month (CatMonthToStore).
    std::vector<std::pair<int, std::string>> months_to_store;
};

namespace {

// Generations are counted over the whole process, so that a database assigned from another
// never takes a generation a playlist saw for different records.
std::uint64_t NewKeyGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

Database::Database(const core::Clock& clock) : key_generation_(NewKeyGeneration()), clock_(&clock) {
    LoadDefaultViewNames();
}

void Database::KeysChanged() {
    key_generation_ = NewKeyGeneration();
}

int Database::Today() const {
    return TodayDate(*clock_);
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
    KeysChanged();
    return true;
}

int Database::AppendRecord(std::string line) {
    records_.emplace_back(std::move(line));
    marks_.push_back(0);
    indexed_count_ = -1;
    KeysChanged();
    return Count() - 1;
}

bool Database::DeleteRecord(int index) {
    if (!ValidIndex(index)) {
        return false;
    }
    records_.erase(records_.begin() + index);
    marks_.erase(marks_.begin() + index);
    indexed_count_ = -1;
    KeysChanged();
    return true;
}

void Database::Clear() {
    records_.clear();
    marks_.clear();
    key_index_.clear();
    filis_.clear();
    album_data_ = AlbumIndexData{};
    album_index_.clear();
    album_index_stale_ = false;
    album_entries_stale_ = false;
    title_pieces_.reset();
    key_slots_.clear();
    key_entries_.clear();
    indexed_count_ = -1;
    KeysChanged();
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
    TrackRecord& record = records_[static_cast<std::size_t>(index)];
    std::string old_value;
    if (field_observer_) {
        old_value = record.RawField(field);
    }
    if (!record.SetField(field, value)) {
        return false;
    }
    if (field == DatabaseKey) {
        KeysChanged();
    }
    if (field_observer_) {
        field_observer_(index, field, old_value, record.RawField(field));
    }
    StartSaveCountdown();
    if (sort_pending_ && HasMark(index, RecordMark::InView)) {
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

std::string_view Database::TrackTitlePiece(int index, std::string_view locale) const {
    if (!ValidIndex(index) || title_pieces_ == nullptr || title_pieces_->locale != locale) {
        return {};
    }
    const std::string_view title = TrimView(GetDbFieldRaw(index, TrackTitle));
    std::string_view piece;
    if (title_pieces_->Find(static_cast<std::size_t>(index), std::hash<std::string_view>{}(title),
                            piece) == nullptr) {
        return {};
    }
    return piece;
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

// The hash of a folded key, the same for the key index's keys and a key looked up.
std::uint64_t FoldedKeyHash(std::string_view folded) {
    return std::hash<std::string_view>{}(folded);
}

// A slot of the key hash table: the record index + 1 in the low bits (0: free), and in the high
// byte a byte of the key's hash, so that most slots of other keys are passed over without
// reading their records. Lists of more records than the low bits hold have no table.
constexpr unsigned kSlotIndexBits = 24;
constexpr std::uint32_t kSlotIndexMask = (1u << kSlotIndexBits) - 1;

std::uint32_t KeyTag(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 56) << kSlotIndexBits;
}

} // namespace

int Database::FindDbKey(std::string_view key) const {
    key = TrimView(key);
    if (key.empty()) {
        return -1;
    }
    const KeyOf key_of{*this};
    if (hashed_generation_ == key_generation_ && !key_slots_.empty()) {
        // Folded keys are equal exactly when CompareDbText finds the keys equal, and the index
        // holds one record per folded key: the one the binary search would find.
        thread_local ByteBuffer folded;
        folded.Clear();
        AppendFolded(folded, key);
        return HashedKeyIndex(key, FoldedKeyHash(folded.View()));
    }
    const auto it = std::lower_bound(
        key_index_.begin(), key_index_.end(), key,
        [&](int entry, std::string_view k) { return CompareDbText(key_of(entry), k) < 0; });
    if (it == key_index_.end() || CompareDbText(key_of(*it), key) != 0) {
        return -1;
    }
    return *it;
}

int Database::HashedKeyIndex(std::string_view key, std::uint64_t hash) const {
    const KeyOf key_of{*this};
    const std::uint32_t tag = KeyTag(hash);
    const std::size_t mask = key_slots_.size() - 1;
    for (std::size_t at = hash & mask; key_slots_[at] != 0; at = (at + 1) & mask) {
        const std::uint32_t slot = key_slots_[at];
        if ((slot & ~kSlotIndexMask) == tag) {
            const int index = static_cast<int>((slot & kSlotIndexMask) - 1);
            if (CompareDbText(key_of(index), key) == 0) {
                return index;
            }
        }
    }
    return -1;
}

void Database::FindDbKeys(const std::vector<std::string_view>& keys,
                          std::vector<int>& indexes) const {
    indexes.assign(keys.size(), -1);
    if (hashed_generation_ != key_generation_ || key_slots_.empty()) {
        for (std::size_t n = 0; n < keys.size(); ++n) {
            indexes[n] = FindDbKey(keys[n]);
        }
        return;
    }
    // A playlist lists runs of records in the order of the list (an album, a view): each key is
    // first tried against the record that follows the one found last, in steps of one key
    // each. That record is the one FindDbKey finds when it holds the key and is the key index's
    // entry for it. The other keys of each block are searched as FindDbKey does, as a pipeline.
    constexpr std::size_t kBlock = 256;
    constexpr std::size_t kAhead = 8;
    const std::size_t count = keys.size();
    const KeyOf key_of{*this};
    std::vector<std::uint32_t> searched;
    searched.reserve(kBlock);
    std::size_t base_key = 0; // the key found last, and its record (-1: none yet)
    int base_record = -1;
    auto guess_of = [&](std::size_t n) {
        const std::size_t guess = static_cast<std::size_t>(base_record) + (n - base_key);
        return base_record >= 0 && guess < records_.size() ? static_cast<int>(guess) : -1;
    };
    for (std::size_t block = 0; block < count; block += kBlock) {
        const std::size_t end = std::min(count, block + kBlock);
        searched.clear();
        for (std::size_t n = block; n < end; ++n) {
            // The entry of the record tried two steps on, and its key one step on.
            if (const int ahead = n + 2 * kAhead < end ? guess_of(n + 2 * kAhead) : -1;
                ahead >= 0) {
                const char* const entry =
                    reinterpret_cast<const char*>(&records_[static_cast<std::size_t>(ahead)]);
                for (std::size_t offset = 0; offset < sizeof(TrackRecord); offset += 64) {
                    __builtin_prefetch(entry + offset);
                }
            }
            if (const int ahead = n + kAhead < end ? guess_of(n + kAhead) : -1; ahead >= 0) {
                __builtin_prefetch(GetDbFieldRaw(ahead, DatabaseKey).data());
            }
            const std::string_view key = TrimView(keys[n]);
            if (key.empty()) {
                continue;
            }
            const int guess = guess_of(n);
            if (guess >= 0 && key_entries_[static_cast<std::size_t>(guess)] &&
                CompareDbText(key_of(guess), key) == 0) {
                indexes[n] = guess;
                base_key = n;
                base_record = guess;
            } else {
                searched.push_back(static_cast<std::uint32_t>(n));
            }
        }
        SearchKeyHashes(keys, searched, indexes);
        // The next block goes on from the last key of this one found.
        for (std::size_t n = end; n-- > block;) {
            if (indexes[n] >= 0) {
                base_key = n;
                base_record = indexes[n];
                break;
            }
        }
    }
}

void Database::SearchKeyHashes(const std::vector<std::string_view>& keys,
                               const std::vector<std::uint32_t>& which,
                               std::vector<int>& indexes) const {
    // While key n is compared, the key of the record in the slot of key n + kAhead is on its
    // way, the entry of the record of key n + 2 kAhead, and the slot of key n + 3 kAhead, so
    // that the waits for memory of many keys overlap.
    constexpr std::size_t kAhead = 8;
    const std::size_t mask = key_slots_.size() - 1;
    const std::size_t count = which.size();
    std::vector<std::uint64_t> hashes(count);
    ByteBuffer folded;
    for (std::size_t n = 0; n < count; ++n) {
        folded.Clear();
        AppendFolded(folded, TrimView(keys[which[n]]));
        hashes[n] = FoldedKeyHash(folded.View());
    }
    auto home_record = [&](std::size_t n) {
        const std::uint32_t slot = key_slots_[hashes[n] & mask];
        return slot == 0 ? -1 : static_cast<int>((slot & kSlotIndexMask) - 1);
    };
    for (std::size_t n = 0; n < count + 3 * kAhead; ++n) {
        if (n < count) {
            __builtin_prefetch(&key_slots_[hashes[n] & mask]);
        }
        if (n >= kAhead && n - kAhead < count) {
            if (const int record = home_record(n - kAhead); record >= 0) {
                const char* const entry =
                    reinterpret_cast<const char*>(&records_[static_cast<std::size_t>(record)]);
                __builtin_prefetch(entry);
                __builtin_prefetch(entry + 64);
            }
        }
        if (n >= 2 * kAhead && n - 2 * kAhead < count) {
            if (const int record = home_record(n - 2 * kAhead); record >= 0) {
                __builtin_prefetch(GetDbFieldRaw(record, DatabaseKey).data());
            }
        }
        if (n >= 3 * kAhead && n - 3 * kAhead < count) {
            const std::size_t k = n - 3 * kAhead;
            indexes[which[k]] = HashedKeyIndex(TrimView(keys[which[k]]), hashes[k]);
        }
    }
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
    SortScratch scratch;
    scratch.keys.Reserve(records_.size(), records_.size() * 24);
    for (int i = 0; i < Count(); ++i) {
        AppendFolded(scratch.keys.Buffer(), key_of(i));
        scratch.keys.EndText();
    }
    SortKeys(scratch);
    BuildDBKeyIndex(scratch);
}

void Database::SortKeys(SortScratch& scratch) {
    const TextArena& keys = scratch.keys;
    std::vector<std::uint32_t>& positions = scratch.sorted_keys;
    positions.clear();
    positions.reserve(keys.Count());
    for (std::uint32_t n = 0; n < keys.Count(); ++n) {
        if (!keys.Text(n).empty()) { // a record without a key cannot be found
            positions.push_back(n);
        }
    }
    SortIdsByText(
        positions, [&](std::uint32_t n) { return keys.Text(n); }, scratch.key_space);
}

void Database::BuildDBKeyIndex(const SortScratch& scratch) {
    const TextArena& keys = scratch.keys;
    const std::vector<std::uint32_t>& sorted_keys = scratch.sorted_keys;
    const std::vector<std::uint32_t>& order = scratch.order;
    // Where each record went (old position -> new one).
    std::vector<std::uint32_t> moved_to;
    if (!order.empty()) {
        moved_to.resize(order.size());
        for (std::uint32_t n = 0; n < order.size(); ++n) {
            moved_to[order[n]] = n;
        }
    }
    key_index_.clear();
    key_index_.reserve(sorted_keys.size());
    // One entry per distinct key: of duplicate keys the record that comes first in the list is
    // the one found.
    for (std::size_t n = 0; n < sorted_keys.size();) {
        const std::string_view key = keys.Text(sorted_keys[n]);
        std::uint32_t first = moved_to.empty() ? sorted_keys[n] : moved_to[sorted_keys[n]];
        std::size_t next = n + 1;
        for (; next < sorted_keys.size() && keys.Text(sorted_keys[next]) == key; ++next) {
            if (!moved_to.empty()) {
                first = std::min(first, moved_to[sorted_keys[next]]);
            }
        }
        key_index_.push_back(static_cast<int>(first));
        n = next;
    }
    indexed_count_ = Count();
    KeysChanged();

    // The hash table: at least twice the slots of keys, so that a search seldom passes more than
    // one other key.
    std::size_t slot_count = 16;
    while (slot_count < key_index_.size() * 2) {
        slot_count *= 2;
    }
    if (static_cast<std::size_t>(Count()) >= kSlotIndexMask) {
        key_slots_.clear();
        key_entries_.clear();
        return; // the binary search serves
    }
    key_slots_.assign(slot_count, 0);
    const std::size_t mask = slot_count - 1;
    key_entries_.assign(records_.size(), false);
    for (const int index : key_index_) {
        key_entries_[static_cast<std::size_t>(index)] = true;
    }
    std::size_t entry = 0;
    for (std::size_t n = 0; n < sorted_keys.size(); ++n) {
        const std::string_view key = keys.Text(sorted_keys[n]);
        if (n > 0 && key == keys.Text(sorted_keys[n - 1])) {
            continue; // the entry of this key is in already
        }
        const std::uint64_t hash = FoldedKeyHash(key);
        std::size_t at = hash & mask;
        while (key_slots_[at] != 0) {
            at = (at + 1) & mask;
        }
        key_slots_[at] = KeyTag(hash) | (static_cast<std::uint32_t>(key_index_[entry]) + 1);
        ++entry;
    }
    hashed_generation_ = key_generation_;
}

// --- Marks -----------------------------------------------------------------------------------

void Database::SetMark(int index, RecordMark mark) {
    if (!ValidIndex(index)) {
        return;
    }
    marks_[static_cast<std::size_t>(index)] |= MarkBit(mark);
    if (mark == RecordMark::Remove || mark == RecordMark::DeleteFile) {
        removal_pending_ = true;
    }
}

void Database::ClearMark(int index, RecordMark mark) {
    if (ValidIndex(index)) {
        marks_[static_cast<std::size_t>(index)] &= static_cast<std::uint8_t>(~MarkBit(mark));
    }
}

void Database::ClearMarks(int index) {
    if (ValidIndex(index)) {
        marks_[static_cast<std::size_t>(index)] = 0;
    }
}

void Database::SetMarksInViewOnly(int index) {
    if (ValidIndex(index)) {
        marks_[static_cast<std::size_t>(index)] = MarkBit(RecordMark::InView);
    }
}

std::uint8_t Database::Marks(int index) const {
    return ValidIndex(index) ? marks_[static_cast<std::size_t>(index)] : 0;
}

void Database::MarkForRemoval(int index) {
    if (!ValidIndex(index)) {
        return;
    }
    SetMark(index, RecordMark::Remove);
    if (IsSubTrack(index)) {
        return;
    }
    if (indexed_count_ != Count()) {
        BuildDBKeyIndex();
    }
    int guard = Count();
    for (int sub = NextSubTrack(index); sub >= 0 && guard-- > 0; sub = NextSubTrack(sub)) {
        SetMark(sub, RecordMark::Remove);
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
    const database::ViewMode mode = view_mode_;
    // The record's sort text, as the sort makes it.
    PieceMaker pieces;
    auto position_text = [&](int i) {
        ByteBuffer title;
        pieces.AppendPiece(title, TrimView(GetDbFieldRaw(i, TrackTitle)), PieceKind::Title);
        ByteBuffer text;
        AppendSortText(*this, mode, i, GroupValue(i), title.View(), pieces, text);
        return std::string(text.View());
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
            if (mode != database::ViewMode::Tracks &&
                (same_group != (a.first_of_group == b.first_of_group) ||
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

std::string Database::GroupValue(int index) const {
    return GetGroupValue(*this, index, view_mode_);
}

void Database::CollectRecordTexts(SortScratch& scratch, bool sort_texts) {
    const std::size_t count = records_.size();
    scratch.locale = core::CollationLocale();
    if (count >= static_cast<std::size_t>(kRecordsWorthAThread)) {
        SortScratch second;
        second.for_filis = scratch.for_filis;
        second.for_keys = scratch.for_keys;
        second.locale = scratch.locale;
        const std::size_t half = count / 2;
        // Room for both halves is taken here: memory a second thread takes stays with its own
        // heap, which keeps it after it is freed.
        ReserveScratch(scratch, half, sort_texts);
        ReserveScratch(second, count - half, sort_texts);
        jk::core::RunSideBySide([&] { CollectRecordRange(second, half, count, sort_texts); },
                                [&] { CollectRecordRange(scratch, 0, half, sort_texts); });
        if (sort_texts) {
            PieceMaker::Rank({{&scratch.pieces, &scratch.sort_texts.Buffer()},
                              {&second.pieces, &second.sort_texts.Buffer()}});
        }
        scratch.sort_texts.Append(second.sort_texts);
        scratch.filis_texts.Append(second.filis_texts);
        scratch.album_sizes.insert(scratch.album_sizes.end(), second.album_sizes.begin(),
                                   second.album_sizes.end());
        scratch.album_joins.insert(scratch.album_joins.end(), second.album_joins.begin(),
                                   second.album_joins.end());
        scratch.keys.Append(second.keys);
        scratch.title_pieces.Append(second.title_pieces);
        scratch.title_hashes.insert(scratch.title_hashes.end(), second.title_hashes.begin(),
                                    second.title_hashes.end());
        scratch.months_to_store.insert(scratch.months_to_store.end(),
                                       std::make_move_iterator(second.months_to_store.begin()),
                                       std::make_move_iterator(second.months_to_store.end()));
    } else {
        ReserveScratch(scratch, count, sort_texts);
        CollectRecordRange(scratch, 0, count, sort_texts);
        if (sort_texts) {
            PieceMaker::Rank({{&scratch.pieces, &scratch.sort_texts.Buffer()}});
        }
    }
    // The months the pass read in place of missing ones are stored now, before anything moves;
    // the texts gathered already hold them.
    for (auto& [index, month] : scratch.months_to_store) {
        SetDbField(index, month, CatMonth);
    }
    scratch.months_to_store.clear();
}

void Database::ReserveScratch(SortScratch& scratch, std::size_t count, bool sort_texts) const {
    if (sort_texts) {
        scratch.sort_texts.Reserve(count, count * 192);
        scratch.title_pieces.Reserve(count, count * 64);
        scratch.title_hashes.reserve(count);
    }
    if (scratch.for_filis && view_mode_ != database::ViewMode::Tracks) {
        scratch.filis_texts.Reserve(3 * count, count * 56);
        scratch.album_sizes.reserve(count);
        scratch.album_joins.reserve(count);
    }
    if (scratch.for_keys) {
        scratch.keys.Reserve(count, count * 24);
    }
}

void Database::CollectRecordRange(SortScratch& scratch, std::size_t from, std::size_t to,
                                  bool sort_texts) const {
    const std::size_t count = to - from;
    const bool filis = scratch.for_filis && view_mode_ != database::ViewMode::Tracks;
    const bool month_view = view_mode_ == database::ViewMode::MonthCataloged;
    auto field = [this](int i, int f) { return TrimView(GetDbFieldRaw(i, f)); };
    // Each text of the sort text is a piece (see above); a title and an artist that sort as one
    // text make one piece.
    ByteBuffer& out = scratch.sort_texts.Buffer();
    PieceMaker& pieces = scratch.pieces;
    const TitlePieces* const cached_titles =
        title_pieces_ != nullptr && title_pieces_->locale == scratch.locale ? title_pieces_.get()
                                                                            : nullptr;
    // Neighbours often share the group value (an album's tracks): it is worked out again only
    // when a field it reads differs from the previous record's.
    std::vector<int> group_fields;
    const bool reusable = GroupValueFields(view_mode_, group_fields);
    auto same_group_fields = [&](int a, int b) {
        return std::all_of(group_fields.begin(), group_fields.end(),
                           [&](int f) { return GetDbFieldRaw(a, f) == GetDbFieldRaw(b, f); });
    };
    std::string group;
    for (std::size_t n = 0; n < count; ++n) {
        const int i = static_cast<int>(from + n);
        if (from + n + kPrefetchDistance < to) {
            PrefetchLineStart(records_[from + n + kPrefetchDistance].Line());
            if (cached_titles != nullptr && sort_texts) {
                cached_titles->Prefetch(from + n + kPrefetchDistance);
            }
        }
        if (n == 0 || !reusable || !same_group_fields(i, i - 1)) {
            group = GroupValue(i);
        }
        if (month_view) {
            if (std::optional<std::string> month = CatMonthToStore(*this, i)) {
                scratch.months_to_store.emplace_back(i, std::move(*month));
            }
        }
        const std::string_view title = field(i, AlbumTitle);
        const std::string_view artist = field(i, AlbumArtist);
        if (filis) {
            TextArena& texts = scratch.filis_texts;
            for (const std::string_view text : {std::string_view(group), title, artist}) {
                AppendFolded(texts.Buffer(), text);
                texts.EndText();
            }
            scratch.album_sizes.emplace_back(static_cast<std::uint32_t>(title.size()),
                                             static_cast<std::uint32_t>(artist.size()));
            scratch.album_joins.push_back(MayJoin(title, artist));
        }
        if (scratch.for_keys) {
            AppendFolded(scratch.keys.Buffer(), field(i, DatabaseKey));
            scratch.keys.EndText();
        }
        if (!sort_texts) {
            continue;
        }
        // The title's piece as the last sort made it, while the title is the same.
        const std::string_view track_title = field(i, TrackTitle);
        const std::uint64_t title_hash = std::hash<std::string_view>{}(track_title);
        const auto position = static_cast<std::size_t>(i);
        std::string_view cached;
        if (cached_titles != nullptr &&
            cached_titles->Find(position, title_hash, cached) != nullptr) {
            scratch.title_pieces.Buffer().Append(cached);
        } else {
            pieces.AppendPiece(scratch.title_pieces.Buffer(), track_title, PieceKind::Title);
        }
        scratch.title_pieces.EndText();
        scratch.title_hashes.push_back(title_hash);
        AppendSortText(*this, view_mode_, i, group,
                       scratch.title_pieces.Text(scratch.title_pieces.Count() - 1), pieces, out);
        scratch.sort_texts.EndText();
    }
}

void Database::DoAppropriateDbSort() {
    SortScratch scratch;
    CollectRecordTexts(scratch, true);
    SortRecords(scratch);
}

void Database::SortRecords(SortScratch& scratch) {
    const TextArena& texts = scratch.sort_texts;
    const std::size_t count = records_.size();
    bool sorted = true;
    for (std::size_t n = 1; n < count && sorted; ++n) {
        sorted = texts.Text(n - 1) <= texts.Text(n);
    }
    scratch.order.clear();
    if (!sorted) {
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        SortSpace space;
        SortIdsByText(
            order, [&texts](std::uint32_t n) { return texts.Text(n); }, space);
        // The records move in place, one cycle of the permutation after the other: a new list
        // would cost a fault for every page of fresh memory it fills.
        auto prefetch = [this](std::size_t n) {
            const char* const record = reinterpret_cast<const char*>(&records_[n]);
            for (std::size_t offset = 0; offset < sizeof(TrackRecord); offset += 64) {
                __builtin_prefetch(record + offset);
            }
        };
        std::vector<bool> placed(count, false);
        for (std::size_t start = 0; start < count; ++start) {
            if (placed[start] || order[start] == start) {
                continue;
            }
            TrackRecord first = std::move(records_[start]);
            std::size_t n = start;
            // Two steps ahead on the cycle, so that each record is on its way before it moves.
            std::size_t ahead = order[order[start]];
            while (order[n] != start) {
                prefetch(ahead);
                ahead = order[ahead];
                records_[n] = std::move(records_[order[n]]);
                placed[n] = true;
                n = order[n];
            }
            records_[n] = std::move(first);
            placed[n] = true;
        }
        scratch.order = std::move(order);
        KeysChanged();
    }
    std::fill(marks_.begin(), marks_.end(), std::uint8_t{0});
    // The titles' pieces in the records' new order, for the next sort.
    if (scratch.title_hashes.size() == count) {
        auto kept = std::make_shared<TitlePieces>();
        kept->locale = scratch.locale;
        kept->pieces = std::move(scratch.title_pieces);
        kept->hashes.resize(count);
        kept->spans.resize(count);
        const std::string_view all = kept->pieces.View();
        for (std::size_t n = 0; n < count; ++n) {
            // The position each record was gathered at.
            const std::size_t from = scratch.order.empty() ? n : scratch.order[n];
            const std::string_view piece = kept->pieces.Text(from);
            kept->hashes[n] = scratch.title_hashes[from];
            kept->spans[n] = {static_cast<std::uint32_t>(piece.data() - all.data()),
                              static_cast<std::uint32_t>(piece.size())};
        }
        title_pieces_ = std::move(kept);
    }
}

void Database::RebuildDatabaseIndexes(bool force_sort) {
    if (removal_pending_) {
        removal_pending_ = false;
        if (indexed_count_ != Count()) {
            BuildDBKeyIndex();
        }
        constexpr std::uint8_t kGoing =
            MarkBit(RecordMark::Remove) | MarkBit(RecordMark::DeleteFile);
        for (int i = 0; i < Count(); ++i) {
            if ((marks_[static_cast<std::size_t>(i)] & kGoing) != 0 && !IsSubTrack(i)) {
                int guard = Count();
                for (int sub = NextSubTrack(i); sub >= 0 && guard-- > 0; sub = NextSubTrack(sub)) {
                    marks_[static_cast<std::size_t>(sub)] |= MarkBit(RecordMark::Remove);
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
        KeysChanged();
        sort_pending_ = true;
    }
    if (force_sort) {
        sort_pending_ = true;
    }
    if (!sort_pending_) {
        return;
    }
    progress_.Show("Sorting Database by " + ViewModeCaption(view_mode_));
    // One pass over the records gathers the sort texts, the groups and albums the FILIs compare
    // and the keys, so the indexes need not read the records again. A large database shares
    // the work between two cores: the pass over the records in two halves, then the keys'
    // sort beside the records' sort and the FILIs.
    SortScratch scratch;
    scratch.for_filis = true;
    scratch.for_keys = true;
    CollectRecordTexts(scratch, true);
    scratch.sorted_keys.reserve(records_.size());
    scratch.key_space.Reserve(records_.size());
    jk::core::RunSideBySide([&] { SortKeys(scratch); },
                            [&] {
                                SortRecords(scratch);
                                BuildFILIs(scratch);
                            },
                            Count() >= kRecordsWorthAThread);
    BuildDBKeyIndex(scratch);
    StartSaveCountdown();
    sort_pending_ = false;
    // Most views never ask for the album index: it is built on first use.
    album_data_ = AlbumIndexData{};
    album_index_.clear();
    album_index_stale_ = true;
    album_entries_stale_ = true;
    album_index_mode_ = view_mode_;
    progress_.Hide();
}

void Database::BuildFILIs() {
    SortScratch scratch;
    scratch.for_filis = true;
    if (view_mode_ != database::ViewMode::Tracks) {
        CollectRecordTexts(scratch, false);
    }
    BuildFILIs(scratch);
}

namespace {

// True when the texts a1 a2 and b1 b2, each pair read as one, are equal.
bool JoinedEqual(std::string_view a1, std::string_view a2, std::string_view b1,
                 std::string_view b2) {
    if (a1.size() + a2.size() != b1.size() + b2.size()) {
        return false;
    }
    if (a1.size() > b1.size()) {
        std::swap(a1, b1);
        std::swap(a2, b2);
    }
    const std::size_t split = b1.size() - a1.size(); // b1 = a1 + (start of a2)
    return b1.substr(0, a1.size()) == a1 && b1.substr(a1.size()) == a2.substr(0, split) &&
           a2.substr(split) == b2;
}

} // namespace

void Database::BuildFILIs(const SortScratch& scratch) {
    const int count = Count();
    filis_.assign(static_cast<std::size_t>(count), Filis{});
    if (count == 0) {
        return;
    }
    if (view_mode_ == database::ViewMode::Tracks) {
        for (Filis& f : filis_) {
            f = Filis{0, 0, count - 1, count - 1};
        }
        return;
    }
    auto gathered = [&](std::size_t position) {
        return scratch.order.empty() ? position : scratch.order[position];
    };
    // Records at positions n - 1 and n: the same album when title and artist are equal
    // ignoring case, each on its own when both have the same sizes in both records, otherwise
    // as the one text title-and-artist.
    auto same_album = [&](std::size_t n) {
        const std::size_t a = gathered(n);
        const std::size_t b = gathered(n - 1);
        const std::string_view title_a = scratch.filis_texts.Text(3 * a + 1);
        const std::string_view artist_a = scratch.filis_texts.Text(3 * a + 2);
        const std::string_view title_b = scratch.filis_texts.Text(3 * b + 1);
        const std::string_view artist_b = scratch.filis_texts.Text(3 * b + 2);
        if (scratch.album_sizes[a] == scratch.album_sizes[b]) {
            return title_a == title_b && artist_a == artist_b;
        }
        if (!scratch.album_joins[a] && !scratch.album_joins[b]) {
            return JoinedEqual(title_a, artist_a, title_b, artist_b);
        }
        // Bytes of the title and the artist may form one character: compare the joined text.
        return CompareDbText(AlbumText(static_cast<int>(n)), AlbumText(static_cast<int>(n - 1))) ==
               0;
    };
    // Where a group or an album starts is decided once; both passes read the same answers.
    std::vector<std::uint8_t> starts(static_cast<std::size_t>(count), 0); // 1 album, 2 group
    for (std::size_t n = 1; n < static_cast<std::size_t>(count); ++n) {
        if (n + kPrefetchDistance < static_cast<std::size_t>(count)) {
            __builtin_prefetch(
                scratch.filis_texts.Text(3 * gathered(n + kPrefetchDistance)).data());
        }
        if (scratch.filis_texts.Text(3 * gathered(n)) !=
            scratch.filis_texts.Text(3 * gathered(n - 1))) {
            starts[n] = 2;
        } else if (!same_album(n)) {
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
    album_index_mode_ = view_mode_;
    album_index_stale_ = true;
    EnsureAlbumIndex(false);
}

void Database::EnsureAlbumIndex(bool entries) const {
    if (album_index_stale_) {
        album_index_stale_ = false;
        album_entries_stale_ = true;
        AlbumIndexData data;
        // Empty in the AlbumArtist and Albums modes: there the sort keeps every album contiguous.
        if (album_index_mode_ != database::ViewMode::AlbumArtist &&
            album_index_mode_ != database::ViewMode::Albums) {
            const std::size_t count = records_.size();
            // Album, then track order within it: each record's album as pieces (artist, tab,
            // title), 00 00 (which orders before anything that can follow), the pieces of its
            // track number, sub-track and title.
            TextArena sort_texts;
            sort_texts.Reserve(count, count * 160);
            PieceMaker pieces;
            std::vector<std::uint32_t> album_sizes(count);
            data.texts.reserve(count * 32);
            data.text_ends.reserve(count);
            auto field = [this](std::size_t i, int f) {
                return TrimView(GetDbFieldRaw(static_cast<int>(i), f));
            };
            for (std::size_t i = 0; i < count; ++i) {
                if (i + kPrefetchDistance < count) {
                    PrefetchLineStart(records_[i + kPrefetchDistance].Line());
                }
                const std::string_view artist = field(i, AlbumArtist);
                const std::string_view title = field(i, AlbumTitle);
                ByteBuffer& out = sort_texts.Buffer();
                const std::size_t start = out.Size();
                pieces.Put(out, artist, PieceKind::Group);
                pieces.AppendPiece(out, title, PieceKind::Album);
                album_sizes[i] = static_cast<std::uint32_t>(out.Size() - start);
                out.Append('\0');
                out.Append('\0');
                pieces.Put(out, field(i, TrackNumber), PieceKind::Number);
                pieces.Put(out, field(i, SubTrack), PieceKind::SubTrack);
                pieces.AppendPiece(out, field(i, TrackTitle), PieceKind::Title);
                sort_texts.EndText();
                data.texts += artist;
                data.texts += '\t';
                data.texts += title;
                data.text_ends.push_back(static_cast<std::uint32_t>(data.texts.size()));
            }
            std::vector<std::uint32_t> order(count);
            std::iota(order.begin(), order.end(), 0u);
            SortSpace space;
            SortIdsByText(
                order, [&sort_texts](std::uint32_t n) { return sort_texts.Text(n); }, space);
            data.indexes.reserve(count);
            data.folded.reserve(sort_texts.Bytes() / 2);
            data.folded_ends.reserve(count);
            for (const std::uint32_t n : order) {
                data.indexes.push_back(static_cast<int>(n));
                data.folded += sort_texts.Text(n).substr(0, album_sizes[n]);
                data.folded_ends.push_back(static_cast<std::uint32_t>(data.folded.size()));
            }
        }
        album_data_ = std::move(data);
    }
    if (entries && album_entries_stale_) {
        album_entries_stale_ = false;
        album_index_.clear();
        album_index_.reserve(album_data_.indexes.size());
        for (const int index : album_data_.indexes) {
            const auto r = static_cast<std::size_t>(index);
            const std::uint32_t begin = r == 0 ? 0 : album_data_.text_ends[r - 1];
            album_index_.push_back(
                {album_data_.texts.substr(begin, album_data_.text_ends[r] - begin), index});
        }
    }
}

const std::vector<AlbumIndexEntry>& Database::AlbumIndex() const {
    EnsureAlbumIndex(true);
    return album_index_;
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
    if (view_mode_ == database::ViewMode::AlbumArtist || view_mode_ == database::ViewMode::Albums) {
        if (index >= static_cast<int>(filis_.size())) {
            return;
        }
        const Filis& f = filis_[static_cast<std::size_t>(index)];
        for (int i = f.first_of_album; i <= f.last_of_album && i < Count(); ++i) {
            result.push_back(i);
        }
        return;
    }
    EnsureAlbumIndex(false);
    ByteBuffer folded;
    PieceMaker pieces;
    pieces.Put(folded, TrimView(GetDbFieldRaw(index, AlbumArtist)), PieceKind::Group);
    pieces.AppendPiece(folded, TrimView(GetDbFieldRaw(index, AlbumTitle)), PieceKind::Album);
    const std::string_view album = folded.View();
    const AlbumIndexData& data = album_data_;
    auto entry = [&data](std::size_t n) {
        const std::uint32_t begin = n == 0 ? 0 : data.folded_ends[n - 1];
        return std::string_view(data.folded).substr(begin, data.folded_ends[n] - begin);
    };
    // Binary search for the first entry of the album, then every entry of it.
    std::size_t low = 0;
    std::size_t high = data.indexes.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (entry(mid) < album) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    for (std::size_t n = low; n < data.indexes.size() && entry(n) == album; ++n) {
        result.push_back(data.indexes[n]);
    }
}

// --- Header, view mode and view names --------------------------------------------------------

std::string Database::MakeDBHeader() const {
    std::string header =
        std::string(kLayout) + '\t' + std::to_string(ToInt(view_mode_)) + "\tView Names\t";
    for (const std::string& name : view_names_) {
        header += name;
        header += '\t';
    }
    header += "End\t";
    return header;
}

std::string Database::ViewModeCaption(database::ViewMode mode) {
    static const char* const kCaptions[kViewModeCount] = {
        "Album Artist", "Track Artist",  "Composer", "Conductor",      "Albums",
        "Tracks",       "Year Recorded", "Genre",    "Month Cataloged"};
    return kCaptions[ToInt(mode)];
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
            view_mode_ = database::ViewMode::AlbumArtist;
        } else if (mode == "T" || mode == "t") {
            view_mode_ = database::ViewMode::TrackArtist;
            swap = true;
        } else {
            const int value = core::StrToIntOrZero(mode);
            view_mode_ = ViewModeFromInt(value);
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
    KeysChanged();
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
