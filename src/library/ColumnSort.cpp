#include "library/ColumnSort.h"

#include "core/Collation.h"
#include "database/FoldedSort.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace jk::library {

std::string ZeroPadded(std::int64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(value));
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

std::vector<std::size_t> ColumnSortOrder(const std::vector<std::string>& texts, int step) {
    bool all_empty = true;
    for (const std::string& text : texts) {
        if (step == 2 || text.empty() || text.front() != '\t') {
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
    // ranked, and the rows are sorted by their ranks.
    std::vector<std::uint32_t> distinct_of; // each field's distinct text, fields row by row
    std::vector<std::uint32_t> row_first;   // row n's fields: [row_first[n], row_first[n + 1])
    std::vector<std::string_view> distinct;
    distinct_of.reserve(texts.size() * 4);
    row_first.reserve(texts.size() + 1);
    std::size_t slot_count = 1024;
    while (slot_count < texts.size() * 8) {
        slot_count *= 2;
    }
    constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    std::vector<std::uint32_t> slots(slot_count, kFree);
    const std::hash<std::string_view> hash;
    auto distinct_text = [&](std::string_view text) {
        std::size_t at = hash(text) & (slot_count - 1);
        while (slots[at] != kFree) {
            if (distinct[slots[at]] == text) {
                return slots[at];
            }
            at = (at + 1) & (slot_count - 1);
        }
        slots[at] = static_cast<std::uint32_t>(distinct.size());
        distinct.push_back(text);
        if (distinct.size() * 2 > slot_count) { // keep probes short: twice the room, rehashed
            slot_count *= 2;
            slots.assign(slot_count, kFree);
            for (std::uint32_t d = 0; d < distinct.size(); ++d) {
                std::size_t place = hash(distinct[d]) & (slot_count - 1);
                while (slots[place] != kFree) {
                    place = (place + 1) & (slot_count - 1);
                }
                slots[place] = d;
            }
        }
        return static_cast<std::uint32_t>(distinct.size() - 1);
    };
    for (const std::string& text : texts) {
        row_first.push_back(static_cast<std::uint32_t>(distinct_of.size()));
        const std::string_view joined = text;
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = joined.find('\t', start);
            const std::size_t end = tab == std::string_view::npos ? joined.size() : tab;
            distinct_of.push_back(distinct_text(joined.substr(start, end - start)));
            if (tab == std::string_view::npos) {
                break;
            }
            start = tab + 1;
        }
    }
    const std::size_t field_count = distinct_of.size();
    row_first.push_back(static_cast<std::uint32_t>(field_count));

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
    const std::size_t distinct_count = piece_start.size();
    piece_start.push_back(static_cast<std::uint32_t>(pieces.Size()));
    auto piece_of = [&](std::uint32_t d) {
        return std::string_view(pieces.Data() + piece_start[d],
                                piece_start[d + 1] - piece_start[d]);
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
    keys.Reserve(texts.size() + field_count * 4);
    std::vector<std::uint32_t> key_start;
    key_start.reserve(texts.size() + 1);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        key_start.push_back(static_cast<std::uint32_t>(keys.Size()));
        const std::string& text = texts[n];
        keys.Append(empty_last && !text.empty() && text.front() == '\t' ? '\x02' : '\x01');
        for (std::uint32_t f = row_first[n]; f < row_first[n + 1]; ++f) {
            const std::uint32_t r = rank_of[distinct_of[f]];
            char* room = keys.Room(4);
            room[0] = static_cast<char>(r >> 24);
            room[1] = static_cast<char>(r >> 16);
            room[2] = static_cast<char>(r >> 8);
            room[3] = static_cast<char>(r);
            keys.Grow(4);
        }
    }
    key_start.push_back(static_cast<std::uint32_t>(keys.Size()));
    ids.resize(texts.size());
    for (std::uint32_t n = 0; n < texts.size(); ++n) {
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
