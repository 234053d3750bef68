// Conversion of every older layout, each from a small hand-written file of that layout.

#include "DatabaseFileTest.h"

namespace jk::database::testing {
namespace {

// One expected value: the record is found by its database key, and field is one of the field
// constants passed to GetDbField.
struct Expect {
    std::string key;
    int field;
    std::string value;
};

// Each test copies a hand-written file of one old layout in as the database, opens it through
// file_ with a queued dialog answer, then checks the records in db_, the version copies left
// beside it and the lines in temp_log_.
class DatabaseFileConvertTest : public DatabaseFileTestBase {
protected:
    // Copies the fixture in as "Jukora.db", answers the question with OK and opens it.
    void OpenFixture(const std::string& name) {
        // copy_file without options fails when the target exists, so a test may call this only
        // once.
        fs::copy_file(FixtureDir() + "/" + name, DbPath());
        // The answer is queued before opening, because conversion asks first. Exactly one dialog
        // must appear, offering OK and Abort and naming DBV028 as the target.
        ui_.QueueAnswer(core::mrOk);
        ASSERT_TRUE(file_->OpenDatabase());
        ASSERT_EQ(ui_.dialogs.size(), 1u);
        EXPECT_NE(ui_.dialogs[0].message.find("updated to version DBV028"), std::string::npos);
        EXPECT_EQ(ui_.dialogs[0].buttons, core::mbOK | core::mbAbort);
    }

    // Stops at the first key that is missing. Afterwards every record, not only the listed ones,
    // must hold exactly kFieldCount tabs.
    void Check(const std::vector<Expect>& expected) {
        for (const Expect& e : expected) {
            const int index = db_.FindDbKey(e.key);
            ASSERT_GE(index, 0) << e.key;
            EXPECT_EQ(db_.GetDbField(index, e.field), e.value) << e.key << " field " << e.field;
        }
        for (int i = 0; i < db_.Count(); ++i) {
            EXPECT_EQ(TrackRecord(db_.GetRecordLine(i)).TabCount(), kFieldCount);
        }
    }

    std::vector<std::string> VersionCopies() const {
        std::vector<std::string> copies;
        for (const std::string& name : FilesIn()) {
            // rfind with position 0 matches only at the start, so both checks are prefix tests.
            if (name.rfind("Pre V", 0) == 0 || name.rfind("Original DBV", 0) == 0) {
                copies.push_back(name);
            }
        }
        return copies;
    }
};

// Layout 018 passes through every step to 028. Each step leaves its own copy, the original file is
// kept byte for byte as "Original DBV018 Database.db", and the last copy is in layout 027, the
// state before the final step.
TEST_F(DatabaseFileConvertTest, Layout018FlagsKeysNamesAndEveryStepAfter) {
    OpenFixture("dbv018_two_tracks_yn_flags.db");
    const std::string a = "651124736FREELOADER";
    const std::string b = "651124737SOWHAT";
    Check({
        {a, AlbumArtist, "Davis, Miles"},
        {a, AlbumTitle, "Kind of Blue"},
        {a, TrackNumber, "02"},
        {a, TrackTitle, "Freddie Freeloader"},
        {b, TrackNumber, "01"},
        {b, TrackTitle, "So What"},
        // "y"/"n" flags became "1"/empty.
        {a, AlbumArtistTransposed, "1"},
        {b, AlbumArtistTransposed, ""},
        {a, FileOnline, "1"},
        {b, FileOnline, ""},
        // Views from "0/1" positions, genre normalised, month from the key.
        {a, UserViews, "5"},
        {b, UserViews, ""},
        {a, Genre, "Jazz, Modal"},
        {a, DisableNorm, ""},
        {a, CatMonth, "199906"},
        // Fields whose meaning changed were emptied on the way.
        {a, Composer, ""},
        {a, Conductor, ""},
        {a, PlayCount, ""},
        {a, PresetVolume, ""},
        {a, Reserved8, ""},
        {a, DisableXFade, ""},
        // Moved as they were.
        {a, FileName, "/music/Miles Davis/Kind of Blue/02 - Freddie Freeloader.mp3"},
        {a, Year, "1959"},
        {a, Comment, "Take 1"},
        {a, PlayingTime, "589000"},
        {a, StartTime, "1200"},
        {a, FadeOutStart, "-1"},
        {a, FadeOutDuration, "2000"},
        {a, PresetPitch, "3"},
        {a, Eq1, "-4"},
        {a, Eq10, "5"},
        {a, DriveType, "3"},
        {a, VolumeLabel, "MUSIC"},
        {a, BitRate, "192"},
        {a, SampleRate, "44100"},
        {a, OriginalCDID, "A10B2C"},
    });
    EXPECT_EQ(db_.Count(), 2);
    EXPECT_EQ(db_.ViewMode(), ViewMode::AlbumArtist);
    EXPECT_EQ(VersionCopies(),
              (std::vector<std::string>{"Original DBV018 Database.db", "Pre V4.3 Database.db",
                                        "Pre V4.6 Database.db", "Pre V5.1 Database.db",
                                        "Pre V5.2 Database.db", "Pre V5.2.921 Database.db",
                                        "Pre V5.3.1201 Database.db"}));
    EXPECT_EQ(ReadFile(PathOf("Original DBV018 Database.db")),
              ReadFile(FixtureDir() + "/dbv018_two_tracks_yn_flags.db"));
    EXPECT_EQ(ReadFile(PathOf("Pre V5.3.1201 Database.db")).substr(0, 6), "DBV027");
    // One log line per step, 018 to 019 through 027 to 028, each starting at 0% progress: ten
    // steps in all.
    for (int from = 18; from < 28; ++from) {
        EXPECT_TRUE(std::any_of(temp_log_.begin(), temp_log_.end(), [from](const std::string& m) {
            return m.rfind("Converting database from Ver 0" + std::to_string(from) + " to Ver 0" +
                               std::to_string(from + 1) + "\nProgress = 0%",
                           0) == 0;
        })) << from;
    }
    // The converted database is saved in the current layout by the countdown.
    EXPECT_GT(db_.SaveCountdown(), 0);
    // Closing writes the database, so the header starts with DBV028 and then 0. The same field
    // reads 1 after the 019 test selects the track-artist view.
    ASSERT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()).substr(0, 9), "DBV028\t0\t");
}

// Key punctuation is dropped while letters and digits stay, and the old mode letter T becomes the
// track-artist view. Saving then writes 1 into the header.
TEST_F(DatabaseFileConvertTest, Layout019KeepsKeyLettersAndDigitsAndSwapsModeT) {
    OpenFixture("dbv019_key_punctuation_mode_t.db");
    const std::string a = "651124738IN";
    Check({
        {a, AlbumArtist, "Davis, Miles"},
        {a, TrackArtist, "Coltrane, John"},
        {a, TrackNumber, "03"},
        {a, TrackTitle, "Blue in Green"},
        {a, FileOnline, "1"},
    });
    EXPECT_EQ(db_.ViewMode(), ViewMode::TrackArtist);
    ASSERT_TRUE(file_->SaveDatabase(DbPath()));
    EXPECT_EQ(ReadFile(DbPath()).substr(0, 9), "DBV028\t1\t");
}

// A record with 16 fields where 48 are needed is logged and dropped, leaving two records. A track
// name without a leading number leaves TrackNumber empty.
TEST_F(DatabaseFileConvertTest, Layout020SplitsTrackNamesAndDropsARecordCutShort) {
    OpenFixture("dbv020_track_names_one_cut_short.db");
    Check({
        {"651124739ALLBLUES", TrackNumber, "04"},
        {"651124739ALLBLUES", TrackTitle, "All Blues"},
        {"651124741FLAMENCO", TrackNumber, ""},
        {"651124741FLAMENCO", TrackTitle, "Flamenco Sketches"},
        {"651124741FLAMENCO", FileName,
         "/music/Miles Davis/Kind of Blue/Flamenco Sketches (alt).mp3"},
    });
    EXPECT_EQ(db_.Count(), 2);
    EXPECT_TRUE(Logged("had incorrect number of fields. Should be 48 ; Actual = 16 ."));
    // Old field 30 is dropped.
    for (int i = 0; i < db_.Count(); ++i) {
        EXPECT_EQ(db_.GetRecordLine(i).find("gone"), std::string::npos);
    }
}

// CategoryList.txt holds 32 lines of name, tab and description. Only entries 2 and 30 match record
// b's categories, and they reach Genre as "Bebop, Jazz, Smooth Jazz": the double blank is shrunk
// and the words are capitalised.
TEST_F(DatabaseFileConvertTest, Layout021CommentsViewCodesAndCategoriesMergedIntoGenre) {
    std::string categories;
    for (int j = 0; j < 32; ++j) {
        categories += (j == 2    ? std::string("smooth  jazz")
                       : j == 30 ? "bebop"
                                 : "Cat" + std::to_string(j)) +
                      "\tdescription\r\n";
    }
    core::WriteFileAtomically(PathOf("CategoryList.txt"), categories);
    core::WriteFileAtomically(PathOf("ExportList.jke"), "old export list\r\n");
    OpenFixture("dbv021_comments_views_categories.db");
    const std::string a = "651124742COMERAIN";
    const std::string b = "651124743AUTUMN";
    Check({
        {a, Comment, ""},
        {b, Comment, "Great take"},
        {a, UserViews, "35"},
        {b, UserViews, "2"},
        {a, Genre, "Jazz"},
        {b, Genre, "Bebop, Jazz, Smooth Jazz"},
        {b, Favorite, ""},
        {a, DisableXFade, ""},
        {b, DisableXFade, ""},
        {a, TrackNumber, "01"},
        {a, TrackTitle, "Come Rain or Come Shine"},
        {a, VBR, "1"},
        {a, Mode, "J"},
        {a, ID3Version, "23"},
        {a, OriginalCDID, "C2D"},
    });
    // Both side files of the old layout are deleted by the conversion.
    EXPECT_FALSE(fs::exists(PathOf("CategoryList.txt")));
    EXPECT_FALSE(fs::exists(PathOf("ExportList.jke")));
}

// A sub-track key is its parent's key plus "~st" and a number. One whose parent is absent is
// discarded and counted in the log, leaving two records.
TEST_F(DatabaseFileConvertTest, Layout022SubTracksKeptOrphansDiscarded) {
    OpenFixture("dbv022_sub_track_and_orphan.db");
    Check({
        {"651124744LIVESET", TrackTitle, "Live at the Vanguard"},
        {"651124744LIVESET", Favorite, "1"},
        {"651124744LIVESET", UserViews, "23"},
        {"651124744LIVESET~st01", SubTrack, "01"},
        {"651124744LIVESET~st01", FileName, "/"},
        {"651124744LIVESET~st01", FadeOutStart, "300000"},
    });
    EXPECT_EQ(db_.Count(), 2);
    EXPECT_EQ(db_.FindDbKey("651124799GONE~st01"), -1);
    EXPECT_TRUE(Logged("1 Orphan subtracks discarded"));
    EXPECT_TRUE(Logged("Saving old database as " + PathOf("Pre V4.3 Database.db")));
    // The first version copy holds the file as it was.
    EXPECT_EQ(ReadFile(PathOf("Pre V4.3 Database.db")),
              ReadFile(FixtureDir() + "/dbv022_sub_track_and_orphan.db"));
    // Starting at 022 gives six copies, one for each later step.
    EXPECT_EQ(VersionCopies().size(), 6u);
}

// Counters, composer and conductor fields, their transposed flags and two reserved fields are
// cleared. The other values reach their new places unchanged.
TEST_F(DatabaseFileConvertTest, Layout023EmptiesFieldsWhoseMeaningChanged) {
    OpenFixture("dbv023_stale_counters.db");
    const std::string a = "651124745PANNONICA";
    Check({
        {a, PlayCount, ""},
        {a, Composer, ""},
        {a, Conductor, ""},
        {a, ComposerTransposed, ""},
        {a, ConductorTransposed, ""},
        {a, Reserved54, ""},
        {a, Reserved55, ""},
        {a, CatMonth, "199906"},
        {a, TrackArtist, "Rollins, Sonny"},
        {a, TrackArtistTransposed, "1"},
        {a, AlbumArtist, "Monk, Thelonious"},
        {a, Favorite, "1"},
        {a, UserViews, "3"},
        {a, Comment, "Celeste"},
        {a, PresetPitch, "-2"},
        {a, FadeOutStart, "520000"},
        {a, OriginalCDID, "42"},
    });
    // Starting at 023 skips Pre V4.3, the copy the 022 step writes.
    EXPECT_EQ(VersionCopies(),
              (std::vector<std::string>{"Pre V4.6 Database.db", "Pre V5.1 Database.db",
                                        "Pre V5.2 Database.db", "Pre V5.2.921 Database.db",
                                        "Pre V5.3.1201 Database.db"}));
}

// The classical record gets DisableNorm and both transposed flags set, while the rock record
// leaves them empty.
TEST_F(DatabaseFileConvertTest, Layout024NormalisesGenresAndSetsFlags) {
    OpenFixture("dbv024_genres_classical.db");
    const std::string a = "651124746GOLDBERG";
    const std::string b = "651124747HELP";
    Check({
        {a, Genre, "Classical, Baroque"},
        {a, DisableNorm, "1"},
        {a, ComposerTransposed, "1"},
        {a, ConductorTransposed, "1"},
        {a, OriginalCDID, "123"},
        {b, Genre, "Rock, Pop"},
        {b, DisableNorm, ""},
        {b, ComposerTransposed, ""},
        {b, ConductorTransposed, ""},
        {b, OriginalCDID, ""},
    });
}

// PresetVolume and Reserved8 are cleared, while PlayCount is kept.
TEST_F(DatabaseFileConvertTest, Layout025EmptiesTheGainToBeMeasuredAgain) {
    OpenFixture("dbv025_measured_gain.db");
    Check({
        {"651124745PANNONICA", PresetVolume, ""},
        {"651124745PANNONICA", Reserved8, ""},
        {"651124745PANNONICA", PlayCount, "9"},
    });
}

// CatMonth is taken from the key; a key without date digits leaves it empty.
TEST_F(DatabaseFileConvertTest, Layout026TakesTheCataloguedMonthFromTheKey) {
    OpenFixture("dbv026_catalogued_months.db");
    Check({
        {"651124745PANNONICA", CatMonth, "199906"},
        {"NODATEKEY", CatMonth, ""},
    });
}

// Builds the whole expected line. Fields are numbered from 1, hence field - 1. Unset fields stay
// empty, and every field, the last included, is followed by a tab.
TEST_F(DatabaseFileConvertTest, Layout027ReordersEveryField) {
    OpenFixture("dbv027_field_order.db");
    EXPECT_EQ(db_.ViewMode(), ViewMode::Composer);
    EXPECT_EQ(VersionCopies(), std::vector<std::string>{"Pre V5.3.1201 Database.db"});
    ASSERT_EQ(db_.Count(), 1);
    std::vector<std::string> fields(kFieldCount);
    auto set = [&fields](int field, const char* value) {
        fields[static_cast<std::size_t>(field - 1)] = value;
    };
    set(AlbumArtist, "Monk, Thelonious");
    set(AlbumTitle, "Brilliant Corners");
    set(TrackNumber, "03");
    set(TrackTitle, "Pannonica");
    set(Composer, "Monk, Thelonious");
    set(TrackArtist, "Rollins, Sonny");
    set(Conductor, "Gil Evans");
    set(AlbumArtistTransposed, "1");
    set(ComposerTransposed, "1");
    set(CatMonth, "199906");
    set(Year, "1957");
    set(Genre, "Jazz");
    set(DatabaseKey, "651124745PANNONICA");
    set(UserViews, "3");
    set(FileName, "/music/Thelonious Monk/Brilliant Corners/03 - Pannonica.mp3");
    set(DriveType, "3");
    set(VolumeLabel, "MUSIC");
    set(FileOnline, "1");
    set(Favorite, "1");
    set(PlayingTime, "530000");
    set(StartTime, "500");
    set(FadeOutStart, "520000");
    set(FadeInDuration, "100");
    set(FadeOutDuration, "3000");
    set(PresetVolume, "1.1");
    set(PresetPitch, "-2");
    // Eq1 + band assumes the ten equaliser fields are numbered one after another.
    const char* eq[] = {"-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5"};
    for (int band = 0; band < 10; ++band) {
        set(Eq1 + band, eq[band]);
    }
    set(Comment, "Celeste");
    set(BitRate, "320");
    set(SampleRate, "48000");
    set(Mode, "S");
    set(ID3Version, "24");
    set(PlayCount, "9");
    set(OriginalCDID, "0042");
    std::string expected;
    for (const std::string& f : fields) {
        expected += f + "\t";
    }
    EXPECT_EQ(db_.GetRecordLine(0), expected);
}

// Answering Abort leaves the database closed and empty, writes no copy and deletes no side file. A
// later save then fails, while closing succeeds without touching the file.
TEST_F(DatabaseFileConvertTest, RefusedConversionWritesNothingAndKeepsTheDatabaseClosed) {
    const std::string fixture = FixtureDir() + "/dbv027_field_order.db";
    fs::copy_file(fixture, DbPath());
    core::WriteFileAtomically(PathOf("ExportList.jke"), "x\r\n");
    ui_.QueueAnswer(core::mrAbort);
    EXPECT_FALSE(file_->OpenDatabase());
    EXPECT_FALSE(file_->IsOpen());
    EXPECT_EQ(db_.Count(), 0);
    EXPECT_EQ(FilesIn(), (std::vector<std::string>{"ExportList.jke", "Jukora.db"}));
    EXPECT_EQ(ReadFile(DbPath()), ReadFile(fixture));
    EXPECT_FALSE(file_->SaveDatabase(DbPath()));
    EXPECT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()), ReadFile(fixture));
}

// A directory with the name of the last version copy makes writing that copy fail. Opening then
// reports failure in a second dialog, and the file stays as it was.
TEST_F(DatabaseFileConvertTest, ConversionStopsWhenAVersionCopyCannotBeWritten) {
    const std::string fixture = FixtureDir() + "/dbv026_catalogued_months.db";
    fs::copy_file(fixture, DbPath());
    fs::create_directory(PathOf("Pre V5.3.1201 Database.db"));
    ui_.QueueAnswer(core::mrOk);
    EXPECT_FALSE(file_->OpenDatabase());
    EXPECT_FALSE(file_->IsOpen());
    EXPECT_EQ(db_.Count(), 0);
    ASSERT_EQ(ui_.dialogs.size(), 2u);
    EXPECT_NE(ui_.dialogs[1].message.find("could not be converted"), std::string::npos);
    EXPECT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()), ReadFile(fixture));
}

// With saving disallowed, conversion still runs in memory, so CatMonth is filled. No copy is
// written, and closing leaves the original file unchanged.
TEST_F(DatabaseFileConvertTest, SecondaryInstanceConvertsInMemoryWithoutWritingCopies) {
    const std::string fixture = FixtureDir() + "/dbv023_stale_counters.db";
    fs::copy_file(fixture, DbPath());
    file_->SetSavingAllowed(false);
    ui_.QueueAnswer(core::mrOk);
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.GetDbField(0, CatMonth), "199906");
    EXPECT_EQ(FilesIn(), std::vector<std::string>{"Jukora.db"});
    EXPECT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()), ReadFile(fixture));
}

} // namespace
} // namespace jk::database::testing
