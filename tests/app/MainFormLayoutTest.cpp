// The main window's layout and the log window's recording box across a shut-down and a start.
#include "TLibraryPanes.h"
#include "TLogDisplayForm.h"
#include "TMainForm.h"
#include "TViewBar.h"

#include "core/EventLog.h"

#include "MainFormFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace jk;

namespace {

using MainFormLayoutTest = jk::test::MainFormFixture;

using test::ReadFile;

// Returns an empty list when no splitter has that name, so a missing splitter fails the
// comparisons below instead of crashing.
QList<int> SplitterSizes(app::TMainForm& form, const char* name) {
    auto* splitter = form.findChild<QSplitter*>(name);
    return splitter != nullptr ? splitter->sizes() : QList<int>();
}

TEST_F(MainFormLayoutTest, PlaceSizeColumnsAndPanelsSurviveARestart) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Within the screen and above the window's smallest size.
    const int width = std::max(screen.width() - 30, 800);
    const int height = std::max(screen.height() - 40, 500);
    const QRect wanted(screen.left() + (screen.width() - width) / 2,
                       screen.top() + (screen.height() - height) / 2, width, height);
    // The restart is compared with where the window ended up, not with what was asked for.
    QRect had; // where the window manager (here the platform) put it
    QList<int> main_sizes;
    QList<int> library_sizes;
    QList<int> playlist_sizes;
    {
        app::TMainForm form(info_, nullptr);
        form.show();
        ASSERT_TRUE(form.ProgramInit());
        form.setGeometry(wanted);
        QApplication::processEvents();
        form.findChild<QSplitter*>("MainSplitter")->setSizes({width - 300, 300});
        form.findChild<QSplitter*>("LibrarySplitter")->setSizes({180, width - 480});
        // The saved lists collapsed: hidden.
        form.findChild<QSplitter*>("PlaylistSplitter")->setSizes({height - 200, 0});
        QHeaderView* tree = form.LibraryMasterPnl->LibTree->header();
        // Moves logical column 2 to visual position 0; the restart must keep that order.
        tree->moveSection(tree->visualIndex(2), 0);
        // The name column takes what the others leave; the others keep what the user gives.
        tree->resizeSection(3, 90);
        form.LibraryMasterPnl->TrackList->header()->resizeSection(1, 140);
        QApplication::processEvents();
        had = form.geometry();
        main_sizes = SplitterSizes(form, "MainSplitter");
        library_sizes = SplitterSizes(form, "LibrarySplitter");
        playlist_sizes = SplitterSizes(form, "PlaylistSplitter");
        // value(1, -1) gives -1 when the splitter has fewer than two panes.
        ASSERT_EQ(playlist_sizes.value(1, -1), 0);
        form.Box().ShutDownProgram();
        QApplication::processEvents();
    }
    const std::string ini = ReadFile(info_.folders.user_files_folder + "Jukora.ini");
    // The ini holds the width and height computed above, each followed by a newline so longer
    // numbers cannot match.
    EXPECT_NE(ini.find("NormalWidth=" + std::to_string(width) + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("NormalHeight=" + std::to_string(height) + "\n"), std::string::npos);
    EXPECT_NE(ini.find("FullScreen=0\n"), std::string::npos);

    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    QApplication::processEvents();
    // The message prints the screen and window sizes to tell a window-manager adjustment from a
    // lost setting.
    EXPECT_EQ(form.geometry(), had)
        << "screen " << screen.width() << "x" << screen.height() << ", window " << form.x() << ","
        << form.y() << " " << form.width() << "x" << form.height();
    EXPECT_EQ(SplitterSizes(form, "MainSplitter"), main_sizes);
    EXPECT_EQ(SplitterSizes(form, "LibrarySplitter"), library_sizes);
    EXPECT_EQ(SplitterSizes(form, "PlaylistSplitter"), playlist_sizes);
    const QHeaderView* tree = form.LibraryMasterPnl->LibTree->header();
    EXPECT_EQ(tree->visualIndex(2), 0);
    EXPECT_EQ(tree->sectionSize(3), 90);
    EXPECT_EQ(form.LibraryMasterPnl->TrackList->header()->sectionSize(1), 140);
    form.Box().ShutDownProgram();
}

TEST_F(MainFormLayoutTest, AWindowSavedOffTheScreensComesBackOnOne) {
    // Left -9000, top 7000 and 20000x9000 lie off and beyond any usual screen; the form must put
    // its top-left on the primary screen and be no larger than it unless its minimum size is
    // larger.
    std::ofstream(info_.folders.user_files_folder + "Jukora.ini")
        << "[Program]\nShutDownOk=1\nVersion=1.0.001\n[MainForm]\nNormalLeft=-9000\n"
           "NormalTop=7000\nNormalWidth=20000\nNormalHeight=9000\n";
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    QApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(form.geometry().topLeft())) << form.geometry().x();
    EXPECT_LE(form.width(), std::max(screen.width(), form.minimumWidth()));
    EXPECT_LE(form.height(), std::max(screen.height(), form.minimumHeight()));
    form.Box().ShutDownProgram();
}

TEST_F(MainFormLayoutTest, AMaximisedWindowComesBackMaximisedAndKeepsItsNormalSize) {
    // FullScreen=1 restores maximised; the normal 800x520 must still be written back at shut-down
    // although the window was never that size.
    std::ofstream(info_.folders.user_files_folder + "Jukora.ini")
        << "[Program]\nShutDownOk=1\nVersion=1.0.001\n[MainForm]\nNormalLeft=10\n"
           "NormalTop=30\nNormalWidth=800\nNormalHeight=520\nFullScreen=1\n";
    {
        app::TMainForm form(info_, nullptr);
        form.show();
        ASSERT_TRUE(form.ProgramInit());
        QApplication::processEvents();
        EXPECT_TRUE(form.isMaximized());
        form.Box().ShutDownProgram();
        QApplication::processEvents();
    }
    const std::string ini = ReadFile(info_.folders.user_files_folder + "Jukora.ini");
    EXPECT_NE(ini.find("FullScreen=1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("NormalWidth=800\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("NormalHeight=520\n"), std::string::npos) << ini;
}

TEST_F(MainFormLayoutTest, TheLogWindowsRecordingBoxIsKept) {
    {
        app::TMainForm form(info_, nullptr);
        form.show();
        ASSERT_TRUE(form.ProgramInit());
        form.EventLogBtnClick();
        auto* log = form.findChild<app::TLogDisplayForm*>();
        ASSERT_NE(log, nullptr);
        auto* box = log->findChild<QCheckBox*>("EnableLoggingCb");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isChecked());
        // Unchecking the box turns the log off at once; shut-down writes EnableEventLog=0.
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(core::EventLog::Instance().Enabled());
        log->close();
        form.Box().ShutDownProgram();
        QApplication::processEvents();
    }
    EXPECT_NE(ReadFile(info_.folders.user_files_folder + "Jukora.ini").find("EnableEventLog=0"),
              std::string::npos);
    // The singleton is switched back on between runs, so the second run's false can only come from
    // the ini.
    core::EventLog::Instance().SetEnabled(true);
    {
        app::TMainForm form(info_, nullptr);
        form.show();
        ASSERT_TRUE(form.ProgramInit());
        EXPECT_FALSE(core::EventLog::Instance().Enabled());
        form.EventLogBtnClick();
        auto* box =
            form.findChild<app::TLogDisplayForm*>()->findChild<QCheckBox*>("EnableLoggingCb");
        EXPECT_FALSE(box->isChecked());
        form.Box().ShutDownProgram();
    }
    // Restored because later tests share the singleton.
    core::EventLog::Instance().SetEnabled(true);
}

TEST_F(MainFormLayoutTest, TheModeCaptionBlinksWhileAViewReloadWaits) {
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    QLabel* caption = form.LibraryMasterPnl->ViewBar->ViewModeLbl;
    const QColor normal = caption->palette().color(caption->foregroundRole());
    // With a reload pending, each tick alternates the caption between a framed, dimmed look and
    // its normal one.
    form.Box().Db().SetViewReloadPending(true);

    form.Box().OneSecondTick();
    EXPECT_EQ(caption->frameShape(), QFrame::Panel);
    const QColor marked = caption->palette().color(caption->foregroundRole());
    // Red and blue are halved, e.g. 200 becomes 100.
    EXPECT_EQ(marked.red(), normal.red() / 2);
    EXPECT_EQ(marked.blue(), normal.blue() / 2);

    form.Box().OneSecondTick();
    EXPECT_EQ(caption->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(caption->palette().color(caption->foregroundRole()), normal);

    // A click on the caption reloads at once; the blinking stops.
    form.Box().OneSecondTick();
    form.LibraryMasterPnl->ViewBar->ViewModePnlClick();
    EXPECT_FALSE(form.Box().Db().ViewReloadPending());
    EXPECT_EQ(caption->frameShape(), QFrame::NoFrame);
    form.Box().ShutDownProgram();
}

} // namespace
