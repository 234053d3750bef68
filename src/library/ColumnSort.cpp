#include "library/ColumnSort.h"

#include "core/Collation.h"

#include <algorithm>
#include <cstdio>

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

std::string CollationSortKey(std::string_view joined, bool empty_last) {
    std::string key(1, empty_last && !joined.empty() && joined.front() == '\t' ? '\x02' : '\x01');
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = joined.find('\t', start);
        const std::size_t end = tab == std::string_view::npos ? joined.size() : tab;
        key += core::DisplaySortKey(joined.substr(start, end - start));
        if (tab == std::string_view::npos) {
            return key;
        }
        key += '\t';
        start = tab + 1;
    }
}

std::vector<std::size_t> ColumnSortOrder(const std::vector<std::string>& texts, int step) {
    struct Entry {
        std::string key;
        std::size_t position;
    };
    std::vector<Entry> entries;
    entries.reserve(texts.size());
    bool all_empty = true;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const std::string& text = texts[n];
        if (step == 2 || text.empty() || text.front() != '\t') {
            all_empty = false;
        }
        entries.push_back({CollationSortKey(text, step != 2), n});
    }
    if (all_empty) {
        return {};
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (step == 2) {
        std::reverse(entries.begin(), entries.end());
    }
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.position);
    }
    return order;
}

} // namespace jk::library
