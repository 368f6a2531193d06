#pragma once
// Keeps an application to one running instance per user: a later launch hands
// its arguments and working directory to the running one and exits with 0.
//
// The hand-over travels over a Unix-domain stream socket. A launch connects to
// the socket; when an instance of the same user answers, the launch sends one
// message and waits for a one-byte acknowledgement. Message layout (all
// integers unsigned 32-bit big-endian):
//
//   "FWSI"  body-length  body
//   body = cwd-length cwd-bytes  arg-count  { arg-length arg-bytes }...
//
// The body is at most kMaxMessageBytes long and must be used up exactly; the
// strings are raw bytes (arguments need not be UTF-8). The acknowledgement is
// the single byte 0x06.

#include "fw/app.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

using SingleInstanceCallback =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// Runs when a launch reaches no running instance through its socket but finds the
// application's data directory held by another process (one started with another runtime
// directory, say from another session): it is expected to end the process.
using DataDirInUseCallback = std::function<void(const std::filesystem::path& data_dir)>;

// Runs when such a launch cannot lock the data directory at all (something other than a lock
// file in its place, a lock file that cannot be opened or locked, a directory that cannot be
// made): `problem` says what is wrong (DirLockAttempt::problem), about the lock file when
// `lock_file_problem` is set, else about the directory. It is expected to end the process: a
// launch that cannot tell whether another one works on the same data does not run.
using DataDirUnlockableCallback =
    std::function<void(const std::filesystem::path& data_dir, const std::string& problem, bool lock_file_problem)>;

// The plugin "single-instance". Its socket is <identifier>_si.sock in the user's
// runtime directory ($XDG_RUNTIME_DIR), or in /tmp when there is none.
//
// With `on_data_dir_in_use`, a launch that does not hand over also locks the application's
// data directory (DirLock) for the rest of its life, before it listens for later launches;
// when another process holds it, the callback runs and the launch neither listens nor opens
// anything. A lock that cannot be taken for any other reason runs `on_data_dir_unlockable`
// instead, and the launch does not go on either. A stale lock file, left by a process that
// ended however it ended, is taken over.
Result<Plugin> single_instance_plugin(SingleInstanceCallback callback, DataDirInUseCallback on_data_dir_in_use = {},
                                      DataDirUnlockableCallback on_data_dir_unlockable = {});

namespace single_instance {

inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024;

// What a launch hands over: its command line (the program's own name first) and
// its working directory.
struct Launch {
    std::vector<std::string> args;
    std::string cwd;
    bool operator==(const Launch&) const = default;
};

// "<runtime_dir>/<identifier>_si.sock" when `runtime_dir` is an absolute path of
// a directory that the effective user owns and that neither group nor others may
// write (and the path fits a socket address); "/tmp/<identifier>_si.sock" otherwise,
// including when `runtime_dir` is null.
std::string socket_path(std::string_view identifier, const char* runtime_dir);
// The same, with $XDG_RUNTIME_DIR.
std::string socket_path(std::string_view identifier);

// This process's launch, from /proc/self/cmdline and the working directory
// (empty when either cannot be read).
Launch current_launch();

// The whole message for `launch`, header included.
std::string encode(const Launch& launch);
// The launch in a message body (without the header), or nothing when malformed.
std::optional<Launch> decode_body(std::string_view body);

enum class HandOver {
    delivered,         // a running instance of this user took the launch
    nobody_listening,  // no socket, or a socket nobody listens on
    failed,            // anything else: refused, wrong user, timed out, too large...
};

// Sends `launch` to the instance listening on `path`, waiting at most `timeout`
// for the whole exchange.
HandOver hand_over(const std::string& path, const Launch& launch,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

struct ListenOptions {
    // How long one connection may take to deliver its message.
    std::chrono::milliseconds read_timeout{2000};
    // Connections read at the same time; the oldest is dropped for a new one.
    std::size_t max_pending = 8;
};

// Serves hand-overs on a Unix-domain socket from a background thread, running
// `on_launch` there once per accepted hand-over. Destroying the listener stops
// the thread and removes its socket file; `detach` lets it serve until the
// process ends instead.
class Listener {
public:
    using OnLaunch = std::function<void(Launch)>;

    // Binds `path` (owner-only) and starts serving. A file already at `path` is
    // replaced: callers decide beforehand that nobody listens there.
    static Result<Listener> listen(const std::string& path, OnLaunch on_launch, ListenOptions options = {});

    Listener(Listener&&) noexcept;
    Listener& operator=(Listener&&) noexcept;
    ~Listener();

    void detach();

    struct Impl;

private:
    explicit Listener(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// The guard's decision for one launch on `path`: hand over to a running instance,
// or become the running instance, or (when neither works) neither.
//
// `may_run`, when given, is asked once the hand-over did not deliver, before listening, and
// while launches on the same socket wait for this decision: false ends the claim there, with
// `may_run` false in the outcome and no listener.
struct Claim {
    HandOver hand_over = HandOver::failed;
    bool may_run = true;
    std::optional<Listener> listener;  // set when this launch is now the running instance
};
Claim claim(const std::string& path, const Launch& launch, Listener::OnLaunch on_launch,
            ListenOptions options = {}, const std::function<bool()>& may_run = {});

} // namespace single_instance
} // namespace fw
