// The playlist panes' widget over a real playlist and saved rows, its actions going to a fake
// that writes down what reached it.
#include "LibTreeModel.h"
#include "ListIcons.h"
#include "PlaylistModel.h"
#include "SavedListModel.h"
#include "TMainForm.h"
#include "TPlaylistPanes.h"
#include "TViewBar.h"

#include "../playlists/PlaylistFixture.h"
#include "MainFormFixture.h"
#include "TestApp.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace jk::app {
namespace {

using database::Comment;
using database::Favorite;
using database::Genre;
using database::Year;
using playlists::EntryState;

// Joins rows with commas and no spaces: {1, 2} gives "1,2" and an empty vector gives an empty
// string. Lines like "Delete 1,2" use this form.
std::string Join(const std::vector<int>& rows) {
    std::string text;
    for (const int row : rows) {
        text += (text.empty() ? "" : ",") + std::to_string(row);
    }
    return text;
}

// Writes down each action as a short line.
class FakeActions : public PlaylistPaneActions {
public:
    // Lines in call order. Tests read the whole list, or only its last line through Last().
    std::vector<std::string> log;

    void PromoteBtnClick(const std::vector<int>& s) override { Add("Promote " + Join(s)); }
    void DemoteBtnClick(const std::vector<int>& s) override { Add("Demote " + Join(s)); }
    void DeleteTrackBtnClick(const std::vector<int>& s) override { Add("Delete " + Join(s)); }
    void ClearPlayListBtnClick() override { Add("Clear"); }
    void NoDupsBtnClick() override { Add("NoDups"); }
    void PlaySelectedBtnClick(int row) override { Add("Play " + std::to_string(row)); }
    void ClearPlayedBtnClick() override { Add("ClearPlayed"); }
    void ToggleStateIcon(int row) override { Add("StateIcon " + std::to_string(row)); }
    void ToggleWithSpace(int row) override { Add("Space " + std::to_string(row)); }
    void PlayListRowClicked(int row) override { Add("RowClicked " + std::to_string(row)); }
    void PlayListClickBelowRows() override { Add("BelowRows"); }
    void PlayListOrphanDrawn() override { Add("OrphanDrawn"); }
    // The menu's position is dropped; only the fact that the menu was asked for is logged.
    void PlayListContextMenu(int, int) override { Add("PlayListMenu"); }
    // Logs the column and the current row, e.g. "Sort 3 2" for a click on caption 3 while row 2 is
    // current.
    void PHSeqNoMouseDown(int column, int current) override {
        Add("Sort " + std::to_string(column) + " " + std::to_string(current));
    }
    void PlayListStartDrag(const std::vector<int>& rows) override { Add("Drag " + Join(rows)); }
    void PlayListEndDrag() override { Add("DragEnd"); }
    // A target of -1 is what a drop at the very end of the list reports.
    void MovePlaylistNodes(const std::vector<int>& rows, int target) override {
        Add("Move " + Join(rows) + " before " + std::to_string(target));
    }
    void DropLibraryItem(int target) override { Add("Library before " + std::to_string(target)); }
    void DropSavedPlaylist(int saved_row, int target) override {
        Add("Saved " + std::to_string(saved_row) + " before " + std::to_string(target));
    }
    void PLTotalTracksPnlMouse(bool down) override { Add(down ? "Totals down" : "Totals up"); }
    void SaveBtnClick() override { Add("Save"); }
    // The words are added only for set flags: Shift+Return in the saved list gives "AddTo 0
    // replace next".
    void AddToBtnClick(int row, bool replace, bool then_next) override {
        Add("AddTo " + std::to_string(row) + (replace ? " replace" : "") +
            (then_next ? " next" : ""));
    }
    void DeleteBtnClick(int row) override { Add("DeleteSaved " + std::to_string(row)); }
    void SavedListClick(int row) override { Add("SavedClick " + std::to_string(row)); }
    void RemoveSavedFromPlaylist(int row) override { Add("RemoveSaved " + std::to_string(row)); }
    void SavedListContextMenu(int, int) override { Add("SavedMenu"); }
    void SLPlaylistsMouseDown(int column, int current) override {
        Add("SortSaved " + std::to_string(column) + " " + std::to_string(current));
    }
    void SavedListDropRows(int saved_row, const std::vector<int>& rows) override {
        Add("DropOnSaved " + std::to_string(saved_row) + " " + Join(rows));
    }
    void SavePLEditEnter(const std::string& text) override { Add("NameEnter " + text); }
    void SavePLEditExit() override { Add("NameExit"); }
    void SavedListNewText(int row, const std::string& text) override {
        Add("NewText " + std::to_string(row) + " " + text);
    }

    // Gives an empty string on an empty log instead of calling back() on nothing.
    std::string Last() const { return log.empty() ? std::string() : log.back(); }

private:
    void Add(std::string line) { log.push_back(std::move(line)); }
};

// Three tracks (the second a favourite) and an orphan entry: playing, played, waiting, waiting.
struct PlaylistData {
    // Three tracks are added and rebuilt before any Index lookup, then added to the playlist in
    // order as rows 0 to 2.
    PlaylistData() {
        tracks.Add("A1", "Abba", "Gold", "01", "Waterloo", {{Genre, "Pop"}, {Year, "1974"}});
        tracks.Add("A2", "Abba", "Gold", "02", "Dancing Queen", {{Favorite, "1"}});
        tracks.Add("Q1", "Queen", "Jazz", "01", "Mustapha", {{Comment, "live"}});
        tracks.Rebuild();
        for (const char* key : {"A1", "A2", "Q1"}) {
            playlist.AddItemToPlayList(tracks.Index(key));
        }
        // Row 3 has a key the database does not hold; it is the orphan that shows only its number.
        playlist.AppendEntry({"GONE", EntryState::Waiting, 3});
        // Row 0 is playing and row 1 played, while rows 2 and 3 stay waiting. This gives the state
        // images 2, 1, 0 and 0 that the icon test expects.
        playlist.SetPlayingRow(0);
        playlist.SetState(1, EntryState::Played);
        // Two saved playlists; the count and time texts are what the saved pane shows in its
        // Tracks and Time columns.
        saved = {{"Party", 12, "0:41:20", "/home/u/Party.jkl", 0},
                 {"Road trip", 3, "10:00", "/home/u/Road trip.jkl", 1}};
    }
    // Fixed-disk tracks show icon 8, Queen's sits on a removable disk (35).
    static int TrackIcon(const database::Database& db, int index) {
        // Picks the icon by album artist alone, so Q1 gets 35 and both Abba tracks get 8.
        return db.GetDbField(index, database::AlbumArtist) == "Queen" ? 35 : 8;
    }

    playlists::test::TrackDatabase tracks;
    // Built over tracks.db, so it must be declared after tracks; members are initialised in
    // declaration order.
    playlists::Playlist playlist{tracks.db};
    std::vector<playlists::SavedPlaylistRow> saved;
};

// The data is a base class, so it is built before the fixture's members and before the widget
// connects to it.
class PlaylistPanesWidgetTest : public ::testing::Test, protected PlaylistData {
protected:
    PlaylistPanesWidgetTest() {
        test::TestApplication();
        widget_ = std::make_unique<TPlaylistPanes>();
        // Connects the widget to the data, the fake and the icon callback. Both panes are refilled
        // after showing, so the tests start from four playlist rows and two saved rows.
        widget_->Connect(playlist, saved, tracks.db, actions_,
                         [this](int index) { return TrackIcon(tracks.db, index); });
        widget_->resize(520, 600);
        widget_->show();
        widget_->PlaylistRefilled();
        widget_->SavedListRefilled();
    }
    // Runs before the members and the data base are destroyed, so the widget lets go of the
    // playlist and the fake while they still exist.
    ~PlaylistPanesWidgetTest() override { widget_->Disconnect(); }

    QTreeView& List() { return *widget_->PlayList; }
    QAbstractItemModel& Model() { return *List().model(); }
    // The key arrives as an int so callers can pass Qt::Key values without a cast.
    void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    // The middle of a row's state image and of its availability icon, as drawn.
    QPoint StateIconPoint(int row) {
        // The icon cell's left edge, plus a 3-pixel margin, plus half an icon width.
        const QRect cell = List().visualRect(Model().index(row, PlaylistModel::kIconColumn));
        return {cell.left() + 3 + ListIcons::kSize / 2, cell.center().y()};
    }
    // The track icon sits one icon width plus 2 pixels to the right of the state image.
    QPoint TrackIconPoint(int row) { return StateIconPoint(row) + QPoint(ListIcons::kSize + 2, 0); }
    // A drag entering at `at` and dropped there (only the widget that took the entering drag
    // gets the drop).
    void Drop(QWidget* viewport, QMimeData* mime, QPoint at) {
        // Sends the enter event and then the drop straight to the viewport, with no real drag
        // loop. Every caller then checks that the drop was accepted.
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    FakeActions actions_;
    std::unique_ptr<TPlaylistPanes> widget_;
};

TEST_F(PlaylistPanesWidgetTest, ModelShowsThePlaylistsTextsCaptionsAndColours) {
    // Four rows, the orphan included.
    ASSERT_EQ(Model().rowCount(), 4);
    ASSERT_EQ(Model().columnCount(), playlists::Playlist::kColumnCount);
    // Every caption and every cell must match the playlist's own text, with track numbers off.
    for (int column = 0; column < Model().columnCount(); ++column) {
        EXPECT_EQ(Model().headerData(column, Qt::Horizontal).toString().toStdString(),
                  playlists::Playlist::ColumnCaption(column));
        for (int row = 0; row < Model().rowCount(); ++row) {
            EXPECT_EQ(Model().index(row, column).data().toString().toStdString(),
                      playlist.Text(row, column, false))
                << row << "," << column;
        }
    }
    // Spot values: "*" marks the favourite in column 5, the year sits in column 7 and the comment
    // in column 11.
    EXPECT_EQ(Model().headerData(0, Qt::Horizontal).toString(), "Seq No");
    EXPECT_EQ(Model().index(0, 1).data().toString(), "Waterloo");
    EXPECT_EQ(Model().index(1, 2).data().toString(), "Abba");
    EXPECT_EQ(Model().index(1, 5).data().toString(), "*");
    EXPECT_EQ(Model().index(0, 7).data().toString(), "1974");
    EXPECT_EQ(Model().index(2, 11).data().toString(), "live");
    // The orphan shows only its number.
    EXPECT_EQ(Model().index(3, 0).data().toString(), "4");
    EXPECT_EQ(Model().index(3, 1).data().toString(), "");

    // The favourite alone is drawn in the lighter colour.
    EXPECT_EQ(Model().index(1, 3).data(Qt::ForegroundRole).value<QBrush>().color(),
              LibTreeModel::FavoriteColour());
    // A row without the favourite mark has no foreground value, leaving the view's default colour.
    EXPECT_FALSE(Model().index(0, 3).data(Qt::ForegroundRole).isValid());

    // Once switched on, the title column follows Text with its track-number argument set to true.
    widget_->SetShowTrackNumbers(true);
    EXPECT_EQ(Model().index(0, 1).data().toString().toStdString(), playlist.Text(0, 1, true));
}

TEST_F(PlaylistPanesWidgetTest, RowsShowTheirStateImageAndAvailabilityIcon) {
    // row: state, availability icon
    const int expected[4][2] = {{2, 8}, {1, 8}, {0, 35}, {0, 0}};
    // The icon column carries the state and track icon numbers as roles, and a decoration equal to
    // RowIcons built from the same two numbers.
    for (int row = 0; row < 4; ++row) {
        const QModelIndex cell = Model().index(row, PlaylistModel::kIconColumn);
        EXPECT_EQ(cell.data(PlaylistModel::kStateRole).toInt(), expected[row][0]) << row;
        EXPECT_EQ(cell.data(PlaylistModel::kTrackIconRole).toInt(), expected[row][1]) << row;
        const QPixmap shown = cell.data(Qt::DecorationRole).value<QPixmap>();
        ASSERT_FALSE(shown.isNull()) << row;
        EXPECT_EQ(shown.toImage(),
                  PlaylistModel::RowIcons(expected[row][0], expected[row][1]).toImage())
            << row;
        // Other columns carry no images.
        EXPECT_FALSE(Model().index(row, 0).data(Qt::DecorationRole).isValid());
    }
    // The three states and the two availability icons all differ.
    EXPECT_NE(ListIcons::StateIcon(0).toImage(), ListIcons::StateIcon(1).toImage());
    EXPECT_NE(ListIcons::StateIcon(1).toImage(), ListIcons::StateIcon(2).toImage());
    EXPECT_NE(PlaylistModel::RowIcons(0, 8).toImage(), PlaylistModel::RowIcons(0, 35).toImage());
    // There is no image for state 3; only states 0, 1 and 2 are drawn.
    EXPECT_TRUE(ListIcons::StateIcon(3).isNull());

    // A change of state shows once the owner says so.
    playlist.SetState(2, EntryState::Played);
    widget_->PlaylistChanged();
    EXPECT_EQ(Model().index(2, 1).data(PlaylistModel::kStateRole).toInt(), 1);
}

TEST_F(PlaylistPanesWidgetTest, SavedListShowsNamesCountsTimesAndThePlaylistIcon) {
    // The saved pane has three columns. Only the name column carries the playlist icon.
    QAbstractItemModel& model = *widget_->SavedList->model();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 3);
    const char* captions[] = {"Playlists", "Tracks", "Time"};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), captions[column]);
    }
    EXPECT_EQ(model.index(1, 0).data().toString(), "Road trip");
    EXPECT_EQ(model.index(0, 1).data().toString(), "12");
    EXPECT_EQ(model.index(0, 2).data().toString(), "0:41:20");
    const QPixmap icon = model.index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.toImage(), ListIcons::Icon(ListIcons::kIconPlaylist).toImage());
    EXPECT_FALSE(model.index(0, 1).data(Qt::DecorationRole).isValid());

    // Refilling with a row number selects that row, here the new third one.
    saved.push_back({"Zzz", 0, "0:00", "/home/u/Zzz.jkl", 2});
    widget_->SavedListRefilled(2);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(widget_->SavedListRow(), 2);
}

TEST_F(PlaylistPanesWidgetTest, ButtonsReachTheActionsWithTheSelectedRows) {
    // SelectedRows comes back sorted as {1, 2}, while the current row is the first one given, 2.
    // So Play goes to 2 and the row buttons to both.
    widget_->SelectPlaylistRows({2, 1});
    ASSERT_EQ(widget_->SelectedRows(), (std::vector<int>{1, 2}));
    // The first row given becomes the current one.
    ASSERT_EQ(widget_->CurrentRow(), 2);
    // Selects saved row 1 for AddTo and DeleteSaved.
    widget_->SavedListRefilled(1);
    const std::pair<QPushButton*, const char*> cases[] = {
        {widget_->PromoteBtn, "Promote 1,2"},     {widget_->DemoteBtn, "Demote 1,2"},
        {widget_->DeleteTrackBtn, "Delete 1,2"},  {widget_->ClearPlayListBtn, "Clear"},
        {widget_->NoDupsBtn, "NoDups"},           {widget_->PlaySelectedBtn, "Play 2"},
        {widget_->ClearPlayedBtn, "ClearPlayed"}, {widget_->SaveBtn, "Save"},
        {widget_->AddToBtn, "AddTo 1"},           {widget_->DeleteBtn, "DeleteSaved 1"},
    };
    for (const auto& [button, expected] : cases) {
        // Every button must carry a tooltip; the message names the button that lacks one.
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(actions_.Last(), expected);
    }
}

TEST_F(PlaylistPanesWidgetTest, KeysReachTheActions) {
    widget_->SelectPlaylistRows({1, 2});
    // Selects saved row 0 for the saved-list keys.
    widget_->SavedListRefilled(0);
    QWidget* list = widget_->PlayList;
    QWidget* saved_list = widget_->SavedList;
    struct Case {
        QWidget* pane;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    // Return and keypad Enter both play current row 1. Ctrl with an arrow promotes or demotes the
    // selection, and Shift+Delete clears the playlist. In the saved list, Shift+Return adds with
    // replace and then next.
    const Case cases[] = {
        {list, Qt::Key_Return, Qt::NoModifier, "Play 1"},
        {list, Qt::Key_Enter, Qt::KeypadModifier, "Play 1"},
        {list, Qt::Key_Space, Qt::NoModifier, "Space 1"},
        {list, Qt::Key_Up, Qt::ControlModifier, "Promote 1,2"},
        {list, Qt::Key_Down, Qt::ControlModifier, "Demote 1,2"},
        {list, Qt::Key_Delete, Qt::NoModifier, "Delete 1,2"},
        {list, Qt::Key_Delete, Qt::ShiftModifier, "Clear"},
        {saved_list, Qt::Key_Return, Qt::NoModifier, "AddTo 0"},
        {saved_list, Qt::Key_Return, Qt::ShiftModifier, "AddTo 0 replace next"},
        {saved_list, Qt::Key_Delete, Qt::NoModifier, "DeleteSaved 0"},
    };
    for (const Case& c : cases) {
        // Cleared before each key, so the log must hold exactly that key's one line.
        actions_.log.clear();
        Key(c.pane, c.key, c.modifiers);
        EXPECT_EQ(actions_.log, std::vector<std::string>{c.expected}) << c.expected;
    }
    // Plain arrows still move the current row and reach no action.
    actions_.log.clear();
    // Plain Down moves the current row from 1 to 2 without any action.
    Key(list, Qt::Key_Down);
    EXPECT_TRUE(actions_.log.empty());
    EXPECT_EQ(widget_->CurrentRow(), 2);
}

TEST_F(PlaylistPanesWidgetTest, ClicksOnARowsImagesToggleItsMarkOrPlayIt) {
    QWidget* viewport = List().viewport();
    // A click on the state image toggles the mark and is then reported as a row click too, in that
    // order.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, StateIconPoint(1));
    EXPECT_EQ(actions_.log, (std::vector<std::string>{"StateIcon 1", "RowClicked 1"}));
    actions_.log.clear();
    // A click on the track icon plays the row and is then reported as a row click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, TrackIconPoint(2));
    EXPECT_EQ(actions_.log, (std::vector<std::string>{"Play 2", "RowClicked 2"}));
    actions_.log.clear();
    // On the text only the totals are asked for.
    const QRect title = List().visualRect(Model().index(0, 2));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, title.center());
    EXPECT_EQ(actions_.log, (std::vector<std::string>{"RowClicked 0"}));
    actions_.log.clear();
    // Five pixels above the viewport's bottom is below the four rows, so no row is hit.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(40, viewport->height() - 5));
    EXPECT_EQ(actions_.log, (std::vector<std::string>{"BelowRows"}));
    // Right button: on the images the selected rows go; elsewhere the menu opens.
    widget_->SelectPlaylistRows({1, 2});
    actions_.log.clear();
    QTest::mouseClick(viewport, Qt::RightButton, {}, title.center());
    EXPECT_EQ(actions_.Last(), "PlayListMenu");
    widget_->SelectPlaylistRows({1, 2});
    // The selection is set again before the right click on the state image, which deletes the
    // selected rows 1 and 2.
    QTest::mouseClick(viewport, Qt::RightButton, {}, StateIconPoint(1));
    EXPECT_EQ(actions_.Last(), "Delete 1,2");
}

// Checks that a caption click asks for a sort and that the header arrow follows the playlist's own
// sort.
TEST_F(PlaylistPanesWidgetTest, CaptionClicksAskForASortByTheirColumn) {
    widget_->SelectPlaylistRows({2});
    QHeaderView* header = List().header();
    // The middle of caption 3 in header viewport coordinates, so the click lands on that section
    // at any column width.
    const int x = header->sectionViewportPosition(3) + header->sectionSize(3) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(actions_.Last(), "Sort 3 2");
    // The arrow follows the playlist's own sort.
    playlist.SortByColumn(3, 2);
    widget_->PlaylistRefilled();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(PlaylistPanesWidgetTest, NameBoxReplacesUnsafeCharactersAndHandsOnEnterAndEscape) {
    EXPECT_FALSE(widget_->SavePLEdit->isVisible());
    // Opening the box in Save mode shows it filled with the given name.
    widget_->SetNameBox(NameBoxMode::Save, "Best");
    ASSERT_TRUE(widget_->SavePLEdit->isVisible());
    // Colons, slashes and question marks become '-' as they are typed, while spaces stay: " of:
    // 70s/80s?" becomes " of- 70s-80s-".
    QTest::keyClicks(widget_->SavePLEdit, " of: 70s/80s?");
    EXPECT_EQ(widget_->SavePLEdit->text(), "Best of- 70s-80s-");
    // A pasted text is made safe the same way.
    widget_->SavePLEdit->insert("*x|");
    EXPECT_EQ(widget_->SavePLEdit->text(), "Best of- 70s-80s--x-");
    // Return hands on the whole text; Escape then reports leaving the box.
    Key(widget_->SavePLEdit, Qt::Key_Return);
    EXPECT_EQ(actions_.Last(), "NameEnter Best of- 70s-80s--x-");
    Key(widget_->SavePLEdit, Qt::Key_Escape);
    EXPECT_EQ(actions_.Last(), "NameExit");
    widget_->SetNameBox(NameBoxMode::Hidden);
    EXPECT_FALSE(widget_->SavePLEdit->isVisible());
    EXPECT_EQ(widget_->NameMode(), NameBoxMode::Hidden);
}

// A click on Save while the name box is open saves: the box keeps the focus, so it is not
// closed by the click before the click arrives.
TEST_F(PlaylistPanesWidgetTest, ClickingSaveWhileTheNameBoxIsOpenSaves) {
    // The window must be active for the focus calls below to take effect.
    QApplication::setActiveWindow(widget_.get());
    widget_->SetNameBox(NameBoxMode::Save, "Best");
    widget_->SavePLEdit->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // Checks the box really has focus first; otherwise the test would not reach the case it
    // covers.
    ASSERT_TRUE(widget_->SavePLEdit->hasFocus());
    actions_.log.clear();
    // The press gives the button the focus first, as a real click does.
    widget_->SaveBtn->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(widget_->SaveBtn, Qt::LeftButton);
    // Exactly one Save line: the click is neither lost nor doubled.
    EXPECT_EQ(actions_.log, std::vector<std::string>{"Save"});
}

// Checks that each status constant is stored as given and paints its own colour.
TEST_F(PlaylistPanesWidgetTest, LampPaintsTheWindowsColourItWasGiven) {
    struct Case {
        int colour;
        QColor shown;
    };
    const Case cases[] = {
        {playlists::kLedEmpty, QColor(128, 128, 128)},
        {playlists::kLedAllAvailable, QColor(0, 128, 255)},
        {playlists::kLedSomeRemovable, QColor(48, 207, 139)},
        {playlists::kLedSomeOffline, QColor(198, 128, 255)},
        {playlists::kLedAllOffline, QColor(231, 100, 3)},
    };
    for (const Case& c : cases) {
        widget_->SetPLStatusLED(c.colour);
        EXPECT_EQ(widget_->PLStatusLED->Colour(), c.colour);
        const QImage painted = widget_->PLStatusLED->grab().toImage();
        const QColor centre = painted.pixelColor(painted.width() / 2, painted.height() / 2);
        // The centre pixel must match the expected colour exactly.
        EXPECT_EQ(centre.rgb(), c.shown.rgb()) << c.colour;
    }
}

TEST_F(PlaylistPanesWidgetTest, TotalsShowCountAndTimeAndHoldingThemAsksForAllRows) {
    // 3725 seconds is 1 h 2 min 5 s, shown as "01:02:05".
    widget_->SetTotals({3, 3725});
    EXPECT_EQ(widget_->PLTotalTracksPnl->text(), "3");
    EXPECT_EQ(widget_->PLTotalTimePnl->text(), "01:02:05");
    // Empty totals show zero time.
    widget_->SetTotals({});
    EXPECT_EQ(widget_->PLTotalTimePnl->text(), "00:00:00");
    // Press and release on either totals label give the down and up lines.
    QTest::mousePress(widget_->PLTotalTimePnl, Qt::LeftButton);
    EXPECT_EQ(actions_.Last(), "Totals down");
    QTest::mouseRelease(widget_->PLTotalTimePnl, Qt::LeftButton);
    EXPECT_EQ(actions_.Last(), "Totals up");
    QTest::mousePress(widget_->PLTotalTracksPnl, Qt::LeftButton);
    EXPECT_EQ(actions_.Last(), "Totals down");
}

TEST_F(PlaylistPanesWidgetTest, DropsOnThePlaylistGoBeforeTheRowUnderThemSixPixelRuleAtTheBottom) {
    // Enough rows to fill the pane, scrolled to the end so the last row touches its bottom.
    for (int n = 0; n < 40; ++n) {
        // Forty more rows of Q1 fill the pane so it can scroll.
        playlist.AddItemToPlayList(tracks.Index("Q1"));
    }
    widget_->PlaylistRefilled();
    // Scrolling per pixel lets scrollToBottom leave the last row flush with the viewport's bottom.
    List().setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    List().scrollToBottom();
    QApplication::processEvents();
    QWidget* viewport = List().viewport();
    const int last = Model().rowCount() - 1;
    const QRect last_rect = List().visualRect(Model().index(last, 0));
    // The last row must reach within 2 pixels of the bottom and be taller than 8 pixels, so a
    // point 8 pixels up still lies on it.
    ASSERT_GE(last_rect.bottom(), viewport->height() - 2);
    ASSERT_GT(last_rect.height(), 8);
    const QRect row_5 = List().visualRect(Model().index(last - 5, 0));

    // Builds playlist-row data naming rows 0 and 2. The unique_ptr owns it, since Drop only
    // borrows the data.
    const auto rows = [] {
        auto* mime = new QMimeData;
        mime->setData(PlaylistModel::kPlaylistRowsMime, "0,2");
        return mime;
    };
    std::unique_ptr<QMimeData> mime(rows());
    // Dropped on the centre of the row five from the end, the rows go before that row.
    Drop(viewport, mime.get(), row_5.center());
    EXPECT_EQ(actions_.Last(), "Move 0,2 before " + std::to_string(last - 5));
    // On the last row more than 6 pixels up it is the target; within 6 pixels it is the end.
    Drop(viewport, mime.get(), QPoint(30, viewport->height() - 8));
    EXPECT_EQ(actions_.Last(), "Move 0,2 before " + std::to_string(last));
    Drop(viewport, mime.get(), QPoint(30, viewport->height() - 3));
    EXPECT_EQ(actions_.Last(), "Move 0,2 before -1");

    // Library data from the view bar goes before the row under the drop.
    std::unique_ptr<QMimeData> library(TViewBar::LibraryItemData(1));
    Drop(viewport, library.get(), row_5.center());
    EXPECT_EQ(actions_.Last(), "Library before " + std::to_string(last - 5));
    QMimeData saved_mime;
    // Saved-playlist data names saved row 1, which goes before the row under the drop.
    saved_mime.setData(SavedListModel::kSavedPlaylistMime, "1");
    Drop(viewport, &saved_mime, row_5.center());
    EXPECT_EQ(actions_.Last(), "Saved 1 before " + std::to_string(last - 5));
}

TEST_F(PlaylistPanesWidgetTest, PlaylistRowsDroppedOnTheSavedListNameARowOrEmptySpace) {
    QWidget* viewport = widget_->SavedList->viewport();
    QMimeData mime;
    mime.setData(PlaylistModel::kPlaylistRowsMime, "1,3");
    const QRect first = widget_->SavedList->visualRect(widget_->SavedList->model()->index(0, 0));
    // A drop on the first saved row names row 0 together with the playlist rows carried.
    Drop(viewport, &mime, first.center());
    EXPECT_EQ(actions_.Last(), "DropOnSaved 0 1,3");
    // Even with saved row 1 selected, a drop on empty space names -1 and clears the saved
    // selection to -1.
    widget_->SavedListRefilled(1);
    Drop(viewport, &mime, QPoint(20, viewport->height() - 4));
    EXPECT_EQ(actions_.Last(), "DropOnSaved -1 1,3");
    EXPECT_EQ(widget_->SavedListRow(), -1);
    // Only playlist rows are taken.
    QMimeData other;
    other.setData(SavedListModel::kSavedPlaylistMime, "0");
    QDragEnterEvent enter(first.center(), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(actions_.Last(), "DropOnSaved -1 1,3");
}

// Left, Shift+left and right clicks on a saved row's icon, then right and left clicks on its text.
TEST_F(PlaylistPanesWidgetTest, SavedListClicksAddRemoveAndCopyTheName) {
    QTreeView& saved_list = *widget_->SavedList;
    const QRect cell = saved_list.visualRect(saved_list.model()->index(1, 0));
    // The middle of the saved row's playlist icon, found the same way as a playlist row's state
    // image.
    const QPoint icon(cell.left() + 3 + ListIcons::kSize / 2, cell.center().y());
    QTest::mouseClick(saved_list.viewport(), Qt::LeftButton, {}, icon);
    // A left click on the icon reports the click and then adds that playlist.
    EXPECT_EQ(actions_.log, (std::vector<std::string>{"SavedClick 1", "AddTo 1"}));
    actions_.log.clear();
    QTest::mouseClick(saved_list.viewport(), Qt::LeftButton, Qt::ShiftModifier, icon);
    EXPECT_EQ(actions_.Last(), "AddTo 1 replace");
    QTest::mouseClick(saved_list.viewport(), Qt::RightButton, {}, icon);
    EXPECT_EQ(actions_.Last(), "RemoveSaved 1");
    // Twenty pixels right of the cell centre, off the icon, the right click opens the menu instead
    // of removing the playlist.
    QTest::mouseClick(saved_list.viewport(), Qt::RightButton, {}, cell.center() + QPoint(20, 0));
    EXPECT_EQ(actions_.Last(), "SavedMenu");
    actions_.log.clear();
    QTest::mouseClick(saved_list.viewport(), Qt::LeftButton, {}, cell.center() + QPoint(20, 0));
    // A left click off the icon only reports the click.
    EXPECT_EQ(actions_.log, (std::vector<std::string>{"SavedClick 1"}));
}

TEST_F(PlaylistPanesWidgetTest, F2RenamesASavedPlaylistInPlaceAndOnlyAChangedNameIsHandedOn) {
    widget_->show();
    QTreeView& saved_list = *widget_->SavedList;
    widget_->SavedListRefilled(1);
    // A double click adds the playlist; it must not open the editor.
    const QRect cell = saved_list.visualRect(saved_list.model()->index(1, 0));
    // Double click on the name text; no line edit may appear under the list.
    QTest::mouseDClick(saved_list.viewport(), Qt::LeftButton, {}, cell.center() + QPoint(20, 0));
    EXPECT_EQ(saved_list.findChild<QLineEdit*>(), nullptr);
    actions_.log.clear();

    // Presses F2 on the list and expects an editor showing "Road trip". It then types a name,
    // presses Return and lets the editor finish.
    const auto rename = [&](const QString& typed) {
        Key(&saved_list, Qt::Key_F2);
        auto* editor = saved_list.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "Road trip");
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits and closes on queued calls, and the new name is handed on after.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        // Deferred deletes are sent by hand because processEvents alone leaves them queued. The
        // closed editor is then gone, so the next F2's findChild finds the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Keeps only the lines that start with "NewText".
    const auto renames = [&] {
        std::vector<std::string> lines;
        std::copy_if(actions_.log.begin(), actions_.log.end(), std::back_inserter(lines),
                     [](const std::string& line) { return line.rfind("NewText", 0) == 0; });
        return lines;
    };
    // An unchanged name hands nothing on.
    rename("Road trip");
    EXPECT_TRUE(renames().empty());
    // The editor's Enter must not reach the pane's own Enter (add to the playlist).
    EXPECT_EQ(std::count(actions_.log.begin(), actions_.log.end(), "AddTo 1"), 0);
    rename("Holiday");
    // A changed name is handed on once, with its saved row.
    EXPECT_EQ(renames(), std::vector<std::string>{"NewText 1 Holiday"});
}

TEST_F(PlaylistPanesWidgetTest, DrawingAnOrphanRowAsksOnceForOrphansToGoAfterThePaint) {
    // Lets events queued during setup run and clears what they logged, so only the fetches below
    // count.
    QCoreApplication::processEvents();
    actions_.log.clear();
    const QAbstractItemModel& model = Model();
    // Row 3 is the orphan; drawing fetches its images more than once.
    for (int row : {0, 3, 3, 2}) {
        (void)model.index(row, PlaylistModel::kIconColumn).data(Qt::DecorationRole);
    }
    // Fetching the images does not report the orphan at once; the report is queued.
    EXPECT_TRUE(actions_.log.empty()) << actions_.Last();
    QCoreApplication::processEvents();
    // Exactly one report, although row 3's images were fetched twice.
    EXPECT_EQ(actions_.log, std::vector<std::string>{"OrphanDrawn"});
}

// The panes as the main window places and colours them, drawn to the PNG named by
// JK_PLAYLIST_SHOT (skipped without it).
class PlaylistPanesShot : public test::MainFormFixture, protected PlaylistData {};

// Draws the main window's panes, filled with the test data, to a PNG file.
TEST_F(PlaylistPanesShot, DrawsThePanesInTheMainWindow) {
    const char* path = std::getenv("JK_PLAYLIST_SHOT");
    // Without the variable there is no file to write, so the test is skipped.
    if (path == nullptr) {
        GTEST_SKIP() << "JK_PLAYLIST_SHOT names no file";
    }
    FakeActions actions;
    TMainForm form(info_, nullptr);
    TPlaylistPanes& panes = *form.PlaylistMasterPnl;
    // The main window's own panes are connected to the test data and the local fake.
    panes.Connect(playlist, saved, tracks.db, actions,
                  [this](int index) { return TrackIcon(tracks.db, index); });
    form.resize(1024, 720);
    form.show();
    panes.PlaylistRefilled();
    panes.SavedListRefilled(0);
    panes.SelectPlaylistRows({2});
    panes.SetTotals(playlist.GetPlayListInfo(false));
    panes.SetPLStatusLED(playlists::kLedSomeRemovable);
    panes.SetNameBox(NameBoxMode::Save, "Best of: 70s");
    QApplication::processEvents();
    // save returns false when the file cannot be written, which fails the test.
    ASSERT_TRUE(panes.grab().save(path));
    // Disconnects while the fake and the data still exist, before the form is destroyed at the end
    // of the test.
    panes.Disconnect();
}

} // namespace
} // namespace jk::app
