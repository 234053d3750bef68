// The reader stage of a search: the same results whether the steps read the files or threads
// do, the stop question holding the readers, stopping in the middle, bad input.

#include "ScanFixture.h"

#include <fstream>
#include <memory>
#include <thread>

namespace jk::scanning::test {
namespace {

// What a search left behind, for comparing searches read by different readers.
struct Outcome {
    int result = 0;
    int discarded = 0;
    std::string database;
    std::vector<std::string> duplicates;
    bool operator==(const Outcome&) const = default;
};

class ScanWorkerTest : public ScanTest {
protected:
    static constexpr int kMany = 128;

    // Searches `folders` starting from the database text `start` (empty: an empty database)
    // with `threads` reader threads (0: the steps read).
    Outcome SearchFrom(const std::string& start, const std::vector<std::string>& folders,
                       int threads) {
        db_.Clear();
        if (!start.empty()) {
            EXPECT_EQ(db_.LoadFromText(start).status, database::LayoutStatus::Current);
            db_.RebuildDatabaseIndexes(true);
        }
        options_.reader_threads = threads;
        Outcome outcome;
        outcome.result = Search(folders);
        outcome.discarded = last_discarded_;
        outcome.database = db_.ToText();
        for (const auto& entry : last_duplicates_) {
            outcome.duplicates.push_back((entry.kept ? "kept\t" : "dropped\t") + entry.line);
        }
        return outcome;
    }

    // Searches read by the steps, by one thread and by three from the same start; all must end
    // the same.
    Outcome Compare(const std::string& start, const std::vector<std::string>& folders) {
        const Outcome plain = SearchFrom(start, folders, 0);
        EXPECT_EQ(SearchFrom(start, folders, 1), plain);
        EXPECT_EQ(SearchFrom(start, folders, 3), plain);
        return plain;
    }

    // kMany untagged files below `folder`, named so that their names give artist, album,
    // number and title.
    void PlaceMany(const std::string& folder) {
        for (int i = 0; i < kMany; ++i) {
            Place(folder + "/Artist " + std::to_string(i % 5) + "/Album " + std::to_string(i % 7) +
                  "/" + std::to_string(i % 20 + 1) + " - Song " + std::to_string(i) + ".mp3");
        }
    }
};

TEST_F(ScanWorkerTest, TheSameResultsWhoeverReadsTheFiles) {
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
    EXPECT_EQ(first.result, 13 + kMany);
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

// A step asks for the next files however far the threads are ahead, so the steps of a search,
// where the stop question may come, are the same whoever reads.
TEST_F(ScanWorkerTest, ASearchTakesTheSameStepsWhoeverReads) {
    PlaceMany(fixed_ + "/Music/Many");
    std::vector<int> steps;
    for (const int threads : {0, 1, 3}) {
        FindFilesOptions options = options_;
        options.folders = {fixed_ + "/Music"};
        options.reader_threads = threads;
        db_.Clear();
        FindFilesJob job(db_, *volumes_, table_, reader_, options);
        int n = 0;
        while (job.Phase() < ScanPhase::Merging && job.Step()) {
            ++n;
        }
        steps.push_back(n);
        EXPECT_EQ(job.RunToEnd(), kMany);
    }
    EXPECT_EQ(steps, std::vector<int>(3, steps[0]));
    EXPECT_GT(steps[0], kMany / FindFilesJob::kFilesPerStep);
}

// The question runs an event loop that keeps stepping the job: the readers hold still after
// the files they are reading until the answer, and No lets them read on.
TEST_F(ScanWorkerTest, TheStopQuestionHoldsTheReaders) {
    PlaceMany(fixed_ + "/Music/Many");
    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    options.reader_threads = 2;
    std::unique_ptr<FindFilesJob> job;
    int asked = 0;
    ScanHooks hooks;
    hooks.confirm_stop = [&](const std::string&) {
        ++asked;
        const int read = job->FilesRead();
        for (int tick = 0; tick < 200; ++tick) {
            EXPECT_TRUE(job->Step());
            std::this_thread::yield();
        }
        EXPECT_EQ(job->FilesRead(), read);
        return false;
    };
    job = std::make_unique<FindFilesJob>(db_, *volumes_, table_, reader_, options, hooks);
    while (job->Phase() < ScanPhase::Keys) {
        ASSERT_TRUE(job->Step());
    }
    job->RequestStop(); // asked right after the readers start
    EXPECT_EQ(job->RunToEnd(), kMany);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(job->FilesRead(), kMany);
}

TEST_F(ScanWorkerTest, StoppingWhileThreadsReadChangesNothing) {
    Place("fixed/Music/Known/Kept.mp3", "-t Kept");
    ASSERT_EQ(Search({fixed_ + "/Music"}), 1);
    PlaceMany(fixed_ + "/Music/Many");
    const std::string before = db_.ToText();
    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    options.reader_threads = 2;

    // Cancelled once the files are being read, stopped after the question, and a job given up
    // then: the readers stop with it and nothing reaches the database.
    enum class End { Cancel, ConfirmedStop, GiveUp };
    for (const End end : {End::Cancel, End::ConfirmedStop, End::GiveUp}) {
        ScanHooks hooks;
        hooks.confirm_stop = [](const std::string& what) {
            EXPECT_EQ(what, FindFilesJob::kStopSearching);
            return true;
        };
        FindFilesJob job(db_, *volumes_, table_, reader_, options, hooks);
        while (job.FilesRead() == 0) {
            ASSERT_TRUE(job.Step());
        }
        EXPECT_LT(job.Phase(), ScanPhase::Merging);
        if (end == End::Cancel) {
            job.Cancel();
            EXPECT_FALSE(job.Step());
            EXPECT_EQ(job.Result(), -1);
        } else if (end == End::ConfirmedStop) {
            job.RequestStop();
            EXPECT_EQ(job.RunToEnd(), -1);
            EXPECT_TRUE(job.Cancelled());
        }
        EXPECT_EQ(db_.ToText(), before);
    }
    EXPECT_EQ(db_.ToText(), before);

    FindFilesJob job(db_, *volumes_, table_, reader_, options);
    EXPECT_EQ(job.RunToEnd(), kMany);
    EXPECT_EQ(job.FilesRead(), kMany);
}

TEST_F(ScanWorkerTest, BadInputIsLoggedAndSkippedWhoeverReads) {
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
    // Good files on both sides of the bad ones, so that every reader meets some of them.
    PlaceMany(fixed_ + "/Music/A Many");
    PlaceMany(fixed_ + "/Music/Z Many");
    const int many = 2 * kMany;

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
