#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace jk::database {

// Sorting and searching compare with CompareDbText: character by character, Unicode case
// folded, an invalid byte after every character. Folding a text once into bytes whose plain
// byte order is that order lets a sort compare many bytes at a time instead of decoding both
// texts at every comparison. Every character is written as its folded code point in UTF-8 form
// (byte order is code point order), an invalid byte as a value past Unicode in the same
// four-byte form, and NUL as 00 01, so that 00 00 can end the first text of a pair that must
// order as (first, second).

// A growing byte buffer that, unlike std::string, hands out room at its end without filling it
// first: folding writes a word at a time and may need up to four bytes per byte.
class ByteBuffer {
public:
    void Reserve(std::size_t bytes) {
        if (bytes > capacity_) {
            auto bigger = std::make_unique_for_overwrite<char[]>(bytes);
            if (size_ > 0) {
                std::memcpy(bigger.get(), data_.get(), size_);
            }
            data_ = std::move(bigger);
            capacity_ = bytes;
        }
    }
    // Room for `bytes` more at the end, valid until the next change; Grow then takes what was
    // written.
    char* Room(std::size_t bytes) {
        if (capacity_ - size_ < bytes) {
            Reserve(std::max(capacity_ * 2, size_ + bytes));
        }
        return data_.get() + size_;
    }
    void Grow(std::size_t written) { size_ += written; }
    void Clear() { size_ = 0; }
    void Append(std::string_view text) {
        if (!text.empty()) {
            std::memcpy(Room(text.size()), text.data(), text.size());
            size_ += text.size();
        }
    }
    void Append(char c) {
        *Room(1) = c;
        ++size_;
    }
    std::size_t Size() const { return size_; }
    const char* Data() const { return data_.get(); }
    char* Data() { return data_.get(); }
    std::string_view View() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Appends `text` folded for comparing (see above): the same bytes as
// jk::core::AppendFoldedForSort.
void AppendFolded(ByteBuffer& out, std::string_view text);

// True when the last bytes of `first` and the first of `second` may form one character, so that
// `first` and `second` folded one after the other differ from the two texts folded as one.
inline bool MayJoin(std::string_view first, std::string_view second) {
    return !first.empty() && !second.empty() && static_cast<unsigned char>(first.back()) >= 0x80 &&
           (static_cast<unsigned char>(second.front()) & 0xC0) == 0x80;
}

// --- Sorting texts by their bytes -------------------------------------------------------------

// Texts read one after the other are scattered over memory: asking for them a few items ahead
// overlaps the waits for memory.
constexpr std::size_t kPrefetchDistance = 8;

// Up to eight bytes from `p` as one big-endian number, missing bytes as zeros.
inline std::uint64_t LoadDigit(const char* p, std::size_t bytes) {
    if (bytes >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if constexpr (std::endian::native == std::endian::little) {
            word = __builtin_bswap64(word);
        }
        return word;
    }
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < bytes; ++b) {
        word |= std::uint64_t{static_cast<unsigned char>(p[b])} << (56 - 8 * b);
    }
    return word;
}

// A run of at least this many texts is first spread over buckets by two bytes, then each bucket
// sorted: sorting many small buckets costs less than sorting one large run.
constexpr std::ptrdiff_t kSpreadRun = 4096;

// A text being sorted: sixteen of its bytes from the depth reached, as two big-endian numbers.
struct SortItem {
    std::uint64_t high; // bytes depth..depth+7
    std::uint64_t low;  // bytes depth+8..depth+15
    std::uint32_t id;
    std::uint32_t left; // bytes from depth on, at most 16
};

// The working memory of SortIdsByText. Memory a second thread takes stays with that thread's
// heap even after it is freed, so a sort run beside the user-interface thread gets its room
// taken there first (Reserve).
struct SortSpace {
    std::vector<SortItem> items;
    std::vector<SortItem> spread;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> next;
    void Reserve(std::size_t count) {
        items.reserve(count);
        spread.reserve(count);
        starts.reserve(0x10001);
        next.reserve(0x10000);
    }
};

// Sorts items by `less`: a counting sort by the first two bytes that are not the same in all of
// them, then each bucket by `less`.
template <typename Less>
void SpreadByTwoBytes(std::vector<SortItem>::iterator first, std::vector<SortItem>::iterator last,
                      const Less& less, SortSpace& space) {
    std::uint64_t high_diff = 0;
    std::uint64_t low_diff = 0;
    for (auto it = first + 1; it != last; ++it) {
        high_diff |= it->high ^ first->high;
        low_diff |= it->low ^ first->low;
    }
    if (high_diff == 0 && low_diff == 0) {
        std::sort(first, last, less); // only the lengths differ
        return;
    }
    // Byte 0..15 of the sixteen where the first difference is.
    const int at =
        high_diff != 0 ? std::countl_zero(high_diff) / 8 : 8 + std::countl_zero(low_diff) / 8;
    auto digit = [at](const auto& item) -> std::uint32_t {
        auto byte = [&item](int k) -> std::uint32_t {
            if (k >= 16) {
                return 0;
            }
            const std::uint64_t word = k < 8 ? item.high : item.low;
            return static_cast<std::uint32_t>(word >> (56 - 8 * (k % 8))) & 0xFFu;
        };
        return (byte(at) << 8) | byte(at + 1); // bytes at and at+1
    };
    std::vector<std::uint32_t>& starts = space.starts;
    starts.assign(0x10001, 0);
    for (auto it = first; it != last; ++it) {
        ++starts[digit(*it) + 1];
    }
    for (std::size_t d = 1; d < starts.size(); ++d) {
        starts[d] += starts[d - 1];
    }
    std::vector<SortItem>& spread = space.spread;
    spread.resize(static_cast<std::size_t>(last - first));
    std::vector<std::uint32_t>& next = space.next;
    next.assign(starts.begin(), starts.end() - 1);
    for (auto it = first; it != last; ++it) {
        spread[next[digit(*it)]++] = *it;
    }
    std::copy(spread.begin(), spread.end(), first);
    for (std::size_t d = 0; d + 1 < starts.size(); ++d) {
        if (starts[d + 1] - starts[d] > 1) {
            std::sort(first + starts[d], first + starts[d + 1], less);
        }
    }
}

// Sorts `ids` (ascending on entry) by the bytes of text_of(id), a text before every longer text
// it begins; equal texts keep their order, as in a stable sort. Each pass compares sixteen bytes
// of every text as two numbers; only runs of texts equal so far are looked at further, and a
// run whose texts all agree on the next sixteen bytes skips them without sorting (the group
// value or the album shared by many records). Works in `space`.
template <typename TextOf>
void SortIdsByText(std::vector<std::uint32_t>& ids, TextOf text_of, SortSpace& space) {
    using Item = SortItem;
    auto load = [&](Item& item, std::size_t depth) {
        const std::string_view text = text_of(item.id);
        const std::size_t left =
            text.size() > depth ? std::min<std::size_t>(text.size() - depth, 16) : 0;
        item.left = static_cast<std::uint32_t>(left);
        item.high = left == 0 ? 0 : LoadDigit(text.data() + depth, std::min<std::size_t>(left, 8));
        item.low = left <= 8 ? 0 : LoadDigit(text.data() + depth + 8, left - 8);
    };
    auto same = [](const Item& a, const Item& b) {
        return a.high == b.high && a.low == b.low && a.left == b.left;
    };
    auto less = [](const Item& a, const Item& b) {
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        return a.left != b.left ? a.left < b.left : a.id < b.id;
    };
    std::vector<Item>& items = space.items;
    items.resize(ids.size());
    for (std::size_t n = 0; n < ids.size(); ++n) {
        items[n].id = ids[n];
        load(items[n], 0);
    }
    struct Run {
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    std::vector<Run> runs;
    if (items.size() > 1) {
        runs.push_back({0, items.size(), 0});
    }
    while (!runs.empty()) {
        Run run = runs.back();
        runs.pop_back();
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(run.end);
        // Items of a run are in id order: while they all agree, step on without sorting.
        bool settled = false;
        while (std::all_of(first + 1, last, [&](const Item& item) { return same(item, *first); })) {
            if (first->left < 16) {
                settled = true; // equal texts, already in id order
                break;
            }
            run.depth += 16;
            std::for_each(first, last, [&](Item& item) { load(item, run.depth); });
        }
        if (settled) {
            continue;
        }
        if (last - first >= kSpreadRun) {
            SpreadByTwoBytes(first, last, less, space);
        } else {
            std::sort(first, last, less);
        }
        // Runs that agree so far need the next sixteen bytes. Texts are far apart in memory
        // once sorted: they are fetched a few items ahead so that the waits overlap.
        const std::size_t deeper = run.depth + 16;
        const std::size_t pushed = runs.size();
        for (auto from = first; from != last;) {
            auto to = from + 1;
            while (to != last && same(*to, *from)) {
                ++to;
            }
            if (to - from > 1 && from->left == 16) {
                runs.push_back({static_cast<std::size_t>(from - items.begin()),
                                static_cast<std::size_t>(to - items.begin()), deeper});
            }
            from = to;
        }
        for (std::size_t r = pushed; r < runs.size(); ++r) {
            for (std::size_t k = runs[r].begin; k < runs[r].end; ++k) {
                if (k + kPrefetchDistance < run.end) {
                    const std::string_view ahead = text_of(items[k + kPrefetchDistance].id);
                    if (ahead.size() > deeper) {
                        __builtin_prefetch(ahead.data() + deeper);
                    }
                }
                load(items[k], deeper);
            }
        }
    }
    for (std::size_t n = 0; n < ids.size(); ++n) {
        ids[n] = items[n].id;
    }
}

} // namespace jk::database
