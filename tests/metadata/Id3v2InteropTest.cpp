// Agreement with independent ID3v2 tools: tags written by mutagen, eyeD3 and id3v2 read the same
// through our reader, and tags we write read the same through mutagen and eyeD3. The tests skip
// when the tools are not installed.

#include "metadata/Id3v2Tag.h"

#include "Id3v2TestSupport.h"
#include "TagTestSupport.h"
#include "metadata/Id3v2FileIo.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace jk::metadata {
namespace {

using namespace test;

// Shell returns a value only when the command succeeds. So this is true only when sox, lame,
// eyeD3, id3v2 and the mutagen module are all present.
bool HaveTools() {
    return Shell("command -v sox && command -v lame && command -v eyeD3 && command -v id3v2 && "
                 "/usr/bin/python3 -c 'import mutagen'")
        .has_value();
}

// What mutagen reads: one "KEY<tab>value" line per frame, keys "TIT2", "COMM:desc:lang",
// "TXXX:desc", "APIC" (value = picture size).
constexpr const char* kMutagenDump = R"PY(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
print("VERSION\t%d" % t.version[1])
for f in t.values():
    if f.FrameID == "COMM":
        print("COMM:%s:%s\t%s" % (f.desc, f.lang, f.text[0].replace("\n", "\\n").replace("\r", "\\r")))
    elif f.FrameID == "TXXX":
        print("TXXX:%s\t%s" % (f.desc, f.text[0]))
    elif f.FrameID == "APIC":
        print("APIC\t%d" % len(f.data))
    elif f.FrameID.startswith("T"):
        print("%s\t%s" % (f.FrameID, str(f.text[0])))
)PY";

// Writes with mutagen in a chosen version and encoding.
constexpr const char* kMutagenWrite = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM, TXXX, APIC, TCON
path, version, enc = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
t = ID3()
long_title = "Long " + "x" * 3000
t.add(TIT2(encoding=enc, text=[sys.argv[4]]))
t.add(TPE1(encoding=enc, text=["First", "Second"]))
t.add(TALB(encoding=enc, text=[long_title]))
t.add(TCON(encoding=enc, text=["Rock"]))
t.add(COMM(encoding=enc, lang="eng", desc="", text=["Line one\nLine two"]))
t.add(TXXX(encoding=enc, desc="JKTag", text=["1234567890~1"]))
t.add(APIC(encoding=enc, mime="image/jpeg", type=3, desc="Cover", data=bytes(range(256)) * 8))
t.save(path, v2_version=version)
)PY";

// Each test gets a fresh one-second 440 Hz mono tone, encoded to MP3 by lame. The two Python
// scripts are written into the same temporary folder.
class Id3v2Interop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTools()) {
            // GTEST_SKIP in SetUp skips the test body and marks the test as skipped rather than
            // failed.
            GTEST_SKIP() << "sox, lame, eyeD3, id3v2 or mutagen missing";
        }
        tone_ = folder_.File("tone.mp3");
        ASSERT_TRUE(Shell("sox -n -r 44100 -c 1 " + Quote(folder_.File("tone.wav")) +
                          " synth 1 sine 440 && lame --quiet " + Quote(folder_.File("tone.wav")) +
                          " " + Quote(tone_)));
        WriteBytes(folder_.File("dump.py"), ToBytes(kMutagenDump));
        WriteBytes(folder_.File("write.py"), ToBytes(kMutagenWrite));
    }

    // Copy gives each case its own untouched copy of the tone under the given name.
    // overwrite_existing lets a name be reused.
    std::string Copy(const std::string& name) {
        const std::string path = folder_.File(name);
        std::filesystem::copy_file(tone_, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // Runs the dump script and turns its tab-separated lines into a map, such as "TIT2" mapped to
    // the title. EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT macros need a
    // void function.
    std::map<std::string, std::string> Mutagen(const std::string& path) {
        const auto out =
            Shell("/usr/bin/python3 " + Quote(folder_.File("dump.py")) + " " + Quote(path));
        EXPECT_TRUE(out.has_value());
        return KeyValueLines(out.value_or(""), '\t');
    }

    // Checks that every frame mutagen reports reads the same through our reader.
    void ExpectSameAsMutagen(const std::string& path) {
        const auto expected = Mutagen(path);
        // An empty map means mutagen read nothing, which would make the loop below pass without
        // checking anything.
        ASSERT_FALSE(expected.empty()) << path;
        Tid3v2tag tag;
        ASSERT_FALSE(IsId3Error(tag.LoadFromFile(path))) << path;
        for (const auto& [key, value] : expected) {
            if (key == "VERSION") {
                EXPECT_EQ(std::to_string(tag.Version()), value) << path;
            } else if (key.rfind("COMM:", 0) == 0) {
                // Keys look like "COMM:desc:lang", so the first colon after position 5 ends the
                // description. For example, "COMM::eng" gives colon = 5, an empty description and
                // the language "eng".
                const std::size_t colon = key.find(':', 5);
                CommRecord record;
                EXPECT_EQ(tag.GetComment(record, key.substr(5, colon - 5), key.substr(colon + 1)),
                          kFrameOk)
                    << path << " " << key;
                std::string text;
                // Escapes CR and LF the same way the dump script does, so multi-line comments
                // compare equal.
                for (const char c : record.text) {
                    text += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
                }
                EXPECT_EQ(text, value) << path << " " << key;
            } else if (key.rfind("TXXX:", 0) == 0) {
                TxxxRecord record;
                EXPECT_EQ(tag.GetUserText(record, key.substr(5)), kFrameOk) << path << " " << key;
                EXPECT_EQ(record.value, value) << path << " " << key;
            } else if (key == "APIC") {
                Bytes data;
                // GetFrameData returns the whole APIC content, which holds the encoding, MIME
                // type, picture type and description before the picture. mutagen reports only the
                // picture length, so ours must be strictly larger.
                ASSERT_EQ(tag.GetFrameData(tag.Frames().Find("APIC"), data), kFrameOk);
                EXPECT_GT(data.size(), std::stoul(value)) << path;
            } else {
                // Any other text frame is compared by its first value, since the dump prints
                // text[0]. A multi-value TPE1 ("First", "Second") is therefore expected to read as
                // "First".
                std::string text;
                EXPECT_EQ(tag.GetText(key, text), kFrameOk) << path << " " << key;
                EXPECT_EQ(text, value) << path << " " << key;
            }
        }
    }

    TempFolder folder_;
    std::string tone_;
};

TEST_F(Id3v2Interop, TagsWrittenByMutagenReadTheSame) {
    // The full title is written only with the Unicode encodings. Encoding 0 gets the shorter
    // string named latin.
    const std::string title = "Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xB5";
    const std::string latin = "Caf\xC3\xA9";
    // (version, encoding): 0 Latin-1, 1 UTF-16, 3 UTF-8 (2.4 only).
    for (const auto& [version, encoding] :
         std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}) {
        const std::string path = Copy("mutagen_v2" + std::to_string(version) + "_enc" +
                                      std::to_string(encoding) + ".mp3");
        // The script also writes a 3005-character album, a two-value artist and a 2048-byte
        // picture, so sizes above one byte and multi-value frames are covered.
        ASSERT_TRUE(Shell("/usr/bin/python3 " + Quote(folder_.File("write.py")) + " " +
                          Quote(path) + " " + std::to_string(version) + " " +
                          std::to_string(encoding) + " " + Quote(encoding == 0 ? latin : title)));
        ExpectSameAsMutagen(path);
    }
}

// Four eyeD3 runs cover 2.3 and 2.4 tags in each encoding that eyeD3 offers. A last run of the
// id3v2 tool adds its own tag style.
TEST_F(Id3v2Interop, TagsWrittenByEyeD3AndId3v2ReadTheSame) {
    const std::string title = "Na\xC3\xAFve \xE4\xB8\xAD";
    const std::vector<std::pair<std::string, std::string>> writers = {
        {"eyed3_v23_utf16.mp3", "eyeD3 -Q --to-v2.3 --encoding utf16"},
        {"eyed3_v23_latin1.mp3", "eyeD3 -Q --to-v2.3 --encoding latin1"},
        {"eyed3_v24_utf8.mp3", "eyeD3 -Q --to-v2.4 --encoding utf8"},
        {"eyed3_v24_utf16be.mp3", "eyeD3 -Q --to-v2.4 --encoding utf16-be"},
    };
    const std::string jpeg = folder_.File("cover.jpg");
    // A small JPEG-shaped file for --add-image: the start markers and "JFIF", 2000 filler bytes,
    // and the end marker.
    WriteBytes(jpeg, Join({Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, ToBytes("JFIF"), Bytes(2000, 7),
                           Bytes{0xFF, 0xD9}}));
    for (const auto& [name, command] : writers) {
        const std::string path = Copy(name);
        // The latin1 run gets the shorter title, as in the mutagen test.
        const bool latin1 = name.find("latin1") != std::string::npos;
        ASSERT_TRUE(Shell(command + " -t " + Quote(latin1 ? "Na\xC3\xAFve" : title) +
                          " -a 'An Artist' -A 'An Album' -c 'A comment' " +
                          "--user-text-frame 'JKTag:987~2' --add-image " + Quote(jpeg) +
                          ":FRONT_COVER " + Quote(path)))
            << name;
        ExpectSameAsMutagen(path);
    }
    const std::string path = Copy("id3v2_tool_v23.mp3");
    ASSERT_TRUE(Shell("id3v2 -2 -t 'Plain Title' -a 'Some Artist' -A 'Album' -c 'Comment text' " +
                      Quote(path)));
    ExpectSameAsMutagen(path);
}

// For each of 2.3 and 2.4, an id3v2-tool tag is edited through our API and saved. The result must
// then read the same through mutagen, eyeD3 and our own reader.
TEST_F(Id3v2Interop, TagsWeWriteReadTheSameThroughMutagenAndEyeD3) {
    for (const int version : {3, 4}) {
        const std::string path = Copy("ours_v2" + std::to_string(version) + ".mp3");
        ASSERT_TRUE(Shell("id3v2 -2 -t 'Old' -a 'Old Artist' " + Quote(path)));
        // The audio part is taken before the save, so the check after the save shows that only the
        // tag changed.
        const Bytes audio = AudioPart(ReadBytes(path));
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
        const std::string title = "Title \xE4\xB8\xAD \xC3\xA9";
        ASSERT_EQ(tag.SetText("TIT2", title), kFrameOk);
        // With the encoding byte, the album content is 4001 bytes. That is 00 00 0F A1 as a plain
        // size but 00 00 1F 21 as a sync-safe one, so a reader that uses the wrong size form for
        // the version would misread the frame.
        ASSERT_EQ(tag.SetText("TALB", std::string(4000, 'L')), kFrameOk);
        // The CR LF must reach mutagen unchanged. The dump escapes it, which is where
        // "Comment\\r\\nsecond" below comes from.
        ASSERT_EQ(tag.SetComment(CommRecord{0, "ENG", "", "Comment\r\nsecond"}, "", "ENG"),
                  kFrameOk);
        ASSERT_EQ(tag.SetUserText(TxxxRecord{0, "", "55~st"}, "JKTag"), kFrameOk);
        const int apic = tag.Frames().AddFrame("APIC");
        // The APIC content is: encoding 0, the MIME type and its NUL, picture type 3 (the same
        // type the write script uses), an empty description, and then 4 marker bytes plus 3000
        // bytes of data.
        const Bytes picture = Join({Bytes{0}, ToBytes("image/jpeg"), Bytes{0, 3, 0},
                                    Bytes{0xFF, 0xD8, 0xFF, 0xE0}, FakeAudio(3000, 3)});
        // PutFrameData returns 0 on success. With insert false and offset 0, it fills the new,
        // empty frame.
        ASSERT_EQ(tag.PutFrameData(apic, picture, false, 0), 0);
        // The target "=" writes back to the loaded path, which the reads below confirm.
        ASSERT_EQ(tag.SaveToFile("=", version, 0, -1), kId3Ok);
        EXPECT_EQ(AudioPart(ReadBytes(path)), audio) << "audio bytes changed";

        const auto read = Mutagen(path);
        EXPECT_EQ(read.at("VERSION"), std::to_string(version));
        EXPECT_EQ(read.at("TIT2"), title);
        EXPECT_EQ(read.at("TALB"), std::string(4000, 'L'));
        EXPECT_EQ(read.at("COMM::ENG"), "Comment\\r\\nsecond");
        EXPECT_EQ(read.at("TXXX:JKTag"), "55~st");
        // 3004 is the 4 marker bytes plus the 3000 data bytes, which is the picture data without
        // the APIC header fields.
        EXPECT_EQ(read.at("APIC"), "3004");
        const auto eyed3 = Shell("eyeD3 --no-color " + Quote(path));
        ASSERT_TRUE(eyed3.has_value());
        EXPECT_NE(eyed3->find("title: " + title), std::string::npos) << *eyed3;
        EXPECT_NE(eyed3->find("ID3 v2." + std::to_string(version)), std::string::npos) << *eyed3;
        EXPECT_NE(eyed3->find("55~st"), std::string::npos) << *eyed3;
        ExpectSameAsMutagen(path);
    }
}

// A writer killed at any moment leaves the old file or the new one, never a mix, and no
// temporary file survives the next save.
TEST(Id3v2KillLoop, InterruptedSaveLeavesOldOrNewFile) {
    TempFolder folder;
    const std::string path = folder.File("victim.mp3");
    // Uses an old tag with 100 bytes of padding and 3 MiB of audio, so a save that grows the tag
    // has a large file to rewrite while the kills fall.
    const Bytes old_file =
        Join({Tag(Join({TextFrame("TIT2", "Old"), Bytes(100)})), FakeAudio(3 * 1024 * 1024)});
    // The new file, made once by an uninterrupted save of the same change.
    auto change = [](Tid3v2tag& tag) {
        tag.SetText("TALB", std::string(20000, 'n')); // far beyond the padding
    };
    WriteBytes(path, old_file);
    {
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
        change(tag);
        ASSERT_EQ(tag.SaveToFile(), kId3Ok);
    }
    // The reference result. Every killed child that finished its save must have produced exactly
    // these bytes.
    const Bytes new_file = ReadBytes(path);
    ASSERT_NE(new_file, old_file);

    // A fixed seed gives the same 30 kill delays on every run.
    std::mt19937 random(42);
    int saw_old = 0;
    int saw_new = 0;
    for (int run = 0; run < 30; ++run) {
        WriteBytes(path, old_file);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // In the child, _exit skips atexit handlers and static destructors, so gtest's state in
        // the parent is not disturbed. The exit codes are 2 for a failed load, 1 for a failed save
        // and 0 for success, and the parent does not check them.
        if (child == 0) {
            Tid3v2tag tag;
            if (tag.LoadFromFile(path) != kId3Ok) {
                _exit(2);
            }
            change(tag);
            _exit(tag.SaveToFile() == kId3Ok ? 0 : 1);
        }
        // Waits between 0 and 39999 microseconds, so the kill lands before, during or after the
        // save.
        usleep(static_cast<useconds_t>(random() % 40000));
        // SIGKILL cannot be caught, so the child gets no chance to clean up.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const Bytes now = ReadBytes(path);
        const bool is_old = now == old_file;
        const bool is_new = now == new_file;
        // The file must equal one of the two reference images exactly. Any other content counts as
        // mixed.
        EXPECT_TRUE(is_old || is_new) << "run " << run << ": mixed file of " << now.size();
        saw_old += is_old;
        saw_new += is_new;
    }
    // A later save cleans up whatever an interrupted one left behind.
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    tag.SetText("TIT2", "Final");
    ASSERT_EQ(tag.SaveToFile(), kId3Ok);
    // After the final save, the only entry left in the folder may be victim.mp3.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        EXPECT_EQ(entry.path().filename(), "victim.mp3");
    }
    // Records how often each outcome occurred in gtest's XML output. The test does not check these
    // counts.
    RecordProperty("old_results", saw_old);
    RecordProperty("new_results", saw_new);
}

} // namespace
} // namespace jk::metadata
