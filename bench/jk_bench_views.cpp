// Building the library tree of a view from a 100,000-record database: LoadView for "~ All ~" in
// each of the nine view modes, with the re-sort a mode change brings and without it (the usual
// case: changing views only recomputes the marks), a user view holding 10% of the tracks, and
// the cost of expanding nodes. A full pass reading one field of every record is the reference
// measured in the same run. The last line is the figure that matters.

#include "BenchDatabase.h"
#include "core/Clock.h"
#include "database/Database.h"
#include "library/GenreLists.h"
#include "library/LibraryTree.h"
#include "library/ViewBuilder.h"
#include "library/ViewList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// The operating system's clock: what the program itself would be given.
const jk::core::SystemClock kSystemClock;

using jk::database::Database;
using jk::library::LibraryTree;
using jk::library::NodeId;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr int kAllView = 2;  // "~ All ~"
constexpr int kUserView = 3; // "My Music": every tenth track record carries its code "5"

double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Switches the database to view mode `mode`; the next LoadView re-sorts it as a mode change does.
void SwitchMode(Database& db, int mode) {
    db.SetViewMode(jk::database::ViewModeFromInt(mode));
    db.SetSortPending(true);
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
    Database db(kSystemClock);
    jk::bench::GenerateBenchDatabase(db, jk::bench::BenchViews::kEveryTenthMyMusic);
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
            SwitchMode(db, mode);
            const auto start = Clock::now();
            builder.LoadView(kAllView, {}, jk::library::kNoNode);
            with_sort[mode] = std::min(with_sort[mode], Ms(start));
        }
    }
    double all_mode0 = 0;
    for (int mode = 0; mode < 9; ++mode) {
        SwitchMode(db, mode);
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
    SwitchMode(db, 0);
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
    SwitchMode(db, 0);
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
    SwitchMode(db, 5);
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
