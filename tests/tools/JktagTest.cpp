// The jktag companion program, run as a real process on files made with sox and lame and tagged
// with mid3v2 and id3v2. Its output is parsed with python3's json module, which also proves that
// it is valid JSON.

#include "support/TestSupport.h"
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

using jk::test::Quote;

using jk::test::RunQuiet;

// Empty when the file cannot be opened, because the stream iterators then read nothing. ReadText
// below works the same way but returns a string.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content with exactly these bytes. Binary mode writes zero and line-break
// bytes unchanged.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes after an ID3v2 tag at the start (all of them when there is none).
Bytes AfterId3v2(const Bytes& file) {
    // Reads the header size as ID3v2's sync-safe form, four 7-bit groups: size bytes 0,0,1,0 give
    // 128, so the tag ends 138 bytes in. If the size reaches past the end of the file, the whole
    // file is returned.
    if (file.size() >= 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3') {
        const std::size_t size = (std::size_t{file[6]} << 21) | (std::size_t{file[7]} << 14) |
                                 (std::size_t{file[8]} << 7) | file[9];
        if (10 + size <= file.size()) {
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(10 + size), file.end());
        }
    }
    return file;
}

using jk::test::TempFolder;

// What one run of jktag gave: the exit code, stderr, stdout and stdout flattened by python3 into
// "object.key.key=value" entries (object = position of the JSON object in the output; values
// as JSON literals, strings without their quotes).
struct Result {
    // -1 when jktag did not exit normally; Jktag sets this from the wait status.
    int exit_code = -1;
    std::string out;
    std::string err;
    // True only when python3 decoded the whole of stdout as a sequence of JSON values and exited
    // with 0.
    bool valid_json = false;
    int objects = 0;
    // Keys such as 0.id3v2.frames.2.id. The objects=N line the script prints last is stored here
    // too.
    std::map<std::string, std::string> fields;

    // Returns <missing> for an absent key, so a failed comparison prints a readable value instead
    // of an empty string.
    std::string operator[](const std::string& key) const {
        const auto it = fields.find(key);
        return it == fields.end() ? "<missing>" : it->second;
    }
    bool Has(const std::string& key) const { return fields.count(key) != 0; }
};

// Reads the output strictly as UTF-8, so a bad byte makes the script fail. It decodes one JSON
// value after another, skipping the whitespace between them, and prints each value as flat
// key=value lines under its position. Empty lists print as [] and strings as their escaped JSON
// form without quotes. The count comes last.
constexpr const char* kFlatten = R"PY(
import json, sys
text = open(sys.argv[1], encoding='utf-8', errors='strict').read()
decoder = json.JSONDecoder()
pos, n = 0, 0
def walk(prefix, value):
    if isinstance(value, dict):
        for key, item in value.items():
            walk(prefix + '.' + key, item)
    elif isinstance(value, list):
        for i, item in enumerate(value):
            walk(prefix + '.' + str(i), item)
        if not value:
            print(prefix + '=[]')
    elif isinstance(value, str):
        print(prefix + '=' + json.dumps(value, ensure_ascii=False)[1:-1])
    else:
        print(prefix + '=' + json.dumps(value))
while True:
    while pos < len(text) and text[pos] in ' \t\r\n':
        pos += 1
    if pos >= len(text):
        break
    value, pos = decoder.raw_decode(text, pos)
    walk(str(n), value)
    n += 1
print('objects=' + str(n))
)PY";

class JktagTest : public ::testing::Test {
protected:
    // Builds the shared sources once per suite: a two-second 44.1 kHz stereo tone encoded at 128
    // kbit/s, and an 11-second 22.05 kHz mono WAV. If any command fails, have_tools_ stays false
    // and SetUp skips every test.
    static void SetUpTestSuite() {
        // Allocated here and deleted in TearDownTestSuite, so the shared files last for the whole
        // suite and their folder is removed after the last test.
        tones_ = new TempFolder;
        const std::string wav = tones_->File("tone.wav");
        have_tools_ =
            RunQuiet("sox -n -r 44100 -c 2 -b 16 " + Quote(wav) + " synth 2 sine 440") &&
            RunQuiet("lame --quiet -b 128 " + Quote(wav) + " " + Quote(tones_->File("tone.mp3"))) &&
            RunQuiet("sox -n -r 22050 -c 1 -b 16 " + Quote(tones_->File("long.wav")) +
                     " synth 11 sine 330");
        // The flattening script is written next to the tones and run by Jktag after every
        // invocation.
        std::ofstream(tones_->File("flatten.py")) << kFlatten;
    }
    static void TearDownTestSuite() {
        delete tones_;
        tones_ = nullptr;
    }
    void SetUp() override {
        if (!have_tools_) {
            GTEST_SKIP() << "sox and lame are needed";
        }
    }

    // A copy of the untagged two-second tone.
    std::string Tone(const std::string& name) const {
        const std::string path = folder_.File(name);
        // overwrite_existing lets a test ask for the same name twice and get the untagged tone
        // back.
        fs::copy_file(tones_->File("tone.mp3"), path, fs::copy_options::overwrite_existing);
        return path;
    }

    static Result Jktag(const std::string& arguments) {
        TempFolder out;
        Result result;
        // stdout and stderr go to separate files in a fresh folder. The arguments are inserted
        // unchanged, so callers quote paths themselves with Quote.
        const std::string command = Quote(std::string(JK_BIN_DIR) + "/jktag") + " " + arguments +
                                    " >" + Quote(out.File("out")) + " 2>" + Quote(out.File("err"));
        const int status = std::system(command.c_str());
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadText(out.File("out"));
        result.err = ReadText(out.File("err"));
        const std::string flat_path = out.File("flat");
        // The flattener exits with a nonzero code on invalid JSON or invalid UTF-8, which is what
        // valid_json records. Whatever lines it printed are still read.
        result.valid_json =
            std::system(("/usr/bin/python3 " + Quote(tones_->File("flatten.py")) + " " +
                         Quote(out.File("out")) + " >" + Quote(flat_path) + " 2>/dev/null")
                            .c_str()) == 0;
        std::istringstream flat(ReadText(flat_path));
        std::string line;
        while (std::getline(flat, line)) {
            // Splits at the first =, so a value that contains = stays whole.
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                result.fields[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        // Taken from the script's last line, and 0 whenever the output was not valid JSON.
        result.objects = result.valid_json ? std::stoi(result["objects"]) : 0;
        return result;
    }

    // The index in the frame list of the first frame with `id`, as the key prefix
    // "0.id3v2.frames.N"; empty when absent.
    static std::string FramePrefix(const Result& result, const std::string& id, int object = 0) {
        // Frames are numbered from 0 without gaps, so the search stops at the first index with no
        // id. At most 100 frames are looked at.
        for (int i = 0; i < 100; ++i) {
            const std::string prefix =
                std::to_string(object) + ".id3v2.frames." + std::to_string(i);
            if (!result.Has(prefix + ".id")) {
                break;
            }
            if (result[prefix + ".id"] == id) {
                return prefix;
            }
        }
        return "";
    }

    static TempFolder* tones_;
    static bool have_tools_;
    TempFolder folder_;
};

TempFolder* JktagTest::tones_ = nullptr;
bool JktagTest::have_tools_ = false;

TEST_F(JktagTest, ShowsHeaderTagAndRecordOfFileTaggedByMid3v2) {
    const std::string mp3 = Tone("tagged.mp3");
    const std::string picture = folder_.File("cover.jpg");
    // The picture file is 14 bytes long, which the APIC frame's picture_bytes must report below.
    WriteBytes(picture, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3});
    ASSERT_TRUE(RunQuiet("mid3v2 -t 'Señor Łódź' -a Artist -A Album -T 3/12 -y 2001 -g Jazz "
                         "-c 'notes:A longer comment:eng' --TXXX 'JKTag:1234567890' -p " +
                         Quote(picture + "::3:image/jpeg") + " " + Quote(mp3)));

    const Result r = Jktag(Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.objects, 1);
    // Compact output puts each object on one line, so one file gives exactly one newline.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line per object";
    EXPECT_EQ(r["0.path"], mp3);
    EXPECT_EQ(r["0.kind"], "mpeg");
    EXPECT_EQ(r["0.mpeg.version"], "1");
    EXPECT_EQ(r["0.mpeg.layer"], "3");
    EXPECT_EQ(r["0.mpeg.bit_rate_kbps"], "128");
    EXPECT_EQ(r["0.mpeg.sample_rate"], "44100");
    EXPECT_EQ(r["0.mpeg.channel_mode"], "J-Ster");
    EXPECT_EQ(r["0.mpeg.vbr"], "false");
    EXPECT_EQ(r["0.mpeg.vbr_header"], "Info");
    // Checked to within 30 ms of the two seconds of tone.
    const int ms = std::stoi(r["0.mpeg.playing_time_ms"]);
    EXPECT_NEAR(ms, 2000, 30);
    EXPECT_EQ(r["0.id3v1"], "null");
    EXPECT_EQ(r["0.id3v2.version"], "4");
    EXPECT_EQ(r["0.id3v2.revision"], "0");

    const std::string title = FramePrefix(r, "TIT2");
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(r[title + ".values.0"], "Señor Łódź") << "kept whole above U+00FF";
    EXPECT_EQ(r[FramePrefix(r, "TRCK") + ".values.0"], "3/12");
    const std::string comment = FramePrefix(r, "COMM");
    EXPECT_EQ(r[comment + ".language"], "eng");
    EXPECT_EQ(r[comment + ".description"], "notes");
    EXPECT_EQ(r[comment + ".text"], "A longer comment");
    const std::string user = FramePrefix(r, "TXXX");
    EXPECT_EQ(r[user + ".description"], "JKTag");
    EXPECT_EQ(r[user + ".values.0"], "1234567890");
    const std::string apic = FramePrefix(r, "APIC");
    EXPECT_EQ(r[apic + ".mime"], "image/jpeg");
    EXPECT_EQ(r[apic + ".picture_type"], "3");
    EXPECT_EQ(r[apic + ".picture_bytes"], "14");

    EXPECT_EQ(r["0.record.TrackTitle"], "Señor Łódź");
    EXPECT_EQ(r["0.record.AlbumArtist"], "Artist");
    EXPECT_EQ(r["0.record.AlbumTitle"], "Album");
    // The track number 3 from 3/12 is padded to two digits; the 2.3 test below gives 07 for 7.
    EXPECT_EQ(r["0.record.TrackNumber"], "03");
    EXPECT_EQ(r["0.record.Comment"], "A longer comment");
    EXPECT_EQ(r["0.record.DatabaseKey"], "1234567890");
    EXPECT_EQ(r["0.record.BitRate"], "128");
    EXPECT_EQ(r["0.record.SampleRate"], "44100");
    EXPECT_EQ(r["0.record.Mode"], "J-Ster");
    // ID3Version is 2 followed by the tag's major version. Here the version is 4; the 2.3 and 2.2
    // tests below give 23 and 22.
    EXPECT_EQ(r["0.record.ID3Version"], "24");
    EXPECT_EQ(r["0.record.FileKind"], "0");
    // The record's playing time must equal the milliseconds reported from the MPEG header.
    EXPECT_EQ(r["0.record.PlayingTime"], r["0.mpeg.playing_time_ms"]);
    EXPECT_FALSE(r.Has("0.error"));
}

TEST_F(JktagTest, ShowsVersion23TagAndId3v1TagWrittenById3v2Tool) {
    const std::string mp3 = Tone("v23.mp3");
    // This command writes both a 2.3 tag and an ID3v1 tag. The genre is given as the number 8,
    // which the v1 section must report together with the name Jazz.
    ASSERT_TRUE(RunQuiet("id3v2 -t Title -a Artist -A Album -T 7 -y 1999 -g 8 " + Quote(mp3)));

    const Result r = Jktag(Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r["0.id3v2.version"], "3");
    EXPECT_EQ(r[FramePrefix(r, "TIT2") + ".values.0"], "Title");
    EXPECT_EQ(r["0.id3v1.version"], "1.1");
    EXPECT_EQ(r["0.id3v1.title"], "Title");
    EXPECT_EQ(r["0.id3v1.track"], "7");
    EXPECT_EQ(r["0.id3v1.genre_number"], "8");
    EXPECT_EQ(r["0.id3v1.genre"], "Jazz");
    EXPECT_EQ(r["0.record.HasID3v1"], "1");
    EXPECT_EQ(r["0.record.ID3Version"], "23");
    EXPECT_EQ(r["0.record.TrackNumber"], "07");
}

TEST_F(JktagTest, ShowsWavHeaderAndRecord) {
    const std::string wav = folder_.File("take.wav");
    fs::copy_file(tones_->File("long.wav"), wav);

    const Result r = Jktag(Quote(wav));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r["0.kind"], "wav");
    EXPECT_EQ(r["0.wav.channels"], "1");
    EXPECT_EQ(r["0.wav.bits_per_sample"], "16");
    EXPECT_EQ(r["0.wav.sample_rate"], "22050");
    // Eleven seconds of samples at 22050 Hz give exactly 11000 ms. A WAV gets no MPEG section at
    // all.
    EXPECT_EQ(r["0.wav.duration_ms"], "11000");
    EXPECT_FALSE(r.Has("0.mpeg.status"));
    EXPECT_EQ(r["0.id3v2"], "null");
    EXPECT_EQ(r["0.record.FileKind"], "1");
    EXPECT_EQ(r["0.record.Mode"], "Mono");
    EXPECT_EQ(r["0.record.PlayingTime"], "11000");
}

TEST_F(JktagTest, ReadsVersion22TagThroughTheFallbackReader) {
    // A 2.2 tag: three-character IDs and three-byte sizes.
    Bytes tag{'I', 'D', '3', 2, 0, 0, 0, 0, 0, 0};
    // Each frame is a three-character ID, three size bytes giving the text length plus one, a zero
    // byte counted in that size (the text encoding), and then the text.
    for (const auto& [id, text] :
         {std::pair<std::string, std::string>{"TT2", "Old Title"}, {"TP1", "Old Artist"}}) {
        tag.insert(tag.end(), id.begin(), id.end());
        tag.insert(tag.end(), {0, 0, static_cast<std::uint8_t>(text.size() + 1), 0});
        tag.insert(tag.end(), text.begin(), text.end());
    }
    tag.resize(tag.size() + 20, 0);
    // The frames take 16 and 17 bytes and the padding 20, so 53 bytes follow the header. That is
    // below 128 and fits in the last sync-safe size byte alone.
    tag[9] = static_cast<std::uint8_t>(tag.size() - 10);
    Bytes file = tag;
    const Bytes audio = ReadBytes(tones_->File("tone.mp3"));
    file.insert(file.end(), audio.begin(), audio.end());
    const std::string mp3 = folder_.File("v22.mp3");
    WriteBytes(mp3, file);

    const Result r = Jktag(Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r["0.id3v2.version"], "2");
    EXPECT_EQ(r["0.id3v2.reader"], "fallback");
    EXPECT_EQ(r["0.id3v2.fields.title"], "Old Title");
    EXPECT_EQ(r["0.record.TrackTitle"], "Old Title");
    EXPECT_EQ(r["0.record.ID3Version"], "22");
}

TEST_F(JktagTest, EscapesControlCharactersAndReplacesInvalidUtf8) {
    // A file name holding a tab, a quote, a backslash and a byte that is not UTF-8, and a
    // multi-line comment.
    const std::string mp3 = Tone(std::string("odd\tname \"q\" \\ \xFF.mp3"));
    ASSERT_TRUE(
        RunQuiet("id3v2 -2 -c " + Quote(":line one\r\nline\ttwo \"x\" \\:eng") + " " + Quote(mp3)));

    const Result r = Jktag(Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The path is escaped as in JSON: the tab becomes \t and the quote and backslash are escaped.
    // The \xFF byte becomes U+FFFD, whose UTF-8 bytes are EF BF BD. The flattener keeps the
    // escapes, so they are compared as written.
    EXPECT_EQ(r["0.path"], folder_.File("odd\\tname \\\"q\\\" \\\\ \xEF\xBF\xBD.mp3"));
    EXPECT_EQ(r[FramePrefix(r, "COMM") + ".text"], "line one\\r\\nline\\ttwo \\\"x\\\" \\\\");
    EXPECT_EQ(r.out.find('\t'), std::string::npos) << "raw control characters in the output";
}

TEST_F(JktagTest, ReportsUnreadableFilesWithErrorFieldAndExitCode1) {
    const std::string good = Tone("good.mp3");
    const std::string text = folder_.File("letter.mp3");
    // Five thousand x bytes contain no MPEG frame. The empty, missing and broken-tag files each
    // fail in a different way.
    std::ofstream(text) << std::string(5000, 'x');
    const std::string empty = folder_.File("empty.mp3");
    { std::ofstream create(empty); }
    const std::string missing = folder_.File("missing.mp3");
    // A tag whose frame ID holds a blank: the tag cannot be loaded, the audio still can.
    Bytes broken{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20, 'T', 'I', ' ', '2', 0, 0, 0, 2, 0, 0, 0, 'x'};
    broken.resize(30, 0);
    const Bytes audio = ReadBytes(good);
    broken.insert(broken.end(), audio.begin(), audio.end());
    const std::string bad_tag = folder_.File("bad_frame_id.mp3");
    WriteBytes(bad_tag, broken);

    const Result r = Jktag(Quote(good) + " " + Quote(text) + " " + Quote(empty) + " " +
                           Quote(missing) + " " + Quote(bad_tag));
    ASSERT_TRUE(r.valid_json) << r.out;
    // Any unreadable file makes the exit code 1, but every file still gets its own object, in
    // argument order.
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.objects, 5);
    EXPECT_FALSE(r.Has("0.error"));
    EXPECT_EQ(r["1.error"], "no MPEG audio frame found");
    EXPECT_EQ(r["1.record.FileKind"], "4");
    EXPECT_EQ(r["2.error"], "the file is empty");
    EXPECT_NE(r["3.error"].find("cannot open"), std::string::npos) << r["3.error"];
    EXPECT_EQ(r["3.path"], missing);
    EXPECT_NE(r["4.error"].find("invalid frame ID"), std::string::npos) << r["4.error"];
    EXPECT_EQ(r["4.mpeg.sample_rate"], "44100") << "the audio is read despite the tag";
    // stderr must name each of the four failing files; the good file is not checked.
    for (const std::string& path : {text, empty, missing, bad_tag}) {
        EXPECT_NE(r.err.find(path), std::string::npos) << "stderr names " << path;
    }
}

TEST_F(JktagTest, PrettyOutputHoldsTheSameObjects) {
    const std::string mp3 = Tone("pretty.mp3");
    ASSERT_TRUE(RunQuiet("mid3v2 -t Title -a Artist " + Quote(mp3)));
    const std::string wav = folder_.File("take.wav");
    fs::copy_file(tones_->File("long.wav"), wav);

    const Result compact = Jktag(Quote(mp3) + " " + Quote(wav));
    const Result pretty = Jktag("--pretty " + Quote(mp3) + " " + Quote(wav));
    ASSERT_TRUE(pretty.valid_json) << pretty.out;
    EXPECT_EQ(pretty.exit_code, 0);
    EXPECT_EQ(pretty.objects, 2);
    // Pretty output spreads the objects over many lines with two-space indents, yet the flattened
    // fields must match the compact run exactly.
    EXPECT_GT(std::count(pretty.out.begin(), pretty.out.end(), '\n'), 20);
    EXPECT_NE(pretty.out.find("\n  \"kind\": \"mpeg\""), std::string::npos) << pretty.out;
    EXPECT_EQ(pretty.fields, compact.fields);
}

struct UsageCase {
    const char* name;
    const char* arguments; // FILE stands for a tagged copy of the tone
    int exit_code;
};

TEST_F(JktagTest, UsageErrorsExitWith2AndLeaveTheFileAlone) {
    // Every bad usage exits with 2 and prints the usage text on stderr; --help exits with 0 and
    // prints it on stdout.
    const UsageCase kCases[] = {
        {"no file", "", 2},
        {"unknown option", "--frobnicate FILE", 2},
        {"set without equals", "--set TIT2 FILE", 2},
        {"set without value", "FILE --set", 2},
        {"TXXX without description", "--set TXXX=x FILE", 2},
        {"not a text frame", "--set APIC=x FILE", 2},
        {"text frame id too short", "--set TIT=x FILE", 2},
        {"help", "--help", 0},
    };
    const std::string mp3 = Tone("usage.mp3");
    ASSERT_TRUE(RunQuiet("mid3v2 -t Title " + Quote(mp3)));
    const Bytes before = ReadBytes(mp3);
    for (const UsageCase& c : kCases) {
        std::string arguments = c.arguments;
        // Only the first FILE is replaced, and no case holds more than one.
        if (const auto at = arguments.find("FILE"); at != std::string::npos) {
            arguments.replace(at, 4, Quote(mp3));
        }
        const Result r = Jktag(arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_NE((c.exit_code == 0 ? r.out : r.err).find("Usage: jktag"), std::string::npos)
            << c.name;
        // The tagged file must stay byte-for-byte unchanged after every case, including --help.
        EXPECT_EQ(ReadBytes(mp3), before) << c.name;
    }
}

TEST_F(JktagTest, SetWritesFramesThatOurReaderAndMutagenReadBack) {
    const std::string mp3 = Tone("set.mp3");
    // Writes only a version-2 tag, at version 2.3. The title, artist and composer frames give the
    // run below something to replace, keep and delete.
    ASSERT_TRUE(RunQuiet("id3v2 -2 -t Old -a Artist --TCOM Composer " + Quote(mp3)));
    // The audio bytes after the tag are saved to check later that writing touched nothing but the
    // tag.
    const Bytes audio_before = AfterId3v2(ReadBytes(mp3));

    // TXXX:JKTag sets a user text frame by its description and COMM sets the comment. TCOM= with
    // an empty text deletes the composer frame, which is why the fourth set reports code 255.
    const Result set = Jktag("--set TIT2=New --set 'TXXX:JKTag=99887766' --set 'COMM=Hello there' "
                             "--set TCOM= --set 'TALB=Ørsted Łódź' " +
                             Quote(mp3));
    ASSERT_TRUE(set.valid_json) << set.out;
    EXPECT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(set["0.saved"], "true");
    EXPECT_EQ(set["0.save_result"], "0x0000");
    EXPECT_EQ(set["0.set.0.frame"], "TIT2");
    EXPECT_EQ(set["0.set.0.code"], "0");
    EXPECT_EQ(set["0.set.3.code"], "255") << "an empty text deletes the frame";

    const Result r = Jktag(Quote(mp3));
    ASSERT_TRUE(r.valid_json);
    EXPECT_EQ(r["0.id3v2.version"], "3") << "the tag keeps its version";
    EXPECT_EQ(r["0.record.TrackTitle"], "New");
    EXPECT_EQ(r["0.record.AlbumArtist"], "Artist");
    EXPECT_EQ(r["0.record.AlbumTitle"], "Ørsted Łódź");
    EXPECT_EQ(r["0.record.DatabaseKey"], "99887766");
    EXPECT_EQ(r["0.record.Comment"], "Hello there");
    EXPECT_EQ(r["0.record.Composer"], "");
    EXPECT_EQ(FramePrefix(r, "TCOM"), "");
    EXPECT_EQ(AfterId3v2(ReadBytes(mp3)), audio_before) << "the audio bytes are unchanged";

    // mutagen, an ID3 reader independent of jktag, must read back the same title, album and key.
    // popen hands its stdout over as a stream.
    std::FILE* pipe =
        popen(("/usr/bin/python3 -c \"import sys;from mutagen.id3 import ID3;t=ID3(sys.argv[1]);"
               "print(t['TIT2'].text[0]);print(t['TALB'].text[0]);"
               "print(t['TXXX:JKTag'].text[0])\" " +
               Quote(mp3))
                  .c_str(),
              "r");
    ASSERT_NE(pipe, nullptr);
    std::string mutagen;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        mutagen += buffer;
    }
    pclose(pipe);
    EXPECT_EQ(mutagen, "New\nØrsted Łódź\n99887766\n");
}

TEST_F(JktagTest, SetAddsVersion23TagToFileWithoutOne) {
    const std::string mp3 = Tone("bare.mp3");
    const Bytes before = ReadBytes(mp3);

    // A file without a tag gets a new 2.3 tag, and the bytes after it must equal the untagged file
    // exactly.
    const Result set = Jktag("--set TIT2=Fresh " + Quote(mp3));
    EXPECT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(set["0.load_result"], "0x1000");

    const Result r = Jktag(Quote(mp3));
    EXPECT_EQ(r["0.id3v2.version"], "3");
    EXPECT_EQ(r["0.record.TrackTitle"], "Fresh");
    EXPECT_EQ(AfterId3v2(ReadBytes(mp3)), before);
}

TEST_F(JktagTest, SetRefusesFilesThatAreNotMpegAudio) {
    const std::string wav = folder_.File("take.wav");
    fs::copy_file(tones_->File("long.wav"), wav);
    const std::string text = folder_.File("letter.mp3");
    std::ofstream(text) << std::string(3000, 'x');
    const Bytes wav_before = ReadBytes(wav);
    const Bytes text_before = ReadBytes(text);

    // Neither the WAV file nor the text file is written. Each gets an error object, and stderr
    // says that no tag was written.
    const Result r = Jktag("--set TIT2=x " + Quote(wav) + " " + Quote(text));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.Has("0.error"));
    EXPECT_TRUE(r.Has("1.error"));
    EXPECT_NE(r.err.find("no tag written"), std::string::npos);
    EXPECT_EQ(ReadBytes(wav), wav_before);
    EXPECT_EQ(ReadBytes(text), text_before);
}

TEST_F(JktagTest, SetReportsTheSaveFailureOfCorruptTagWithoutWriting) {
    const std::string good = Tone("source.mp3");
    // The same broken tag as in the unreadable-files test: 20 declared bytes holding a frame whose
    // ID contains a blank.
    Bytes broken{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20, 'T', 'I', ' ', '2', 0, 0, 0, 2, 0, 0, 0, 'x'};
    broken.resize(30, 0);
    const Bytes audio = ReadBytes(good);
    broken.insert(broken.end(), audio.begin(), audio.end());
    const std::string mp3 = folder_.File("bad_frame_id.mp3");
    WriteBytes(mp3, broken);

    const Result r = Jktag("--set TIT2=x " + Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r["0.saved"], "false");
    EXPECT_EQ(r["0.save_result"], "0xFE00");
    // Saving fails and the file keeps the broken tag byte for byte.
    EXPECT_EQ(ReadBytes(mp3), broken);
}

TEST_F(JktagTest, SetRefusesVersion22TagAsUnsupported) {
    // A 2.2 tag with a ten-byte body: one TT2 frame made of three ID bytes, three size bytes
    // giving 4, a zero byte, and Old.
    Bytes file{'I', 'D', '3', 2, 0, 0, 0, 0, 0, 10, 'T', 'T', '2', 0, 0, 4, 0, 'O', 'l', 'd'};
    const Bytes audio = ReadBytes(tones_->File("tone.mp3"));
    file.insert(file.end(), audio.begin(), audio.end());
    const std::string mp3 = folder_.File("v22.mp3");
    WriteBytes(mp3, file);

    const Result r = Jktag("--set TIT2=x " + Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r["0.saved"], "false");
    EXPECT_EQ(r["0.save_result"], "0x1100");
    EXPECT_NE(r["0.error"].find("unsupported ID3v2 version"), std::string::npos) << r.out;
    // The error must name the unsupported version and must not call the tag corrupt.
    EXPECT_EQ(r["0.error"].find("corrupt"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(mp3), file);
}

// A tag whose size is not sync-safe is no tag to any of our readers, the record included; a
// write replaces it whole.
TEST_F(JktagTest, TagWithSizeNotSyncSafeIsShownAndReplacedAsNoTag) {
    Bytes file{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0xC8, 'T', 'I',
               'T', '2', 0,   0, 0, 4, 0, 0, 0, 'O',  'l', 'd'};
    // Padded to 210 bytes, so the audio begins right after a 200-byte body, which is the size byte
    // 0xC8 read as a plain number.
    file.resize(210, 0);
    const Bytes audio = ReadBytes(tones_->File("tone.mp3"));
    file.insert(file.end(), audio.begin(), audio.end());
    const std::string mp3 = folder_.File("plain_size.mp3");
    WriteBytes(mp3, file);

    Result r = Jktag(Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    // jktag shows no ID3v2 section, and the record reports no tag, version 0 and an empty title.
    EXPECT_EQ(r["0.id3v2"], "null");
    EXPECT_EQ(r["0.record.HasID3v2"], "0");
    EXPECT_EQ(r["0.record.ID3Version"], "0");
    EXPECT_EQ(r["0.record.TrackTitle"], "");

    r = Jktag("--set TIT2=New " + Quote(mp3));
    ASSERT_TRUE(r.valid_json) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The write replaces all of the first 210 bytes with a new tag, so what follows the new tag is
    // exactly the tone's audio.
    EXPECT_EQ(AfterId3v2(ReadBytes(mp3)), audio);
    r = Jktag(Quote(mp3));
    EXPECT_EQ(r["0.record.TrackTitle"], "New");
}

} // namespace
