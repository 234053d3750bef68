#pragma once

#include "TMainForm.h"

#include "core/EventLog.h"

#include "TestApp.h"
#include "support/OneTrackDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace jk::test {

// A user-files folder of its own in a temporary folder, holding a library of one track (so
// opening it asks nothing), with the event log written there.
class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        root_ = std::filesystem::temp_directory_path() /
                ("jk_mainform_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "home");
        info_.folders.user_files_folder = (root_ / "home").string() + "/";
        info_.folders.exe_folder = root_.string() + "/";
        info_.folders.desktop_folder = root_.string() + "/";
        info_.version = core::ParseVersion("1.0.0.1");
        core::EventLog::Instance().SetFileName(info_.folders.user_files_folder + "Jukora.log");
        core::EventLog::Instance().SetEnabled(true);
        std::ofstream(info_.folders.user_files_folder + "Jukora.db", std::ios::binary)
            << OneTrackDatabase(info_.folders.user_files_folder + "01 - Track.mp3");
    }
    void TearDown() override {
        core::EventLog::Instance().SetFileName("");
        core::EventLog::Instance().SetEnabled(true);
        std::filesystem::remove_all(root_);
    }

    // The "~ All ~" view becomes the current one, as a click on its button makes it.
    static void ShowEveryTrack(app::TMainForm& form) {
        jukebox::LibraryPanes& library = form.Box().Library();
        for (int view = 0; view < library::ViewList::kViewCount; ++view) {
            if (library.Views().Name(view) == "~ All ~") {
                library.Bar().SetCurrentView(view);
                library.LoadView();
                return;
            }
        }
        FAIL() << "no \"~ All ~\" view";
    }

    std::filesystem::path root_;
    jukebox::StartupInfo info_;
};

} // namespace jk::test
