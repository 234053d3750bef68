#pragma once

#include "core/Dialogs.h"
#include "core/Settings.h"
#include "database/Database.h"
#include "database/Volumes.h"
#include "jukebox/SearchRequest.h"
#include "metadata/FileInfo.h"
#include "platform/VolumeTable.h"
#include "scanning/FindFilesJob.h"
#include "scanning/SearchList.h"
#include "scanning/SearchOptions.h"

#include <functional>
#include <memory>
#include <string>

namespace jk::jukebox {

// The search window's work without a toolkit: the search list and the deriving options while
// the window is open, the search itself (SearchBtnClick) as a FindFiles job stepped from the
// window's event loop, and what closing the window does. Every reference must outlive the
// session. User-interface thread only.
class SearchSession {
public:
    SearchSession(database::Database& db, database::Volumes& volumes,
                  const platform::VolumeTable& table, metadata::FileInfoReader& reader,
                  core::Dialogs& dialogs, core::Settings& settings, SearchLibraryLinks library,
                  std::string user_files_folder);

    // The window opens: list and options from the settings; the name refresh starts off.
    void Open();
    scanning::SearchList& List() { return list_; }
    scanning::SearchOptions& Options() { return options_; }
    // List and options into the settings.
    void SaveSettings();

    // SearchBtnClick: saves the list and settings and starts searching the checked folders.
    // `status_line` shows the window's status line (may be empty). False when nothing is
    // checked or a search is already running.
    bool StartSearch(std::function<void(const std::string&)> status_line);
    bool Searching() const { return job_ != nullptr; }
    // True while the stop question is open; the search does not advance meanwhile.
    bool Paused() const { return job_ != nullptr && job_->Asking(); }
    // One step of the running search; at its end the results view is shown and "Search
    // completed" reported. Returns true while the search goes on.
    bool Step();
    // Escape or "Stop Search" while searching: the search asks at its next check point.
    void RequestStop();
    // While the search waits for a drive, Escape skips that folder.
    bool WaitingForDrive() const { return job_ != nullptr && job_->Waiting(); }
    void SkipWaitingFolder();

    // Close or Escape: saves the list and the settings, refreshes the category and genre lists,
    // logs "Music file search panel closed" and returns whether a search added tracks
    // (NewTracks or NoNewTracks).
    SearchWindowResult Close();
    SearchWindowResult Result() const { return result_; }

private:
    void Finish();

    database::Database& db_;
    database::Volumes& volumes_;
    const platform::VolumeTable& table_;
    metadata::FileInfoReader& reader_;
    core::Dialogs& dialogs_;
    core::Settings& settings_;
    SearchLibraryLinks library_;
    std::string user_files_folder_;
    scanning::SearchList list_;
    scanning::SearchOptions options_;
    std::unique_ptr<scanning::FindFilesJob> job_;
    std::function<void(const std::string&)> status_line_;
    SearchWindowResult result_ = SearchWindowResult::NoNewTracks;
};

} // namespace jk::jukebox
