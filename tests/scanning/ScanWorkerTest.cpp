// Searches that read files on a worker thread or share the reading with a second thread: the
// same results as on one thread, stopping in the middle, bad input.

#include "ScanFixture.h"

#include <fstream>

namespace jk::scanning::test {
namespace {

// What a search left behind, for comparing searches with and without the worker.
struct Outcome {
    int result = 0;
    int discarded = 0;
    std::string database;
    std::vector<std::string> duplicates;
    bool operator==(const Outcome&) const = default;
};

// How a search reads its files.
enum class Reading { OneThread, Shared, Worker };

class ScanWorkerTest : public ScanTest {
protected:
    // Searches `folders` starting from the database text `start` (empty: an empty database).
    Outcome SearchFrom(const std::string& start, const std::vector<std::string>& folders,
                       Reading reading) {
        db_.Clear();
        if (!start.empty()) {
            EXPECT_EQ(db_.LoadFromText(start).status, database::LayoutStatus::Current);
            db_.RebuildDatabaseIndexes(true);
        }
        options_.read_on_worker_thread = reading == Reading::Worker;
        options_.share_reading = reading == Reading::Shared;
        Outcome outcome;
        outcome.result = Search(folders);
        outcome.discarded = last_discarded_;
        outcome.database = db_.ToText();
        for (const auto& entry : last_duplicates_) {
            outcome.duplicates.push_back((entry.kept ? "kept\t" : "dropped\t") + entry.line);
        }
        return outcome;
    }

    // Searches on one thread, sharing the reading and with the worker from the same start; all
    // must end the same.
    Outcome Compare(const std::string& start, const std::vector<std::string>& folders) {
        const Outcome plain = SearchFrom(start, folders, Reading::OneThread);
        EXPECT_EQ(SearchFrom(start, folders, Reading::Shared), plain);
        EXPECT_EQ(SearchFrom(start, folders, Reading::Worker), plain);
        return plain;
    }

    // Enough untagged files below `folder` for a second reader to be worth it, named so that
    // their names give artist, album, number and title.
    void PlaceMany(const std::string& folder) {
        for (std::size_t i = 0; i < 2 * FindFilesJob::kFilesWorthASecondReader; ++i) {
            Place(folder + "/Artist " + std::to_string(i % 5) + "/Album " + std::to_string(i % 7) +
                  "/" + std::to_string(i % 20 + 1) + " - Song " + std::to_string(i) + ".mp3");
        }
    }
};

TEST_F(ScanWorkerTest, TheSameResultsOnOneThreadSharedAndWithTheWorker) {
    const std::vector<std::string> paths = PlaceVariety("fixed/Music");
    PlaceMany(fixed_ + "/Music/Many");
    const std::time_t when = LocalTime(2022, 5, 1);
    Place("fixed/Music/Twins/A/Same.mp3", "", when);
    Place("fixed/Music/Twins/B/Same.mp3", "", when);
    Place("fixed/Other/Elsewhere.mp3", "-t Elsewhere");
    options_.search.panel.include_wav = true;
    options_.search.panel.include_short_cuts = true;
    options_.from_search_window = true;
    const std::vector<std::string> folders = {fixed_ + "/Music", fixed_ + "/Other"};

    const Outcome first = Compare("", folders);
    EXPECT_EQ(first.result, 13 + 2 * static_cast<int>(FindFilesJob::kFilesWorthASecondReader));
    EXPECT_EQ(first.discarded, 2);
    EXPECT_EQ(first.duplicates.size(), 2u);

    // Unchanged, then with a renamed folder, a new file and a deleted one; names refreshed.
    EXPECT_EQ(Compare(first.database, folders).result, 0);
    fs::rename(fixed_ + "/Music/Artist One", fixed_ + "/Music/Artist 1");
    Place("fixed/Music/New/Fresh.mp3", "-a Fresh -t Fresh");
    fs::remove(paths[3]);
    options_.search.refresh_names = true;
    EXPECT_EQ(Compare(first.database, folders).result, 1);

    // Every file's tags read first for sub-tracks: a piece added to a description is found.
    options_.search.search_sub_tracks = true;
    const auto time = fs::last_write_time(paths[2]); // the file's key is made from it
    ASSERT_TRUE(RunQuiet("mid3v2 --TXXX 'JKSubTracks:SubTrack=1[|]Track=Intro[|]Start=0[|]"
                         "Length=100[||]SubTrack=2[|]Track=Outro[|]Start=100' '" +
                         paths[2] + "'"));
    fs::last_write_time(paths[2], time);
    EXPECT_EQ(Compare(first.database, folders).result, 2);
}

TEST_F(ScanWorkerTest, StoppingInTheMiddleOfTheWalkStopsTheWorkerAndChangesNothing) {
    constexpr int kFiles = static_cast<int>(FindFilesJob::kWorkerQueueCapacity) + 60;
    Place("fixed/Music/Known/Kept.mp3", "-t Kept");
    ASSERT_EQ(Search({fixed_ + "/Music"}), 1);
    for (int i = 0; i < kFiles; ++i) {
        Place("fixed/Music/Many/" + std::to_string(i / 40) + "/Song " + std::to_string(i) + ".mp3");
    }
    const std::string before = db_.ToText();
    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    options.read_on_worker_thread = true;

    // Cancel: the next step ends the search; the worker, whose files were never taken, has
    // stopped after at most a queue's worth.
    {
        FindFilesJob job(db_, *volumes_, table_, reader_, options);
        while (job.Phase() != ScanPhase::Walking) {
            ASSERT_TRUE(job.Step());
        }
        job.Cancel();
        EXPECT_FALSE(job.Step());
        EXPECT_EQ(job.Result(), -1);
        EXPECT_LE(job.FilesRead(), static_cast<int>(FindFilesJob::kWorkerQueueCapacity) + 1);
        EXPECT_EQ(db_.ToText(), before);
    }

    // A confirmed stop while files are being taken.
    {
        ScanHooks hooks;
        int asked = 0;
        hooks.confirm_stop = [&asked](const std::string& what) {
            ++asked;
            EXPECT_EQ(what, FindFilesJob::kStopSearching);
            return true;
        };
        FindFilesJob job(db_, *volumes_, table_, reader_, options, hooks);
        while (job.FilesRead() == 0 && job.Step()) {
        }
        job.RequestStop();
        while (job.Step()) {
        }
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(job.Cancelled());
        EXPECT_EQ(db_.ToText(), before);
    }

    // A job given up in the middle of the walk ends its worker with it.
    {
        FindFilesJob job(db_, *volumes_, table_, reader_, options);
        while (job.Phase() != ScanPhase::Walking) {
            ASSERT_TRUE(job.Step());
        }
    }
    EXPECT_EQ(db_.ToText(), before);

    // Left to run, the same search finds them all.
    FindFilesJob job(db_, *volumes_, table_, reader_, options);
    EXPECT_EQ(job.RunToEnd(), kFiles);
    EXPECT_EQ(job.FilesRead(), kFiles);
}

TEST_F(ScanWorkerTest, StoppingWhileTwoThreadsReadChangesNothing) {
    Place("fixed/Music/Known/Kept.mp3", "-t Kept");
    ASSERT_EQ(Search({fixed_ + "/Music"}), 1);
    PlaceMany(fixed_ + "/Music/Many");
    const int many = 2 * static_cast<int>(FindFilesJob::kFilesWorthASecondReader);
    const std::string before = db_.ToText();
    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    options.share_reading = true;

    // Cancelled once the files are being read, and a job given up then: the second reader
    // stops with it and nothing reaches the database.
    for (const bool cancel : {true, false}) {
        FindFilesJob job(db_, *volumes_, table_, reader_, options);
        while (job.FilesRead() == 0) {
            ASSERT_TRUE(job.Step());
        }
        EXPECT_LT(job.Phase(), ScanPhase::Merging);
        if (cancel) {
            job.Cancel();
            EXPECT_FALSE(job.Step());
            EXPECT_EQ(job.Result(), -1);
        }
        EXPECT_EQ(db_.ToText(), before);
    }
    EXPECT_EQ(db_.ToText(), before);

    FindFilesJob job(db_, *volumes_, table_, reader_, options);
    EXPECT_EQ(job.RunToEnd(), many);
    EXPECT_EQ(job.FilesRead(), many);
}

TEST_F(ScanWorkerTest, BadInputIsLoggedAndSkippedAsWithoutTheWorker) {
    Place("fixed/Music/Good/One.mp3", "-t One");
    fs::create_directories(fixed_ + "/Music/Bad");
    std::ofstream(fixed_ + "/Music/Bad/empty.mp3").flush();
    std::ofstream(fixed_ + "/Music/Bad/zeros.mp3") << std::string(4096, '\0');
    fs::copy_file(Tone(), fixed_ + "/Music/Bad/name\xff.mp3");
    fs::copy_file(Tone(), fixed_ + "/Music/Bad/tab\tname.mp3");
    fs::create_directory_symlink(fixed_ + "/Music", fixed_ + "/Music/Bad/loop");
    fs::create_symlink(fixed_ + "/nowhere.mp3", fixed_ + "/Music/Bad/dangling.mp3");
    fs::create_directories(fixed_ + "/Music/Locked");
    Place("fixed/Music/Locked/Hidden.mp3");
    fs::permissions(fixed_ + "/Music/Locked", fs::perms::none);
    options_.search.panel.include_short_cuts = true;
    // Good files on both sides of the bad ones, so the second reader meets some of them.
    PlaceMany(fixed_ + "/Music/A Many");
    PlaceMany(fixed_ + "/Music/Z Many");
    const int many = 4 * static_cast<int>(FindFilesJob::kFilesWorthASecondReader);

    const Outcome outcome = Compare("", {fixed_ + "/Music"});
    fs::permissions(fixed_ + "/Music/Locked", fs::perms::owner_all);
    EXPECT_EQ(outcome.discarded, 2);
    const bool root = geteuid() == 0; // permissions do not stop the superuser
    EXPECT_EQ(outcome.result, many + (root ? 2 : 1));

    const std::string log = Log();
    for (const std::string& text :
         {std::string("Bad/empty.mp3\" ignored."), std::string("Bad/zeros.mp3\" ignored."),
          std::string("Bad/name\\xFF.mp3"), std::string("Bad/tab\\tname.mp3"),
          std::string("Bad/loop"), std::string("Bad/dangling.mp3")}) {
        EXPECT_NE(log.find(text), std::string::npos) << text;
    }
}

} // namespace
} // namespace jk::scanning::test
