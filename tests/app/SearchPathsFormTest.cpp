#include "TSearchPathsForm.h"

#include "../core/ScriptedUserInterface.h"
#include "QtUserInterface.h"
#include "TMyMessageDlgForm.h"
#include "TestApp.h"
#include "core/AtomicFile.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "database/DatabaseFile.h"
#include "database/TrackRecord.h"
#include "database/Volumes.h"
#include "jukebox/LibraryPanes.h"
#include "jukebox/SearchSession.h"
#include "metadata/FileInfo.h"
#include "platform/LinuxVolumeTable.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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

// What the search window works on, as the program puts it together; `user_files` ends with "/".
struct SearchParts {
    SearchParts(core::UserInterface& ui, const std::string& user_files)
        : dialogs(ui, memory), volumes(db, table, drives_to_poll, &dialogs),
          panes(db, dialogs, settings),
          session(db, volumes, table, reader, dialogs, settings, panes.SearchLinks(), user_files) {
        panes.ShowViewNames();
        panes.SetReady(true);
    }

    Database db{jk::test::RealClock()};
    core::DialogMemory memory;
    core::Dialogs dialogs;
    core::Settings settings;
    std::string drives_to_poll;
    platform::LinuxVolumeTable table;
    Volumes volumes;
    metadata::FileInfoReader reader;
    jukebox::LibraryPanes panes;
    jukebox::SearchSession session;
};

// The search window used as a new user would: pick a folder, add it, search, close.
TEST(SearchPathsFormTest, AddingAFolderAndSearchingFillsTheLibrary) {
    test::TestApplication();
    test::TempFolder music("jk_search_form");
    // With the default rules "Album/Artist - Title.mp3" names album, artist and title.
    MakeTrack(music.Path() / "Jazz" / "Queen - Mustapha.mp3", "Mustapha");
    MakeTrack(music.Path() / "Jazz" / "Queen - Fat Bottomed Girls.mp3", "Fat Bottomed Girls");
    test::TempFolder home("jk_search_form_home");

    core::ScriptedUserInterface ui;
    SearchParts parts(ui, home.Path().string() + "/");
    Database& db = parts.db;
    core::Settings& settings = parts.settings;
    jukebox::LibraryPanes& panes = parts.panes;
    jukebox::SearchSession& session = parts.session;
    TSearchPathsForm form(session, parts.table, parts.dialogs);
    form.Prepare(false);

    form.SelectFolder(QString::fromStdString(music.Path().string()));
    ASSERT_TRUE(form.AddBtn->isEnabled());
    form.AddBtnClick();
    ASSERT_EQ(form.SearchListBox->count(), 1);
    EXPECT_EQ(form.SearchListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(form.AddBtn->isEnabled()); // already listed
    ASSERT_TRUE(form.SearchBtn->isEnabled());

    form.SearchBtnClick();
    EXPECT_EQ(form.SearchBtn->text(), "Stop Search");
    for (int step = 0; step < 10000 && session.Searching(); ++step) {
        QApplication::processEvents();
    }
    ASSERT_FALSE(session.Searching());
    EXPECT_EQ(form.SearchBtn->text(), "Search Checked Folders");
    // The window tells the result itself.
    EXPECT_EQ(form.StatusLine->text().toStdString(),
              "Search completed: 2 new tracks, 0 updated, 0 skipped as duplicates - Press Close");
    form.CloseBtnClick();
    EXPECT_EQ(form.result(), static_cast<int>(jukebox::SearchWindowResult::NewTracks));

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

// The folder tree opens at the last folder on the search list, else at the home folder.
TEST(SearchPathsFormTest, TheFolderTreeOpensAtTheLastFolderAddedElseAtHome) {
    test::TestApplication();
    test::TempFolder first("jk_search_tree_a");
    test::TempFolder last("jk_search_tree_b");
    core::ScriptedUserInterface ui;
    SearchParts parts(ui, "");
    const std::pair<std::vector<std::string>, QString> cases[] = {
        {{}, QDir::homePath()},
        {{"1" + first.Path().string(), "0" + last.Path().string()},
         QString::fromStdString(last.Path().string())},
        {{"1" + first.Path().string(), "1/no/such/folder/here"}, QDir::homePath()},
    };
    for (const auto& [paths, expected] : cases) {
        parts.settings.search_paths = paths;
        TSearchPathsForm form(parts.session, parts.table, parts.dialogs);
        form.Prepare(false);
        EXPECT_EQ(form.SelectedFolder().toStdString(), expected.toStdString());
    }
}

// The question the stop button opened, once it is the modal window; null before.
TMyMessageDlgForm* OpenQuestion() {
    return qobject_cast<TMyMessageDlgForm*>(QApplication::activeModalWidget());
}

QPushButton* ButtonOf(TMyMessageDlgForm& form, const QString& caption) {
    for (QPushButton* button : form.Buttons()) {
        if (button->text().remove(QLatin1Char('&')) == caption) {
            return button;
        }
    }
    return nullptr;
}

// Keeps the event loop of whatever window is modal running for `ms` milliseconds, so the
// search window's timers fire as they would while a user reads the question.
void Linger(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// What a user did: search a folder of a few hundred files, press "Stop Search", leave the
// question open while the search would have finished behind it, then answer. The search waits
// for the answer: Yes leaves the database as it was, No lets it finish; the program lives on and
// the records are saved. The same with the background-thread option.
TEST(SearchPathsFormTest, TheStopQuestionHoldsTheSearchAndAnyAnswerIsSafe) {
    test::TestApplication();
    test::TempFolder music("jk_search_stop");
    const std::filesystem::path tone = music.Path() / "tone.mp3";
    ASSERT_TRUE(test::RunQuiet("sox -n -r 22050 -c 1 '" + tone.string() +
                               ".wav' synth 0.1 sine 440 && lame --quiet -b 32 '" + tone.string() +
                               ".wav' '" + tone.string() + "'"));
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        const auto album = music.Path() / "Collection" / ("Album " + std::to_string(i / 12));
        std::filesystem::create_directories(album);
        std::filesystem::copy_file(tone, album / ("Artist - Song " + std::to_string(i) + ".mp3"));
    }
    test::TempFolder home("jk_search_stop_home");
    core::EventLog::Instance().SetFileName(home.File("events.log"));

    {
        QtUserInterface ui(nullptr, nullptr); // the real question, modal
        SearchParts parts(ui, home.Path().string() + "/");
        Database& db = parts.db;
        jukebox::SearchSession& session = parts.session;
        DatabaseFile file(db, jk::test::RealClock(), parts.dialogs, home.Path().string());
        ASSERT_TRUE(file.OpenDatabase());
        TSearchPathsForm form(session, parts.table, parts.dialogs);
        form.Prepare(false);
        form.show();
        form.SelectFolder(QString::fromStdString((music.Path() / "Collection").string()));
        form.AddBtnClick();

        for (const QString& answer : {QStringLiteral("Yes"), QStringLiteral("No")}) {
            SCOPED_TRACE(answer.toStdString());
            const std::string before = db.ToText();
            bool asked = false;
            QString status_when_asked;
            QTimer watch;
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                TMyMessageDlgForm* question = OpenQuestion();
                if (question == nullptr || asked) {
                    return;
                }
                asked = true;
                EXPECT_EQ(question->MessageLabel()->text(),
                          "Do you want to stop searching for files?");
                status_when_asked = form.StatusLine->text();
                // Long enough for the whole search to end behind the question if it could.
                Linger(1500);
                EXPECT_TRUE(session.Searching());
                EXPECT_TRUE(session.Paused());
                EXPECT_TRUE(db.ToText() == before) << db.Count() << " records";
                EXPECT_EQ(form.StatusLine->text().toStdString(), status_when_asked.toStdString());
                EXPECT_EQ(OpenQuestion(), question);
                QTest::mouseClick(ButtonOf(*question, answer), Qt::LeftButton);
            });
            watch.start();

            QTest::mouseClick(form.SearchBtn, Qt::LeftButton);
            ASSERT_EQ(form.SearchBtn->text(), "Stop Search");
            QApplication::processEvents();
            QTest::mouseClick(form.SearchBtn, Qt::LeftButton); // "Stop Search"
            QElapsedTimer clock;
            clock.start();
            while (session.Searching() && clock.elapsed() < 60000) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            watch.stop();
            ASSERT_TRUE(asked);
            ASSERT_FALSE(session.Searching());
            EXPECT_EQ(form.SearchBtn->text(), "Search Checked Folders");
            if (answer == "Yes") {
                EXPECT_EQ(form.StatusLine->text().toStdString(), "File search cancelled");
                EXPECT_TRUE(db.ToText() == before)
                    << db.Count() << " records"; // stopped before the merge
            } else {
                EXPECT_EQ(db.Count(), kFiles);
            }
        }
        form.CloseBtnClick();
        EXPECT_EQ(form.result(), static_cast<int>(jukebox::SearchWindowResult::NewTracks));

        // The catalogued tracks reach the database file.
        ASSERT_TRUE(file.SaveDatabase(file.DatabasePath()));
        Database saved(jk::test::RealClock());
        std::string text;
        ASSERT_TRUE(core::ReadWholeFile(file.DatabasePath(), text));
        ASSERT_EQ(saved.LoadFromText(text).status, database::LayoutStatus::Current);
        EXPECT_EQ(saved.Count(), kFiles);
        std::filesystem::remove(file.DatabasePath());
    }
    core::EventLog::Instance().SetFileName("");
}

} // namespace
} // namespace jk::app
