#include "scanning/ScanItem.h"

#include "database/TrackRecord.h"

#include <algorithm>

namespace jk::scanning {

std::string ScanItem::ScanLine() const {
    std::string line;
    line.reserve(path.size() + key.size() + volume.size() + 16);
    line += path;
    line += '\t';
    line += key;
    line += '\t';
    line += volume;
    line += '\t';
    line += std::to_string(drive_type);
    line += '\t';
    line += sub_track_mark ? "~st~" : "";
    line += '\t';
    return line;
}

std::string ScanItem::RelativePath() const {
    if (!root.empty() && path.size() >= root.size() && path.compare(0, root.size(), root) == 0) {
        return path.substr(root.size());
    }
    return path.empty() || path[0] != '/' ? path : path.substr(1);
}

void FindDuplicateKeys(std::vector<ScanItem>& items, std::vector<DuplicateEntry>& duplicates) {
    std::sort(items.begin(), items.end(), [](const ScanItem& a, const ScanItem& b) {
        const int c = database::CompareDbText(a.key, b.key);
        return c != 0 ? c < 0 : a.position < b.position;
    });
    std::vector<ScanItem> kept;
    kept.reserve(items.size());
    for (auto& item : items) {
        if (!kept.empty() && database::CompareDbText(kept.back().key, item.key) == 0) {
            duplicates.push_back({true, kept.back().ScanLine()});
            duplicates.push_back({false, item.ScanLine()});
            continue;
        }
        kept.push_back(std::move(item));
    }
    std::sort(kept.begin(), kept.end(),
              [](const ScanItem& a, const ScanItem& b) { return a.path < b.path; });
    items = std::move(kept);
}

std::vector<std::string> DuplicateReportLines(const std::vector<DuplicateEntry>& duplicates) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < duplicates.size(); ++i) {
        const std::string path = database::GetLineField(duplicates[i].line, 1);
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        lines.push_back(std::string("\t") + (duplicates[i].kept ? "- Using -" : "Skipped -") +
                        "\tFile : " + name + "   --  Path : " + folder);
        if (i % 2 == 1) {
            lines.push_back("\t------------");
        }
    }
    return lines;
}

} // namespace jk::scanning
