/*
 * Prepares the scan items of a search before their records are made. ScanLine and RelativePath
 * give an item's text forms, IsCopyOf compares two files by size and by their first and last 64
 * KiB, and DecideFoundFile turns the facts about a found file into what the search does with it.
 * FindDuplicateKeys joins these: it sorts items by key, uses IsCopyOf and DecideFoundFile to judge
 * each later item in a run of equal keys, and either drops a copy into the duplicates list or
 * renames its key through MakeItemKeyUnique. The kept items are left sorted by path, and
 * DuplicateReportLines formats the duplicates list.
 */
#include "scanning/ScanItem.h"

#include "core/EventLog.h"
#include "database/FileKey.h"
#include "database/TrackRecord.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string_view>
#include <system_error>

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
    // The tab after an empty mark is still written, so every line holds five fields and each ends
    // in a tab.
    line += sub_track_mark ? "~st~" : "";
    line += '\t';
    return line;
}

std::string ScanItem::RelativePath() const {
    // Example: root "/media/MUSIC/" and path "/media/MUSIC/a/b.mp3" give "a/b.mp3"; a path outside
    // its root only loses its leading "/", so "/home/x.mp3" gives "home/x.mp3".
    if (!root.empty() && path.size() >= root.size() && path.compare(0, root.size(), root) == 0) {
        return path.substr(root.size());
    }
    return path.empty() || path[0] != '/' ? path : path.substr(1);
}

namespace {

std::int64_t FileSizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // -1 marks a size that cannot be read; IsCopyOf treats such a path as a copy.
    return error ? -1 : static_cast<std::int64_t>(size);
}

// Up to `count` bytes of `file` from `offset`; empty when they cannot be read.
std::string BytesAt(std::ifstream& file, std::int64_t offset, std::int64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    file.seekg(offset);
    // A read that runs past the end of the file, or one on a stream that did not open, fails and
    // gives an empty string.
    if (!file.read(bytes.data(), count)) {
        return {};
    }
    return bytes;
}

} // namespace

bool IsCopyOf(const std::string& path, const std::string& original) {
    const std::int64_t size = FileSizeOf(path);
    if (size < 0) {
        return true;
    }
    if (FileSizeOf(original) != size) {
        return false;
    }
    // Two recordings of one length (a fixed bit rate, tags padded alike) differ within their
    // first blocks of audio; reading whole files would cost a copied collection its size twice.
    constexpr std::int64_t kBlock = 64 * 1024;
    std::ifstream a(path, std::ios::binary);
    std::ifstream b(original, std::ios::binary);
    // Example: a 100 KiB file gives head 65536 and tail_at max(65536, 36864) = 65536, so the tail
    // is the last 36 KiB with no overlap; a 40 KiB file gives tail_at 40960 and a tail of zero
    // bytes, which compares equal on both sides.
    const std::int64_t head = std::min(size, kBlock);
    const std::int64_t tail_at = std::max(head, size - kBlock);
    const std::string a_head = BytesAt(a, 0, head);
    const std::string b_head = BytesAt(b, 0, head);
    if (a_head != b_head) {
        return false;
    }
    return BytesAt(a, tail_at, size - tail_at) == BytesAt(b, tail_at, size - tail_at);
}

FoundFile DecideFoundFile(const FoundFileFacts& facts) {
    using Record = FoundFileFacts::Record;
    // The order of the checks sets the priority: a copy is a Duplicate even when a record or an
    // earlier file holds the key, and a holder in place outranks known_by_path.
    if (facts.copy_of_holder) {
        return FoundFile::Duplicate;
    }
    if (facts.key_of_earlier_file || facts.record == Record::OtherInPlace) {
        return FoundFile::OtherFile;
    }
    if (facts.known_by_path || facts.record == Record::ThisFile) {
        return FoundFile::Known;
    }
    return facts.record == Record::FileGone ? FoundFile::Moved : FoundFile::New;
}

void MakeItemKeyUnique(ScanItem& item, const std::string& other) {
    const std::string made = item.key;
    // The record is rewritten only when it was made and is not empty, because a failed read leaves
    // it empty.
    item.key = database::MakeUniqueFileKey(made, item.RelativePath());
    if (item.record_made && !item.record.empty()) {
        item.record = database::SetLineField(item.record, database::DatabaseKey, item.key);
    }
    core::WriteLog("Key " + made + " of " + item.path + " is also that of " + other +
                       " (same name and time, other content): given the key " + item.key,
                   true, false);
}

int FindDuplicateKeys(std::vector<ScanItem>& items, std::vector<DuplicateEntry>& duplicates) {
    // The sorts order positions, not the items themselves, which are moved once at the end.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Keys are nearly always ASCII; for ASCII texts the database's order is the plain byte order
    // of the texts with capitals made small, so they are folded once instead of at every
    // comparison.
    std::string folded;
    std::vector<std::pair<std::size_t, std::size_t>> spans; // offset, length in `folded`
    spans.reserve(items.size());
    // A single non-ASCII byte in any key switches every comparison in the sort to CompareDbText.
    bool ascii = true;
    for (const ScanItem& item : items) {
        spans.emplace_back(folded.size(), item.key.size());
        for (const char c : item.key) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    auto folded_key = [&folded, &spans](std::size_t i) {
        return std::string_view(folded).substr(spans[i].first, spans[i].second);
    };
    // Within a run of equal keys, items that are already catalogued under the key come first, so
    // they keep it and later files are judged against them; walk order breaks the remaining ties.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = ascii ? folded_key(a).compare(folded_key(b))
                            : database::CompareDbText(items[a].key, items[b].key);
        if (c != 0) {
            return c < 0;
        }
        if (items[a].by_path != items[b].by_path) {
            return items[a].by_path;
        }
        return items[a].position < items[b].position;
    });
    std::vector<std::size_t> kept;
    kept.reserve(items.size());
    int made_unique = 0;
    std::size_t run = 0; // where the run of the current key starts in `kept`
    for (const std::size_t i : order) {
        // `run` points at the first kept item of the key. Items renamed later in the run still
        // compare against that first item's unchanged key.
        if (kept.empty() || database::CompareDbText(items[kept[run]].key, items[i].key) != 0) {
            run = kept.size();
            kept.push_back(i);
            continue;
        }
        // A later file is compared with every item kept in this run, including ones already given
        // unique keys, so a copy of any of them is dropped.
        const auto same =
            std::find_if(kept.begin() + static_cast<std::ptrdiff_t>(run), kept.end(),
                         [&](std::size_t k) { return IsCopyOf(items[i].path, items[k].path); });
        FoundFileFacts facts;
        facts.known_by_path = items[i].by_path;
        facts.key_of_earlier_file = true;
        facts.copy_of_holder = same != kept.end();
        // Because key_of_earlier_file is set, the decision can only be Duplicate when a copy was
        // found, or OtherFile when none was.
        if (DecideFoundFile(facts) == FoundFile::Duplicate) {
            const std::size_t original = *same;
            // The kept line is pushed first and the dropped line second. DuplicateReportLines
            // relies on these pairs to draw a separator after every second entry.
            duplicates.push_back({true, items[original].ScanLine()});
            duplicates.push_back({false, items[i].ScanLine()});
            continue;
        }
        MakeItemKeyUnique(items[i], items[kept[run]].path); // FoundFile::OtherFile
        ++made_unique;
        kept.push_back(i);
    }
    // Paths are sorted in plain byte order, unlike the keys.
    std::sort(kept.begin(), kept.end(),
              [&items](std::size_t a, std::size_t b) { return items[a].path < items[b].path; });
    std::vector<ScanItem> sorted;
    sorted.reserve(kept.size());
    for (const std::size_t i : kept) {
        // Items that are not in `kept`, the dropped copies, are discarded with the old vector;
        // only their scan lines remain in `duplicates`.
        sorted.push_back(std::move(items[i]));
    }
    items = std::move(sorted);
    return made_unique;
}

std::vector<std::string> DuplicateReportLines(const std::vector<DuplicateEntry>& duplicates) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < duplicates.size(); ++i) {
        const std::string path = database::GetLineField(duplicates[i].line, 1);
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        // The folder keeps its trailing "/"; a path without any "/" gives an empty folder and the
        // whole path as the name.
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        lines.push_back(std::string("\t") + (duplicates[i].kept ? "- Using -" : "Skipped -") +
                        "\tFile : " + name + "   --  Path : " + folder);
        // An odd index closes a pair, so the separator follows each kept and dropped pair.
        if (i % 2 == 1) {
            lines.push_back("\t------------");
        }
    }
    return lines;
}

} // namespace jk::scanning
