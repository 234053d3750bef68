// The playlist side of the real main window over the real Jukebox: an album added from the
// library with Enter, saved under a name typed in the name box, and what a restart brings back.
#include "TLibraryPanes.h"
#include "TMainForm.h"
#include "TPlayerButton.h"
#include "TPlayerPanel.h"
#include "TPlaylistPanes.h"

#include "database/Database.h"
#include "database/TrackRecord.h"

#include "MainFormFixture.h"
#include "support/RecordBuilder.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace jk;

namespace {

// The first row under `parent` (searched depth first) whose first column shows `text`.
QModelIndex FindRow(const QAbstractItemModel& model, const QString& text,
                    const QModelIndex& parent = {}) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString() == text) {
            return index;
        }
        if (const QModelIndex found = FindRow(model, text, index); found.isValid()) {
            return found;
        }
    }
    return {};
}

QStringList RowTexts(const QAbstractItemModel& model, int row) {
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column) {
        texts << model.index(row, column).data().toString();
    }
    return texts;
}

// A user-files folder whose library holds two albums of real MP3 files under "Music" beside
// it: "Dusk" by "Aurora Lane" (three tracks of 200 s) and "Dawn" by "Beck Row" (two of 200 s).
class PlaylistWindowTest : public test::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        const fs::path music = root_ / "Music";
        fs::create_directories(music);
        const fs::path sample = music / "sample.mp3";
        ASSERT_TRUE(test::RunQuiet("sox -n -r 44100 -c 1 -b 16 '" + sample.string() +
                                   ".wav' synth 0.2 sine 440"));
        ASSERT_TRUE(
            test::RunQuiet("lame --quiet '" + sample.string() + ".wav' '" + sample.string() + "'"));
        fs::remove(sample.string() + ".wav");

        database::Database db{test::RealClock()};
        db.LoadDefaultViewNames();
        int key = 0;
        const auto add_album = [&](const std::string& artist, const std::string& album,
                                   int tracks) {
            fs::create_directories(music / artist / album);
            for (int track = 1; track <= tracks; ++track) {
                const fs::path file =
                    music / artist / album / ("0" + std::to_string(track) + " Song.mp3");
                fs::copy_file(sample, file);
                db.AppendRecord(test::RecordLine(
                    {{database::AlbumArtist, artist},
                     {database::AlbumTitle, album},
                     {database::TrackNumber, std::to_string(track)},
                     {database::TrackTitle, album + " song " + std::to_string(track)},
                     {database::Genre, "Pop"},
                     {database::PlayingTime, "200000"},
                     {database::DatabaseKey, "KEY" + std::to_string(++key) + "XXXXXXXXXX"},
                     {database::FileName, file.string()}}));
            }
        };
        add_album("Aurora Lane", "Dusk", 3);
        add_album("Beck Row", "Dawn", 2);
        std::ofstream(info_.folders.user_files_folder + "Jukora.db", std::ios::binary)
            << db.ToText();
        // The tracks were never measured: no offer to measure them holds the start.
        std::ofstream(info_.folders.user_files_folder + "Jukora.ini")
            << "[Program]\nShutDownOk=1\nVersion=1.0.001\n[Normalize]\nAutoNormalize=0\n";
    }

    void Settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }
};

TEST_F(PlaylistWindowTest, AnAlbumAddedWithEnterIsSavedByNameAndComesBackAfterARestart) {
    {
        app::TMainForm form(info_, nullptr);
        form.show();
        ASSERT_TRUE(form.ProgramInit());
        // Stopped, the player leaves the playlist's marks alone while the test looks at them.
        QTest::mouseClick(form.PlayerPnl->StopBtn, Qt::LeftButton);
        Settle();
        app::TPlaylistPanes& playlist = *form.PlaylistMasterPnl;
        ShowEveryTrack(form);
        QTreeView& tree = *form.LibraryMasterPnl->LibTree;
        tree.expandAll();
        const QModelIndex dusk = FindRow(*tree.model(), "Dusk");
        ASSERT_TRUE(dusk.isValid());
        tree.setFocus();
        tree.setCurrentIndex(dusk);
        QTest::keyClick(&tree, Qt::Key_Return);
        Settle();

        // The album's tracks are the playlist's rows, selected, in track order.
        const QAbstractItemModel& rows = *playlist.PlayList->model();
        ASSERT_EQ(rows.rowCount(), 3);
        EXPECT_EQ(playlist.SelectedRows(), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(rows.index(0, 1).data().toString(), "Dusk song 1");
        EXPECT_EQ(rows.index(2, 1).data().toString(), "Dusk song 3");
        // The totals and the lamp follow at the next second.
        form.Box().OneSecondTick();
        EXPECT_EQ(playlist.PLTotalTracksPnl->text(), "3");
        EXPECT_EQ(playlist.PLTotalTimePnl->text(), "00:10:00");
        EXPECT_EQ(playlist.PLStatusLED->Colour(), playlists::kLedAllAvailable);

        // Save, type the name, Enter.
        QTest::mouseClick(playlist.SaveBtn, Qt::LeftButton);
        ASSERT_TRUE(playlist.SavePLEdit->isVisible());
        EXPECT_EQ(playlist.SavePLEdit->text(), "");
        QTest::keyClicks(playlist.SavePLEdit, "Evening: Dusk");
        // The colon is not allowed in a file name.
        EXPECT_EQ(playlist.SavePLEdit->text(), "Evening- Dusk");
        QTest::keyClick(playlist.SavePLEdit, Qt::Key_Return);
        Settle();
        EXPECT_FALSE(playlist.SavePLEdit->isVisible());
        EXPECT_TRUE(fs::exists(info_.folders.user_files_folder + "Evening- Dusk.jkl"));
        EXPECT_TRUE(fs::exists(info_.folders.user_files_folder + "Evening- Dusk.m3u"));
        ASSERT_EQ(playlist.SavedList->model()->rowCount(), 1);
        EXPECT_EQ(playlist.SavedListRow(), 0);

        form.Box().ShutDownProgram();
        Settle();
    }
    EXPECT_TRUE(fs::exists(info_.folders.user_files_folder + "Jukora.jkr"));

    // A list from another player, with relative paths, copied in while the program was away.
    std::ofstream(info_.folders.user_files_folder + "Morning.m3u", std::ios::binary)
        << "#EXTM3U\r\n"
           "#EXTINF:200,Beck Row - Dawn song 1\r\n"
           "../Music/Beck Row/Dawn/01 Song.mp3\r\n"
           "#EXTINF:200,Beck Row - Dawn song 2\r\n"
           "../Music/Beck Row/Dawn/02 Song.mp3\r\n";

    info_.command_line.first_parameter = "/R";
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    QTest::mouseClick(form.PlayerPnl->StopBtn, Qt::LeftButton);
    Settle();
    app::TPlaylistPanes& playlist = *form.PlaylistMasterPnl;

    const QAbstractItemModel& saved = *playlist.SavedList->model();
    ASSERT_EQ(saved.rowCount(), 2);
    EXPECT_EQ(RowTexts(saved, 0), (QStringList{"Evening- Dusk", "3", "10:00"}));
    EXPECT_EQ(RowTexts(saved, 1), (QStringList{"Morning", "2", "6:40"}));

    // "/R": the restart playlist brings the rows back.
    const QAbstractItemModel& rows = *playlist.PlayList->model();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.index(0, 1).data().toString(), "Dusk song 1");
    form.Box().OneSecondTick();
    EXPECT_EQ(playlist.PLTotalTracksPnl->text(), "3");
    EXPECT_EQ(playlist.PLTotalTimePnl->text(), "00:10:00");

    // The imported list is added like any saved one.
    playlist.SavedList->setFocus();
    playlist.SavedList->setCurrentIndex(saved.index(1, 0));
    QTest::keyClick(playlist.SavedList, Qt::Key_Return);
    Settle();
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.index(3, 1).data().toString(), "Dawn song 1");

    // F2 renames in place: both files follow and the pane is rebuilt in name order.
    playlist.SavedList->setCurrentIndex(saved.index(1, 0));
    QTest::keyClick(playlist.SavedList, Qt::Key_F2);
    auto* editor = playlist.SavedList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("At dawn: <live>");
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    const std::string& folder = info_.folders.user_files_folder;
    EXPECT_TRUE(fs::exists(folder + "At dawn; (live).jkl"));
    EXPECT_TRUE(fs::exists(folder + "At dawn; (live).m3u"));
    EXPECT_FALSE(fs::exists(folder + "Morning.m3u"));
    ASSERT_EQ(saved.rowCount(), 2);
    EXPECT_EQ(saved.index(0, 0).data().toString(), "At dawn; (live)");
    form.Box().ShutDownProgram();
    Settle();
}

} // namespace
