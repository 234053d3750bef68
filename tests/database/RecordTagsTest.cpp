// Database records written into their files' tags, one at a time and as the update command.

#include "database/RecordTags.h"

#include "../core/ScriptedUserInterface.h"
#include "../metadata/Id3v2TestSupport.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace jk::database {
namespace {

using metadata::test::TempFolder;

using test::RecordLine;

// Skips every test when sox or lame is missing. Otherwise it builds a half-second 440 Hz mono tone
// as WAV and as 64 kbit/s MP3 in a temporary folder, and each test copies the MP3 under a new name
// so it edits its own file. The event log is pointed into the same folder for the length of the
// test.
class RecordTags : public ::testing::Test {
protected:
    void SetUp() override {
        // "command -v" fails when a tool is not on the path, and the && makes both tools required.
        if (std::system("command -v sox >/dev/null && command -v lame >/dev/null") != 0) {
            GTEST_SKIP() << "sox or lame missing";
        }
        core::EventLog::Instance().SetFileName(folder_.File("events.log"));
        const std::string wav = folder_.File("tone.wav");
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 '" + wav +
                               "' synth 0.5 sine 440 && "
                               "lame --quiet -b 64 '" +
                               wav + "' '" + folder_.File("tone.mp3") + "'")
                                  .c_str()),
                  0);
    }
    // Clears the log file name before the fixture's members, and with them the temporary folder,
    // are destroyed.
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    std::string Copy(const std::string& name) {
        const std::string path = folder_.File(name);
        std::filesystem::copy_file(folder_.File("tone.mp3"), path);
        return path;
    }
    // Reading in TagReadMode::Both fills both the ID3v1 presence flag and the ID3v2 fields from
    // one call.
    metadata::TMyMpegInfo Read(const std::string& path) {
        metadata::TMyMpegInfo info;
        mapping_.ReadTags(path, info, metadata::TagReadMode::Both);
        return info;
    }

    TempFolder folder_;
    metadata::FileInfoReader reader_;
    metadata::TagMapping mapping_{reader_};
    Database db_{jk::test::RealClock()};
};

// A parent record owns the file, and two sub-track records have FileName "/" and keys made of the
// parent key plus "~stNN". Writing a sub-track writes the parent's own tags into the shared file,
// with all its sub-tracks written into the description.
TEST_F(RecordTags, SubTrackWritesItsParentWithTheDescription) {
    const std::string path = Copy("live.mp3");
    db_.AppendRecord(RecordLine({{AlbumArtist, "Band"},
                                 {AlbumTitle, "Live"},
                                 {TrackTitle, "Whole set"},
                                 {TrackNumber, "01"},
                                 {Year, "1990"},
                                 {Genre, "Rock"},
                                 {DatabaseKey, "100000000LIVE"},
                                 {FileName, path}}));
    db_.AppendRecord(RecordLine({{AlbumArtist, "Band"},
                                 {TrackTitle, "Opening"},
                                 {SubTrack, "01"},
                                 {StartTime, "0"},
                                 {FadeOutStart, "200"},
                                 {FadeOutDuration, "50"},
                                 {DatabaseKey, "100000000LIVE~st01"},
                                 {FileName, "/"}}));
    db_.AppendRecord(RecordLine({{AlbumArtist, "Band"},
                                 {TrackArtist, "Guest"},
                                 {TrackTitle, "Encore"},
                                 {SubTrack, "02"},
                                 {StartTime, "200"},
                                 {FadeOutStart, "-1"},
                                 {DatabaseKey, "100000000LIVE~st02"},
                                 {FileName, "/"}}));
    // Indexes are rebuilt so that FindDbKey can find the keys just appended.
    db_.RebuildDatabaseIndexes(true);
    const int sub = db_.FindDbKey("100000000LIVE~st02");
    const int parent = db_.FindDbKey("100000000LIVE");
    ASSERT_GE(sub, 0);

    // The sub-track's index is passed, yet the tags read back carry the parent's title, artist and
    // key.
    ASSERT_TRUE(WriteRecordTags(db_, sub, mapping_));
    const metadata::TMyMpegInfo back = Read(path);
    EXPECT_EQ(back.track_title, "Whole set");
    EXPECT_EQ(back.album_artist, "Band");
    EXPECT_EQ(back.database_key, "100000000LIVE");
    EXPECT_EQ(back.has_id3v1, 1); // the parent's key has no "~st"
    EXPECT_EQ(back.sub_tracks, MakeSubTrackDescription(db_, parent));

    // The description read back makes the same sub-track records again.
    const auto records = MakeSubTrackRecords(db_.GetRecordLine(parent), back.sub_tracks, "/");
    ASSERT_EQ(records.size(), 2u);
    for (const std::string& rec : records) {
        const int original = db_.FindDbKey(GetLineField(rec, DatabaseKey));
        ASSERT_GE(original, 0);
        for (const int field : {int{TrackTitle}, int{TrackArtist}, int{StartTime},
                                int{FadeOutStart}, int{FadeOutDuration}, int{SubTrack}}) {
            EXPECT_EQ(GetLineField(rec, field), db_.GetDbField(original, field)) << field;
        }
    }

    // Nothing changed: the second write finds the tags up to date.
    mapping_.ResetUpdatedTags();
    // ResetUpdatedTags zeroes the counter first, so a count of 0 shows that writing through the
    // parent found the same tags that writing through the sub-track had stored.
    ASSERT_TRUE(WriteRecordTags(db_, parent, mapping_));
    EXPECT_EQ(mapping_.UpdatedTags(), 0);

    // Index 99 is past the three records, so the call returns false.
    EXPECT_FALSE(WriteRecordTags(db_, 99, mapping_));
}

// A symlink to an MP3 and a WAV file are both refused. Comparing the target's bytes before and
// after shows the link was not followed.
TEST_F(RecordTags, LinksAndWavFilesAreNotWritten) {
    const std::string path = Copy("target.mp3");
    const std::string link = folder_.File("link.mp3");
    std::filesystem::create_symlink(path, link);
    db_.AppendRecord(RecordLine({{AlbumArtist, "A"}, {DatabaseKey, "K1"}, {FileName, link}}));
    db_.AppendRecord(RecordLine(
        {{AlbumArtist, "A"}, {DatabaseKey, "K2"}, {FileName, folder_.File("tone.wav")}}));
    db_.RebuildDatabaseIndexes(true);
    const auto before = metadata::test::ReadBytes(path);
    EXPECT_FALSE(WriteRecordTags(db_, db_.FindDbKey("K1"), mapping_));
    EXPECT_FALSE(WriteRecordTags(db_, db_.FindDbKey("K2"), mapping_));
    EXPECT_EQ(metadata::test::ReadBytes(path), before);
}

// The first hook reports the file as playing, so the write is postponed and the record key is kept
// as pending. DoDelayedID3Update(true) then writes the tags and clears the pending key.
TEST_F(RecordTags, HooksFindRecordsAndWriteThem) {
    const std::string path = Copy("hook.mp3");
    db_.AppendRecord(RecordLine(
        {{AlbumArtist, "A"}, {TrackTitle, "Hooked"}, {DatabaseKey, "K"}, {FileName, path}}));
    db_.RebuildDatabaseIndexes(true);
    std::vector<std::string> playing{path};
    mapping_.SetHooks(MakeTagWriterHooks(
        db_, mapping_, [&] { return playing; }, [&](const std::string&) { playing.clear(); }));
    ASSERT_TRUE(WriteRecordTags(db_, 0, mapping_)); // postponed: the file is playing
    EXPECT_EQ(mapping_.PendingUpdate(), "K");
    // Right after the postponed call the file still has no title.
    EXPECT_EQ(Read(path).track_title, "");
    mapping_.DoDelayedID3Update(true);
    EXPECT_EQ(mapping_.PendingUpdate(), "");
    EXPECT_EQ(Read(path).track_title, "Hooked");
}

// Three records K0, K1 and K2, each with its own MP3 copy, of which only records 0 and 2 are
// marked in the view.
class UpdateCommand : public RecordTags {
protected:
    void SetUp() override {
        RecordTags::SetUp();
        // When the base SetUp skipped, there is no tone file to copy, so nothing more is set up.
        if (IsSkipped()) {
            return;
        }
        for (int i = 0; i < 3; ++i) {
            const std::string key = "K" + std::to_string(i);
            db_.AppendRecord(RecordLine({{AlbumArtist, "Artist"},
                                         {TrackTitle, "Title " + key},
                                         {DatabaseKey, key},
                                         {FileName, Copy(key + ".mp3")}}));
        }
        db_.RebuildDatabaseIndexes(true);
        db_.SetMarksInViewOnly(0);
        db_.SetMarksInViewOnly(2);
    }

    core::ScriptedUserInterface ui_;
    core::DialogMemory memory_;
    core::Dialogs dialogs_{ui_, memory_};
};

TEST_F(UpdateCommand, UpdatesTheCountedRecordsAndSumsUp) {
    // With these arguments the Selection source counts two records, while the Playlist source
    // below counts three.
    UpdateID3Tags job(db_, mapping_, dialogs_, 0, 2, TagUpdateSource::Selection);
    // The queued answer is taken by the confirmation dialog that Confirm shows.
    ui_.QueueAnswer(core::mrYes);
    ASSERT_TRUE(job.Confirm());
    EXPECT_EQ(ui_.dialogs.back().message, UpdateID3Tags::kAskSelection);
    EXPECT_EQ(job.Total(), 2);
    std::vector<std::string> progress;
    // Step returns true while work remains, and the progress text of each such step is read from
    // TempMsg.
    while (job.Step()) {
        progress.push_back(dialogs_.TempMsg());
    }
    // The step that handles the last file returns false, so its progress text is taken from the
    // panel history, one entry before the newest.
    progress.push_back(ui_.panel.at(ui_.panel.size() - 2).message);
    EXPECT_EQ(progress, (std::vector<std::string>{"Checking ID3 Tag for file 1 of 2",
                                                  "Checking ID3 Tag for file 2 of 2"}));
    EXPECT_TRUE(job.Finished());
    EXPECT_EQ(job.Checked(), 2);
    EXPECT_EQ(job.Updated(), 2);
    // Checked and updated are both 2 because neither file had tags yet.
    EXPECT_EQ(dialogs_.TempMsg(), " ID3 Tag checked for 2 file(s)\n ID3 Tag updated for 2 file(s)");
    EXPECT_EQ(Read(folder_.File("K0.mp3")).track_title, "Title K0");
    // K1 is outside the view and its file is left untouched.
    EXPECT_EQ(Read(folder_.File("K1.mp3")).track_title, ""); // not in the view
}

TEST_F(UpdateCommand, NoAndEscapeStopIt) {
    UpdateID3Tags refused(db_, mapping_, dialogs_, 0, 2, TagUpdateSource::WholeView);
    // Answering No at confirmation makes Confirm return false, and Step then does nothing.
    ui_.QueueAnswer(core::mrNo);
    EXPECT_FALSE(refused.Confirm());
    EXPECT_EQ(ui_.dialogs.back().message, UpdateID3Tags::kAskWholeView);
    EXPECT_FALSE(refused.Step());
    EXPECT_EQ(Read(folder_.File("K0.mp3")).track_title, "");

    UpdateID3Tags job(db_, mapping_, dialogs_, 0, 2, TagUpdateSource::Playlist);
    ui_.QueueAnswer(core::mrYes);
    ASSERT_TRUE(job.Confirm());
    EXPECT_EQ(job.Total(), 3);
    ASSERT_TRUE(job.Step());
    // Cancel makes the next Step ask kAskStop: answering No lets the step go on, while answering
    // Yes ends the job.
    job.Cancel();
    ui_.QueueAnswer(core::mrNo); // go on
    ASSERT_TRUE(job.Step());
    job.Cancel();
    ui_.QueueAnswer(core::mrYes); // stop
    EXPECT_FALSE(job.Step());
    EXPECT_EQ(ui_.dialogs.back().message, UpdateID3Tags::kAskStop);
    // Two steps ran before the stop, so the third file, K2, keeps its empty title.
    EXPECT_EQ(job.Checked(), 2);
    EXPECT_EQ(Read(folder_.File("K2.mp3")).track_title, "");
}

} // namespace
} // namespace jk::database
