/*
 * Tests the main window built from the fixture's one-track library: which panels and lists exist,
 * how the visual slots and column widths follow the window's size, that dialog text and the lit
 * level button can be told apart by contrast, and how closing, the power button and a stop file
 * end the program. Each test makes a TMainForm from info_, usually runs ProgramInit, and ends with
 * ShutDownProgram on its Box. DrawnContrast rates readability from a grab of a widget, using the
 * program's ContrastRatio.
 */
#include "ProgramColours.h"
#include "TLibraryPanes.h"
#include "TLogDisplayForm.h"
#include "TMainForm.h"
#include "TMaintPanel.h"
#include "TMyMessageDlgForm.h"
#include "TPlayerPanel.h"
#include "TTempMsgPanel.h"

#include "core/EventLog.h"

#include "MainFormFixture.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace jk;

namespace {

// The contrast between the text drawn in `area` of `image` and its background: the most common
// colour is the background, the pixel that differs most from it is the core of a glyph.
double DrawnContrast(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    // Bounds are inclusive, so every pixel of the area is counted.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        // Only a strictly larger count replaces the background, so on a tie the lowest QRgb wins,
        // as the map iterates in ascending order.
        if (count > most) {
            most = count;
            background = colour;
        }
    }
    // Starting at 1.0, an area of one colour returns 1.0 unless ContrastRatio of a colour with
    // itself is larger.
    double best = 1.0;
    for (const auto& [colour, count] : counts) {
        best = std::max(best, app::ContrastRatio(QColor(colour), QColor(background)));
    }
    return best;
}

using MainFormTest = jk::test::MainFormFixture;

TEST_F(MainFormTest, WindowHasEveryPanelLaterFeaturesFill) {
    app::TMainForm form(info_, nullptr);
    form.resize(1280, 800);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    for (const char* name : {"PlayerPnl", "VisualPanel1", "VisualPanel2", "VisualPanel3",
                             "VisualPanel4", "LibraryMasterPnl", "LibHdrPnl", "ViewBtnPnl",
                             "PlaylistMasterPnl", "PlayListHdrPnl", "MaintBtnPnl"}) {
        // Each panel is found by object name as a QFrame; a panel of another type would not be
        // found.
        EXPECT_NE(form.findChild<QFrame*>(name), nullptr) << name;
    }
    for (const char* name : {"LibTree", "TrackList", "PlayList", "SavedList"}) {
        auto* list = form.findChild<QTreeView*>(name);
        ASSERT_NE(list, nullptr) << name;
        EXPECT_TRUE(list->isVisible()) << name;
    }
    // The visual slots follow the window width.
    EXPECT_TRUE(form.PlayerPnl->VisualPanel4->isVisible());
    form.resize(900, 700);
    QApplication::processEvents();
    // At 900 wide the second visual slot still shows and the third does not; at 1280 the fourth
    // shows.
    EXPECT_TRUE(form.PlayerPnl->VisualPanel2->isVisible());
    EXPECT_FALSE(form.PlayerPnl->VisualPanel3->isVisible());
    form.Box().ShutDownProgram();
}

TEST_F(MainFormTest, MessageDialogsOverTheWindowAreReadable) {
    app::TMainForm form(info_, nullptr);
    form.show();
    for (const core::DlgKind kind : {core::DlgKind::Important, core::DlgKind::Confirm}) {
        app::TMyMessageDlgForm dialog("There are no tracks in the library yet.\n\nSearch now ?",
                                      core::DlgAlign::Left, kind, core::mbOK | core::mbHelp,
                                      core::mbOK, true, &form);
        dialog.show();
        QApplication::processEvents();
        const QImage image = dialog.grab().toImage();
        std::vector<QWidget*> texts;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // Labels holding a pixmap are icons, not text, and are left out.
            if (label->pixmap().isNull()) {
                texts.push_back(label);
            }
        }
        for (QPushButton* button : dialog.Buttons()) {
            texts.push_back(button);
        }
        // texts.size() is unsigned, hence 4u; at least the message label and two buttons plus one
        // more are expected.
        ASSERT_GE(texts.size(), 4u);
        for (QWidget* text : texts) {
            const QRect area(text->mapTo(&dialog, QPoint(0, 0)), text->size());
            // The 2-pixel inset trims frames and borders so only the text and its background are
            // sampled; 4.5 is the threshold every text widget must reach.
            EXPECT_GE(DrawnContrast(image, area.adjusted(2, 2, -2, -2)), 4.5)
                << text->objectName().toStdString();
        }
        dialog.hide();
    }
    form.Box().ShutDownProgram();
}

TEST_F(MainFormTest, DefaultWidthsAt1024ShowNamesTitlesAndTimes) {
    app::TMainForm form(info_, nullptr);
    form.resize(1024, 720);
    // Default widths are set before showing, at a 1024-wide window.
    form.SetDefaultPaneWidths();
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    QApplication::processEvents();
    const QFontMetrics metrics(form.LibraryMasterPnl->TrackList->font());
    const QHeaderView* tree = form.LibraryMasterPnl->LibTree->header();
    const QHeaderView* tracks = form.LibraryMasterPnl->TrackList->header();
    // Names and titles as long as these show whole (beside the tree's indent and icon).
    EXPECT_GE(tree->sectionSize(0), metrics.horizontalAdvance("Miles Haverford Trio") + 40);
    EXPECT_GE(tracks->sectionSize(0),
              metrics.horizontalAdvance("03 Harbour Lights Are Burning Tonight"));
    EXPECT_GE(tree->sectionSize(7), metrics.horizontalAdvance("1:02:33"));
    EXPECT_GE(tracks->sectionSize(6), metrics.horizontalAdvance("12:34"));
    // Columns that are mostly empty take no room until the user widens them.
    for (const int column : {1, 2, 4, 5, 6}) {
        EXPECT_EQ(tree->sectionSize(column), 0) << "tree column " << column;
    }
    for (const int column : {3, 4, 7, 8, 9, 10, 11}) {
        EXPECT_EQ(tracks->sectionSize(column), 0) << "track list column " << column;
    }
    // Nothing to scroll sideways.
    EXPECT_LE(tree->length(), form.LibraryMasterPnl->LibTree->viewport()->width());
    EXPECT_LE(tracks->length(), form.LibraryMasterPnl->TrackList->viewport()->width());
    form.Box().ShutDownProgram();
}

TEST_F(MainFormTest, TwoLineViewButtonCaptionsFit) {
    app::TMainForm form(info_, nullptr);
    form.resize(1024, 720);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    QApplication::processEvents();
    int two_line = 0;
    for (const QToolButton* button :
         form.LibraryMasterPnl->ViewBtnPnl->findChildren<QToolButton*>()) {
        // Only visible view buttons whose caption holds a line break are checked; each must be
        // tall enough for its own size hint.
        if (button->objectName().startsWith("ViewButton") && button->isVisible() &&
            button->text().contains('\n')) {
            ++two_line;
            EXPECT_LE(button->sizeHint().height(), button->height())
                << button->text().toStdString();
        }
    }
    EXPECT_GT(two_line, 0); // "Search Result" takes two lines
    form.Box().ShutDownProgram();
}

TEST_F(MainFormTest, LevelButtonsShowWhichLevelIsOn) {
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    QApplication::processEvents();
    QTest::mouseClick(form.LibraryMasterPnl->AllArtistsBtn, Qt::LeftButton);
    ASSERT_TRUE(form.LibraryMasterPnl->AllArtistsBtn->isChecked());
    ASSERT_FALSE(form.LibraryMasterPnl->AllTracksBtn->isChecked());
    // The face of the button that is on differs from the others, where no text is drawn.
    const auto face = [](QPushButton* button) {
        // Column 2 at mid-height lies inside the border but outside the caption text, so it
        // samples the button's face colour.
        return button->grab().toImage().pixelColor(2, button->height() / 2);
    };
    const QColor on = face(form.LibraryMasterPnl->AllArtistsBtn);
    const QColor off = face(form.LibraryMasterPnl->AllTracksBtn);
    // The lit face must differ from the unlit one by a ratio of at least 1.5, and the newly lit
    // button must take exactly the same colour.
    EXPECT_GE(app::ContrastRatio(on, off), 1.5);
    QTest::mouseClick(form.LibraryMasterPnl->AllTracksBtn, Qt::LeftButton);
    ASSERT_TRUE(form.LibraryMasterPnl->AllTracksBtn->isChecked());
    EXPECT_EQ(face(form.LibraryMasterPnl->AllTracksBtn), on);
    form.Box().ShutDownProgram();
}

TEST_F(MainFormTest, CloseWhileAnotherWindowIsActiveSaysWhy) {
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    form.EventLogBtnClick();
    auto* log = form.findChild<app::TLogDisplayForm*>();
    ASSERT_NE(log, nullptr);
    QApplication::setActiveWindow(log);
    if (QApplication::activeWindow() != log) {
        GTEST_SKIP() << "the platform plug-in does not activate windows";
    }
    // The close is refused: the window stays, shut-down does not start, and the temporary message
    // names the active window.
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Box().Terminating());
    EXPECT_TRUE(form.TempMsgPnl->isVisible());
    EXPECT_TRUE(form.TempMsgPnl->text().contains(log->windowTitle()))
        << form.TempMsgPnl->text().toStdString();
    form.Box().ShutDownProgram();
}

TEST_F(MainFormTest, MaintenancePanelOpensTheEventLogWindow) {
    app::TMainForm form(info_, nullptr);
    form.show();
    ASSERT_TRUE(form.ProgramInit());
    EXPECT_FALSE(form.PlayerPnl->MaintBtnPnl->isVisible());
    QTest::mouseClick(form.PlayerPnl->OpenMaintPanelBtn, Qt::LeftButton);
    EXPECT_TRUE(form.PlayerPnl->MaintBtnPnl->isVisible());
    // No maintenance window is open until the event-log button is pressed.
    EXPECT_TRUE(form.MaintWindowOpen() == false);

    QTest::mouseClick(form.PlayerPnl->MaintBtnPnl->EventLogBtn, Qt::LeftButton);
    auto* log = form.findChild<app::TLogDisplayForm*>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(form.MaintWindowOpen());

    // The first press of the power button only closes the open windows.
    form.PowerBtnClick();
    QApplication::processEvents();
    EXPECT_FALSE(form.Box().Terminating());
    QTest::mouseClick(form.PlayerPnl->OpenMaintPanelBtn, Qt::LeftButton);
    EXPECT_FALSE(form.PlayerPnl->MaintBtnPnl->isVisible());
    form.PowerBtnClick();
    EXPECT_TRUE(form.Box().Terminating());
}

TEST_F(MainFormTest, StopMarkerClosesTheWindow) {
    // Made on the heap so it can be deleted after it closes itself.
    auto* form = new app::TMainForm(info_, nullptr);
    form->show();
    ASSERT_TRUE(form->ProgramInit());
    // An empty "Stop" file in the user-files folder is what the tick looks for.
    std::ofstream(info_.folders.user_files_folder + "Stop").close();
    form->Box().OneSecondTick();
    // The shut-down and the close are queued behind the tick.
    for (int i = 0; i < 10 && form->isVisible(); ++i) {
        // At most ten passes of the event loop, stopping as soon as the window hides.
        QApplication::processEvents();
    }
    EXPECT_TRUE(form->Box().Terminating());
    EXPECT_FALSE(form->isVisible());
    // The stop leaves a "Stopped" file in the same folder.
    EXPECT_TRUE(fs::exists(info_.folders.user_files_folder + "Stopped"));
    delete form;
}

} // namespace
