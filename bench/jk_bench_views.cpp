// Building the library tree of a view from a 100,000-record database: LoadView for "~ All ~" in
// each of the nine view modes, with the re-sort a mode change brings and without it (the usual
// case: changing views only recomputes the marks), a user view holding 10% of the tracks, and
// the cost of expanding nodes. A full pass reading one field of every record is the reference
// measured in the same run. The last line is the figure that matters.

#include "database/Database.h"
#include "library/GenreLists.h"
#include "library/LibraryTree.h"
#include "library/ViewBuilder.h"
#include "library/ViewList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using jk::database::Database;
using jk::library::LibraryTree;
using jk::library::NodeId;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kRuns = 7;
constexpr int kAllView = 2;  // "~ All ~"
constexpr int kUserView = 3; // "My Music": every tenth record carries its code "5"

double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The database benchmark's generator (a program of its own, so it cannot be included): 2,500
// artists with a few albums of about a dozen tracks each, 5% of the records sub-tracks of a live
// set; here every tenth record also belongs to the user view "My Music".
std::string Words(std::mt19937& random, int min_words, int max_words) {
    static const char* const kWords[] = {
        "love",  "night", "blue",   "river",  "heart", "dance",      "moon",   "fire",  "road",
        "dream", "city",  "summer", "rain",   "gold",  "light",      "shadow", "song",  "sweet",
        "wild",  "time",  "Ángel",  "Müller", "Señor", "électrique", "Ørsted", "stone", "queen"};
    std::uniform_int_distribution<int> count(min_words, max_words);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::string text;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        std::string word = kWords[pick(random)];
        if (i == 0 || random() % 3 == 0) {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        }
        text += (i == 0 ? "" : " ") + word;
    }
    return text;
}

void GenerateDatabase(Database& db) {
    std::mt19937 random(20240615);
    std::vector<std::string> artists;
    for (int i = 0; i < 2500; ++i) {
        artists.push_back(Words(random, 1, 3) + (i % 7 == 0 ? ", The" : ""));
    }
    int made = 0;
    int album_number = 0;
    while (made < kRecords) {
        const std::string& artist = artists[random() % artists.size()];
        const std::string album = Words(random, 1, 4);
        const std::string genre = random() % 2 ? "Rock" : "Jazz; Blues";
        const int tracks = 8 + static_cast<int>(random() % 8);
        ++album_number;
        for (int t = 1; t <= tracks && made < kRecords; ++t) {
            std::string number = std::to_string(t);
            if (number.size() < 2) {
                number.insert(number.begin(), '0');
            }
            const std::string title = Words(random, 1, 5);
            const std::string key =
                std::to_string(1000000000 + album_number * 97 + t) + number + "TITLE";
            const std::string path = "/media/user/Music Collection/" + artist + "/" + album + " (" +
                                     std::to_string(1970 + album_number % 50) + ")/" + number +
                                     " - " + title + ".mp3";
            jk::database::TrackRecord record(std::string(jk::database::kFieldCount, '\t'));
            record.SetField(jk::database::AlbumArtist, artist);
            record.SetField(jk::database::AlbumTitle, album);
            record.SetField(jk::database::TrackNumber, number);
            record.SetField(jk::database::TrackTitle, title);
            record.SetField(jk::database::CatMonth, "2019" + std::string(t % 2 ? "05" : "11"));
            record.SetField(jk::database::Year, std::to_string(1970 + album_number % 50));
            record.SetField(jk::database::Genre, genre);
            record.SetField(jk::database::DatabaseKey, key);
            record.SetField(jk::database::UserViews, made % 10 == 0 ? "345" : "34");
            record.SetField(jk::database::FileName, path);
            record.SetField(jk::database::DriveType, "3");
            record.SetField(jk::database::VolumeLabel, "MUSIC");
            record.SetField(jk::database::FileOnline, "1");
            record.SetField(jk::database::PlayingTime, std::to_string(120000 + random() % 300000));
            record.SetField(jk::database::FadeOutStart, "-1");
            record.SetField(jk::database::PresetVolume, "1.2345");
            record.SetField(jk::database::BitRate, "192");
            record.SetField(jk::database::SampleRate, "44100");
            record.SetField(jk::database::Mode, "J");
            record.SetField(jk::database::ID3Version, "23");
            record.SetField(jk::database::PlayCount, std::to_string(random() % 40));
            db.AppendRecord(record.Line());
            ++made;
            if (made % 20 == 19 && made < kRecords) {
                jk::database::TrackRecord sub(record.Line());
                sub.SetField(jk::database::SubTrack, "01");
                sub.SetField(jk::database::DatabaseKey, key + "~st01");
                sub.SetField(jk::database::FileName, "/media/user/");
                sub.SetField(jk::database::TrackTitle, Words(random, 2, 5));
                sub.SetField(jk::database::UserViews, "34");
                db.AppendRecord(sub.Line());
                ++made;
            }
        }
    }
    db.RebuildDatabaseIndexes(true);
}

// Best time of LoadView when no sort is pending.
double LoadWithoutSort(jk::library::ViewBuilder& builder, int view) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        builder.LoadView(view, {}, jk::library::kNoNode);
        best = std::min(best, Ms(start));
    }
    return best;
}

} // namespace

int main() {
    Database db;
    GenerateDatabase(db);
    jk::library::GenreLists genres;
    jk::library::ViewList views(db, genres);
    views.ViewNamesChange();
    jk::library::ViewBuilder builder(db, views);
    std::printf("records: %d\n", db.Count());

    // The reference: one pass looking for a character in one field of every record (what a user
    // view's membership test must at least do: each record's text is read once).
    double reference = 1e9;
    std::size_t found = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < db.Count(); ++i) {
            found += db.GetDbFieldRaw(i, jk::database::UserViews).find('5') != std::string::npos;
        }
        reference = std::min(reference, Ms(start));
    }
    std::printf("reference_one_field_scan: %.2f ms (%zu found)\n", reference, found);

    // Mode changes: each load re-sorts the database for its mode (best of three rounds).
    double with_sort[9];
    std::fill(std::begin(with_sort), std::end(with_sort), 1e9);
    builder.LoadView(kAllView, {}, jk::library::kNoNode);
    for (int round = 0; round < 3; ++round) {
        for (int mode = 0; mode < 9; ++mode) {
            db.SetViewMode(mode);
            db.SetSortPending(true);
            const auto start = Clock::now();
            builder.LoadView(kAllView, {}, jk::library::kNoNode);
            with_sort[mode] = std::min(with_sort[mode], Ms(start));
        }
    }
    double all_mode0 = 0;
    for (int mode = 0; mode < 9; ++mode) {
        db.SetViewMode(mode);
        db.SetSortPending(true);
        builder.LoadView(kAllView, {}, jk::library::kNoNode);
        const double without_sort = LoadWithoutSort(builder, kAllView);
        const double user = LoadWithoutSort(builder, kUserView);
        std::printf("loadview_all_mode%d: %.2f ms without sort, %.1f ms with the mode's re-sort "
                    "(%d groups); user view 10%%: %.2f ms\n",
                    mode, without_sort, with_sort[mode], builder.Tree().GroupCount(), user);
        if (mode == 0) {
            all_mode0 = without_sort;
        }
    }

    // Views whose membership is a rule over other fields, in mode 0.
    db.SetViewMode(0);
    db.SetSortPending(true);
    builder.LoadView(kAllView, {}, jk::library::kNoNode);
    std::printf("loadview_genre_rock_mode0: %.2f ms; letter_a_mode0: %.2f ms; digits_mode0: "
                "%.2f ms\n",
                LoadWithoutSort(builder, 4), LoadWithoutSort(builder, 16),
                LoadWithoutSort(builder, 15));

    // Expanding nodes reads only their own records: every group and album of "~ All ~" in mode 0,
    // and the single album of mode 5 that holds every track (best of several fresh trees).
    const LibraryTree& tree = builder.Tree();
    double expand_all = 1e9;
    double slowest_group = 1e9;
    int albums = 0;
    int tracks = 0;
    db.SetViewMode(0);
    db.SetSortPending(true);
    for (int run = 0; run < kRuns; ++run) {
        builder.LoadView(kAllView, {}, jk::library::kNoNode);
        const auto start = Clock::now();
        double slowest = 0;
        albums = 0;
        tracks = 0;
        for (int row = 1; row < tree.ChildCount(jk::library::kNoNode); ++row) {
            const auto group_start = Clock::now();
            const NodeId group = tree.Child(jk::library::kNoNode, row);
            const int count = tree.ChildCount(group);
            for (int a = 0; a < count; ++a) {
                tracks += tree.ChildCount(tree.Child(group, a));
            }
            albums += count;
            slowest = std::max(slowest, Ms(group_start));
        }
        expand_all = std::min(expand_all, Ms(start));
        slowest_group = std::min(slowest_group, slowest);
    }
    std::printf("expand_everything_mode0: %.2f ms (%d albums, %d tracks; slowest group %.3f ms)\n",
                expand_all, albums, tracks, slowest_group);
    double expand_flat = 1e9;
    int flat = 0;
    db.SetViewMode(5);
    db.SetSortPending(true);
    for (int run = 0; run < kRuns; ++run) {
        builder.LoadView(kAllView, {}, jk::library::kNoNode);
        const auto start = Clock::now();
        const NodeId all_tracks = tree.Child(tree.Child(jk::library::kNoNode, 1), 0);
        flat = tree.ChildCount(all_tracks);
        expand_flat = std::min(expand_flat, Ms(start));
    }
    std::printf("expand_mode5_album_of_all_tracks: %.2f ms (%d tracks)\n", expand_flat, flat);

    std::printf("loadview_all_mode0_vs_one_field_scan: %.2f x\n", all_mode0 / reference);
    std::printf("loadview_all_mode0_ms: %.2f ms\n", all_mode0);
    return 0;
}
