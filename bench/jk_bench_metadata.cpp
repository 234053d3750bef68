// Reading header information and tags of a music library: 5,000 MP3 files with version 2.3 and
// 2.4 tags (half of them with an ID3v1 tag too) and a few WAV files, read with a warm cache by
// the program's reader (ReadFileInfo, as a scan does) and, in the same run on the same files, by
// TagLib reading the same fields. The last line is the figure that matters.

#include "metadata/FileInfo.h"
#include "metadata/Id3v2Codec.h"
#include "metadata/Id3v2Text.h"
#include "metadata/TMyMpegInfo.h"

#ifdef JK_HAVE_TAGLIB
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using jk::metadata::Bytes;
using Clock = std::chrono::steady_clock;

// The library holds 5,000 MP3 files plus 10 WAV files, 5,010 in all. Each reader's time is the
// best of three passes. Every MP3 is cut from a tone three seconds long.
constexpr int kMp3Files = 5000;
constexpr int kWavFiles = 10;
constexpr int kRuns = 3;
constexpr int kToneSeconds = 3;

// Wall time since `start`, in seconds, taken from the steady clock so that a change to the system
// time cannot bend a measurement.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `command` through the shell with all its output thrown away. It succeeds only on exit
// status 0. Callers wrap paths in single quotes, because the shell sees the command as a single
// string.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the whole file into `out`. It fails when the file could not be opened. An empty file still
// succeeds, which is why callers also reject an empty result.
bool ReadAll(const fs::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

// Writes `head`, `body` and `tail` back to back into a new or truncated file. A write that returns
// 0 or less sets `ok` to false, and that stops every later part from being written too. The file
// is always closed, and the result is false if any write or the close failed.
bool WriteAll(const fs::path& path, const Bytes& head, const Bytes& body, const Bytes& tail) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (const Bytes* part : {&head, &body, &tail}) {
        std::size_t done = 0;
        while (ok && done < part->size()) {
            const ssize_t n = write(fd, part->data() + done, part->size() - done);
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
    }
    return close(fd) == 0 && ok;
}

// --- a small ID3 tag builder, so 5,000 files are tagged in a moment ---------------------------

void AppendFrame(Bytes& tag, std::string_view id, const Bytes& content, int version) {
    // Each frame header is 10 bytes: the four-character id, the content size, and two flag bytes
    // left at zero. Version 2.4 stores the size sync-safe, seven bits per byte. For a content of
    // 200 bytes, 2.3 writes 00 00 00 C8 and 2.4 writes 00 00 01 48.
    tag.insert(tag.end(), id.begin(), id.end());
    if (version == 4) {
        jk::metadata::AppendSyncSafe(tag, static_cast<std::uint32_t>(content.size()));
    } else {
        jk::metadata::AppendBigEndian32(tag, static_cast<std::uint32_t>(content.size()));
    }
    tag.push_back(0);
    tag.push_back(0);
    tag.insert(tag.end(), content.begin(), content.end());
}

// A text in the encoding the version allows for it: ISO-8859-1 when it fits, else UTF-16 with
// a byte-order mark (2.3) or UTF-8 (2.4).
void AppendTextFrame(Bytes& tag, std::string_view id, std::string_view text, int version) {
    const std::uint8_t encoding = jk::metadata::ChooseEncoding(
        jk::metadata::kEncodingLatin1, static_cast<std::uint8_t>(version), {text});
    // The frame content is the encoding byte followed by the encoded text.
    Bytes content{encoding};
    const Bytes encoded = jk::metadata::EncodeId3String(text, encoding, false);
    content.insert(content.end(), encoded.begin(), encoded.end());
    AppendFrame(tag, id, content, version);
}

void AppendUserText(Bytes& tag, std::string_view description, std::string_view value, int version) {
    // Both texts go into the choice together, because one encoding byte has to cover the
    // description and the value.
    const std::uint8_t encoding = jk::metadata::ChooseEncoding(
        jk::metadata::kEncodingLatin1, static_cast<std::uint8_t>(version), {description, value});
    Bytes content{encoding};
    // The description is encoded with `true` and the value with `false`, so the description
    // carries the terminator that separates it from the value.
    Bytes part = jk::metadata::EncodeId3String(description, encoding, true);
    content.insert(content.end(), part.begin(), part.end());
    part = jk::metadata::EncodeId3String(value, encoding, false);
    content.insert(content.end(), part.begin(), part.end());
    AppendFrame(tag, "TXXX", content, version);
}

void AppendComment(Bytes& tag, std::string_view text, int version) {
    const std::uint8_t encoding = jk::metadata::ChooseEncoding(
        jk::metadata::kEncodingLatin1, static_cast<std::uint8_t>(version), {text});
    // A COMM frame holds the encoding, a three-letter language, an empty description, and then the
    // comment text.
    Bytes content{encoding, 'e', 'n', 'g'};
    Bytes part = jk::metadata::EncodeId3String("", encoding, true);
    content.insert(content.end(), part.begin(), part.end());
    part = jk::metadata::EncodeId3String(text, encoding, false);
    content.insert(content.end(), part.begin(), part.end());
    AppendFrame(tag, "COMM", content, version);
}

// The list has 28 words. Some of them fit ISO-8859-1 and some need Unicode, so the generated tags
// use more than one encoding.
const char* const kWords[] = {"Love",  "Night",  "Blue",  "River", "Heart",   "Dance", "Moon",
                              "Fire",  "Road",   "Dream", "City",  "Summer",  "Rain",  "Gold",
                              "Ángel", "Müller", "Señor", "Łódź",  "Ørsted",  "Δέλτα", "Queen",
                              "Stone", "Shadow", "Wild",  "Time",  "Светлая", "夜",    "Song"};

// A linear congruential step picks each word from bits 16 and up of the seed, so the same seed
// always gives the same text. For example, seed 0 steps to 12345; 12345 >> 16 is 0, and 0 % 28
// picks "Love".
std::string Words(unsigned seed, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (i > 0) {
            text += ' ';
        }
        text += kWords[(seed >> 16) % std::size(kWords)];
    }
    return text;
}

// The tag of file `n`: the usual frames with texts that differ from file to file, and the
// program's own record key, followed by padding as taggers leave it.
Bytes MakeId3v2Tag(int n, int version) {
    Bytes frames;
    const auto seed = static_cast<unsigned>(n);
    // The title has one to four words followed by the file's number, so no two titles are the
    // same.
    AppendTextFrame(frames, "TIT2", Words(seed, 1 + n % 4) + " " + std::to_string(n), version);
    // Artist and album are seeded from n / 12, so each run of 12 consecutive files shares one
    // album, matching the track numbers 1/12 to 12/12.
    AppendTextFrame(frames, "TPE1", Words(seed / 12 + 7, 2), version);
    AppendTextFrame(frames, "TALB", Words(seed / 12 + 99, 3), version);
    AppendTextFrame(frames, "TRCK", std::to_string(n % 12 + 1) + "/12", version);
    // A version 2.4 tag stores the year in TDRC, while 2.3 uses TYER.
    AppendTextFrame(frames, version == 4 ? "TDRC" : "TYER", std::to_string(1960 + n % 60), version);
    // Every third file gives its genre in the parenthesised number form; the others give it as a
    // name.
    AppendTextFrame(frames, "TCON", n % 3 == 0 ? "(17)" : "Jazz", version);
    AppendTextFrame(frames, "TCOM", Words(seed + 5, 2), version);
    AppendComment(frames, "Ripped " + Words(seed + 3, 3), version);
    AppendUserText(frames, "JKTag", std::to_string(1300000000 + n) + "01TITLE", version);
    // The padding is counted in the tag size written below, so a reader has to skip past it to
    // reach the audio.
    frames.resize(frames.size() + 1024, 0); // padding

    // The header is "ID3", the major version, revision 0 and flags 0, followed by the sync-safe
    // size of everything after these 10 bytes.
    Bytes tag{'I', 'D', '3', static_cast<std::uint8_t>(version), 0, 0};
    jk::metadata::AppendSyncSafe(tag, static_cast<std::uint32_t>(frames.size()));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

// Builds a fixed 128-byte ID3v1 tag at the end of the file. `put` copies at most `width` bytes and
// cuts off longer texts, and any bytes it does not write stay zero.
Bytes MakeId3v1Tag(int n) {
    Bytes tag(128, 0);
    auto put = [&tag](std::size_t at, std::size_t width, const std::string& text) {
        std::copy_n(text.begin(), std::min(width, text.size()), tag.begin() + at);
    };
    put(0, 3, "TAG");
    put(3, 30, "Title " + std::to_string(n));
    put(33, 30, "Artist " + std::to_string(n / 12));
    put(63, 30, "Album " + std::to_string(n / 12));
    put(93, 4, std::to_string(1960 + n % 60));
    put(97, 28, "v1 comment");
    // The comment field is only 28 bytes wide, so byte 125 stays zero. That zero, together with
    // this byte, gives the track-number form.
    tag[126] = static_cast<std::uint8_t>(n % 12 + 1);
    tag[127] = 8; // Jazz
    return tag;
}

// --- the library ------------------------------------------------------------------------------

struct Library {
    // `files` lists the library in the order it was written, and `bytes` is the library's total
    // size on disk.
    fs::path folder;
    std::vector<std::string> files;
    std::uintmax_t bytes = 0;
};

// Needs sox and lame on the PATH. Returns false on the first step that fails.
bool MakeLibrary(Library& library) {
    library.folder = fs::temp_directory_path() / ("jk_bench_metadata_" + std::to_string(getpid()));
    fs::create_directories(library.folder / "src");
    const fs::path src = library.folder / "src";
    const std::string tone = (src / "tone.wav").string();
    const std::string wav = (src / "long.wav").string();
    // The tones are encoded once; every library file is a copy with its own tags.
    if (!Run("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth " + std::to_string(kToneSeconds) +
             " sine 440") ||
        !Run("lame --quiet -b 128 '" + tone + "' '" + (src / "cbr.mp3").string() + "'") ||
        !Run("lame --quiet -V 2 '" + tone + "' '" + (src / "vbr.mp3").string() + "'") ||
        !Run("sox -n -r 22050 -c 1 -b 16 '" + wav + "' synth 11 sine 330")) {
        std::fprintf(stderr, "cannot make the tones: sox and lame are needed\n");
        return false;
    }
    Bytes cbr;
    Bytes vbr;
    Bytes wave;
    if (!ReadAll(src / "cbr.mp3", cbr) || !ReadAll(src / "vbr.mp3", vbr) || !ReadAll(wav, wave) ||
        cbr.empty() || vbr.empty() || wave.empty()) {
        std::fprintf(stderr, "cannot read the encoded tones\n");
        return false;
    }
    const Bytes none;
    for (int n = 0; n < kMp3Files; ++n) {
        // Even files get a version 2.3 tag and odd files 2.4. Every tenth file (n % 10 == 9) uses
        // the VBR audio, and files with n % 4 < 2 get an ID3v1 tag as well. For example, file 9
        // gets version 2.4, VBR audio and a v1 tag.
        const int version = n % 2 == 0 ? 3 : 4;
        const fs::path path = library.folder / ("track" + std::to_string(n) + ".mp3");
        const Bytes& audio = n % 10 == 9 ? vbr : cbr;
        if (!WriteAll(path, MakeId3v2Tag(n, version), audio, n % 4 < 2 ? MakeId3v1Tag(n) : none)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        library.files.push_back(path.string());
    }
    for (int n = 0; n < kWavFiles; ++n) {
        const fs::path path = library.folder / ("take" + std::to_string(n) + ".wav");
        // The WAV files are copies of the long tone with no tags.
        if (!WriteAll(path, none, wave, none)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        library.files.push_back(path.string());
    }
    // The source folder is removed before the sizes are summed, so `bytes` counts only the library
    // files.
    fs::remove_all(src);
    for (const std::string& file : library.files) {
        library.bytes += fs::file_size(file);
    }
    return true;
}

// Reads every byte of every file once, so all runs find the files in the page cache.
void WarmCache(const Library& library) {
    // Reads in 64 KiB blocks and throws the data away. Files that cannot be opened are skipped.
    Bytes buffer(1 << 16);
    for (const std::string& file : library.files) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        close(fd);
    }
}

// --- the readers --------------------------------------------------------------------------------

struct Totals {
    int read = 0;            // files with header information
    int titled = 0;          // files with a title from their tags
    std::int64_t millis = 0; // summed playing time
    std::size_t text = 0;    // summed text bytes, so nothing is optimised away
};

// Uses a fresh record for each file. The title and text sums still count whatever the record holds
// when ReadFileInfo fails. `playing_time` is added as whole milliseconds, and a value that does
// not start with a number adds 0.
Totals ReadWithOurs(jk::metadata::FileInfoReader& reader, const Library& library) {
    Totals totals;
    for (const std::string& file : library.files) {
        jk::metadata::TMyMpegInfo record;
        if (reader.ReadFileInfo(file, record)) {
            ++totals.read;
            totals.millis += std::atoll(record.playing_time.c_str());
        }
        totals.titled += record.track_title.empty() ? 0 : 1;
        totals.text += record.track_title.size() + record.album_artist.size() +
                       record.album_title.size() + record.track_number.size() + record.year.size() +
                       record.genre.size() + record.comment.size() + record.bit_rate.size() +
                       record.sample_rate.size() + record.mode.size();
    }
    return totals;
}

#ifdef JK_HAVE_TAGLIB
Totals ReadWithTagLib(const Library& library) {
    Totals totals;
    for (const std::string& file : library.files) {
        // Asks for audio properties at Average accuracy. Files TagLib cannot open give a null
        // reference and add nothing.
        TagLib::FileRef ref(file.c_str(), true, TagLib::AudioProperties::Average);
        if (ref.isNull()) {
            continue;
        }
        if (const TagLib::AudioProperties* properties = ref.audioProperties()) {
            ++totals.read;
            totals.millis += properties->lengthInMilliseconds();
            // Numbers are added into `text` here as well, just so that they are used.
            totals.text += static_cast<std::size_t>(
                properties->bitrate() + properties->sampleRate() + properties->channels());
        }
        if (const TagLib::Tag* tag = ref.tag()) {
            const TagLib::String title = tag->title();
            totals.titled += title.isEmpty() ? 0 : 1;
            totals.text += title.to8Bit(true).size() + tag->artist().to8Bit(true).size() +
                           tag->album().to8Bit(true).size() + tag->genre().to8Bit(true).size() +
                           tag->comment().to8Bit(true).size() + tag->track() + tag->year();
        }
    }
    return totals;
}
#endif

// Prints the readers' counts in the same form, so differences in what each reader found show up
// next to the speed.
void PrintTotals(const char* name, const Totals& totals) {
    std::printf("  %s: %d files with header information, %d with a title, %.1f s of audio\n", name,
                totals.read, totals.titled, static_cast<double>(totals.millis) / 1000.0);
}

} // namespace

int main() {
    Library library;
    if (!MakeLibrary(library)) {
        return 1;
    }
    // There are 5,010 files, which is the divisor for every per-file figure.
    const double files = static_cast<double>(library.files.size());
    std::printf("files: %zu (%d MP3 with ID3v2.3/2.4 tags, %d WAV), %.1f MB\n",
                library.files.size(), kMp3Files, kWavFiles,
                static_cast<double>(library.bytes) / 1e6);
    WarmCache(library);

    // The program keeps one reader for every file it reads.
    jk::metadata::FileInfoReader reader;
    // Starts the best time far above any real time, so the first run sets it through `std::min`.
    double ours = 1e9;
    Totals ours_totals;
#ifdef JK_HAVE_TAGLIB
    double taglib = 1e9;
    Totals taglib_totals;
#endif
    // The runs alternate, so a disturbance of the machine hits both readers alike.
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        // Only the last run's totals are kept; every run reads the same files.
        ours_totals = ReadWithOurs(reader, library);
        ours = std::min(ours, Seconds(start));
#ifdef JK_HAVE_TAGLIB
        start = Clock::now();
        taglib_totals = ReadWithTagLib(library);
        taglib = std::min(taglib, Seconds(start));
#endif
    }
    PrintTotals("jk", ours_totals);
    // For example, 5,010 files in 0.5 s gives 10,020 files/s and 99.8 us per file.
    const double ours_rate = files / ours;
    std::printf("jk_read_file_info: %.0f files/s (%.1f us per file)\n", ours_rate,
                ours * 1e6 / files);
#ifdef JK_HAVE_TAGLIB
    PrintTotals("taglib", taglib_totals);
    const double taglib_rate = files / taglib;
    std::printf("taglib_file_ref: %.0f files/s (%.1f us per file)\n", taglib_rate,
                taglib * 1e6 / files);
#endif

    // The `error_code` overload means a failed removal does not throw.
    std::error_code ec;
    fs::remove_all(library.folder, ec);
#ifdef JK_HAVE_TAGLIB
    // The speedup is our rate divided by TagLib's, which is TagLib's best time over ours. For
    // example, 1.5 s against 0.5 s prints 3.00 x.
    std::printf("speedup_vs_taglib: %.2f x\n", ours_rate / taglib_rate);
#else
    std::printf("jk_files_per_second: %.0f files/s\n", ours_rate);
#endif
    return 0;
}
