#include "LibTreeModel.h"
#include "TModalTextEdit.h"
#include "TViewBar.h"
#include "TrackListModel.h"

#include "../core/ScriptedUserInterface.h"
#include "../library/LibraryFixture.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "jukebox/LibraryPanes.h"

#include "TestApp.h"
#include "ThreeArtists.h"
#include "support/FakeClock.h"
#include <QAbstractItemModelTester>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

namespace jk::app {
namespace {

using namespace jk::database;

QApplication& App() {
    return test::TestApplication();
}

// The library panes over a small collection, wired to the Qt models as the main window does.
class LibraryPanesTest : public ::testing::Test, protected test::ThreeArtistPanes {
protected:
    LibraryPanesTest() {
        App();
        jukebox::LibraryPanesEvents events;
        events.tree_rebuilt = [this](const library::LoadViewResult&) {
            ++rebuilds_;
            tree_model_.Rebuilt();
        };
        events.track_list_changed = [this](int) { track_model_.Refilled(); };
        panes.SetEvents(std::move(events));
    }

    LibTreeModel tree_model_{panes.Tree(), db, panes.Icons()};
    TrackListModel track_model_{panes.TrackList(), db};
    int rebuilds_ = 0;
};

TEST_F(LibraryPanesTest, ModelsFollowTheTreeAndTheTrackList) {
    QAbstractItemModelTester tree_tester(&tree_model_,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester list_tester(&track_model_,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    panes.Bar().SetCurrentView(ViewNamed("~ All ~"));
    panes.LoadView();
    EXPECT_EQ(rebuilds_, 1);

    // Master node plus three album artists; each artist holds two albums of three tracks.
    ASSERT_EQ(tree_model_.rowCount(), 4);
    EXPECT_EQ(tree_model_.index(0, 0).data().toString(), "~ All ~");
    const QModelIndex abba = tree_model_.index(1, 0);
    EXPECT_EQ(abba.data().toString(), "Abba");
    ASSERT_EQ(tree_model_.rowCount(abba), 2);
    const QModelIndex first = tree_model_.index(0, 0, abba);
    EXPECT_EQ(first.data().toString(), "First");
    EXPECT_EQ(tree_model_.parent(first), abba);
    EXPECT_EQ(tree_model_.rowCount(first), 3);
    EXPECT_EQ(tree_model_.index(0, 3, abba).data().toString().trimmed(), "3");

    // Typing in the tree finds group rows by their key; one letter moves on from the current row.
    const library::NodeId master = panes.Tree().MasterNode();
    EXPECT_EQ(panes.TreeIncrementalSearch("q", master),
              tree_model_.NodeOf(tree_model_.index(3, 0)));
    const library::NodeId miles = tree_model_.NodeOf(tree_model_.index(2, 0));
    EXPECT_EQ(panes.TreeIncrementalSearch("MILES DAVIS AND CO", master), miles);
    EXPECT_EQ(panes.TreeIncrementalSearch("mi", miles), miles);
    EXPECT_EQ(panes.TreeIncrementalSearch("zz", master), library::kNoNode);
    const library::NodeId queen = tree_model_.NodeOf(tree_model_.index(3, 0));
    EXPECT_EQ(panes.TreeIncrementalSearch("m", queen, true), miles);
    EXPECT_EQ(panes.TreeIncrementalSearch("a", queen, true), tree_model_.NodeOf(abba));

    // Selecting an album fills the track list; a track row selects its album in the tree.
    panes.SetCurrentNode(tree_model_.NodeOf(first));
    ASSERT_EQ(track_model_.rowCount(), 3);
    EXPECT_EQ(track_model_.index(1, 2).data().toString(), "Pop");
    EXPECT_EQ(track_model_.headerData(6, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(tree_model_.IndexOf(panes.SetCurrentTrackRow(2)), first);
    EXPECT_EQ(panes.CurrentItem().kind, library::NodeKind::Track);

    // A genre view shows only its tracks.
    panes.Bar().SetCurrentView(ViewNamed("Rock"));
    panes.LoadView();
    ASSERT_EQ(tree_model_.rowCount(), 2);
    EXPECT_EQ(tree_model_.index(1, 0).data().toString(), "Queen");
    // The master node is selected after the load: the track list shows the whole view.
    EXPECT_EQ(panes.CurrentItem().kind, library::NodeKind::Master);
    EXPECT_EQ(track_model_.rowCount(), 6);
}

TEST_F(LibraryPanesTest, ViewBarSelectsRenamesAndCyclesTheMode) {
    TViewBar bar(panes);
    bar.resize(800, 27);
    bar.SetupViewBtnPnl();
    const int shown = panes.Bar().ShownCount();
    ASSERT_GT(shown, 3);
    const int all_button = ViewNamed("~ All ~") - panes.Bar().FirstIndex();
    ASSERT_GE(all_button, 0);

    bar.ViewButtonMouseUp(all_button, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(panes.Bar().CurrentView(), ViewNamed("~ All ~"));
    EXPECT_TRUE(panes.Bar().IsButtonMarked(all_button));
    EXPECT_EQ(tree_model_.rowCount(), 4);

    // An album dragged onto a user view's button joins that view.
    const int my_music_view = ViewNamed("My Music");
    const QModelIndex queen = tree_model_.index(3, 0);
    panes.SetCurrentNode(tree_model_.NodeOf(tree_model_.index(1, 0, queen)));
    EXPECT_EQ(panes.DropCurrentItemOnViewButton(my_music_view - panes.Bar().FirstIndex()), 3);
    EXPECT_EQ(ui.panel.back().message, "\"Second\" added to \"My Music\" View");
    int in_view = 0;
    for (int i = 0; i < db.Count(); ++i) {
        in_view += db.GetDbField(i, UserViews).find(ViewCode(my_music_view)) != std::string::npos;
    }
    EXPECT_EQ(in_view, 3);

    // Renaming view 3 to a genre makes it a genre view at once.
    const int my_music = ViewNamed("My Music");
    panes.RenameViewButton(my_music - panes.Bar().FirstIndex(), "Rock");
    EXPECT_EQ(panes.Views().Kind(my_music), ViewKind::vkGenre);

    // Three quick forward clicks cost one reload, two seconds after the last.
    const int before = rebuilds_;
    bar.NextModeBtnMouseUp(true);
    bar.NextModeBtnMouseUp(true);
    bar.NextModeBtnMouseUp(true);
    EXPECT_EQ(db.ViewMode(), ViewMode::Conductor);
    for (int tick = 0; tick < library::ViewModeSelector::kCountdownTicks; ++tick) {
        EXPECT_EQ(rebuilds_, before);
        panes.HiTimerTick();
    }
    EXPECT_EQ(rebuilds_, before + 1);
    EXPECT_EQ(panes.Tree().Mode(), ViewMode::Conductor);
}

TEST_F(LibraryPanesTest, SortedColumnShowsItsArrow) {
    QTreeView list;
    list.setModel(&track_model_);
    panes.Bar().SetCurrentView(ViewNamed("~ All ~"));
    panes.LoadView();
    panes.SetCurrentNode(tree_model_.NodeOf(tree_model_.index(0, 0, tree_model_.index(1, 0))));
    ASSERT_EQ(track_model_.rowCount(), 3);
    QHeaderView* header = list.header();
    track_model_.ShowSortArrow(header);
    EXPECT_FALSE(header->isSortIndicatorShown());
    const std::pair<int, int> clicks[] = {
        {0, Qt::AscendingOrder}, {0, Qt::DescendingOrder}, {0, -1}, {6, Qt::AscendingOrder}};
    for (const auto& [column, order] : clicks) {
        panes.SortTrackList(column);
        track_model_.ShowSortArrow(header);
        EXPECT_EQ(header->isSortIndicatorShown(), order >= 0) << column;
        if (order >= 0) {
            EXPECT_EQ(header->sortIndicatorSection(), column);
            EXPECT_EQ(header->sortIndicatorOrder(), Qt::SortOrder(order));
        }
    }
}

TEST_F(LibraryPanesTest, ViewButtonRenameUsesTheModalCaptionEditor) {
    TViewBar bar(panes);
    bar.resize(800, 27);
    bar.show();
    bar.SetupViewBtnPnl();
    const int view = ViewNamed("My Music");
    const int button = view - panes.Bar().FirstIndex();
    ASSERT_GE(button, 0);
    const auto* target = bar.findChild<QToolButton*>(
        button == 0 ? QString("ViewButton") : QString("ViewButton%1").arg(button));
    ASSERT_NE(target, nullptr);

    // Runs `action` on the editor once it is open; records where it opened.
    QRect opened_at;
    const auto when_open = [&](std::function<void(TModalTextEdit&)> action) {
        opened_at = QRect();
        QTimer::singleShot(0, [&opened_at, action = std::move(action)] {
            auto* edit = qobject_cast<TModalTextEdit*>(QApplication::activePopupWidget());
            ASSERT_NE(edit, nullptr);
            opened_at = edit->geometry();
            action(*edit);
        });
    };

    // Enter keeps at most 25 characters; the editor sits over the button, 6 pixels narrower.
    when_open([](TModalTextEdit& edit) {
        QTest::keyClicks(&edit, QString(40, QLatin1Char('x')));
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    bar.ViewButtonMouseUp(button, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(panes.Views().Name(view), std::string(TModalTextEdit::kMaxLength, 'x'));
    EXPECT_EQ(opened_at.topLeft(), target->mapToGlobal(QPoint(2, 7)));
    EXPECT_EQ(opened_at.width(), target->width() - 6);

    // Losing the focus (a click elsewhere closes the popup), F2 and the right button cancel.
    const std::function<void(TModalTextEdit&)> cancels[] = {
        [](TModalTextEdit& e) { e.hide(); },
        [](TModalTextEdit& e) { QTest::keyClick(&e, Qt::Key_F2); },
        [](TModalTextEdit& e) { QTest::mouseRelease(&e, Qt::RightButton); },
    };
    for (const auto& cancel : cancels) {
        when_open([&cancel](TModalTextEdit& edit) {
            QTest::keyClicks(&edit, "Lost");
            cancel(edit);
        });
        bar.ViewButtonMouseUp(button, Qt::RightButton, Qt::NoModifier);
        EXPECT_EQ(panes.Views().Name(view), std::string(TModalTextEdit::kMaxLength, 'x'));
        EXPECT_TRUE(opened_at.isValid());
    }

    // "NoCaptionEdit": nothing opens and the name stays.
    settings.disabled.no_caption_edit = true;
    bar.ViewButtonMouseUp(button, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(panes.Views().Name(view), std::string(TModalTextEdit::kMaxLength, 'x'));
}

} // namespace
} // namespace jk::app
