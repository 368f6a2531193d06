// The single-instance guard's hand-over, on sockets in a private directory.

#include "fw/single_instance.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

namespace si = fw::single_instance;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Collects the launches that a listener hands to its callback.
class Received {
public:
    si::Listener::OnLaunch callback() {
        return [this](si::Launch launch) {
            std::lock_guard lock(mutex_);
            launches_.push_back(std::move(launch));
            changed_.notify_all();
        };
    }

    // Waits until `count` launches have arrived; returns all of them.
    std::vector<si::Launch> wait_for(std::size_t count, std::chrono::milliseconds timeout = 3s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return launches_.size() >= count; });
        return launches_;
    }

    std::vector<si::Launch> now() {
        std::lock_guard lock(mutex_);
        return launches_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<si::Launch> launches_;
};

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/si-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/app_si.sock";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static si::Launch sample(std::string tag) {
        return si::Launch{{"/opt/quellor/quellor-desktop", "--flag", "", "with space", std::move(tag)}, "/home/cashier"};
    }

    std::string dir_;
    std::string path_;
};

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// A raw client socket connected to `path`, or -1.
int raw_connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = address_of(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the listener does with a raw client within `timeout`: "ack", "closed" or "open".
std::string answer_to(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return "open";
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got == 1) return byte == '\x06' ? "ack" : "other";
    return "closed";
}

bool is_owner_only_socket(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && (info.st_mode & 07777) == 0600 &&
           info.st_uid == ::geteuid();
}

// Drops to the unprivileged account in a forked child; false when that fails.
bool become_nobody() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0 && ::getuid() == kNobody;
}

// The socket goes into the user's runtime directory when that is safe to use, else /tmp.
TEST(SingleInstancePaths, SocketInTheRuntimeDirectoryOrInTmp) {
    char pattern[] = "/tmp/si-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const auto make_dir = [&](const std::string& name, mode_t mode) {
        const std::string dir = root + "/" + name;
        EXPECT_EQ(::mkdir(dir.c_str(), 0700), 0);
        EXPECT_EQ(::chmod(dir.c_str(), mode), 0);
        return dir;
    };
    const std::string own = make_dir("own", 0700);
    const std::string readable = make_dir("readable", 0755);
    const std::string group_writable = make_dir("group", 0770);
    const std::string world_writable = make_dir("world", 01777);
    std::ofstream(root + "/file") << "x";
    const std::string deep = make_dir(std::string(100, 'd'), 0700);
    const std::string own_slash = own + "/";
    const std::string missing = root + "/missing";
    const std::string file = root + "/file";

    const std::string tmp = "/tmp/com.quellor.desktop_si.sock";
    const std::string name = "/com.quellor.desktop_si.sock";
    struct Case {
        const char* runtime_dir;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {own.c_str(), own + name},
        {own_slash.c_str(), own + name},
        {readable.c_str(), readable + name},
        {nullptr, tmp},
        {"", tmp},
        {"relative/dir", tmp},
        {missing.c_str(), tmp},
        {file.c_str(), tmp},
        {group_writable.c_str(), tmp},
        {world_writable.c_str(), tmp},
        {deep.c_str(), tmp}, // the socket's path would not fit its address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime_dir ? c.runtime_dir : "(none)");
        EXPECT_EQ(si::socket_path("com.quellor.desktop", c.runtime_dir), c.expected);
    }

    // Another account's directory is not ours to use.
    if (::geteuid() == 0) {
        const std::string theirs = make_dir("theirs", 0700);
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNogroup), 0);
        EXPECT_EQ(si::socket_path("com.quellor.desktop", theirs.c_str()), tmp);
    }

    // The one-argument form reads $XDG_RUNTIME_DIR.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved_value = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    EXPECT_EQ(si::socket_path("com.quellor.desktop"), own + name);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(si::socket_path("com.quellor.desktop"), tmp);
    if (saved) ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);

    std::filesystem::remove_all(root);
}

TEST(SingleInstancePaths, CurrentLaunchReadsTheCommandLineAndWorkingDirectory) {
    const si::Launch launch = si::current_launch();
    ASSERT_FALSE(launch.args.empty());
    EXPECT_NE(launch.args.front().find("quellor_unit_tests"), std::string::npos);
    EXPECT_EQ(launch.cwd, std::filesystem::current_path().string());
}

TEST(SingleInstanceMessage, RoundTripsAnyBytes) {
    const si::Launch launch{{"a", "", std::string("nul\0inside", 10), "\xff\xfe not utf-8", "نص"}, "/dir with space"};
    const std::string message = si::encode(launch);
    ASSERT_EQ(message.substr(0, 4), "FWSI");
    const auto decoded = si::decode_body(std::string_view(message).substr(8));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, launch);
}

TEST(SingleInstanceMessage, RefusesTruncatedPaddedAndOverlongBodies) {
    const std::string body = si::encode(si::Launch{{"x", "yz"}, "/"}).substr(8);
    EXPECT_TRUE(si::decode_body(body));
    EXPECT_FALSE(si::decode_body(body.substr(0, body.size() - 1)));
    EXPECT_FALSE(si::decode_body(body + "!"));
    EXPECT_FALSE(si::decode_body(""));
    // A count of arguments that the body cannot hold.
    EXPECT_FALSE(si::decode_body(std::string("\0\0\0\0\xff\xff\xff\xff", 8)));
}

TEST_F(SingleInstance, ListenerReceivesTheArgumentsAndWorkingDirectoryExactly) {
    Received received;
    auto listener = si::Listener::listen(path_, received.callback());
    ASSERT_TRUE(listener) << listener.error().message;
    EXPECT_TRUE(is_owner_only_socket(path_));

    const si::Launch launch{{"/usr/bin/quellor-desktop", "--open", "", "two words", "سطر\nآخر", "\xff\x01"},
                            "/srv/other place/ünïcode"};
    EXPECT_EQ(si::hand_over(path_, launch), si::HandOver::delivered);
    const auto launches = received.wait_for(1);
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0].args, launch.args);
    EXPECT_EQ(launches[0].cwd, launch.cwd);
}

TEST_F(SingleInstance, FirstClaimListensAndTheNextHandsOver) {
    Received first;
    si::Claim running = si::claim(path_, sample("first"), first.callback());
    EXPECT_EQ(running.hand_over, si::HandOver::nobody_listening);
    ASSERT_TRUE(running.listener);

    Received second;
    const si::Claim later = si::claim(path_, sample("second"), second.callback());
    EXPECT_EQ(later.hand_over, si::HandOver::delivered);
    EXPECT_FALSE(later.listener);

    const auto launches = first.wait_for(1);
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0], sample("second"));
    EXPECT_TRUE(second.now().empty());
}

TEST_F(SingleInstance, ALaunchThatMayNotRunNeitherListensNorHandsOver) {
    int asked = 0;
    const si::Claim refused = si::claim(path_, sample("first"), [](si::Launch) {}, {}, [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(refused.hand_over, si::HandOver::nobody_listening);
    EXPECT_FALSE(refused.may_run);
    EXPECT_FALSE(refused.listener);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path_))) << "it bound the socket";

    // Allowed, the same launch listens as before.
    Received received;
    si::Claim running = si::claim(path_, sample("first"), received.callback(), {}, [&] {
        ++asked;
        return true;
    });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(running.may_run);
    ASSERT_TRUE(running.listener);

    // A launch that hands over is never asked: the running instance holds what it guards.
    const si::Claim later = si::claim(path_, sample("second"), [](si::Launch) {}, {}, [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(later.hand_over, si::HandOver::delivered);
    EXPECT_TRUE(later.may_run);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(received.wait_for(1).size(), 1U);
}

TEST_F(SingleInstance, HandOversOneAfterTheOtherEachRunTheCallbackOnce) {
    Received received;
    auto listener = si::Listener::listen(path_, received.callback());
    ASSERT_TRUE(listener) << listener.error().message;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(si::hand_over(path_, sample(std::to_string(i))), si::HandOver::delivered);
    }
    received.wait_for(6);
    std::this_thread::sleep_for(200ms);  // room for a stray extra call
    const auto launches = received.now();
    ASSERT_EQ(launches.size(), 6U);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(launches[static_cast<std::size_t>(i)], sample(std::to_string(i)));
}

TEST_F(SingleInstance, CallbackThatThrowsDoesNotStopTheListener) {
    int calls = 0;
    std::mutex mutex;
    std::condition_variable changed;
    auto listener = si::Listener::listen(path_, [&](si::Launch) {
        {
            std::lock_guard lock(mutex);
            ++calls;
        }
        changed.notify_all();
        throw std::runtime_error("callback failure");
    });
    ASSERT_TRUE(listener) << listener.error().message;
    EXPECT_EQ(si::hand_over(path_, sample("a")), si::HandOver::delivered);
    EXPECT_EQ(si::hand_over(path_, sample("b")), si::HandOver::delivered);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 3s, [&] { return calls == 2; }));
}

TEST_F(SingleInstance, NobodyListensWithoutASocketFile) {
    EXPECT_EQ(si::hand_over(path_, sample("x")), si::HandOver::nobody_listening);
}

TEST_F(SingleInstance, StaleSocketFileIsRemovedAndReplaced) {
    // A socket file left behind by an instance that ended without cleaning up.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = address_of(path_);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        ::close(fd);
    }
    // A second name keeps the stale inode alive, so the new socket cannot reuse its number.
    ASSERT_EQ(::link(path_.c_str(), (dir_ + "/stale").c_str()), 0);
    struct stat stale {};
    ASSERT_EQ(::lstat(path_.c_str(), &stale), 0);
    ASSERT_TRUE(S_ISSOCK(stale.st_mode));
    EXPECT_EQ(si::hand_over(path_, sample("x")), si::HandOver::nobody_listening);

    Received received;
    si::Claim running = si::claim(path_, sample("first"), received.callback());
    EXPECT_EQ(running.hand_over, si::HandOver::nobody_listening);
    ASSERT_TRUE(running.listener);
    struct stat fresh {};
    ASSERT_EQ(::lstat(path_.c_str(), &fresh), 0);
    EXPECT_NE(fresh.st_ino, stale.st_ino);
    EXPECT_TRUE(is_owner_only_socket(path_));

    EXPECT_EQ(si::hand_over(path_, sample("after")), si::HandOver::delivered);
    const auto launches = received.wait_for(1);
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0], sample("after"));
}

TEST_F(SingleInstance, PlainFileInThePlaceOfTheSocketIsReplaced) {
    std::ofstream(path_) << "not a socket";
    EXPECT_EQ(si::hand_over(path_, sample("x")), si::HandOver::nobody_listening);
    Received received;
    si::Claim running = si::claim(path_, sample("first"), received.callback());
    ASSERT_TRUE(running.listener);
    EXPECT_TRUE(is_owner_only_socket(path_));
    EXPECT_EQ(si::hand_over(path_, sample("after")), si::HandOver::delivered);
    EXPECT_EQ(received.wait_for(1).size(), 1U);
}

TEST_F(SingleInstance, StoppedListenerRemovesItsSocketFile) {
    {
        auto listener = si::Listener::listen(path_, [](si::Launch) {});
        ASSERT_TRUE(listener) << listener.error().message;
        EXPECT_TRUE(std::filesystem::exists(path_));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
    EXPECT_EQ(si::hand_over(path_, sample("x")), si::HandOver::nobody_listening);
}

TEST_F(SingleInstance, SilentClientDoesNotBlockTheNextHandOver) {
    Received received;
    auto listener = si::Listener::listen(path_, received.callback(), {.read_timeout = 1500ms, .max_pending = 8});
    ASSERT_TRUE(listener) << listener.error().message;

    const int silent = raw_connect(path_);
    ASSERT_GE(silent, 0);
    const int half = raw_connect(path_);  // sends part of a header, then nothing
    ASSERT_GE(half, 0);
    ASSERT_EQ(::send(half, "FWS", 3, 0), 3);
    std::this_thread::sleep_for(100ms);

    const auto started = Clock::now();
    EXPECT_EQ(si::hand_over(path_, sample("next")), si::HandOver::delivered);
    const auto took = Clock::now() - started;
    EXPECT_LT(took, 1000ms) << "the hand-over waited for the silent clients";
    const auto launches = received.wait_for(1);
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0], sample("next"));

    // The silent ones are dropped once their time is up, without an acknowledgement.
    EXPECT_EQ(answer_to(silent, 5s), "closed");
    EXPECT_EQ(answer_to(half, 5s), "closed");
    ::close(silent);
    ::close(half);
    EXPECT_EQ(received.now().size(), 1U);
}

TEST_F(SingleInstance, MalformedAndOversizedMessagesAreDroppedUnanswered) {
    Received received;
    auto listener = si::Listener::listen(path_, received.callback());
    ASSERT_TRUE(listener) << listener.error().message;

    const std::string oversized_header = std::string("FWSI") + std::string("\x00\x10\x00\x01", 4);  // 1 MiB + 1
    const std::string bad_magic = "HTTP/1.1 GET /\r\n\r\n";
    std::string bad_body = si::encode(si::Launch{{"x"}, "/"});
    bad_body.replace(13, 4, std::string("\x00\x00\x00\x05", 4));  // five arguments announced, one sent
    const std::string empty_body = std::string("FWSI") + std::string(4, '\0');

    for (const std::string& message : {oversized_header, bad_magic, bad_body, empty_body}) {
        const int fd = raw_connect(path_);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
        EXPECT_EQ(answer_to(fd, 3s), "closed");
        ::close(fd);
    }
    EXPECT_EQ(si::hand_over(path_, sample("good")), si::HandOver::delivered);
    const auto launches = received.wait_for(1);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(received.now().size(), 1U);
    EXPECT_EQ(launches[0], sample("good"));
}

TEST_F(SingleInstance, TooLargeLaunchIsNotHandedOver) {
    Received received;
    auto listener = si::Listener::listen(path_, received.callback());
    ASSERT_TRUE(listener) << listener.error().message;
    const si::Launch huge{{std::string(si::kMaxMessageBytes, 'x')}, "/"};
    EXPECT_EQ(si::hand_over(path_, huge), si::HandOver::failed);
    EXPECT_TRUE(received.now().empty());
}

TEST_F(SingleInstance, HandOverFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user (uid 65534)";
    Received received;
    auto listener = si::Listener::listen(path_, received.callback());
    ASSERT_TRUE(listener) << listener.error().message;
    // Loosen the modes so that the other account gets as far as the listener's own check.
    ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);

    const std::string message = si::encode(sample("intruder"));
    const sockaddr_un address = address_of(path_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on: the parent has other threads.
        if (!become_nobody()) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(11);
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
            ::_exit(0);  // already closed by the listener
        }
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 5000) <= 0) ::_exit(12);
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) == 1 ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setuid failed, 11: could not connect, 12: left hanging, 13: acknowledged";

    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(received.now().empty());
    // The listener goes on serving its own user.
    EXPECT_EQ(si::hand_over(path_, sample("own")), si::HandOver::delivered);
    const auto launches = received.wait_for(1);
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0], sample("own"));
}

TEST_F(SingleInstance, LaunchDoesNotHandOverToAnotherUsersInstance) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user (uid 65534)";
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const sockaddr_un address = address_of(path_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user's process that answers every connection with an acknowledgement.
        ::close(ready[0]);
        ::close(done[1]);
        if (!become_nobody()) ::_exit(10);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(11);
        if (::listen(server, 8) != 0) ::_exit(11);
        ::chmod(address.sun_path, 0666);
        if (::write(ready[1], "r", 1) != 1) ::_exit(11);
        int received_bytes = 0;
        for (;;) {
            pollfd watched[2] = {{server, POLLIN, 0}, {done[0], POLLIN, 0}};
            if (::poll(watched, 2, 10000) <= 0) ::_exit(12);
            if (watched[1].revents != 0) break;
            const int client = ::accept(server, nullptr, nullptr);
            if (client < 0) continue;
            (void)::send(client, "\x06", 1, MSG_NOSIGNAL);
            char buffer[256];
            pollfd entry{client, POLLIN, 0};
            while (::poll(&entry, 1, 2000) > 0) {
                const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                received_bytes += static_cast<int>(got);
            }
            ::close(client);
        }
        ::_exit(received_bytes == 0 ? 0 : 13);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's listener did not start";

    EXPECT_EQ(si::hand_over(path_, sample("mine")), si::HandOver::failed);
    Received received;
    const si::Claim claim = si::claim(path_, sample("mine"), received.callback());
    EXPECT_EQ(claim.hand_over, si::HandOver::failed);
    EXPECT_FALSE(claim.listener) << "a failed hand-over goes on without listening";
    // Such a launch still runs, so it is asked whether it may.
    int asked = 0;
    const si::Claim refused = si::claim(path_, sample("mine"), received.callback(), {}, [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(refused.hand_over, si::HandOver::failed);
    EXPECT_FALSE(refused.may_run);
    struct stat info {};
    ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody) << "the other user's socket was replaced";

    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setuid failed, 11: could not listen, 12: timed out, 13: data was sent";
}

} // namespace
