// The library panes' widget over the toolkit-free panes alone: no Jukebox and no main window.
#include "LibTreeModel.h"
#include "TLibraryPanes.h"
#include "TSearchableTreeView.h"

#include "../core/ScriptedUserInterface.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "jukebox/LibraryPanes.h"

#include "TestApp.h"
#include "ThreeArtists.h"
#include "support/FakeClock.h"

#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace jk::app {
namespace {

using namespace jk::database;

// The three artists in the "~ All ~" view.
class LibraryPanesWidgetTest : public ::testing::Test, protected test::ThreeArtistPanes {
protected:
    LibraryPanesWidgetTest() {
        test::TestApplication();
        widget_ = std::make_unique<TLibraryPanes>();
        widget_->Connect(panes);
        widget_->resize(900, 500);
        widget_->show();
        panes.Bar().SetCurrentView(ViewNamed("~ All ~"));
        panes.LoadView();
    }
    ~LibraryPanesWidgetTest() override { widget_->Disconnect(); }

    QTreeView& Tree() { return *widget_->LibTree; }
    QString CurrentText() { return Tree().currentIndex().data().toString(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&Tree(), static_cast<Qt::Key>(key), modifiers);
    }

    std::unique_ptr<TLibraryPanes> widget_;
};

TEST_F(LibraryPanesWidgetTest, ShiftOrCtrlWithPageKeysJumpBetweenGroupRows) {
    Tree().setCurrentIndex(Tree().model()->index(0, 0));
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(CurrentText(), "Abba");
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(CurrentText(), "Miles Davis");
    // From an album inside a group, Page Up goes to the group's own row first.
    const QModelIndex album = Tree().model()->index(1, 0, Tree().currentIndex());
    Tree().setCurrentIndex(album);
    ASSERT_EQ(CurrentText(), "Second");
    Key(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(CurrentText(), "Miles Davis");
    Key(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(CurrentText(), "Abba");
    // Past the last group nothing moves.
    Tree().setCurrentIndex(Tree().model()->index(Tree().model()->rowCount() - 1, 0));
    const QString last = CurrentText();
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(CurrentText(), last);
}

TEST_F(LibraryPanesWidgetTest, DragsOfTheViewOrATrackShowOneItemAndOfAGroupOrAlbumSeveral) {
    auto& tree = static_cast<TSearchableTreeView&>(Tree());
    ASSERT_TRUE(tree.drag_cursor);
    const QModelIndex master = Tree().model()->index(0, 0);
    const QModelIndex group = Tree().model()->index(1, 0);
    const QModelIndex album = Tree().model()->index(0, 0, group);
    Tree().expand(group);
    Tree().expand(album);
    const QModelIndex track = Tree().model()->index(0, 0, album);
    ASSERT_TRUE(track.isValid());
    EXPECT_EQ(tree.drag_cursor({master}), DragCursor::Single);
    EXPECT_EQ(tree.drag_cursor({group}), DragCursor::Multi);
    EXPECT_EQ(tree.drag_cursor({album}), DragCursor::Multi);
    EXPECT_EQ(tree.drag_cursor({track}), DragCursor::Single);
    auto& tracks = static_cast<TSearchableTreeView&>(*widget_->TrackList);
    EXPECT_EQ(tracks.drag_cursor({}), DragCursor::Single);
    // The two pointers differ in what they carry.
    EXPECT_NE(DragCursorPixmap(DragCursor::Single).toImage(),
              DragCursorPixmap(DragCursor::Multi).toImage());
}

TEST_F(LibraryPanesWidgetTest, SpaceOpensAndClosesTheCurrentRow) {
    const QModelIndex abba = Tree().model()->index(1, 0);
    Tree().setCurrentIndex(abba);
    const bool was = Tree().isExpanded(abba);
    Key(Qt::Key_Space);
    EXPECT_NE(Tree().isExpanded(abba), was);
    Key(Qt::Key_Space);
    EXPECT_EQ(Tree().isExpanded(abba), was);
}

TEST_F(LibraryPanesWidgetTest, LevelButtonsFoldTheTreeAndMoveTheSelectionUp) {
    QTest::mouseClick(widget_->AllTracksBtn, Qt::LeftButton);
    EXPECT_TRUE(settings.display.track_nodes_on);
    EXPECT_TRUE(widget_->AllTracksBtn->isChecked());
    const QModelIndex queen = Tree().model()->index(3, 0);
    ASSERT_EQ(queen.data().toString(), "Queen");
    const QModelIndex album = Tree().model()->index(0, 0, queen);
    EXPECT_TRUE(Tree().isExpanded(album));
    Tree().setCurrentIndex(Tree().model()->index(2, 0, album));

    // Groups: everything folds to the group rows and the selection climbs to the track's group.
    QTest::mouseClick(widget_->AllArtistsBtn, Qt::LeftButton);
    EXPECT_FALSE(settings.display.track_nodes_on);
    EXPECT_FALSE(settings.display.album_nodes_on);
    EXPECT_TRUE(widget_->AllArtistsBtn->isChecked());
    EXPECT_FALSE(widget_->AllTracksBtn->isChecked());
    EXPECT_FALSE(Tree().isExpanded(queen));
    EXPECT_EQ(CurrentText(), "Queen");
}

} // namespace
} // namespace jk::app
