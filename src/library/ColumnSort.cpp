#include "library/ColumnSort.h"

#include "core/Collation.h"
#include "database/FoldedSort.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace jk::library {

std::string ZeroPadded(std::int64_t value, int digits) {
    // As printf's "%0*lld": the sign, then zeros up to `digits` characters in all.
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char number[24];
    const auto [end, error] = std::to_chars(number, number + sizeof number, magnitude);
    const auto length = static_cast<std::size_t>(end - number);
    const std::size_t used = length + (negative ? 1 : 0);
    const std::size_t zeros = digits > 0 && static_cast<std::size_t>(digits) > used
                                  ? static_cast<std::size_t>(digits) - used
                                  : 0;
    std::string text;
    text.reserve(used + zeros);
    if (negative) {
        text += '-';
    }
    text.append(zeros, '0');
    text.append(number, length);
    return text;
}

std::string JoinFields(std::initializer_list<std::string> fields) {
    std::string key;
    bool first = true;
    for (const std::string& field : fields) {
        if (!first) {
            key += '\t';
        }
        key += field;
        first = false;
    }
    return key;
}

ColumnSortRows::ColumnSortRows(std::size_t row_count)
    : row_start_(row_count, 0), row_count_(row_count, 0) {
    fields_.reserve(row_count * 4);
}

void ColumnSortRows::StartRow(std::size_t row) {
    current_ = row;
    row_start_[row] = static_cast<std::uint32_t>(fields_.size());
    row_count_[row] = 0;
}

void ColumnSortRows::AddOne(const char* data, std::size_t offset, std::size_t size) {
    fields_.push_back({data, offset, size, nullptr, 0});
    ++row_count_[current_];
}

void ColumnSortRows::AddWithPiece(std::string_view field, std::string_view piece) {
    if (piece.empty() || field.find('\t') != std::string_view::npos) {
        Add(field);
        return;
    }
    fields_.push_back({field.data(), 0, field.size(), piece.data(), piece.size()});
    ++row_count_[current_];
}

void ColumnSortRows::Add(std::string_view field) {
    if (field.data() == nullptr) {
        field = ""; // a null view would read as a copy
    }
    std::size_t tab = field.find('\t');
    while (tab != std::string_view::npos) {
        AddOne(field.data(), 0, tab);
        field.remove_prefix(tab + 1);
        tab = field.find('\t');
    }
    AddOne(field.data(), 0, field.size());
}

void ColumnSortRows::AddCopy(std::string_view field) {
    const std::size_t offset = copies_.size();
    copies_ += field;
    std::size_t start = 0;
    std::size_t tab = field.find('\t');
    while (tab != std::string_view::npos) {
        AddOne(nullptr, offset + start, tab - start);
        start = tab + 1;
        tab = field.find('\t', start);
    }
    AddOne(nullptr, offset + start, field.size() - start);
}

std::vector<std::size_t> ColumnSortOrder(const std::vector<std::string>& texts, int step) {
    ColumnSortRows rows(texts.size());
    for (std::size_t n = 0; n < texts.size(); ++n) {
        rows.StartRow(n);
        rows.Add(texts[n]);
    }
    return ColumnSortOrder(rows, step);
}

std::vector<std::size_t> ColumnSortOrder(const ColumnSortRows& rows, int step) {
    const std::size_t row_count = rows.RowCount();
    // A row's text begins with a tab when it has more than one field and the first is empty (a
    // row of no fields is the empty text, one empty field).
    auto first_empty = [&](std::size_t n) {
        return rows.row_count_[n] > 1 && rows.fields_[rows.row_start_[n]].size == 0;
    };
    bool all_empty = true;
    for (std::size_t n = 0; n < row_count; ++n) {
        if (step == 2 || !first_empty(n)) {
            all_empty = false;
            break;
        }
    }
    if (all_empty) {
        return {};
    }
    // A row's collation key is its pieces joined by tabs, and no piece begins with another piece
    // and a tab: the keys order as the rows' lists of pieces do. Rows share most of their texts
    // (artists, albums, numbers), so each distinct text gets its piece once, the pieces are
    // ranked, and the rows are sorted by their ranks. The fields are read in the order they
    // were given (the order of the caller's records).
    const std::size_t field_count = rows.fields_.size();
    std::vector<std::uint32_t> distinct_of(field_count); // each field's distinct text
    std::vector<std::string_view> distinct;
    // Room for twice as many texts as rows to begin with (most fields repeat), more as needed.
    std::size_t slot_count = 1024;
    while (slot_count < row_count * 2) {
        slot_count *= 2;
    }
    // A slot: the distinct text's number + 1 (0: free) in the low half, the high half of its
    // hash in the high half, so that other texts are passed over without reading them.
    std::vector<std::uint64_t> slots(slot_count, 0);
    const std::hash<std::string_view> hash;
    auto distinct_text = [&](std::string_view text) {
        const std::uint64_t h = hash(text);
        const std::uint64_t tag = h & 0xFFFFFFFF00000000ull;
        std::size_t at = h & (slot_count - 1);
        while (slots[at] != 0) {
            if ((slots[at] & 0xFFFFFFFF00000000ull) == tag) {
                const auto d = static_cast<std::uint32_t>(slots[at]) - 1;
                if (distinct[d] == text) {
                    return d;
                }
            }
            at = (at + 1) & (slot_count - 1);
        }
        distinct.push_back(text);
        const auto d = static_cast<std::uint32_t>(distinct.size() - 1);
        if (distinct.size() * 2 > slot_count) { // keep probes short: twice the room, rehashed
            slot_count *= 2;
            slots.assign(slot_count, 0);
            for (std::uint32_t e = 0; e < distinct.size(); ++e) {
                const std::uint64_t he = hash(distinct[e]);
                std::size_t place = he & (slot_count - 1);
                while (slots[place] != 0) {
                    place = (place + 1) & (slot_count - 1);
                }
                slots[place] = (he & 0xFFFFFFFF00000000ull) | (e + 1);
            }
        } else {
            slots[at] = tag | (d + 1);
        }
        return d;
    };
    // A field given with its piece is a distinct text of its own (equal pieces get one rank
    // all the same): the piece is its number in `given`, past the texts found.
    std::vector<std::string_view> given;
    constexpr std::uint32_t kGiven = 0x80000000u;
    for (std::size_t f = 0; f < field_count; ++f) {
        const ColumnSortRows::Field& field = rows.fields_[f];
        if (field.piece != nullptr) {
            distinct_of[f] = kGiven | static_cast<std::uint32_t>(given.size());
            given.emplace_back(field.piece, field.piece_size);
        } else {
            distinct_of[f] = distinct_text(rows.Text(field));
        }
    }
    // A row of no fields is one empty field.
    std::uint32_t empty_text = 0xFFFFFFFFu;
    for (std::size_t n = 0; n < row_count; ++n) {
        if (rows.row_count_[n] == 0) {
            empty_text = distinct_text({});
            break;
        }
    }

    // Each distinct text's piece (DisplaySortKey: the text folded, then its piece).
    database::ByteBuffer folded;
    database::ByteBuffer pieces;
    std::vector<std::uint32_t> piece_start;
    piece_start.reserve(distinct.size() + 1);
    for (const std::string_view text : distinct) {
        piece_start.push_back(static_cast<std::uint32_t>(pieces.Size()));
        folded.Clear();
        database::AppendFolded(folded, text);
        std::size_t room = 4 * folded.Size() + 16;
        std::size_t size = core::SortPiece(folded.View(), pieces.Room(room), room);
        if (size > room) {
            room = size;
            size = core::SortPiece(folded.View(), pieces.Room(room), room);
        }
        pieces.Grow(size);
    }
    const std::size_t found_count = piece_start.size();
    piece_start.push_back(static_cast<std::uint32_t>(pieces.Size()));
    const std::size_t distinct_count = found_count + given.size();
    auto piece_of = [&](std::uint32_t d) {
        return d < found_count ? std::string_view(pieces.Data() + piece_start[d],
                                                  piece_start[d + 1] - piece_start[d])
                               : given[d - found_count];
    };
    // A field's number among all distinct texts, given ones after those found.
    auto number_of = [&](std::uint32_t of) {
        return (of & kGiven) != 0 ? static_cast<std::uint32_t>(found_count) + (of & ~kGiven) : of;
    };
    database::SortSpace space;
    std::vector<std::uint32_t> ids(distinct_count);
    for (std::uint32_t d = 0; d < distinct_count; ++d) {
        ids[d] = d;
    }
    database::SortIdsByText(ids, piece_of, space);
    // Equal pieces (texts the collation cannot tell apart) share a rank.
    std::vector<std::uint32_t> rank_of(distinct_count);
    std::uint32_t rank = 0;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        if (n > 0 && piece_of(ids[n]) != piece_of(ids[n - 1])) {
            ++rank;
        }
        rank_of[ids[n]] = rank;
    }

    // Each row as its first byte and its fields' ranks, four bytes each, high byte first: a
    // row whose pieces begin another's sorts first, as its shorter key would.
    const bool empty_last = step != 2;
    database::ByteBuffer keys;
    keys.Reserve(row_count + (field_count + row_count) * 4);
    std::vector<std::uint32_t> key_start;
    key_start.reserve(row_count + 1);
    auto put_rank = [&](std::uint32_t d) {
        const std::uint32_t r = rank_of[d];
        char* room = keys.Room(4);
        room[0] = static_cast<char>(r >> 24);
        room[1] = static_cast<char>(r >> 16);
        room[2] = static_cast<char>(r >> 8);
        room[3] = static_cast<char>(r);
        keys.Grow(4);
    };
    for (std::size_t n = 0; n < row_count; ++n) {
        key_start.push_back(static_cast<std::uint32_t>(keys.Size()));
        keys.Append(empty_last && first_empty(n) ? '\x02' : '\x01');
        const std::uint32_t start = rows.row_start_[n];
        const std::uint32_t count = rows.row_count_[n];
        if (count == 0) {
            put_rank(empty_text);
        }
        for (std::uint32_t f = start; f < start + count; ++f) {
            put_rank(number_of(distinct_of[f]));
        }
    }
    key_start.push_back(static_cast<std::uint32_t>(keys.Size()));
    ids.resize(row_count);
    for (std::uint32_t n = 0; n < row_count; ++n) {
        ids[n] = n;
    }
    database::SortIdsByText(
        ids,
        [&](std::uint32_t n) {
            return std::string_view(keys.Data() + key_start[n], key_start[n + 1] - key_start[n]);
        },
        space);
    if (step == 2) {
        std::reverse(ids.begin(), ids.end());
    }
    return std::vector<std::size_t>(ids.begin(), ids.end());
}

} // namespace jk::library
