// The real main window over the real Jukebox playing through the test sound server: a track
// double-clicked in the track list plays, Stop stops it, and a playlist playing at shut-down is
// resumed by "/R". Skipped without the test sound server.
#include "TLibraryPanes.h"
#include "TMainForm.h"
#include "TMarquee.h"
#include "TPlayerButton.h"
#include "TPlayerPanel.h"

#include "database/Database.h"
#include "database/TrackRecord.h"
#include "jukebox/PlayerPart.h"

#include "../app/MainFormFixture.h"
#include "../platform/SoundServerSupport.h"
#include "support/RecordBuilder.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace jk;

// The font library keeps a small cache block for the life of the process when the window has
// drawn text for a few seconds; it is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

QModelIndex FindRow(const QAbstractItemModel& model, const QString& text,
                    const QModelIndex& parent = {}) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString().contains(text)) {
            return index;
        }
        if (const QModelIndex found = FindRow(model, text, index); found.isValid()) {
            return found;
        }
    }
    return {};
}

// Runs the event loop (the window's real timers included) until `condition` holds or
// `timeout_ms` passed.
bool WaitWithEvents(const std::function<bool()>& condition, int timeout_ms = 8000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// One album, "Tones" by "Test Band", of two 4-second MP3 tones, catalogued, in a user-files
// folder whose settings send the player to a sink of the test's own.
class PlayerWindowTest : public test::MainFormFixture {
protected:
    void SetUp() override {
        if (test::TestSoundServer().empty()) {
            GTEST_SKIP() << "no test sound server (scripts/start-test-sound-server)";
        }
        MainFormFixture::SetUp();
        ASSERT_TRUE(sink_.Loaded());
        // The program plays to the sound server here, not into the null output.
        unsetenv(jukebox::PlayerPart::kOutputVariable);
        const fs::path album = root_ / "Music" / "Test Band" / "Tones";
        fs::create_directories(album);
        database::Database db{test::RealClock()};
        db.LoadDefaultViewNames();
        for (int track = 1; track <= 2; ++track) {
            const fs::path file = album / ("0" + std::to_string(track) + " Tone.mp3");
            ASSERT_TRUE(test::RunQuiet("sox -n -r 44100 -c 2 -b 16 '" + file.string() +
                                       ".wav' synth 4 sine " + std::to_string(300 * track) +
                                       " vol 0.5"));
            ASSERT_TRUE(
                test::RunQuiet("lame --quiet '" + file.string() + ".wav' '" + file.string() + "'"));
            fs::remove(file.string() + ".wav");
            db.AppendRecord(test::RecordLine(
                {{database::AlbumArtist, "Test Band"},
                 {database::AlbumTitle, "Tones"},
                 {database::TrackNumber, std::to_string(track)},
                 {database::TrackTitle, "Tone " + std::to_string(track)},
                 {database::PlayingTime, "4000"},
                 {database::DatabaseKey, "KEY" + std::to_string(track) + "XXXXXXXXXXX"},
                 {database::FileName, file.string()}}));
        }
        std::ofstream(info_.folders.user_files_folder + "Jukora.db", std::ios::binary)
            << db.ToText();
        platform::AudioDevices devices;
        std::string error;
        ASSERT_TRUE(devices.Refresh(error, test::TestSoundServer())) << error;
        const int device = devices.FindSink(sink_.Name());
        ASSERT_GE(device, 0);
        std::ofstream(info_.folders.user_files_folder + "Jukora.ini")
            << "[Program]\nShutDownOk=1\nVersion=1.0.001\n[Normalize]\nAutoNormalize=0\n"
               "[SoundCards]\nSoundCardName="
            << devices.Name(device) << "\n";
    }
    void TearDown() override {
        setenv(jukebox::PlayerPart::kOutputVariable, "null", 1);
        if (!root_.empty()) {
            MainFormFixture::TearDown();
        }
    }

    // Our stream on the test's sink is running.
    bool StreamPlaying() const {
        const std::string sinks = test::CommandOutput("pactl list short sinks");
        const std::size_t at = sinks.find("\t" + sink_.Name() + "\t");
        if (at == std::string::npos) {
            return false;
        }
        const std::string sink_id = sinks.substr(sinks.rfind('\n', at) + 1);
        const std::string id = sink_id.substr(0, sink_id.find('\t'));
        const std::string inputs = test::CommandOutput("pactl list short sink-inputs");
        return inputs.find("\t" + id + "\t") != std::string::npos &&
               sinks.substr(at, sinks.find('\n', at) - at).find("RUNNING") != std::string::npos;
    }

    std::string PlayingKey(app::TMainForm& form) {
        playback::Player* player = form.Box().Player().GetPlayer();
        return player != nullptr && player->PlayerActive() ? player->CurrentTrackKey() : "";
    }

    std::string LogText() const {
        return test::ReadFile(info_.folders.user_files_folder + "Jukora.log");
    }

    test::ScratchSink sink_;
};

TEST_F(PlayerWindowTest, ADoubleClickedTrackPlaysStopStopsAndSlashRResumesThePlaylist) {
    {
        app::TMainForm form(info_, nullptr);
        form.show();
        ASSERT_TRUE(form.ProgramInit());
        form.SetTimersEnabled(true);
        ShowEveryTrack(form);
        QApplication::processEvents();
        app::TLibraryPanes& library = *form.LibraryMasterPnl;
        const QModelIndex album = FindRow(*library.LibTree->model(), "Tones");
        ASSERT_TRUE(album.isValid());
        library.LibTree->setCurrentIndex(album);
        QApplication::processEvents();
        QTreeView& tracks = *library.TrackList;
        ASSERT_EQ(tracks.model()->rowCount(), 2);
        const QRect second = tracks.visualRect(tracks.model()->index(1, 0));
        QTest::mouseClick(tracks.viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(tracks.viewport(), Qt::LeftButton, {}, second.center());

        ASSERT_TRUE(WaitWithEvents([&] { return PlayingKey(form) == "KEY2XXXXXXXXXXX"; }));
        EXPECT_NE(LogText().find("/Tones/02 Tone.mp3\" on player"), std::string::npos);
        EXPECT_TRUE(WaitWithEvents([&] { return StreamPlaying(); }))
            << test::CommandOutput("pactl list short sink-inputs");
        EXPECT_EQ(form.PlayerPnl->TrackTitle->text(), "Tone 2");

        QTest::mouseClick(form.PlayerPnl->StopBtn, Qt::LeftButton);
        EXPECT_TRUE(WaitWithEvents([&] { return PlayingKey(form).empty(); }));
        EXPECT_TRUE(WaitWithEvents([&] { return !StreamPlaying(); }));

        // The album goes into the playlist with Enter; Play starts its first track.
        // A click in the tree makes the album the current item again (the track list's click
        // had made the track the current one).
        library.LibTree->setFocus();
        QTest::mouseClick(library.LibTree->viewport(), Qt::LeftButton, {},
                          library.LibTree->visualRect(album).center());
        ASSERT_EQ(form.Box().Library().CurrentItem().name, "Tones");
        QTest::keyClick(library.LibTree, Qt::Key_Return);
        QTest::mouseClick(form.PlayerPnl->PlayBtn, Qt::LeftButton);
        ASSERT_TRUE(WaitWithEvents([&] { return PlayingKey(form) == "KEY1XXXXXXXXXXX"; }))
            << LogText();
        form.Box().ShutDownProgram();
        QApplication::processEvents();
    }
    ASSERT_TRUE(fs::exists(info_.folders.user_files_folder + "Jukora.jkr"));

    info_.command_line.first_parameter = "/R";
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    form.SetTimersEnabled(true);
    // The track that was playing is the one the restored playlist plays.
    EXPECT_TRUE(WaitWithEvents([&] { return PlayingKey(form) == "KEY1XXXXXXXXXXX"; })) << LogText();
    EXPECT_TRUE(WaitWithEvents([&] { return StreamPlaying(); }));
    form.Box().ShutDownProgram();
    QApplication::processEvents();
}

} // namespace
