#pragma once

#include "jukebox/SearchSession.h"
#include "platform/VolumeTable.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeView;

namespace jk::app {

// The search window: a folder tree ("Explorer") on the left, the search list with check boxes
// on the right, the options and the grid of rules for deriving names from folder and file names
// below, and the search button. It draws the SearchSession and forwards its controls to it; the
// search runs as a job stepped by a timer so the window stays usable and Escape can stop it.
class TSearchPathsForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int kNameRows = 4;  // album artist, album title, track no & title, artist
    static constexpr int kNameParts = 5; // name parts 0..4

    TSearchPathsForm(jukebox::SearchSession& session, const platform::VolumeTable& table,
                     core::Dialogs& dialogs, QWidget* parent = nullptr);

    // Shows the window modally and returns the session's result. With `automatic` the search
    // button is pressed within a second and the window closes when the search has ended.
    jukebox::SearchWindowResult ShowModal(bool automatic);
    // What opening does before the window shows: the session's list and options in the controls.
    void Prepare(bool automatic);

    // Handlers (public so tests drive them as the user does).
    void AddBtnClick();
    void UpBtnClick();
    void DnBtnClick();
    void RemoveBtnClick();
    void SearchBtnClick();
    void SetDefaultsBtnClick();
    void CloseBtnClick();
    // The program is shutting down: a running search is cancelled without a question (the
    // database stays as it was) and the window closes.
    void CancelAndClose();
    // Selects a folder in the folder tree, as a click there does.
    void SelectFolder(const QString& folder);
    // The folder selected in the folder tree; empty when none.
    QString SelectedFolder() const;

    QTreeView* Explorer = nullptr;
    QListWidget* SearchListBox = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* UpBtn = nullptr;
    QPushButton* DnBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* SearchBtn = nullptr;
    QPushButton* SetDefaultsBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QCheckBox* IncludeWavCb = nullptr;
    QCheckBox* IncludeShortCutsCb = nullptr;
    QCheckBox* SubTrackCb = nullptr;
    QCheckBox* RefreshNamesCb = nullptr;
    QLabel* RefreshNamesLbl = nullptr;
    QLabel* StatusLine = nullptr;
    std::array<QCheckBox*, kNameRows> TagsCb{};
    std::array<std::array<QCheckBox*, kNameParts>, kNameRows> PartCb{};
    std::array<QComboBox*, 4> DelimBox{};
    std::array<QLabel*, kNameParts> PartLbl{};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    // Where the folder tree opens: the last folder on the search list, else the home folder.
    QString StartFolder() const;
    void LoadControls();
    void StoreControls();
    void RefreshList();
    void UpdateButtons();
    void SearchTick();
    void SetStatus(const std::string& text);
    void Lock(bool locked);

    jukebox::SearchSession& session_;
    const platform::VolumeTable& table_;
    core::Dialogs& dialogs_;
    QFileSystemModel* folders_ = nullptr;
    QTimer* search_timer_ = nullptr;
    bool automatic_ = false;
    bool loading_ = false;
};

} // namespace jk::app
