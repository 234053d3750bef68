// Searching a music collection: 20,000 small MP3 files with version 2.3 and 2.4 tags in 500
// albums, searched into an empty database with a warm cache, and searched again unchanged.
// The reference, measured in the same run on the same files, is a plain walk that opens every
// file and reads its first 64 KiB on one thread. The searches run as the program runs them, the
// files read by reader threads when the machine has more than one core. Also shown: the first
// search with the files read by the steps on one thread (as on a single core) and the processor
// time of the process, which other work on the machine disturbs less than the elapsed time (with
// reader threads it exceeds the elapsed time). The last line is the figure that matters.

#include "database/Database.h"
#include "database/Volumes.h"
#include "metadata/FileInfo.h"
#include "platform/FolderVolumeTable.h"
#include "scanning/FindFilesJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kAlbums = 500;
constexpr int kTracksPerAlbum = 40;
constexpr int kRuns = 7;
constexpr int kProfileRuns = 10;
constexpr std::size_t kReadBytes = 64 * 1024;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of the whole process (all its threads), in seconds. Other programs running at
// the same time change it far less than the elapsed time.
double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void PutBigEndian(Bytes& out, std::uint32_t value, bool syncsafe) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const std::uint32_t part = syncsafe ? (value >> (shift / 8 * 7)) & 0x7F : value >> shift;
        out.push_back(static_cast<std::uint8_t>(part & 0xFF));
    }
}

// A text frame: ISO-8859-1 in version 2.3, UTF-8 in version 2.4.
void AppendTextFrame(Bytes& tag, const char* id, const std::string& text, int version) {
    tag.insert(tag.end(), id, id + 4);
    PutBigEndian(tag, static_cast<std::uint32_t>(text.size() + 1), version == 4);
    tag.push_back(0);
    tag.push_back(0);
    tag.push_back(version == 4 ? 3 : 0);
    tag.insert(tag.end(), text.begin(), text.end());
}

Bytes MakeTag(int album, int track) {
    const int version = (album + track) % 2 == 0 ? 3 : 4;
    Bytes frames;
    AppendTextFrame(frames, "TPE1", "Artist " + std::to_string(album / 5), version);
    AppendTextFrame(frames, "TALB", "Album " + std::to_string(album), version);
    AppendTextFrame(frames, "TIT2", "Title " + std::to_string(album) + "-" + std::to_string(track),
                    version);
    AppendTextFrame(frames, "TRCK", std::to_string(track + 1), version);
    AppendTextFrame(frames, "TCON", "Jazz", version);
    Bytes tag = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, 0};
    const std::size_t padding = 256;
    PutBigEndian(tag, static_cast<std::uint32_t>(frames.size() + padding), true);
    tag.insert(tag.end(), frames.begin(), frames.end());
    tag.resize(tag.size() + padding, 0);
    return tag;
}

bool WriteFile(const std::string& path, const Bytes& head, const Bytes& body) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    return ::close(fd) == 0 && ok;
}

// Opens every MP3 file below `root` and reads its first 64 KiB; returns the file count.
int ReadWalk(const fs::path& root) {
    static std::vector<char> buffer(kReadBytes);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".mp3") {
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (::read(fd, buffer.data(), buffer.size()) >= 0) {
            ++files;
        }
        ::close(fd);
    }
    return files;
}

constexpr int kPhases = static_cast<int>(jk::scanning::ScanPhase::Done) + 1;
const char* const kPhaseNames[kPhases] = {"start",      "volume",  "walk",  "tags",    "keys",
                                          "duplicates", "records", "merge", "orphans", "done"};

struct ScanRun {
    double seconds = 0;
    double processor_seconds = 0;
    int new_records = 0;
    double phase_seconds[kPhases] = {};
};

ScanRun Scan(jk::database::Database& db, jk::database::Volumes& volumes,
             const jk::platform::VolumeTable& table, const std::string& folder,
             bool on_one_thread = false) {
    jk::metadata::FileInfoReader reader;
    jk::scanning::FindFilesOptions options;
    options.search.SetDefaults();
    options.folders = {folder};
    options.from_search_window = true;
    if (on_one_thread) {
        options.reader_threads = 0;
    }
    ScanRun run;
    const double processor_start = ProcessorSeconds();
    const auto start = Clock::now();
    jk::scanning::FindFilesJob job(db, volumes, table, reader, options);
    for (bool more = true; more;) {
        const int phase = static_cast<int>(job.Phase());
        const auto step = Clock::now();
        more = job.Step();
        run.phase_seconds[phase] += Seconds(step);
    }
    run.seconds = Seconds(start);
    run.processor_seconds = ProcessorSeconds() - processor_start;
    run.new_records = job.Result();
    return run;
}

} // namespace

// With the argument "profile" only first searches are run, repeatedly, for a profiler ("profile
// one-thread": the files read by the steps).
int main(int argc, char** argv) {
    const bool profile = argc > 1 && std::string(argv[1]) == "profile";
    const bool one_thread = argc > 2 && std::string(argv[2]) == "one-thread";
    const fs::path root = fs::temp_directory_path() / ("jk_bench_scan_" + std::to_string(getpid()));
    const fs::path music = root / "volume" / "Music";
    fs::create_directories(music);
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code error;
            fs::remove_all(path, error);
        }
    } cleanup{root};

    const std::string wav = (root / "tone.wav").string();
    const std::string mp3 = (root / "tone.mp3").string();
    if (!Run("sox -n -r 44100 -c 1 '" + wav + "' synth 0.2 sine 440") ||
        !Run("lame --quiet -b 64 '" + wav + "' '" + mp3 + "'")) {
        std::fprintf(stderr, "sox and lame are needed to make the test file\n");
        return 1;
    }
    std::ifstream in(mp3, std::ios::binary);
    const Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    for (int album = 0; album < kAlbums; ++album) {
        const fs::path folder =
            music / ("Artist " + std::to_string(album / 5)) / ("Album " + std::to_string(album));
        fs::create_directories(folder);
        for (int track = 0; track < kTracksPerAlbum; ++track) {
            const std::string name = std::to_string(track + 1) + " - Song " +
                                     std::to_string(album) + "x" + std::to_string(track) + ".mp3";
            if (!WriteFile((folder / name).string(), MakeTag(album, track), body)) {
                std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
                return 1;
            }
        }
    }
    const int files = kAlbums * kTracksPerAlbum;
    std::printf("files: %d (%zu bytes each without the tag)\n", files, body.size());

    jk::platform::FolderVolumeTable table;
    table.AddSlot((root / "volume").string(), jk::platform::kDriveFixed);
    if (!jk::platform::FolderVolumeTable::WriteIdentity((root / "volume").string(), "BENCH", 1)) {
        std::fprintf(stderr, "cannot write the volume identity in %s\n", root.c_str());
        return 1;
    }

    ReadWalk(music); // warm the cache
    if (profile) {
        double best = 1e9;
        for (int run = 0; run < kProfileRuns; ++run) {
            jk::database::Database db;
            std::string drives_to_poll;
            jk::database::Volumes volumes(db, table, drives_to_poll, nullptr);
            best = std::min(best, Scan(db, volumes, table, music.string(), one_thread).seconds);
        }
        std::printf("search into an empty database: %.3f s, %.0f files/s\n", best, files / best);
        return 0;
    }
    // The runs take turns (read walk, search, search again, search on one thread), so that other
    // work on the machine falls on all of them alike; the best of each counts.
    double read_walk = 1e9;
    double read_walk_processor = 1e9;
    ScanRun scan_run;
    ScanRun rescan_run;
    double scan = 1e9;
    double rescan = 1e9;
    double scan_processor = 1e9;
    double one_thread_scan = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const double processor_start = ProcessorSeconds();
        const auto start = Clock::now();
        if (ReadWalk(music) != files) {
            std::fprintf(stderr, "the read walk did not find every file\n");
            return 1;
        }
        read_walk = std::min(read_walk, Seconds(start));
        read_walk_processor = std::min(read_walk_processor, ProcessorSeconds() - processor_start);

        for (const bool on_one_thread : {false, true}) {
            jk::database::Database db;
            std::string drives_to_poll;
            jk::database::Volumes volumes(db, table, drives_to_poll, nullptr);
            const ScanRun first = Scan(db, volumes, table, music.string(), on_one_thread);
            if (first.new_records != files || db.Count() != files) {
                std::fprintf(stderr, "the search made %d records of %d files\n", db.Count(), files);
                return 1;
            }
            if (on_one_thread) {
                // The same search with the files read by the steps, as on a single core.
                one_thread_scan = std::min(one_thread_scan, first.seconds);
                continue;
            }
            if (first.seconds < scan) {
                scan = first.seconds;
                scan_run = first;
            }
            scan_processor = std::min(scan_processor, first.processor_seconds);
            const ScanRun again = Scan(db, volumes, table, music.string());
            if (again.new_records != 0 || db.Count() != files) {
                std::fprintf(stderr, "the second search changed the record count\n");
                return 1;
            }
            if (again.seconds < rescan) {
                rescan = again.seconds;
                rescan_run = again;
            }
        }
    }

    std::printf("read walk (open + first 64 KiB): %.3f s, %.0f files/s\n", read_walk,
                files / read_walk);
    std::printf("search into an empty database: %.3f s, %.0f files/s\n", scan, files / scan);
    std::printf("search again, unchanged: %.3f s, %.0f files/s\n", rescan, files / rescan);
    for (const ScanRun* run : {&scan_run, &rescan_run}) {
        std::printf(run == &scan_run ? "  first search by phase:" : "  second search by phase:");
        for (int phase = 0; phase < kPhases; ++phase) {
            if (run->phase_seconds[phase] >= 0.0005) {
                std::printf(" %s %.3f s", kPhaseNames[phase], run->phase_seconds[phase]);
            }
        }
        std::printf("\n");
    }
    std::printf("search into an empty database, read on one thread: %.3f s, %.0f files/s (%.2f x "
                "the read walk)\n",
                one_thread_scan, files / one_thread_scan, one_thread_scan / read_walk);
    std::printf("processor time: read walk %.3f s, first search %.3f s (%.2f x)\n",
                read_walk_processor, scan_processor, scan_processor / read_walk_processor);
    std::printf("scan_vs_read_walk: %.2f x\n", scan / read_walk);
    return 0;
}
