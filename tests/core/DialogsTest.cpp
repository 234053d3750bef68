/*
 * Tests Dialogs, which asks questions through a scripted interface, keeps ticked answers in a
 * DialogMemory, takes default answers when nobody can answer, runs a countdown panel for temporary
 * messages and counts nested busy-cursor requests. The fixture builds Dialogs over the interface,
 * the memory and a callback that records each log call. Tests queue answers on the interface
 * before asking, then inspect the dialogs it recorded, its panel calls and the log. DialogMemory
 * is also tested alone for its 22-character text form, with one digit per slot.
 */
#include "core/Dialogs.h"
#include "core/DialogMemory.h"

#include "ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jk::core {
namespace {

// One call of the log callback, with its timestamp and importance flags as Dialogs passed them.
struct LogEntry {
    std::string message;
    bool stamp;
    bool important;
};

// Members are built in declaration order, so dialogs_ must stay after ui_, memory_ and log_, the
// members it is given.
class DialogsTest : public ::testing::Test {
protected:
    ScriptedUserInterface ui_;
    DialogMemory memory_;
    std::vector<LogEntry> log_;
    Dialogs dialogs_{ui_, memory_, [this](const std::string& message, bool stamp, bool important) {
                         log_.push_back({message, stamp, important});
                     }};

    // A Yes/No confirmation with No as default, asked in the given memory slot; offer_remember
    // asks for the remember tick to be shown.
    int AskYesNo(int slot, bool offer_remember = true) {
        return dialogs_.MyMessageDlg("Delete the file?", DlgAlign::Centre, DlgKind::Confirm,
                                     mbYes | mbNo, mbNo, slot, offer_remember);
    }
};

// --- remembered answers ---------------------------------------------------------------------

TEST_F(DialogsTest, TickedAnswerIsReturnedLaterWithoutAsking) {
    // The scripted interface answers Yes with the remember box ticked, so the first ask shows a
    // dialog and stores Yes in slot 20.
    ui_.QueueAnswer(mrYes, true);
    EXPECT_EQ(AskYesNo(20), mrYes);
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_TRUE(ui_.dialogs[0].offer_remember);
    EXPECT_EQ(ui_.dialogs[0].buttons, unsigned{mbYes | mbNo});
    EXPECT_EQ(ui_.dialogs[0].default_button, mbNo);

    // Slot 20 now answers by itself: three more asks add no dialog.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AskYesNo(20), mrYes);
    }
    EXPECT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_EQ(memory_.Answer(20), mrYes);
}

TEST_F(DialogsTest, AnswerWithoutTickIsNotRemembered) {
    // Unticked answers are returned but not kept, so each ask shows a dialog and slot 5 stays 0,
    // the empty answer.
    ui_.QueueAnswer(mrNo, false);
    ui_.QueueAnswer(mrYes, false);
    EXPECT_EQ(AskYesNo(5), mrNo);
    EXPECT_EQ(AskYesNo(5), mrYes);
    EXPECT_EQ(ui_.dialogs.size(), 2u);
    EXPECT_EQ(memory_.Answer(5), 0);
}

// Slot 1 never offers the tick and never keeps a ticked answer; its digit is the first character
// of the encoding and stays '0'.
TEST_F(DialogsTest, SlotOneIsNeverRememberedNorOffered) {
    ui_.QueueAnswer(mrYes, true);
    ui_.QueueAnswer(mrNo, false);
    EXPECT_EQ(AskYesNo(1), mrYes);
    EXPECT_EQ(AskYesNo(1), mrNo);
    ASSERT_EQ(ui_.dialogs.size(), 2u);
    EXPECT_FALSE(ui_.dialogs[0].offer_remember);
    EXPECT_EQ(memory_.Answer(1), 0);
    EXPECT_EQ(memory_.Encode()[0], '0');
}

// When offer_remember is false a ticked answer is still returned, but slot 7 keeps nothing.
TEST_F(DialogsTest, TickIsIgnoredWhenRememberingWasNotOffered) {
    ui_.QueueAnswer(mrYes, true);
    EXPECT_EQ(AskYesNo(7, false), mrYes);
    EXPECT_EQ(memory_.Answer(7), 0);
}

// Slots 0, negative and past 22 each show a dialog without the tick and keep nothing, as slot 1
// does.
TEST_F(DialogsTest, SlotsOutOfRangeBehaveLikeSlotOne) {
    for (int slot : {0, -3, 23, 1000}) {
        ui_.QueueAnswer(mrYes, true);
        EXPECT_EQ(AskYesNo(slot), mrYes);
        EXPECT_FALSE(ui_.dialogs.back().offer_remember) << slot;
        EXPECT_EQ(memory_.Answer(slot), 0) << slot;
    }
}

// Reset clears both the answer stored through a dialog in slot 20 and the one stored directly in
// slot 22, so slot 20 asks again.
TEST_F(DialogsTest, ResetForgetsEveryAnswer) {
    ui_.QueueAnswer(mrYes, true);
    AskYesNo(20);
    ASSERT_TRUE(memory_.Remember(22, mrOk));
    memory_.Reset();
    EXPECT_EQ(memory_.Encode(), std::string(22, '0'));

    ui_.QueueAnswer(mrNo, false);
    EXPECT_EQ(AskYesNo(20), mrNo);
    EXPECT_EQ(ui_.dialogs.size(), 2u);
}

TEST_F(DialogsTest, RememberedAnswerForAnotherButtonSetIsNotUsed) {
    // A "Yes" remembered for a slot whose dialog now offers only OK and Cancel must not answer.
    ASSERT_TRUE(memory_.Remember(9, mrYes));
    ui_.QueueAnswer(mrCancel, false);
    EXPECT_EQ(dialogs_.MyMessageDlg("Continue?", DlgAlign::Left, DlgKind::Warning, mbOK | mbCancel,
                                    mbOK, 9, true),
              mrCancel);
    // The remembered Yes is skipped: a dialog is shown and its Cancel is returned.
    EXPECT_EQ(ui_.dialogs.size(), 1u);
}

// Yes-to-all has no one-digit form, so ticking it keeps nothing and the encoding stays 22
// characters.
TEST_F(DialogsTest, YesToAllCannotBeRememberedInOneDigit) {
    ui_.QueueAnswer(mrYesToAll, true);
    EXPECT_EQ(dialogs_.MyMessageDlg("Overwrite?", DlgAlign::Left, DlgKind::Confirm,
                                    mbYes | mbNo | mbYesToAll, mbYes, 12, true),
              mrYesToAll);
    EXPECT_EQ(memory_.Answer(12), 0);
    EXPECT_EQ(memory_.Encode().size(), 22u);
}

// A button mask of 0 is shown as OK alone, and OK is returned.
TEST_F(DialogsTest, EmptyButtonSetShowsOk) {
    EXPECT_EQ(
        dialogs_.MyMessageDlg("Done.", DlgAlign::Left, DlgKind::Information, 0, mbOK, 1, false),
        mrOk);
    EXPECT_EQ(ui_.dialogs.at(0).buttons, unsigned{mbOK});
}

// --- DialogUserMR text ----------------------------------------------------------------------

// Started hidden, nobody can answer: the default button is taken at once and the log says so.
TEST_F(DialogsTest, UnattendedDialogTakesTheDefaultAnswerAndLogsIt) {
    // No dialog is shown while unattended: the default button's result comes back at once and one
    // log entry is written per question.
    dialogs_.SetUnattended(true);
    EXPECT_EQ(AskYesNo(1), mrNo);
    EXPECT_EQ(dialogs_.MyMessageDlg("Convert the database?\n\nPress Ok to continue, or Abort.",
                                    DlgAlign::Left, DlgKind::Warning, mbOK | mbAbort, mbOK, 1,
                                    false),
              mrOk);
    // A default that is not among the buttons: the first button is taken.
    EXPECT_EQ(dialogs_.MyMessageDlg("Stop?", DlgAlign::Left, DlgKind::Confirm, mbAbort | mbRetry,
                                    mbOK, 1, false),
              mrAbort);
    EXPECT_TRUE(ui_.dialogs.empty());
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[0].message,
              "No one to answer the question \"Delete the file?\" : its default answer No was "
              "taken");
    // A question of several lines is quoted by its first line followed by " ...", and this entry
    // is marked important.
    EXPECT_EQ(log_[1].message, "No one to answer the question \"Convert the database? ...\" : its "
                               "default answer OK was taken");
    EXPECT_TRUE(log_[1].important);
    EXPECT_NE(log_[2].message.find("default answer Abort was taken"), std::string::npos);

    // A remembered answer still answers first.
    memory_.Remember(20, mrYes);
    // A remembered answer in slot 20 is returned before the unattended default and adds no log
    // entry.
    EXPECT_EQ(AskYesNo(20), mrYes);
    EXPECT_EQ(log_.size(), 3u);

    // Back in attended mode, questions reach the interface again.
    dialogs_.SetUnattended(false);
    ui_.QueueAnswer(mrYes);
    EXPECT_EQ(AskYesNo(1), mrYes);
    EXPECT_EQ(ui_.dialogs.size(), 1u);
}

// Each slot is one digit at position slot - 1: OK in slot 2 writes 1, Yes in slot 20 writes 6 and
// No in slot 22 writes 7, giving "0100000000000000000607".
TEST(DialogMemoryTest, EncodeDecodeRoundTrip) {
    DialogMemory memory;
    ASSERT_TRUE(memory.Remember(2, mrOk));
    ASSERT_TRUE(memory.Remember(20, mrYes));
    ASSERT_TRUE(memory.Remember(22, mrNo));
    const std::string text = memory.Encode();
    EXPECT_EQ(text, "0100000000000000000607");

    const DialogMemory read = DialogMemory::Decode(text);
    EXPECT_EQ(read.Encode(), text);
    EXPECT_EQ(read.Answer(2), mrOk);
    EXPECT_EQ(read.Answer(20), mrYes);
    EXPECT_EQ(read.Answer(22), mrNo);
    EXPECT_EQ(read.Answer(3), 0);
}

// Decode reads up to 22 characters one by one. A short text is filled with 0, and a non-digit sets
// its slot to 0. The first digit is forced to 0, and characters past the 22nd are dropped. For "-1
// 6\t..." slot 1 '-' becomes 0, slot 2 keeps 1, slot 3 ' ' becomes 0 and slot 4 keeps 6.
TEST(DialogMemoryTest, MalformedTextReadsWhatParses) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "0000000000000000000000"},
        {"06", "0600000000000000000000"},                        // short: the rest is 0
        {"067x7", "0670700000000000000000"},                     // a bad character loses its slot
        {"9999999999999999999999", "0999999999999999999999"},    // slot 1 never holds an answer
        {"0000000000000000000006123", "0000000000000000000006"}, // extra text ignored
        {"-1 6\t\xff\xfe", "0106000000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DialogMemory::Decode(c.text).Encode(), c.expected) << '"' << c.text << '"';
    }
}

// Remember returns false and changes nothing for slots 1, 0 and 23 and for results mrNone,
// mrYesToAll and -1. Answer gives 0 for slots out of range.
TEST(DialogMemoryTest, RefusesSlotsAndResultsItCannotKeep) {
    DialogMemory memory;
    EXPECT_FALSE(memory.Remember(1, mrYes));
    EXPECT_FALSE(memory.Remember(0, mrYes));
    EXPECT_FALSE(memory.Remember(23, mrYes));
    EXPECT_FALSE(memory.Remember(5, mrNone));
    EXPECT_FALSE(memory.Remember(5, mrYesToAll));
    EXPECT_FALSE(memory.Remember(5, -1));
    EXPECT_EQ(memory.Encode(), std::string(22, '0'));
    EXPECT_EQ(memory.Answer(-1), 0);
    EXPECT_EQ(memory.Answer(99), 0);
}

// --- temporary message ----------------------------------------------------------------------

TEST_F(DialogsTest, SameMessageOnlyRestartsTheCountdown) {
    // A 3-second message after two ticks has 1 second left.
    dialogs_.ShowTempMsg("Scanning", TempMsgKind::Small, 3, true);
    dialogs_.OneSecondTick();
    dialogs_.OneSecondTick();
    EXPECT_EQ(dialogs_.TempMsgCountdown(), 1);

    // The same text and kind again restarts the countdown at 3. The shown-for count stays at 2,
    // the panel is not redrawn and nothing is logged again.
    dialogs_.ShowTempMsg("Scanning", TempMsgKind::Small, 3, true);
    EXPECT_EQ(dialogs_.TempMsgCountdown(), 3);
    EXPECT_EQ(dialogs_.TempMsgShownFor(), 2);
    EXPECT_EQ(ui_.panel.size(), 1u) << "the panel is not redrawn";
    EXPECT_EQ(log_.size(), 1u) << "the message is not logged twice";

    // From 3, two ticks leave 1, so the panel is still up.
    dialogs_.OneSecondTick();
    dialogs_.OneSecondTick();
    EXPECT_TRUE(ui_.panel_visible);
}

TEST_F(DialogsTest, SameTextInAnotherKindIsShownAgain) {
    // A message is the same only with the same kind, so the red one is drawn again.
    dialogs_.ShowTempMsg("Done", TempMsgKind::Small, 3, false);
    dialogs_.ShowTempMsg("Done", TempMsgKind::Red, 3, false);
    ASSERT_EQ(ui_.panel.size(), 2u);
    EXPECT_EQ(ui_.panel[1].kind, TempMsgKind::Red);
}

// With 3 seconds the panel survives two ticks and goes at the third, leaving the message text
// empty.
TEST_F(DialogsTest, CountdownHidesAtZero) {
    dialogs_.ShowTempMsg("Playlist Shuffle On", TempMsgKind::Small, 3, false);
    EXPECT_TRUE(ui_.panel_visible);
    EXPECT_EQ(ui_.panel_text, "Playlist Shuffle On");
    dialogs_.OneSecondTick();
    dialogs_.OneSecondTick();
    EXPECT_TRUE(ui_.panel_visible);
    dialogs_.OneSecondTick();
    EXPECT_FALSE(ui_.panel_visible);
    EXPECT_FALSE(dialogs_.TempMsgVisible());
    EXPECT_EQ(dialogs_.TempMsg(), "");

    // Once hidden, the same text is a new message again.
    dialogs_.ShowTempMsg("Playlist Shuffle On", TempMsgKind::Small, 3, false);
    // After hiding, the text counts as new, so its shown-for count starts again at 0.
    EXPECT_TRUE(ui_.panel_visible);
    EXPECT_EQ(dialogs_.TempMsgShownFor(), 0);
}

TEST_F(DialogsTest, NoLimitStaysAndZeroSecondsGoesAtNextTick) {
    // kNoLimit never counts down, though shown-for still counts every tick. With 0 seconds the
    // message shows now and goes at the next tick.
    dialogs_.ShowTempMsg("Initializing", TempMsgKind::Small, Dialogs::kNoLimit, false);
    for (int i = 0; i < 100; ++i) {
        dialogs_.OneSecondTick();
    }
    EXPECT_TRUE(ui_.panel_visible);
    EXPECT_EQ(dialogs_.TempMsgShownFor(), 100);

    dialogs_.ShowTempMsg("Gone soon", TempMsgKind::Small, 0, false);
    EXPECT_TRUE(ui_.panel_visible);
    dialogs_.OneSecondTick();
    EXPECT_FALSE(ui_.panel_visible);
}

TEST_F(DialogsTest, EmptyMessageHidesThePanel) {
    // Empty text hides the panel whatever its kind or seconds, and is not logged, so only
    // "Working" is.
    dialogs_.ShowTempMsg("Working", TempMsgKind::Large, Dialogs::kNoLimit, true);
    dialogs_.ShowTempMsg("", TempMsgKind::Red, 5, true);
    EXPECT_FALSE(ui_.panel_visible);
    EXPECT_FALSE(dialogs_.TempMsgVisible());
    EXPECT_EQ(log_.size(), 1u) << "an empty message is not logged";
}

TEST_F(DialogsTest, LoggingWhenAskedAndAlwaysForRed) {
    // Lime is not logged without the flag, Small is logged when asked and Red always is; every
    // entry is stamped and none is important.
    dialogs_.ShowTempMsg("quiet", TempMsgKind::Lime, 3, false);
    dialogs_.ShowTempMsg("asked", TempMsgKind::Small, 3, true);
    dialogs_.ShowTempMsg("red", TempMsgKind::Red, 3, false);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].message, "asked");
    EXPECT_EQ(log_[1].message, "red");
    for (const LogEntry& entry : log_) {
        EXPECT_TRUE(entry.stamp);
        EXPECT_FALSE(entry.important);
    }
}

// Hiding a message early keeps it a little longer: shown 0 ticks leaves 2 seconds, 1 or 2 ticks
// leave 1, and 3 or more hide it at once.
TEST_F(DialogsTest, HideKeepsAYoungMessageForTwoSeconds) {
    struct Case {
        int shown_for; // ticks before HideTempMsg
        int countdown; // countdown left after HideTempMsg; 0 = hidden at once
    };
    const Case cases[] = {{0, 2}, {1, 1}, {2, 1}, {3, 0}, {5, 0}};
    for (const Case& c : cases) {
        // The empty message first hides the previous case, so "Copying" is new again and its
        // shown-for count restarts from 0.
        dialogs_.ShowTempMsg("", TempMsgKind::Small, 0, false);
        dialogs_.ShowTempMsg("Copying", TempMsgKind::Small, 30, false);
        for (int i = 0; i < c.shown_for; ++i) {
            dialogs_.OneSecondTick();
        }
        dialogs_.HideTempMsg(false);
        if (c.countdown == 0) {
            EXPECT_FALSE(ui_.panel_visible) << c.shown_for;
            continue;
        }
        EXPECT_TRUE(ui_.panel_visible) << c.shown_for;
        EXPECT_EQ(dialogs_.TempMsgCountdown(), c.countdown) << c.shown_for;
        for (int i = 0; i < c.countdown; ++i) {
            EXPECT_TRUE(ui_.panel_visible) << c.shown_for;
            dialogs_.OneSecondTick();
        }
        EXPECT_FALSE(ui_.panel_visible) << c.shown_for;
    }
}

// A forced hide and a message with no limit both go at once. Hiding an already hidden panel makes
// no interface call.
TEST_F(DialogsTest, HideIsImmediateWhenForcedOrWithoutCountdown) {
    dialogs_.ShowTempMsg("Copying", TempMsgKind::Small, 30, false);
    dialogs_.HideTempMsg(true);
    EXPECT_FALSE(ui_.panel_visible);

    dialogs_.ShowTempMsg("Progress 10%", TempMsgKind::Small, Dialogs::kNoLimit, false);
    dialogs_.HideTempMsg(false);
    EXPECT_FALSE(ui_.panel_visible);

    const std::size_t calls = ui_.panel.size();
    dialogs_.HideTempMsg(false);
    dialogs_.HideTempMsg(true);
    EXPECT_EQ(ui_.panel.size(), calls) << "hiding a hidden panel does nothing";
}

// --- busy cursor ----------------------------------------------------------------------------

TEST_F(DialogsTest, BusyCursorNests) {
    // Only the step from 0 to 1 and back from 1 to 0 reaches the interface, so busy_calls records
    // true and then false.
    dialogs_.BeginBusy();
    dialogs_.BeginBusy();
    EXPECT_TRUE(ui_.busy_cursor);
    dialogs_.EndBusy();
    EXPECT_TRUE(ui_.busy_cursor);
    EXPECT_EQ(dialogs_.BusyCount(), 1);
    dialogs_.EndBusy();
    EXPECT_FALSE(ui_.busy_cursor);
    EXPECT_EQ(ui_.busy_calls, (std::vector<bool>{true, false}));

    // An unmatched EndBusy must not swallow the next BeginBusy.
    dialogs_.EndBusy();
    EXPECT_EQ(dialogs_.BusyCount(), 0);
    dialogs_.BeginBusy();
    EXPECT_TRUE(ui_.busy_cursor);
}

} // namespace
} // namespace jk::core
