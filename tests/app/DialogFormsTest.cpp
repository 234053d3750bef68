/*
 * Drives the message dialog, the user interface wrapper that asks through it, the temporary
 * message panel and the caption editor with real Qt events, and checks what each shows and
 * returns. One QApplication serves every test: the suite setup creates it when none exists, and
 * the global environment deletes it at the end. Modal checks queue their clicks and keys through
 * WhenShown before calling Execute, so they run inside the dialog's own loop, and the test reads
 * the returned result afterwards. Layout checks show the widget and process events first, because
 * positions are only settled then.
 */
#include "QtUserInterface.h"
#include "TModalTextEdit.h"
#include "TMyMessageDlgForm.h"
#include "TTempMsgPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace jk::app {
namespace {

using namespace jk::core;

// Deletes the application after the last test, while Qt's own globals still exist; left to the
// exit handlers, its destruction would touch input devices and font caches already torn down.
class QtApplicationCleanup : public ::testing::Environment {
public:
    // When no test created an application, instance() is null and the delete does nothing.
    void TearDown() override { delete QApplication::instance(); }
};
// Registration runs during static initialisation; gtest owns the environment object from then on.
const ::testing::Environment* const kQtCleanup =
    ::testing::AddGlobalTestEnvironment(new QtApplicationCleanup);

class DialogFormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The check reuses an application that another suite in the same test binary has already
        // created.
        if (QApplication::instance() == nullptr) {
            // QApplication keeps references to argc and argv for its whole life, so they are
            // statics rather than locals.
            static int argc = 1;
            static char name[] = "jk_app_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv); // deleted by QtApplicationCleanup
        }
    }

    // Runs `action` once the next modal loop is running.
    static void WhenShown(std::function<void()> action) {
        // A zero-delay single-shot timer fires only once an event loop runs, which here is the
        // modal loop started by the Execute that follows; the action is moved into the lambda so
        // that it outlives this call.
        QTimer::singleShot(0, [action = std::move(action)] { action(); });
    }

    static std::vector<QString> Captions(const TMyMessageDlgForm& form) {
        std::vector<QString> captions;
        for (const QPushButton* button : form.Buttons()) {
            // Mnemonic ampersands are stripped so captions compare as shown, for example "&No"
            // becomes "No".
            captions.push_back(button->text().remove(QLatin1Char('&')));
        }
        return captions;
    }
};

// --- message dialog -------------------------------------------------------------------------

TEST_F(DialogFormsTest, ButtonsArePlacedFromTheRightInOrderOfConsideration) {
    struct Case {
        unsigned buttons;
        std::vector<QString> left_to_right;
    };
    // Each case pairs a button mask with the captions expected from left to right. The
    // expectations show that some flags yield no button of their own: with six flags set, only No,
    // OK and Cancel appear, and a mask of 0 still gives an OK button.
    const std::vector<Case> cases = {
        {mbYes | mbNo | mbCancel, {"Yes", "No", "Cancel"}},
        {mbOK | mbCancel, {"OK", "Cancel"}},
        {mbYes | mbNo, {"Yes", "No"}},
        {mbNoToAll | mbYesToAll, {"Yes", "No"}},
        {mbAbort | mbRetry | mbIgnore, {"Ignore", "Retry", "Abort"}},
        {mbYes | mbNo | mbOK | mbCancel | mbHelp | mbAll, {"No", "OK", "Cancel"}},
        {mbHelp | mbAll | mbYes, {"Help", "All", "Yes"}},
        {0, {"OK"}},
    };
    for (const Case& c : cases) {
        TMyMessageDlgForm form("Message", DlgAlign::Left, DlgKind::Confirm, c.buttons, mbOK, false);
        EXPECT_EQ(Captions(form), c.left_to_right) << c.buttons;

        // Button positions are only valid once the form is shown and its pending layout events are
        // processed.
        form.show();
        QApplication::processEvents();
        // Strictly increasing x confirms that Buttons() lists the buttons in on-screen
        // left-to-right order.
        for (std::size_t i = 1; i < form.Buttons().size(); ++i) {
            EXPECT_LT(form.Buttons()[i - 1]->x(), form.Buttons()[i]->x()) << c.buttons;
        }
        form.hide();
    }
}

TEST_F(DialogFormsTest, CaptionAlignmentAndPlainMessage) {
    const std::pair<DlgKind, QString> kinds[] = {
        {DlgKind::Warning, "Warning"},
        {DlgKind::Error, "Error"},
        {DlgKind::Information, "Information"},
        {DlgKind::Confirm, "Confirm"},
        {DlgKind::Important, "Important - Please Read"},
    };
    for (const auto& [kind, caption] : kinds) {
        // The markup in the message checks that it is shown as plain text, not rendered as bold.
        TMyMessageDlgForm form("<b>x</b>", DlgAlign::Right, kind, mbOK, mbOK, false);
        EXPECT_EQ(form.windowTitle(), caption);
        EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(form.MessageLabel()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(form.MessageLabel()->wordWrap());
        EXPECT_TRUE(form.MessageLabel()->alignment().testFlag(Qt::AlignRight));
    }
}

TEST_F(DialogFormsTest, DefaultButtonHasTheFocus) {
    TMyMessageDlgForm form("Delete?", DlgAlign::Centre, DlgKind::Confirm, mbYes | mbNo, mbNo, true);
    QPushButton* focused = nullptr;
    // The focus widget is read inside the modal loop; reject then closes the form so that Execute
    // returns.
    WhenShown([&] {
        focused = qobject_cast<QPushButton*>(form.focusWidget());
        form.reject();
    });
    form.Execute();
    ASSERT_NE(focused, nullptr);
    // The default button was given as mbNo, and its caption keeps its mnemonic "&".
    EXPECT_EQ(focused->text(), "&No");
    EXPECT_TRUE(focused->isDefault());
}

TEST_F(DialogFormsTest, AtMostOneRememberBoxIsChecked) {
    TMyMessageDlgForm form("Delete?", DlgAlign::Left, DlgKind::Confirm, mbYes | mbNo | mbCancel,
                           mbYes, true);
    // The label and the boxes exist because the last constructor argument offers remembering.
    ASSERT_NE(form.findChild<QLabel*>("RememberLbl"), nullptr);
    EXPECT_EQ(form.findChild<QLabel*>("RememberLbl")->text(),
              "To bypass this dialogue, check the button to be used as the default.");
    std::vector<QCheckBox*> boxes;
    for (const QPushButton* button : form.Buttons()) {
        boxes.push_back(form.RememberBox(button));
        ASSERT_NE(boxes.back(), nullptr);
    }
    form.show();
    QApplication::processEvents();

    // Ticking box 2 after box 0 clears box 0, and a second click on box 2 leaves none ticked, so
    // the boxes exclude each other yet can all be cleared.
    QTest::mouseClick(boxes[0], Qt::LeftButton);
    QTest::mouseClick(boxes[2], Qt::LeftButton);
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_FALSE(boxes[1]->isChecked());
    EXPECT_TRUE(boxes[2]->isChecked());
    QTest::mouseClick(boxes[2], Qt::LeftButton);
    for (const QCheckBox* box : boxes) {
        EXPECT_FALSE(box->isChecked());
    }
}

TEST_F(DialogFormsTest, NoRememberBoxesUnlessOffered) {
    TMyMessageDlgForm form("Delete?", DlgAlign::Left, DlgKind::Confirm, mbYes | mbNo, mbYes, false);
    EXPECT_EQ(form.findChild<QLabel*>("RememberLbl"), nullptr);
    EXPECT_TRUE(form.findChildren<QCheckBox*>().isEmpty());

    // Help answers nothing and "Yes to all" cannot be stored, so neither gets a box.
    TMyMessageDlgForm offered("Copy?", DlgAlign::Left, DlgKind::Confirm, mbYesToAll | mbHelp | mbNo,
                              mbNo, true);
    // Help comes first, and the yes-to-all flag shows the caption "Yes"; only the real No button
    // gets a box.
    ASSERT_EQ(Captions(offered), (std::vector<QString>{"Help", "Yes", "No"}));
    EXPECT_EQ(offered.RememberBox(offered.Buttons()[0]), nullptr);
    EXPECT_EQ(offered.RememberBox(offered.Buttons()[1]), nullptr);
    EXPECT_NE(offered.RememberBox(offered.Buttons()[2]), nullptr);
}

TEST_F(DialogFormsTest, PressedButtonGivesItsResultAndItsBoxOnly) {
    struct Case {
        int tick;  // index of the ticked box, -1 for none
        int press; // index of the pressed button
        int result;
        bool remember;
    };
    // Buttons left to right: Yes, No, Cancel.
    const Case cases[] = {
        {-1, 0, mrYes, false},
        {0, 0, mrYes, true},
        {0, 1, mrNo, false},
        {2, 2, mrCancel, true},
    };
    // A fresh form for each case keeps a ticked box from carrying over into the next case.
    for (const Case& c : cases) {
        TMyMessageDlgForm form("Replace?", DlgAlign::Left, DlgKind::Confirm,
                               mbYes | mbNo | mbCancel, mbYes, true);
        // The box is ticked before the button is pressed, and RememberChecked is true only when
        // the ticked box belongs to the pressed button: ticking Yes's box and then pressing No
        // gives mrNo and false.
        WhenShown([&] {
            if (c.tick >= 0) {
                QTest::mouseClick(form.RememberBox(form.Buttons()[c.tick]), Qt::LeftButton);
            }
            QTest::mouseClick(form.Buttons()[c.press], Qt::LeftButton);
        });
        EXPECT_EQ(form.Execute(), c.result) << c.tick << ' ' << c.press;
        EXPECT_EQ(form.RememberChecked(), c.remember) << c.tick << ' ' << c.press;
        // Execute returns with the form already hidden.
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(DialogFormsTest, HelpClosesWithItsOwnResultAndEscapeAsCancel) {
    TMyMessageDlgForm help("Read this", DlgAlign::Left, DlgKind::Important, mbOK | mbHelp, mbOK,
                           true);
    WhenShown([&] {
        // The buttons are Help and OK, so index 1 is OK's box; pressing Help still returns mrHelp,
        // and its own button has no box, so nothing is remembered.
        QTest::mouseClick(help.RememberBox(help.Buttons()[1]), Qt::LeftButton); // OK's box
        QTest::mouseClick(help.Buttons()[0], Qt::LeftButton);                   // Help
    });
    EXPECT_EQ(help.Execute(), mrHelp);
    EXPECT_FALSE(help.RememberChecked());

    TMyMessageDlgForm escape("Continue?", DlgAlign::Left, DlgKind::Warning, mbYes | mbNo, mbYes,
                             false);
    // Escape gives mrCancel even though the form has no Cancel button.
    WhenShown([&] { QTest::keyClick(&escape, Qt::Key_Escape); });
    EXPECT_EQ(escape.Execute(), mrCancel);
}

TEST_F(DialogFormsTest, QtUserInterfaceAsksThroughTheForm) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    QtUserInterface ui(&window, nullptr);
    // activeModalWidget finds the form that ShowMessageDlg opens; with Retry and Cancel, index 1
    // is Cancel, and its ticked box comes back through the remember out-parameter.
    WhenShown([] {
        auto* form = qobject_cast<TMyMessageDlgForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Error");
        EXPECT_EQ(form->MessageLabel()->text(), "Disk full");
        QTest::mouseClick(form->RememberBox(form->Buttons()[1]), Qt::LeftButton);
        QTest::mouseClick(form->Buttons()[1], Qt::LeftButton);
    });
    bool remember = false;
    EXPECT_EQ(ui.ShowMessageDlg("Disk full", DlgAlign::Left, DlgKind::Error, mbRetry | mbCancel,
                                mbRetry, true, remember),
              mrCancel);
    EXPECT_TRUE(remember);
}

TEST_F(DialogFormsTest, BusyCursorIsSetOnceAndRestored) {
    {
        QtUserInterface ui(nullptr, nullptr);
        // A second true stacks no extra override cursor: a single false removes it entirely, and a
        // further false changes nothing.
        ui.SetBusyCursor(true);
        ui.SetBusyCursor(true);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ui.SetBusyCursor(false);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ui.SetBusyCursor(false);

        // The cursor is left busy here, so when ui is destroyed at the end of this block, its
        // destructor must restore the cursor.
        ui.SetBusyCursor(true);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "destruction restores the cursor";
}

// --- temporary message panel ----------------------------------------------------------------

TEST_F(DialogFormsTest, PanelShowsKindLookCentredInFront) {
    QWidget window;
    window.resize(600, 400);
    auto* other = new QLabel("library", &window);
    TTempMsgPanel panel(&window);
    panel.resize(400, 60);
    // The label is raised above the panel before showing, so the front check below tests that
    // ShowMessage itself raises the panel.
    other->raise();
    window.show();

    // For each kind: its font size in points and its text colour.
    const std::tuple<TempMsgKind, int, QColor> kinds[] = {
        {TempMsgKind::Large, 10, QColor(0, 255, 255)},
        {TempMsgKind::Small, 8, QColor(0, 255, 255)},
        {TempMsgKind::Lime, 8, QColor(0, 255, 0)},
        {TempMsgKind::Red, 8, QColor(255, 0, 0)},
    };
    for (const auto& [kind, points, colour] : kinds) {
        panel.ShowMessage("Short", kind);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.font().pointSize(), points);
        EXPECT_EQ(panel.palette().color(QPalette::WindowText), colour);
    }
    EXPECT_EQ(panel.geometry().center(), window.rect().center());
    // Raising a widget moves it to the end of its parent's children, which is what is checked
    // here.
    EXPECT_EQ(window.children().last(), &panel) << "raised in front of its siblings";

    // "^" in a message marks a line break.
    panel.ShowMessage("Line one^Line two", TempMsgKind::Small);
    EXPECT_EQ(panel.text(), "Line one\nLine two");

    // An empty message hides the panel instead of showing an empty one.
    panel.ShowMessage("", TempMsgKind::Small);
    EXPECT_FALSE(panel.isVisible());
}

// The panel lies over rows of a list: a click there selects the row beneath and hides the panel.
TEST_F(DialogFormsTest, PanelNeverStandsBetweenTheUserAndTheRowsItCovers) {
    QWidget window;
    window.resize(600, 400);
    auto* list = new QListWidget(&window);
    list->resize(600, 400);
    for (int i = 0; i < 40; ++i) {
        list->addItem(QString("Track %1").arg(i));
    }
    TTempMsgPanel panel(&window);
    window.show();
    // The check waits for the window to be exposed, so that childAt and the synthetic click use
    // real on-screen geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    panel.ShowMessage("Database cleaned up - see event log", TempMsgKind::Large);
    ASSERT_TRUE(panel.isVisible());
    const QPoint centre = panel.geometry().center();
    // What a click at the panel's centre reaches is the list, not the panel.
    QWidget* target = window.childAt(centre);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target, list->viewport());
    // The window point is mapped into viewport coordinates, because itemAt and the click both need
    // them there.
    const QPoint at = list->viewport()->mapFrom(&window, centre);
    QListWidgetItem* row = list->itemAt(at);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    EXPECT_TRUE(row->isSelected());
    // The panel hides on the click even though the click went to the list.
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(DialogFormsTest, PanelShrinksFontForLongMultiLineMessage) {
    QWidget window;
    window.resize(600, 400);
    TTempMsgPanel panel(&window);
    panel.resize(400, 50);
    window.show();

    // Gives the line height of the application font at a given point size.
    const auto line_spacing = [](int points) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        return QFontMetrics(font).lineSpacing();
    };
    const int height = panel.contentsRect().height();
    // Enough lines not to fit at the large size, few enough to fit at the smallest.
    const int lines = height / line_spacing(10) + 1;
    // The test needs the lines to fit at the smallest size; otherwise no shrink could satisfy the
    // checks below.
    ASSERT_LE(lines * line_spacing(TTempMsgPanel::kMinPointSize), height);
    QString message = "Line 1";
    for (int i = 2; i <= lines; ++i) {
        message += QStringLiteral("^Line %1").arg(i);
    }

    panel.ShowMessage(message, TempMsgKind::Large);
    const int shrunk = panel.font().pointSize();
    EXPECT_LT(shrunk, 10);
    // Together with the next check, this pins the font to the largest size at which all the lines
    // fit.
    EXPECT_LE(lines * line_spacing(shrunk), height) << "the lines fit";
    EXPECT_GT(lines * line_spacing(shrunk + 1), height) << "shrunk no more than needed";

    // Far too many lines: the font stops at the smallest size.
    panel.ShowMessage("1^2^3^4^5^6^7^8^9^10^11^12^13^14^15^16^17^18^19^20", TempMsgKind::Small);
    // Twenty lines cannot fit, so the size is clamped at kMinPointSize rather than going lower.
    EXPECT_EQ(panel.font().pointSize(), TTempMsgPanel::kMinPointSize);

    // A short message after a shrunk one starts again at the kind's size.
    panel.ShowMessage("Done", TempMsgKind::Small);
    // The shrunk size is not kept: the Small kind's 8 points apply again.
    EXPECT_EQ(panel.font().pointSize(), 8);
}

// --- caption editor -------------------------------------------------------------------------

TEST_F(DialogFormsTest, CaptionEditorEnterReturnsTrimmedText) {
    TModalTextEdit edit;
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(edit.hasFrame());
    QString shown;
    WhenShown([&] {
        shown = edit.text();
        QTest::keyClicks(&edit, "  Rock & Roll  ");
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    // The doubled "&&" opens as a single "&". The expected result shows that the typed text
    // replaces the opening text and that Enter trims the spaces around it.
    EXPECT_EQ(edit.Execute(100, 120, 50, "Old && Gold", QFont()), "Rock & Roll");
    EXPECT_EQ(shown, "Old & Gold");
    EXPECT_FALSE(edit.isVisible());
}

TEST_F(DialogFormsTest, CaptionEditorCancelReturnsTextAsOpened) {
    // Each way of cancelling returns the opening text with "&&" unescaped and its outer spaces
    // kept, so cancelling does not trim.
    const std::function<void(TModalTextEdit&)> cancels[] = {
        [](TModalTextEdit& e) { QTest::keyClick(&e, Qt::Key_Escape); },
        [](TModalTextEdit& e) { QTest::keyClick(&e, Qt::Key_F2); },
        [](TModalTextEdit& e) { QTest::mouseRelease(&e, Qt::RightButton); },
        [](TModalTextEdit& e) { e.hide(); }, // a click elsewhere closes the popup
    };
    for (const auto& cancel : cancels) {
        TModalTextEdit edit;
        WhenShown([&] {
            QTest::keyClicks(&edit, "something else");
            cancel(edit);
        });
        EXPECT_EQ(edit.Execute(10, 100, 10, " Jazz && Blues ", QFont()), " Jazz & Blues ");
    }
}

TEST_F(DialogFormsTest, CaptionEditorLimitsLengthAndHonoursDisabled) {
    QString result;
    // EditCaption opens the editor as a popup, which activePopupWidget finds once the loop runs.
    WhenShown([] {
        auto* edit = qobject_cast<TModalTextEdit*>(QApplication::activePopupWidget());
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QString(40, QLatin1Char('x')));
        QTest::keyClick(edit, Qt::Key_Enter);
    });
    result = EditCaption(0, 150, 0, "View", QFont(), false);
    // The forty typed characters are cut to kMaxLength.
    EXPECT_EQ(result, QString(TModalTextEdit::kMaxLength, QLatin1Char('x')));

    // With the last argument true, no popup opens, and the opening text comes back with "&&"
    // unescaped.
    EXPECT_EQ(EditCaption(0, 150, 0, "Drum && Bass", QFont(), true), "Drum & Bass");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
} // namespace jk::app
