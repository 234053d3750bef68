#include "TLogDisplayForm.h"
#include "TMainForm.h"

#include "core/EventLog.h"
#include "database/Database.h"
#include "database/TrackRecord.h"

#include "TestApp.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace jk;

namespace {

QApplication& App() {
    return jk::test::TestApplication();
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        root_ = fs::temp_directory_path() / ("jk_mainform_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        info_.folders.user_files_folder = (root_ / "home").string() + "/";
        info_.folders.exe_folder = root_.string() + "/";
        info_.folders.desktop_folder = root_.string() + "/";
        info_.version = core::ParseVersion("1.0.0.1");
        core::EventLog::Instance().SetFileName(info_.folders.user_files_folder + "Jukora.log");
        // A library of one track, so opening it asks nothing.
        database::Database db;
        db.LoadDefaultViewNames();
        database::TrackRecord record(std::string(database::kFieldCount, '\t'));
        record.SetField(database::AlbumArtist, "Artist");
        record.SetField(database::AlbumTitle, "Album");
        record.SetField(database::TrackTitle, "Track");
        record.SetField(database::DatabaseKey, "1234567890TRACK");
        record.SetField(database::FileName, info_.folders.user_files_folder + "01 - Track.mp3");
        db.AppendRecord(record.Line());
        std::ofstream(info_.folders.user_files_folder + "Jukora.db", std::ios::binary)
            << db.ToText();
    }
    void TearDown() override {
        core::EventLog::Instance().SetFileName("");
        fs::remove_all(root_);
    }
    fs::path root_;
    jukebox::StartupInfo info_;
};

TEST_F(MainFormTest, WindowHasEveryPanelLaterFeaturesFill) {
    app::TMainForm form(info_, nullptr);
    form.resize(1280, 800);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    for (const char* name : {"PlayerPnl", "VisualPanel1", "VisualPanel2", "VisualPanel3",
                             "VisualPanel4", "LibraryMasterPnl", "LibHdrPnl", "ViewBtnPnl",
                             "PlaylistMasterPnl", "PlayListHdrPnl", "MaintBtnPnl"}) {
        EXPECT_NE(form.findChild<QFrame*>(name), nullptr) << name;
    }
    for (const char* name : {"LibTree", "TrackList", "PlayList", "SavedList"}) {
        auto* list = form.findChild<QTreeView*>(name);
        ASSERT_NE(list, nullptr) << name;
        EXPECT_TRUE(list->isVisible()) << name;
    }
    // The visual slots follow the window width.
    EXPECT_TRUE(form.VisualPanel4->isVisible());
    form.resize(900, 700);
    QApplication::processEvents();
    EXPECT_TRUE(form.VisualPanel2->isVisible());
    EXPECT_FALSE(form.VisualPanel3->isVisible());
    form.Box().ShutDownProgram();
}

TEST_F(MainFormTest, MaintenancePanelOpensTheEventLogWindow) {
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    EXPECT_FALSE(form.MaintBtnPnl->isVisible());
    QTest::mouseClick(form.OpenMaintPanelBtn, Qt::LeftButton);
    EXPECT_TRUE(form.MaintBtnPnl->isVisible());
    EXPECT_TRUE(form.MaintWindowOpen() == false);

    QTest::mouseClick(form.EventLogBtn, Qt::LeftButton);
    auto* log = form.findChild<app::TLogDisplayForm*>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(form.MaintWindowOpen());

    // The first press of the power button only closes the open windows.
    form.PowerBtnClick();
    QApplication::processEvents();
    EXPECT_FALSE(form.Box().Terminating());
    QTest::mouseClick(form.OpenMaintPanelBtn, Qt::LeftButton);
    EXPECT_FALSE(form.MaintBtnPnl->isVisible());
    form.PowerBtnClick();
    EXPECT_TRUE(form.Box().Terminating());
}

TEST_F(MainFormTest, StopMarkerClosesTheWindow) {
    auto* form = new app::TMainForm(info_, nullptr);
    form->show();
    ASSERT_TRUE(form->ProgramInit());
    std::ofstream(info_.folders.user_files_folder + "Stop").close();
    form->Box().OneSecondTimerTimer(jukebox::Jukebox::Clock::now());
    // The shut-down and the close are queued behind the tick.
    for (int i = 0; i < 10 && form->isVisible(); ++i) {
        QApplication::processEvents();
    }
    EXPECT_TRUE(form->Box().Terminating());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fs::exists(info_.folders.user_files_folder + "Stopped"));
    delete form;
}

} // namespace
