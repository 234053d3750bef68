/*
 * Checks single-instance detection: Claim makes the first InstanceChannel for a program name
 * Primary and later ones Secondary. Secondary instances Send messages over a Unix socket under
 * $XDG_RUNTIME_DIR/jukora. The primary handles waiting messages in ServicePending, whose
 * callback's int32 result is returned to the sender as its answer. Each test points
 * XDG_RUNTIME_DIR at a fresh owner-only folder and restores the old value afterwards. The tests
 * cover delivery, independence of names, restarting over a stale socket, a sender's timeout,
 * rejection of malformed bytes and the runtime folder's permissions.
 */
#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using jk::platform::InstanceChannel;
using jk::platform::InstanceMessage;

namespace {

// Each test gets its own runtime folder so it never meets a real running program.
class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep both parallel runs and separate tests out of each
        // other's folders.
        runtime_ = fs::temp_directory_path() /
                   ("jk_channel_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(runtime_);
        // Owner-only access, so the folder passes any privacy check on the runtime folder.
        fs::permissions(runtime_, fs::perms::owner_all);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        old_runtime_ = old ? old : "";
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        // An empty saved value means the variable was unset before, so it is removed again rather
        // than set to empty.
        if (old_runtime_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
        }
        fs::remove_all(runtime_);
    }

    // Serves the primary's socket on a thread until `stop` is set.
    static std::thread Serve(InstanceChannel& primary, std::atomic<bool>& stop,
                             std::vector<InstanceMessage>& received) {
        // Polls every 5 ms. The handler records each message and answers with its text length in
        // bytes. received is written only on this thread, and the test reads it only after join.
        return std::thread([&primary, &stop, &received] {
            while (!stop) {
                primary.ServicePending([&received](const InstanceMessage& message) {
                    received.push_back(message);
                    return static_cast<int32_t>(message.text.size());
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    fs::path runtime_;
    std::string old_runtime_;
};

TEST_F(InstanceChannelTest, SecondStartFindsTheFirstAndHandsOverItsText) {
    InstanceChannel primary;
    std::string error;
    ASSERT_EQ(primary.Claim("Jukora", error), InstanceChannel::Role::Primary) << error;

    std::atomic<bool> stop{false};
    std::vector<InstanceMessage> received;
    std::thread server = Serve(primary, stop, received);

    InstanceChannel second;
    ASSERT_EQ(second.Claim("Jukora", error), InstanceChannel::Role::Secondary) << error;
    // Non-ASCII UTF-8, so the expected answer is the byte length, not the number of characters.
    const std::string path = "/music/Ärtist/01 - Sång.mp3";
    int32_t answer = -1;
    ASSERT_TRUE(second.Send({InstanceMessage::Kind::CopyData, 3232, path}, 5000, answer, error))
        << error;
    EXPECT_EQ(answer, static_cast<int32_t>(path.size()));

    ASSERT_TRUE(second.Send({InstanceMessage::Kind::Activate, 0, ""}, 5000, answer, error));
    // Each Send waits for its answer, so both messages have been handled before the server thread
    // is stopped.
    stop = true;
    server.join();

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].kind, InstanceMessage::Kind::CopyData);
    EXPECT_EQ(received[0].param, 3232u);
    EXPECT_EQ(received[0].text, path);
    EXPECT_EQ(received[1].kind, InstanceMessage::Kind::Activate);
}

TEST_F(InstanceChannelTest, ProgramNamesAreIndependent) {
    InstanceChannel primary;
    InstanceChannel secondary_instance;
    std::string error;
    ASSERT_EQ(primary.Claim("Jukora", error), InstanceChannel::Role::Primary);
    // A different name claims its own lock and socket, so it is Primary even while Jukora is held.
    EXPECT_EQ(secondary_instance.Claim("Jukora2", error), InstanceChannel::Role::Primary);
}

TEST_F(InstanceChannelTest, ReleasedLockAndStaleSocketDoNotBlockTheNextStart) {
    std::string error;
    {
        InstanceChannel first;
        ASSERT_EQ(first.Claim("Jukora", error), InstanceChannel::Role::Primary);
    }
    // A killed instance leaves its socket file behind; only the lock tells whether it lives.
    const std::string stale = (runtime_ / "jukora" / "Jukora.sock").string();
    // bind creates the socket file, and close leaves it with nobody listening, like an instance
    // that was killed.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", stale.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
    ASSERT_TRUE(fs::exists(stale));

    InstanceChannel next;
    EXPECT_EQ(next.Claim("Jukora", error), InstanceChannel::Role::Primary) << error;
}

TEST_F(InstanceChannelTest, SendFailsCleanlyWhenNobodyAnswers) {
    InstanceChannel primary;
    std::string error;
    ASSERT_EQ(primary.Claim("Jukora", error), InstanceChannel::Role::Primary);
    InstanceChannel second;
    ASSERT_EQ(second.Claim("Jukora", error), InstanceChannel::Role::Secondary);
    int32_t answer = 0;
    // The primary never services its socket: the sender gives up at its deadline.
    EXPECT_FALSE(second.Send({InstanceMessage::Kind::CopyData, 3232, "x"}, 300, answer, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(InstanceChannelTest, MalformedMessagesAreDropped) {
    InstanceChannel primary;
    std::string error;
    ASSERT_EQ(primary.Claim("Jukora", error), InstanceChannel::Role::Primary);
    const std::string path = (runtime_ / "jukora" / "Jukora.sock").string();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const char garbage[] = "not a message at all, and far too short to trust";
    ASSERT_GT(write(fd, garbage, sizeof(garbage)), 0);
    // Closing the write side gives the primary end-of-input after the garbage, so it does not wait
    // for more bytes.
    shutdown(fd, SHUT_WR);
    int calls = 0;
    // The garbage must not reach the handler, and ServicePending returns 0.
    EXPECT_EQ(primary.ServicePending([&calls](const InstanceMessage&) {
        ++calls;
        return 0;
    }),
              0);
    EXPECT_EQ(calls, 0);
    close(fd);
}

TEST_F(InstanceChannelTest, RuntimeFolderIsPrivate) {
    std::string error;
    const std::string folder = InstanceChannel::RuntimeFolder(error);
    ASSERT_FALSE(folder.empty()) << error;
    const auto perms = fs::status(folder).permissions();
    // No group or other permission bits may be set on the runtime folder.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

} // namespace
