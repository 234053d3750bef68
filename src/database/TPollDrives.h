#pragma once

#include "platform/VolumeTable.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace jk::database {

// One entry of a poll result: a root whose volume is ready and its upper-cased name.
struct PolledVolume {
    std::string root; // mount point with a trailing "/"
    std::string name; // GetVolumeName of the root
    bool operator==(const PolledVolume&) const = default;
};

// The ready volumes among the polled roots, sorted by root.
using PollResult = std::vector<PolledVolume>;

// The background drive poll. Each poll runs on its own thread at idle priority, reads volume
// information only (never the database) and hands its result over through a queue that the
// user-interface thread drains with TakeResult; a result is handed over only when it differs
// from the previous poll's. One poll at a time.
//
// Start, Running, TakeResult and the destructor are called from the user-interface thread. The
// volume table must outlive this object and is used from the poll thread.
class TPollDrives {
public:
    explicit TPollDrives(const platform::VolumeTable& table);
    // Waits for a running poll to end.
    ~TPollDrives();
    TPollDrives(const TPollDrives&) = delete;
    TPollDrives& operator=(const TPollDrives&) = delete;

    // Starts one poll of `drives_to_poll` (roots) and of every mounted volume that is not a
    // fixed disk, where volumes come and go under new mount points. Returns false, and starts
    // nothing, while the previous poll is still running.
    bool Start(std::vector<std::string> drives_to_poll);
    bool Running() const { return running_.load(); }

    // The newest result handed over since the last call (older ones are dropped); nothing when
    // no poll has found a change.
    std::optional<PollResult> TakeResult();

    // What one poll builds, run on the calling thread: the ready volumes among `drives_to_poll`
    // and the mounted volumes that are not fixed disks.
    static PollResult BuildPollResult(const platform::VolumeTable& table,
                                      const std::vector<std::string>& drives_to_poll);

private:
    void Run(std::vector<std::string> drives_to_poll);

    const platform::VolumeTable& table_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    // Written by one poll, read by the next: polls never overlap and each is joined before the
    // next starts.
    PollResult previous_;
    bool has_previous_ = false;

    std::mutex mutex_; // guards pending_
    std::optional<PollResult> pending_;
};

} // namespace jk::database
