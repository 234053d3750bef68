#pragma once

#include "PlaylistPaneActions.h"

#include "jukebox/LibraryPanes.h"
#include "jukebox/PlaylistPanes.h"

#include <functional>
#include <string>
#include <vector>

namespace jk::app {

class TPlaylistPanes;

// Joins the playlist panes' widget to the toolkit-free playlist panes: the widget's buttons,
// keys, clicks and drops go to jukebox::PlaylistPanes, and what the panes report (rows,
// selection, totals, lamp, saved list, name box) is drawn by the widget. A drop of a library
// item takes the library's current item. Everything handed in must outlive the adapter.
class PlaylistPaneAdapter : public PlaylistPaneActions {
public:
    PlaylistPaneAdapter(jukebox::PlaylistPanes& panes, const jukebox::LibraryPanes& library,
                        TPlaylistPanes& widget);
    ~PlaylistPaneAdapter() override;

    // Connects the widget over the panes' playlist and saved rows and fills the panes' events.
    // `track_icon(index)` gives a record's availability icon.
    void Connect(std::function<int(int index)> track_icon);
    // Takes the events and the widget's models away.
    void Disconnect();

    // The library panel is disabled while playlist rows are dragged.
    std::function<void(bool enabled)> library_enabled;
    // The short message area's text changed.
    std::function<void(const std::string& text)> short_message_shown;
    // Shuffle or Repeat changed.
    std::function<void()> switches_changed;
    // The context menu's "Allow Crossfade" for these records (database indexes), and "Copy All
    // MP3 to WAV".
    std::function<void(const std::vector<int>& indexes)> allow_crossfade;
    std::function<void()> copy_to_wave;
    const std::string& ShortMessage() const { return short_message_; }
    // Shows `text` in the short message area and remembers it.
    void ShowShortMessage(const std::string& text);

    // PlaylistPaneActions
    void PromoteBtnClick(const std::vector<int>& selected) override;
    void DemoteBtnClick(const std::vector<int>& selected) override;
    void DeleteTrackBtnClick(const std::vector<int>& selected) override;
    void ClearPlayListBtnClick() override;
    void NoDupsBtnClick() override;
    void PlaySelectedBtnClick(int row) override;
    void ClearPlayedBtnClick() override;
    void ToggleStateIcon(int row) override;
    void ToggleWithSpace(int row) override;
    void PlayListRowClicked(int row) override;
    void PlayListClickBelowRows() override;
    void PlayListContextMenu(int x, int y) override;
    void PHSeqNoMouseDown(int column, int current_row) override;
    void PlayListStartDrag(const std::vector<int>& rows) override;
    void PlayListEndDrag() override;
    void MovePlaylistNodes(const std::vector<int>& rows, int target) override;
    void DropLibraryItem(int target) override;
    void DropSavedPlaylist(int saved_row, int target) override;
    void PLTotalTracksPnlMouse(bool down) override;
    void SaveBtnClick() override;
    void AddToBtnClick(int saved_row, bool replace, bool then_next) override;
    void DeleteBtnClick(int saved_row) override;
    void SavedListClick(int saved_row) override;
    void RemoveSavedFromPlaylist(int saved_row) override;
    void SavedListContextMenu(int x, int y) override;
    void SLPlaylistsMouseDown(int column, int current_row) override;
    void SavedListDropRows(int saved_row, const std::vector<int>& rows) override;
    void SavePLEditEnter(const std::string& text) override;
    void SavePLEditExit() override;
    void SavedListNewText(int saved_row, const std::string& text) override;
    void PlayListOrphanDrawn() override;

private:
    // The rows were drawn again; when their number stayed, the selection is kept (only marks
    // changed, or an operation that selects afterwards anyway).
    void RowsChanged();
    void NameBoxChanged();

    jukebox::PlaylistPanes& panes_;
    const jukebox::LibraryPanes& library_;
    TPlaylistPanes& widget_;
    std::string short_message_;
    int drawn_rows_ = 0;
    bool connected_ = false;
};

} // namespace jk::app
