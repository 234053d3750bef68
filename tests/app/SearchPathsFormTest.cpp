#include "TSearchPathsForm.h"

#include "../core/ScriptedUserInterface.h"
#include "TestApp.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "database/Volumes.h"
#include "jukebox/LibraryPanes.h"
#include "jukebox/SearchSession.h"
#include "metadata/FileInfo.h"
#include "platform/LinuxVolumeTable.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace jk::app {
namespace {

using namespace jk::database;

// A short MP3 whose tags name only the title: album artist and album come from the path.
void MakeTrack(const std::filesystem::path& path, const std::string& title) {
    std::filesystem::create_directories(path.parent_path());
    const std::string wav = path.string() + ".wav";
    ASSERT_TRUE(test::RunQuiet("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 0.3 sine 440"));
    ASSERT_TRUE(test::RunQuiet("lame --quiet '" + wav + "' '" + path.string() + "'"));
    std::filesystem::remove(wav);
    ASSERT_TRUE(test::RunQuiet("mid3v2 -t '" + title + "' '" + path.string() + "'"));
}

// The search window used as a new user would: pick a folder, add it, search, close.
TEST(SearchPathsFormTest, AddingAFolderAndSearchingFillsTheLibrary) {
    test::TestApplication();
    test::TempFolder music("jk_search_form");
    // With the default rules "Album/Artist - Title.mp3" names album, artist and title.
    MakeTrack(music.Path() / "Jazz" / "Queen - Mustapha.mp3", "Mustapha");
    MakeTrack(music.Path() / "Jazz" / "Queen - Fat Bottomed Girls.mp3", "Fat Bottomed Girls");
    test::TempFolder home("jk_search_form_home");

    Database db;
    core::ScriptedUserInterface ui;
    core::DialogMemory memory;
    core::Dialogs dialogs(ui, memory);
    core::Settings settings;
    std::string drives_to_poll;
    platform::LinuxVolumeTable table;
    Volumes volumes(db, table, drives_to_poll, &dialogs);
    metadata::FileInfoReader reader;
    jukebox::LibraryPanes panes(db, dialogs, settings);
    panes.ShowViewNames();
    panes.SetReady(true);
    jukebox::SearchSession session(db, volumes, table, reader, dialogs, settings, panes,
                                   home.Path().string() + "/");
    TSearchPathsForm form(session, table, dialogs);
    form.Prepare(false);

    form.SelectFolder(QString::fromStdString(music.Path().string()));
    ASSERT_TRUE(form.AddBtn->isEnabled());
    form.AddBtnClick();
    ASSERT_EQ(form.SearchListBox->count(), 1);
    EXPECT_EQ(form.SearchListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(form.AddBtn->isEnabled()); // already listed
    ASSERT_TRUE(form.SearchBtn->isEnabled());

    EXPECT_FALSE(form.WorkerThreadCb->isChecked()); // off by default
    form.WorkerThreadCb->setChecked(true);          // the results are the same with it
    form.SearchBtnClick();
    EXPECT_EQ(form.SearchBtn->text(), "Stop Search");
    for (int step = 0; step < 10000 && session.Searching(); ++step) {
        QApplication::processEvents();
    }
    ASSERT_FALSE(session.Searching());
    EXPECT_EQ(form.SearchBtn->text(), "Search Checked Folders");
    form.CloseBtnClick();
    EXPECT_EQ(form.result(), jukebox::SearchSession::kNewTracks);

    // The records take their names from the tags and the folders; the list is kept.
    ASSERT_EQ(db.Count(), 2);
    for (int i = 0; i < db.Count(); ++i) {
        EXPECT_EQ(db.GetDbField(i, AlbumArtist), "Queen");
        EXPECT_EQ(db.GetDbField(i, AlbumTitle), "Jazz");
    }
    EXPECT_EQ(settings.search_paths, std::vector<std::string>{"1" + music.Path().string()});
    // The new tracks are shown in the search-results view.
    EXPECT_EQ(panes.Views().Name(panes.Bar().CurrentView()), "Search Result");
    EXPECT_EQ(panes.Tree().ChildCount(library::kNoNode), 2); // master node and "Queen"
}

} // namespace
} // namespace jk::app
