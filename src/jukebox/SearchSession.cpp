/*
 * Runs the search window's work: Open loads the folder list and options from the settings,
 * StartSearch builds a FindFilesJob from the checked folders, and the window calls Step until it
 * returns false. Finish reads the job's counts before releasing it, sets NewTracks when tracks
 * were added and shows the results view and a completion message. Close cancels and drains any
 * running job, then stores the list and options and refreshes the library lists. Each Open resets
 * result_, so it reports only searches made since the window last opened.
 */
#include "jukebox/SearchSession.h"

#include "core/EventLog.h"

namespace jk::jukebox {

SearchSession::SearchSession(database::Database& db, database::Volumes& volumes,
                             const platform::VolumeTable& table, metadata::FileInfoReader& reader,
                             core::Dialogs& dialogs, core::Settings& settings,
                             SearchLibraryLinks library, std::string user_files_folder)
    : db_(db), volumes_(volumes), table_(table), reader_(reader), dialogs_(dialogs),
      settings_(settings), library_(std::move(library)),
      user_files_folder_(std::move(user_files_folder)) {}

void SearchSession::Open() {
    list_ = scanning::SearchList::FromSettings(settings_.search_paths);
    // search_sub_tracks is carried across FromSettings, so a value chosen earlier in the run
    // overrides the stored one, while refresh_names is forced off at every open.
    const bool sub_tracks = options_.search_sub_tracks; // kept while the program runs
    options_ = scanning::SearchOptions::FromSettings(settings_);
    options_.search_sub_tracks = sub_tracks;
    options_.refresh_names = false;
    result_ = SearchWindowResult::NoNewTracks;
}

void SearchSession::SaveSettings() {
    settings_.search_paths = list_.ToSettings();
    options_.ToSettings(settings_);
}

bool SearchSession::StartSearch(std::function<void(const std::string&)> status_line) {
    // A press while a job runs, or with no folder checked, starts nothing and leaves the settings
    // unsaved.
    if (job_ != nullptr || !list_.AnyChecked()) {
        return false;
    }
    core::WriteLog("Search button pressed");
    library_.switch_filter_off();
    SaveSettings();
    status_line_ = std::move(status_line);

    scanning::FindFilesOptions options;
    options.folders = list_.FoldersToSearch();
    options.search = options_;
    options.from_search_window = true;
    options.user_files_folder = user_files_folder_;
    scanning::ScanHooks hooks = scanning::FindFilesJob::DialogHooks(dialogs_, status_line_);
    hooks.clear_search_view_codes = library_.clear_search_view_codes;
    hooks.refresh_category_and_genre_lists = library_.refresh_category_and_genre_lists;
    job_ = std::make_unique<scanning::FindFilesJob>(db_, volumes_, table_, reader_,
                                                    std::move(options), std::move(hooks));
    return true;
}

bool SearchSession::Step() {
    if (job_ == nullptr) {
        return false;
    }
    if (job_->Step()) {
        return true;
    }
    Finish();
    return false;
}

void SearchSession::Finish() {
    // Every value is read before job_.reset() destroys the job. A negative count shows no message;
    // zero still reports completion but leaves result_ as it was.
    const int added = job_->Result();
    const std::string view_name = job_->ResultViewName();
    const int skipped = job_->SkippedDuplicates();
    const std::string summary = job_->ResultStatusLine();
    job_.reset();
    if (added > 0) {
        result_ = SearchWindowResult::NewTracks;
        library_.show_results_view(view_name);
    }
    if (added >= 0) {
        dialogs_.ShowTempMsg(scanning::FindFilesJob::CompletionMessage(added, view_name, skipped),
                             core::TempMsgKind::Large, 5, false);
    }
    // The window tells the result itself: the temporary message is drawn behind it.
    if (status_line_) {
        status_line_(summary);
    }
}

void SearchSession::RequestStop() {
    if (job_ != nullptr) {
        job_->RequestStop();
    }
}

void SearchSession::SkipWaitingFolder() {
    if (job_ != nullptr) {
        job_->SkipWaitingFolder();
    }
}

SearchWindowResult SearchSession::Close() {
    if (job_ != nullptr) {
        // Closing in the middle of a search stops it; the database stays as it was.
        job_->Cancel();
        if (job_->Asking()) {
            // Closed from inside the stop question: the step that asks ends the job once the
            // question returns, and the session's Step() lets it go.
            return result_;
        }
        // The cancelled job is stepped until it reports done, then released without Finish, so no
        // results view or message appears.
        while (job_->Step()) {
        }
        job_.reset();
    }
    SaveSettings();
    library_.refresh_category_and_genre_lists();
    core::WriteLog("Music file search panel closed");
    return result_;
}

} // namespace jk::jukebox
