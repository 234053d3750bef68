// The playlist at 100,000 entries: adding "~ All ~" of a 100,000-record database to an empty
// playlist, removing duplicates, the first click on each column's caption, the totals, a shuffle
// choice and a library random choice, and saving the playlist as a ".jkl" file and loading it
// back. Reading the same file and splitting it into lines is the reference measured in the same
// run. The last line is the figure that matters.

#include "BenchDatabase.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/RandomSource.h"
#include "database/Database.h"
#include "library/ColumnSort.h"
#include "library/GenreLists.h"
#include "library/ViewBuilder.h"
#include "library/ViewList.h"
#include "playlists/NextTrack.h"
#include "playlists/PlayHistory.h"
#include "playlists/Playlist.h"
#include "playlists/PlaylistFile.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The operating system's clock: what the program itself would be given.
const jk::core::SystemClock kSystemClock;

using jk::database::Database;
using jk::playlists::Playlist;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kChoices = 20; // shuffle and library random choices timed, the slowest reported
constexpr int kAllView = 2;  // "~ All ~"
const std::string kAllName = "~ All ~";

double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A figure measured on a playlist that is not what it should be would mean nothing: stop.
void Expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "jk_bench_playlists: %s\n", what);
        std::exit(1);
    }
}

// Every record of the view added to a new playlist, as "Add to Playlist" on "~ All ~" does.
void AddAll(Playlist& playlist, const Database& db) {
    playlist.AddItemsToPlayList(kAllName, 0, db.Count() - 1);
}

// A folder of the run's own under the temporary folder, gone with the object.
class TempFolder {
public:
    TempFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("jk_bench_playlists_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A playlist of every record, one row each (sub-tracks too): the 100,000 entries the other
// figures are measured on.
void AddEveryRecord(Playlist& playlist, const Database& db) {
    for (int index = 0; index < db.Count(); ++index) {
        playlist.AddItemToPlayList(index);
    }
}

} // namespace

int main() {
    Database db(kSystemClock);
    jk::bench::GenerateBenchDatabase(db, jk::bench::BenchViews::kStandard);
    jk::library::GenreLists genres;
    jk::library::ViewList views(db, genres);
    views.ViewNamesChange();
    jk::library::ViewBuilder builder(db, views);
    builder.LoadView(kAllView, {}, jk::library::kNoNode);
    int in_view = 0;
    int sub_tracks = 0;
    for (int i = 0; i < db.Count(); ++i) {
        in_view += db.HasMark(i, jk::database::RecordMark::InView);
        sub_tracks += db.IsSubTrack(i);
    }
    std::printf("records: %d (%d in view \"~ All ~\", %d sub-tracks)\n", db.Count(), in_view,
                sub_tracks);
    Expect(in_view == db.Count(), "\"~ All ~\" does not hold every record");

    // Adding "~ All ~" to an empty playlist: every record, but a sub-track whose parent is listed.
    double add = 1e9;
    int rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        Playlist playlist(db);
        const auto start = Clock::now();
        AddAll(playlist, db);
        add = std::min(add, Ms(start));
        rows = playlist.RowCount();
    }
    std::printf("add_all_to_empty_playlist: %.2f ms (%d rows)\n", add, rows);
    Expect(rows > 0, "nothing was added");

    // Removing duplicates from a playlist of every record: each entry is compared by key and by
    // artist and title (the generated titles are short, so some songs repeat).
    double no_dups = 1e9;
    int removed = 0;
    for (int run = 0; run < kRuns; ++run) {
        Playlist playlist(db);
        AddEveryRecord(playlist, db);
        rows = playlist.RowCount();
        const auto start = Clock::now();
        removed = playlist.RemoveDuplicates();
        no_dups = std::min(no_dups, Ms(start));
    }
    std::printf("remove_duplicates: %.2f ms (%d of %d rows removed)\n", no_dups, removed, rows);

    Playlist playlist(db);
    AddEveryRecord(playlist, db);
    Expect(playlist.RowCount() == db.Count(), "the playlist does not hold every record");

    // The first click on each caption (each column differs from the one before, so each sorts
    // ascending, from the order the previous column left).
    double sort[Playlist::kColumnCount];
    std::fill(std::begin(sort), std::end(sort), 1e9);
    for (int run = 0; run < kRuns; ++run) {
        for (int column = 0; column < Playlist::kColumnCount; ++column) {
            const auto start = Clock::now();
            playlist.SortByColumn(column, 0);
            sort[column] = std::min(sort[column], Ms(start));
            Expect(playlist.NextSortStep() == 2, "a click did not sort ascending");
        }
    }
    double slowest_sort = 0;
    for (int column = 0; column < Playlist::kColumnCount; ++column) {
        std::printf("sort_column_%d_%s: %.2f ms\n", column, Playlist::ColumnCaption(column).c_str(),
                    sort[column]);
        slowest_sort = std::max(slowest_sort, sort[column]);
    }
    playlist.SortByColumn(0, -1); // back to the order of arrival

    // Where a sort's time goes: the Artist column's texts read from the records, and the
    // collation order of those texts alone.
    double texts_ms = 1e9;
    double order_ms = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        std::vector<std::string> texts;
        texts.reserve(static_cast<std::size_t>(playlist.RowCount()));
        for (int row = 0; row < playlist.RowCount(); ++row) {
            const int index = playlist.DatabaseIndex(row);
            auto field = [&](int f) { return db.GetDbField(index, f); };
            texts.push_back(jk::library::JoinFields(
                {field(jk::database::AlbumArtist), field(jk::database::AlbumTitle),
                 field(jk::database::TrackNumber), field(jk::database::TrackTitle)}));
        }
        texts_ms = std::min(texts_ms, Ms(start));
        start = Clock::now();
        const std::vector<std::size_t> order = jk::library::ColumnSortOrder(texts, 1);
        order_ms = std::min(order_ms, Ms(start));
        Expect(order.size() == texts.size(), "the column order lost rows");
    }
    std::printf("sort_breakdown_artist: %.2f ms making the texts, %.2f ms their collation "
                "order\n",
                texts_ms, order_ms);

    // The totals panel: every row, and the rows still waiting.
    double info_all = 1e9;
    double info_waiting = 1e9;
    jk::playlists::PlaylistInfo info;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        info = playlist.GetPlayListInfo(true);
        info_all = std::min(info_all, Ms(start));
        start = Clock::now();
        playlist.GetPlayListInfo(false);
        info_waiting = std::min(info_waiting, Ms(start));
    }
    std::printf("get_playlist_info: %.2f ms all rows, %.2f ms waiting rows (%d rows, %s)\n",
                info_all, info_waiting, info.count,
                jk::playlists::TotalTimeText(info.seconds).c_str());

    // Shuffle choices from the playlist, then library random choices (shuffled, and album by
    // album), each timed on its own; the slowest of each kind is the figure.
    jk::playlists::PlayHistory history;
    jk::core::RandomSource random(20240615);
    jk::playlists::NextTrack next(db, playlist, history, random, kSystemClock);
    next.SetShuffle(true);
    double shuffle_slowest = 0;
    double shuffle_best = 1e9;
    for (int choice = 0; choice < kChoices; ++choice) {
        const auto start = Clock::now();
        const std::string key = next.NextTrackFromPlaylist();
        const double ms = Ms(start);
        Expect(!key.empty(), "the shuffle chose nothing");
        playlist.ClearPLPlayingIcon(); // the track played
        shuffle_slowest = std::max(shuffle_slowest, ms);
        shuffle_best = std::min(shuffle_best, ms);
    }
    std::printf("shuffle_choice_from_playlist: %.2f ms slowest, %.2f ms fastest of %d\n",
                shuffle_slowest, shuffle_best, kChoices);
    double random_slowest[2] = {0, 0};
    for (int shuffled = 1; shuffled >= 0; --shuffled) {
        next.SetShuffle(shuffled == 1);
        for (int choice = 0; choice < kChoices; ++choice) {
            const auto start = Clock::now();
            const std::string key = next.ChooseLibraryRandom();
            random_slowest[shuffled] = std::max(random_slowest[shuffled], Ms(start));
            Expect(!key.empty(), "the library random choice chose nothing");
        }
    }
    std::printf("library_random_choice: %.2f ms shuffled, %.2f ms album by album (slowest of "
                "%d)\n",
                random_slowest[1], random_slowest[0], kChoices);
    playlist.ClearPlayed();

    // Saving the playlist as a ".jkl" and loading it back into an empty playlist.
    const TempFolder folder;
    const std::string path = (folder.Path() / "Everything.jkl").string();
    jk::playlists::PlaylistHeader header;
    header.total_seconds = info.seconds;
    header.count = playlist.RowCount();
    double save = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        const std::vector<jk::playlists::PlaylistEntry> entries = playlist.Entries();
        std::string error;
        Expect(jk::playlists::WritePlaylistFile(path, header, entries, &error), error.c_str());
        save = std::min(save, Ms(start));
    }
    const double file_size = static_cast<double>(std::filesystem::file_size(path));
    std::printf("save_jkl: %.2f ms (%.1f MB)\n", save, file_size / 1e6);

    // The reference: read the file and split it into lines.
    double raw = 1e9;
    std::size_t line_count = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        std::string text;
        Expect(jk::core::ReadWholeFile(path, text), "the saved file could not be read");
        const std::vector<std::string> lines = jk::bench::SplitLines(text);
        raw = std::min(raw, Ms(start));
        line_count = lines.size();
    }
    std::printf("raw_read_and_split: %.2f ms (%zu lines)\n", raw, line_count);

    double load = 1e9;
    double read = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        Playlist loaded(db);
        const auto start = Clock::now();
        jk::playlists::PlaylistFileContent content =
            jk::playlists::ReadPlaylistFile(path, db, [](const std::string&) {});
        read = std::min(read, Ms(start));
        for (jk::playlists::PlaylistEntry& entry : content.entries) {
            loaded.AppendEntry(std::move(entry));
        }
        load = std::min(load, Ms(start));
        Expect(content.status == jk::playlists::PlaylistReadStatus::Loaded &&
                   loaded.RowCount() == playlist.RowCount(),
               "the saved playlist did not load whole");
    }
    std::printf("load_jkl: %.2f ms (ReadPlaylistFile %.2f ms)\n", load, read);

    const double slowest = std::max({add, no_dups, slowest_sort, info_all, info_waiting,
                                     random_slowest[0], random_slowest[1], save, load});
    std::printf("slowest_single_operation: %.2f ms; slowest_choice: %.2f ms\n", slowest,
                std::max({shuffle_slowest, random_slowest[0], random_slowest[1]}));
    std::printf("jkl_load_vs_raw_read: %.2f x\n", load / raw);
    return 0;
}
