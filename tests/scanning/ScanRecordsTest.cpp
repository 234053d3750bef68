// A search reads every file once and makes its record from what that read gave: the records must
// be the very records FormatRec makes when it reads the file itself.

#include "ScanFixture.h"

#include "database/FormatRec.h"

#include <sys/stat.h>

namespace jk::scanning::test {
namespace {

using database::CatMonth;
using database::DatabaseKey;
using database::DriveType;
using database::FileName;
using database::VolumeLabel;

// Deriving settings that take names from the tags first, and settings that take them from the
// path with other delimiters.
std::vector<core::Settings::SearchPanelKeys> PanelVariants() {
    SearchOptions defaults;
    // The first variant uses these defaults unchanged; the second copies them and changes only the
    // tag checks, the delimiters and the four buttons.
    defaults.SetDefaults();
    core::Settings::SearchPanelKeys from_path = defaults.panel;
    from_path.check_tags = {false, true, false, false};
    from_path.delims = {"\\", " - ", "_", ""};
    from_path.aa_button = 0;
    from_path.at_button = 3;
    from_path.tt_button = 1;
    from_path.ta_button = 2;
    return {defaults.panel, from_path};
}

TEST_F(ScanTest, FormatRecGivesTheSameRecordFromInformationReadBefore) {
    const std::vector<std::string> paths = PlaceVariety("fixed/Music");
    for (const auto& panel : PanelVariants()) {
        for (const bool use_all_tags : {false, true}) {
            for (const std::string& path : paths) {
                SCOPED_TRACE(path + (use_all_tags ? " all tags" : ""));
                // A search input line: the path, then the key, volume label and drive type,
                // separated by tabs, with two empty fields at the end. FormatRec fills in the rest
                // of the record.
                const std::string line = path + "\tKEY\tVOLUME\t3\t\t";
                std::vector<std::string> status;
                database::FormatRecContext context{
                    reader_, panel, db_, true,
                    [&status](const std::string& text) { status.push_back(text); }};
                // With no prepared information FormatRec reads the file itself. An empty result
                // means the file was not taken, and the next checks require ReadFileInfoForScan to
                // fail for exactly those files.
                const std::string reading = database::FormatRec(line, use_all_tags, context);

                metadata::FileInfoReader other_reader;
                metadata::TMyMpegInfo info;
                std::time_t modified = 0;
                const bool read = other_reader.ReadFileInfoForScan(path, info, modified);
                EXPECT_EQ(read, !reading.empty());
                struct stat file {};
                ASSERT_EQ(::stat(path.c_str(), &file), 0);
                // The modification time handed back by the scan read must equal what stat reports
                // for the same file.
                EXPECT_EQ(modified, file.st_mtime);
                // What no record holds is left out.
                EXPECT_EQ(info.read_only, 0);
                EXPECT_EQ(info.file_date_text, "0");
                // Passing the information read above must give exactly the record of the first
                // call. A failed read passes nullptr, so both calls must also agree on rejecting
                // the file.
                const std::string given =
                    database::FormatRec(line, use_all_tags, context, read ? &info : nullptr);
                EXPECT_EQ(given, reading);
                // Each path goes through FormatRec twice and each call reports it once, so the
                // callback collects exactly two identical lines.
                EXPECT_EQ(status, std::vector<std::string>(2, "Processing : " + path));
            }
        }
    }
    const std::string log = Log();
    // The last placed path is one FormatRec rejects, and the log must name it in quotes as
    // ignored.
    EXPECT_NE(log.find("\"" + paths.back() + "\" ignored."), std::string::npos);
}

TEST_F(ScanTest, ASearchMakesTheRecordsFormatRecMakesReadingEachFile) {
    const std::vector<std::string> paths = PlaceVariety("fixed/Music");
    options_.from_search_window = true;
    for (const auto& panel : PanelVariants()) {
        // Each panel variant starts from an empty database, so every record compared below comes
        // from this search alone.
        db_.Clear();
        options_.search.panel = panel;
        options_.search.panel.include_wav = true;
        options_.search.panel.include_short_cuts = true;
        // Eight MP3 files, the link, the WAV file and one sub-track; two files cannot be read.
        ASSERT_EQ(Search({fixed_ + "/Music"}), 11);
        EXPECT_EQ(last_discarded_, 2);

        metadata::FileInfoReader other_reader;
        // The search's own panel keys are used, so FormatRec derives the names the same way the
        // search did. No status callback is needed here.
        database::FormatRecContext context{other_reader, options_.search.panel, db_, true, {}};
        int compared = 0;
        for (int i = 0; i < db_.Count(); ++i) {
            // One of the eleven records is a sub-track and is skipped, which leaves the ten
            // checked at the end.
            if (db_.IsSubTrack(i)) {
                continue;
            }
            const std::string& record = db_.GetRecordLine(i);
            // Rebuilds the input line the search would have given FormatRec, using the four fields
            // the search stored in the record.
            const std::string line = database::GetLineField(record, FileName) + "\t" +
                                     database::GetLineField(record, DatabaseKey) + "\t" +
                                     database::GetLineField(record, VolumeLabel) + "\t" +
                                     database::GetLineField(record, DriveType) + "\t\t";
            std::string expected = database::FormatRec(line, false, context);
            // CatMonth is copied from the search's own record, so it is the only field the
            // comparison leaves out.
            expected = database::SetLineField(expected, CatMonth,
                                              database::GetLineField(record, CatMonth));
            EXPECT_EQ(record, expected);
            ++compared;
        }
        EXPECT_EQ(compared, 10);
        EXPECT_EQ(Field(paths[5], DatabaseKey), "KEYED123");
    }
}

} // namespace
} // namespace jk::scanning::test
