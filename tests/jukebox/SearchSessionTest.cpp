#include "jukebox/SearchSession.h"

#include "../core/ScriptedUserInterface.h"
#include "core/DialogMemory.h"
#include "core/EventLog.h"
#include "jukebox/LibraryPanes.h"
#include "platform/LinuxVolumeTable.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace jk::jukebox {
namespace {

// The program's message dialog as a modal loop: while the question is open `meanwhile` runs
// (the window's timers, a close), then the scripted answer is given.
class ModalUserInterface : public core::ScriptedUserInterface {
public:
    std::function<void()> meanwhile;

    int ShowMessageDlg(const std::string& message, core::DlgAlign align, core::DlgKind kind,
                       unsigned buttons, core::DlgButton default_button, bool offer_remember,
                       bool& remember) override {
        if (meanwhile) {
            meanwhile();
        }
        return ScriptedUserInterface::ShowMessageDlg(message, align, kind, buttons, default_button,
                                                     offer_remember, remember);
    }
};

class SearchSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::RunQuiet("command -v sox") || !test::RunQuiet("command -v lame")) {
            GTEST_SKIP() << "sox or lame missing";
        }
        core::EventLog::Instance().SetFileName(home_.File("events.log"));
        const std::string tone = home_.File("tone.mp3");
        ASSERT_TRUE(test::RunQuiet("sox -n -r 22050 -c 1 '" + tone +
                                   ".wav' synth 0.1 sine 440 && lame --quiet -b 32 '" + tone +
                                   ".wav' '" + tone + "'"));
        for (int i = 0; i < kFiles; ++i) {
            const auto album = music_.Path() / ("Album " + std::to_string(i / 10));
            std::filesystem::create_directories(album);
            std::filesystem::copy_file(tone,
                                       album / ("Artist - Song " + std::to_string(i) + ".mp3"));
        }
        settings_.search_paths = {"1" + music_.Path().string()};
        panes_.ShowViewNames();
        panes_.SetReady(true);
        session_.Open();
    }

    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // Steps as the window's timer does, `ticks` times or until the search ends.
    void Tick(int ticks) {
        for (int i = 0; i < ticks && session_.Step(); ++i) {
        }
    }

    static constexpr int kFiles = 40;
    test::TempFolder music_{"jk_session_music"};
    test::TempFolder home_{"jk_session_home"};
    database::Database db_{jk::test::RealClock()};
    ModalUserInterface ui_;
    core::DialogMemory memory_;
    core::Dialogs dialogs_{ui_, memory_};
    core::Settings settings_;
    std::string drives_to_poll_;
    platform::LinuxVolumeTable table_;
    database::Volumes volumes_{db_, table_, drives_to_poll_, &dialogs_};
    metadata::FileInfoReader reader_;
    LibraryPanes panes_{db_, dialogs_, settings_};
    SearchSession session_{db_,
                           volumes_,
                           table_,
                           reader_,
                           dialogs_,
                           settings_,
                           panes_.SearchLinks(),
                           home_.Path().string() + "/"};
};

// The window's timer keeps firing inside the question: the search stays where it was until the
// answer, and then goes on (No) to catalogue everything.
TEST_F(SearchSessionTest, TheStopQuestionPausesTheSearchUntilAnswered) {
    {
        // The header line alone: an empty database again.
        ASSERT_EQ(db_.LoadFromText(db_.ToText().substr(0, db_.ToText().find("\r\n") + 2)).status,
                  database::LayoutStatus::Current);
        db_.RebuildDatabaseIndexes(false);
        ASSERT_TRUE(session_.StartSearch({}));
        Tick(3);
        session_.RequestStop();
        int asked = 0;
        ui_.meanwhile = [&] {
            ++asked;
            EXPECT_TRUE(session_.Paused());
            Tick(2000);
            EXPECT_TRUE(session_.Searching());
            EXPECT_TRUE(session_.Paused());
            EXPECT_EQ(db_.Count(), 0);
        };
        ui_.QueueAnswer(core::mrNo);
        Tick(100000);
        ui_.meanwhile = {};
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(session_.Searching());
        EXPECT_EQ(db_.Count(), kFiles);
        EXPECT_EQ(session_.Result(), SearchWindowResult::NewTracks);
        // A stop asked for after the end asks nothing.
        session_.RequestStop();
        EXPECT_FALSE(session_.Step());
        EXPECT_EQ(asked, 1);
    }
}

// The program shuts down while the question is open: closing does not wait for the paused
// search, and the answer given afterwards ends it without touching the database.
TEST_F(SearchSessionTest, ClosingWhileTheQuestionIsOpenEndsTheSearchAfterTheAnswer) {
    ASSERT_TRUE(session_.StartSearch({}));
    Tick(3);
    session_.RequestStop();
    SearchWindowResult closed = SearchWindowResult::NotShown;
    ui_.meanwhile = [&] { closed = session_.Close(); };
    ui_.QueueAnswer(core::mrNo);
    EXPECT_FALSE(session_.Step()); // the step that asked ends the search
    EXPECT_EQ(closed, SearchWindowResult::NoNewTracks);
    EXPECT_FALSE(session_.Searching());
    EXPECT_EQ(db_.Count(), 0);
}

} // namespace
} // namespace jk::jukebox
