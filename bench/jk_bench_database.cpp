// Opening a large database: parsing and indexing 100,000 records against the time a plain read of
// the same file and a split into lines take, the cost of a full field pass and the memory held
// per record. The last line is the figure that matters.

#include "BenchDatabase.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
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
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The operating system's clock: what the program itself would be given.
const jk::core::SystemClock kSystemClock;

using jk::database::Database;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = jk::bench::kBenchRecords;
constexpr int kRuns = 7;

// A figure measured on a database that did not load would mean nothing: stop.
void MustLoad(Database& db, std::string_view text) {
    if (db.LoadFromText(text).status != jk::database::LayoutStatus::Current) {
        std::fprintf(stderr, "the benchmark database did not load\n");
        std::exit(1);
    }
}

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

// The benchmarks' database as the program saves it (sorted).
std::string GenerateDatabaseText() {
    Database db(kSystemClock);
    jk::bench::GenerateBenchDatabase(db, jk::bench::BenchViews::kStandard);
    return db.ToText();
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
            Database db(kSystemClock);
            jk::database::DatabaseFile file(db, kSystemClock, dialogs, folder.string(), {}, quiet);
            const auto start = Clock::now();
            if (!file.OpenDatabase()) {
                std::fprintf(stderr, "the benchmark database did not open\n");
                std::exit(1);
            }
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
            Database db(kSystemClock);
            jk::database::DatabaseFile file(db, kSystemClock, dialogs, folder.string(), {}, quiet);
            std::string text;
            jk::core::ReadWholeFile(db_path, text);
            MustLoad(db, text);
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
        const std::vector<std::string> lines = jk::bench::SplitLines(text);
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
        Database db(kSystemClock);
        const auto start = Clock::now();
        std::string text;
        jk::core::ReadWholeFile(path.string(), text);
        MustLoad(db, text);
        parse = std::min(parse, Seconds(start));
        db.RebuildDatabaseIndexes(true);
        open = std::min(open, Seconds(start));
    }
    std::printf("open_read_and_parse: %.1f ms\n", parse * 1e3);
    {
        Database db(kSystemClock);
        std::string text;
        jk::core::ReadWholeFile(path.string(), text);
        MustLoad(db, text);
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
    Database db(kSystemClock);
    {
        std::string text;
        jk::core::ReadWholeFile(path.string(), text);
        MustLoad(db, text);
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
