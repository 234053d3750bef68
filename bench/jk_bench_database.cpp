// Opening a large database: parsing and indexing 100,000 records against the time a plain read of
// the same file and a split into lines take, the cost of a full field pass and the memory held
// per record. The last line is the figure that matters.

#include "core/AtomicFile.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/UserInterface.h"
#include "database/Database.h"
#include "database/DatabaseFile.h"
#include "platform/Memory.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using jk::database::Database;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kRuns = 7;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long ResidentBytes() {
    long pages_total = 0;
    long pages_resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) {
        return 0;
    }
    if (std::fscanf(f, "%ld %ld", &pages_total, &pages_resident) != 2) {
        pages_resident = 0;
    }
    std::fclose(f);
    return pages_resident * sysconf(_SC_PAGESIZE);
}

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

// A realistic library: 2,500 artists with a few albums of about a dozen tracks each, 5% of the
// records sub-tracks of a live set.
std::string GenerateDatabaseText() {
    std::mt19937 random(20240615);
    Database db;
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
            std::string line;
            for (int f = 1; f <= jk::database::kFieldCount; ++f) {
                line += '\t';
            }
            jk::database::TrackRecord record(line);
            record.SetField(jk::database::AlbumArtist, artist);
            record.SetField(jk::database::AlbumTitle, album);
            record.SetField(jk::database::TrackNumber, number);
            record.SetField(jk::database::TrackTitle, title);
            record.SetField(jk::database::CatMonth, "2019" + std::string(t % 2 ? "05" : "11"));
            record.SetField(jk::database::Year, std::to_string(1970 + album_number % 50));
            record.SetField(jk::database::Genre, genre);
            record.SetField(jk::database::DatabaseKey, key);
            record.SetField(jk::database::UserViews, "34");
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
            // Every 20th record of the list is a sub-track of the one before (a live set).
            if (made % 20 == 19 && made < kRecords) {
                jk::database::TrackRecord sub(record.Line());
                sub.SetField(jk::database::SubTrack, "01");
                sub.SetField(jk::database::DatabaseKey, key + "~st01");
                sub.SetField(jk::database::FileName, "/media/user/");
                sub.SetField(jk::database::TrackTitle, Words(random, 2, 5));
                db.AppendRecord(sub.Line());
                ++made;
            }
        }
    }
    db.RebuildDatabaseIndexes(true);
    return db.ToText(); // as the program saves it: sorted
}

// No one to ask while measuring: questions take their default answer, panels show nothing.
class SilentUserInterface : public jk::core::UserInterface {
public:
    int ShowMessageDlg(const std::string&, jk::core::DlgAlign, jk::core::DlgKind, unsigned,
                       jk::core::DlgButton, bool, bool& remember) override {
        remember = false;
        return jk::core::mrOk;
    }
    void ShowTempMsgPanel(const std::string&, jk::core::TempMsgKind) override {}
    void HideTempMsgPanel() override {}
    void SetBusyCursor(bool) override {}
};

struct FileTimes {
    double open_check_index = 1e9; // DatabaseFile::OpenDatabase: read, parse, check, index
    double check = 1e9;            // CheckdbIntegrity on the freshly loaded list (with its index)
    double save = 1e9;             // SaveDatabase: text, atomic write with fsync, UsedKeys.txt
};

// The database file's own work on `database` (copied into a user-files folder of its own).
FileTimes MeasureDatabaseFile(const std::filesystem::path& database) {
    FileTimes times;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("jk_bench_database_files_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string db_path = (folder / "Jukora.db").string();
    std::filesystem::copy_file(database, db_path);
    SilentUserInterface ui;
    jk::core::DialogMemory memory;
    jk::core::Dialogs dialogs(ui, memory, [](const std::string&, bool, bool) {});
    const auto quiet = [](const std::string&, bool, bool) {};
    for (int run = 0; run < kRuns; ++run) {
        {
            Database db;
            jk::database::DatabaseFile file(db, dialogs, folder.string(), {}, quiet);
            const auto start = Clock::now();
            file.OpenDatabase();
            times.open_check_index = std::min(times.open_check_index, Seconds(start));
            if (db.Count() != kRecords) {
                std::fprintf(stderr, "unexpected record count %d\n", db.Count());
            }
            const auto save_start = Clock::now();
            if (!file.SaveDatabase(db_path)) {
                std::fprintf(stderr, "cannot save %s\n", db_path.c_str());
            }
            times.save = std::min(times.save, Seconds(save_start));
            db.SetSaveCountdown(0);
            file.CloseDatabase();
        }
        {
            Database db;
            jk::database::DatabaseFile file(db, dialogs, folder.string(), {}, quiet);
            std::string text;
            jk::core::ReadWholeFile(db_path, text);
            db.LoadFromText(text);
            const auto start = Clock::now();
            file.CheckdbIntegrity();
            times.check = std::min(times.check, Seconds(start));
        }
    }
    std::filesystem::remove_all(folder);
    return times;
}

} // namespace

int main() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("jk_bench_database_" + std::to_string(getpid()) + ".db");
    {
        const std::string text = GenerateDatabaseText();
        if (!jk::core::WriteFileAtomically(path.string(), text)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const auto file_size = static_cast<double>(std::filesystem::file_size(path));
    std::printf("records: %d\nfile_size: %.1f MB\n", kRecords, file_size / 1e6);

    // (a) the reference: read the file and split it into lines.
    double raw = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        std::string text;
        jk::core::ReadWholeFile(path.string(), text);
        std::vector<std::string> lines;
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::size_t stop = end;
            if (stop > from && text[stop - 1] == '\r') {
                --stop;
            }
            lines.emplace_back(text, from, stop - from);
            from = end + 1;
        }
        raw = std::min(raw, Seconds(start));
        if (lines.size() != kRecords + 1u) {
            std::fprintf(stderr, "unexpected line count %zu\n", lines.size());
        }
    }
    std::printf("raw_read_and_split: %.1f ms\n", raw * 1e3);

    // (b) open: read, parse into the database and build every index.
    double open = 1e9;
    double parse = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        Database db;
        const auto start = Clock::now();
        std::string text;
        jk::core::ReadWholeFile(path.string(), text);
        db.LoadFromText(text);
        parse = std::min(parse, Seconds(start));
        db.RebuildDatabaseIndexes(true);
        open = std::min(open, Seconds(start));
    }
    std::printf("open_read_and_parse: %.1f ms\n", parse * 1e3);
    {
        Database db;
        std::string text;
        jk::core::ReadWholeFile(path.string(), text);
        db.LoadFromText(text);
        auto start = Clock::now();
        db.DoAppropriateDbSort();
        std::printf("  sort_check: %.1f ms\n", Seconds(start) * 1e3);
        start = Clock::now();
        db.BuildDBKeyIndex();
        std::printf("  key_index: %.1f ms\n", Seconds(start) * 1e3);
        start = Clock::now();
        db.BuildFILIs();
        std::printf("  filis: %.1f ms\n", Seconds(start) * 1e3);
    }
    std::printf("open_parse_and_index: %.1f ms\n", open * 1e3);

    // (c) memory held by the open database, and a full pass of GetDbField.
    // Hand the memory freed by the runs above back to the system, so the growth is this
    // database's own.
    malloc_trim(0);
    const long before = ResidentBytes();
    const std::size_t heap_before = mallinfo2().uordblks + mallinfo2().hblkhd;
    Database db;
    {
        std::string text;
        jk::core::ReadWholeFile(path.string(), text);
        db.LoadFromText(text);
    }
    db.RebuildDatabaseIndexes(true);
    // As the program does once the database is open.
    jk::platform::ReleaseFreedMemory();
    const long after = ResidentBytes();
    const std::size_t heap_after = mallinfo2().uordblks + mallinfo2().hblkhd;

    const auto pass_start = Clock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < db.Count(); ++i) {
        for (int f = 1; f <= jk::database::kFieldCount; ++f) {
            bytes += db.GetDbField(i, f).size();
        }
    }
    const double pass = Seconds(pass_start);
    std::printf("getdbfield_full_pass: %.1f ms (%zu bytes, %.0f ns per field)\n", pass * 1e3, bytes,
                pass * 1e9 / (static_cast<double>(db.Count()) * jk::database::kFieldCount));

    // (d) a save: the file text.
    const auto save_start = Clock::now();
    const std::string saved = db.ToText();
    std::printf("to_text: %.1f ms (%s)\n", Seconds(save_start) * 1e3,
                saved.size() == static_cast<std::size_t>(file_size) ? "same size" : "SIZE DIFFERS");

    const double resident = static_cast<double>(after - before);
    std::printf("resident_per_record: %.0f bytes\n", resident / kRecords);
    std::printf("resident_vs_file_size: %.2f x\n", resident / file_size);
    const auto heap = static_cast<double>(heap_after - heap_before);
    std::printf("heap_in_use_per_record: %.0f bytes (%.2f x file size)\n", heap / kRecords,
                heap / file_size);

    // (e) the database file: open with the integrity check, the check alone, a save to disk.
    const FileTimes file_times = MeasureDatabaseFile(path);
    std::printf("check_integrity_and_index: %.1f ms\n", file_times.check * 1e3);
    std::printf("save_database: %.1f ms (atomic write with fsync, UsedKeys.txt)\n",
                file_times.save * 1e3);
    std::printf("open_check_index: %.1f ms\n", file_times.open_check_index * 1e3);

    std::filesystem::remove(path);
    std::printf("open_vs_raw_read: %.2f x\n", file_times.open_check_index / raw);
    return 0;
}
