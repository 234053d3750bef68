/*
 * Runs one volume poll at a time on a background thread. Start launches Run, which lowers its own
 * priority and builds the ready volumes with BuildPollResult. Run publishes the result into
 * pending_ under mutex_ only when it differs from the previous poll's, and TakeResult moves it out
 * and leaves pending_ empty. running_ marks a poll in progress and is cleared as Run's last step,
 * so Start accepts a new poll only after that.
 */
#include "database/TPollDrives.h"

#include "core/Utf8.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

namespace jk::database {

TPollDrives::TPollDrives(const platform::VolumeTable& table) : table_(table) {}

TPollDrives::~TPollDrives() {
    // A joinable std::thread that is destroyed calls std::terminate, and Run still uses this
    // object's members until it returns.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool TPollDrives::Start(std::vector<std::string> drives_to_poll) {
    if (running_.load()) {
        return false;
    }
    // The previous poll has finished but its thread is still joinable; assigning a new thread over
    // a joinable one would call std::terminate.
    if (thread_.joinable()) {
        thread_.join();
    }
    running_.store(true);
    try {
        thread_ = std::thread(&TPollDrives::Run, this, std::move(drives_to_poll));
    } catch (const std::system_error&) {
        running_.store(false); // no thread to be had now; the next poll tries again
        return false;
    }
    return true;
}

void TPollDrives::Run(std::vector<std::string> drives_to_poll) {
    platform::SetIdlePriorityOfThisThread();
    try {
        PollResult result = BuildPollResult(table_, drives_to_poll);
        // The first poll always publishes, even an empty list; later polls publish only a changed
        // list, and a newer one overwrites an untaken pending_.
        if (!has_previous_ || result != previous_) {
            previous_ = result;
            has_previous_ = true;
            std::lock_guard lock(mutex_);
            pending_ = std::move(result);
        }
    } catch (...) {
        // Out of memory while listing volumes: this poll finds nothing, the next one retries.
    }
    running_.store(false);
}

std::optional<PollResult> TPollDrives::TakeResult() {
    std::lock_guard lock(mutex_);
    std::optional<PollResult> result = std::move(pending_);
    pending_.reset();
    return result;
}

PollResult TPollDrives::BuildPollResult(const platform::VolumeTable& table,
                                        const std::vector<std::string>& drives_to_poll) {
    // A std::set drops duplicate roots and orders them, which is what makes the result sorted by
    // root.
    std::set<std::string> roots;
    for (const auto& root : drives_to_poll) {
        if (!root.empty()) {
            roots.insert(platform::WithTrailingSlash(root));
        }
    }
    const auto mounted = table.MountedVolumes();
    for (const auto& volume : mounted) {
        if (volume.drive_type != platform::kDriveFixed) {
            roots.insert(volume.root);
        }
    }
    PollResult result;
    for (const auto& root : roots) {
        // Only what is mounted is asked for its name: an empty mount point costs nothing.
        const bool is_mounted =
            std::any_of(mounted.begin(), mounted.end(),
                        [&](const platform::MountedVolume& volume) { return volume.root == root; });
        if (!is_mounted) {
            continue;
        }
        const std::string name = table.VolumeName(root);
        // Roots whose volume reports kVolumeNotReady are left out of the result.
        if (name != platform::kVolumeNotReady) {
            result.push_back({root, core::ToUpperUtf8(name)});
        }
    }
    return result;
}

} // namespace jk::database
