/*
 * Keeps one running instance per identifier by way of a Unix stream socket. A new launch takes a
 * lock file, then tries to hand its working directory and arguments to a listener at the socket
 * path; only when nobody is there does it bind the socket and start a thread that accepts later
 * launches and passes them to a callback. A message is a four-byte magic, a big-endian body length
 * and a body of length-prefixed strings, answered by one acknowledgement byte. The listener's
 * state lives in an Impl that the thread shares, and stopping signals an eventfd, joins the
 * thread, then removes the socket file if it is unchanged.
 */
#include "fw/single_instance.hpp"

#include "fw/dir_lock.hpp"
#include "fw/log.hpp"
#include "fw/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

namespace fw {
namespace single_instance {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kTarget = "fw::single_instance";
constexpr std::string_view kMagic = "FWSI";
constexpr std::size_t kHeaderBytes = 8;  // magic + body length
// The one byte the listener sends once a message decodes; any other byte, or none, makes the
// sender report failure.
constexpr char kAck = '\x06';
// Upper bound on waiting for the decision lock before deciding without it.
constexpr milliseconds kLockWait{3000};


// Serialises the connect-or-bind decision between launches that start at the
// same moment; without it two of them could both find nobody listening and the
// later bind would orphan the earlier one. Best effort: when the lock file cannot
// be used, the launch decides unlocked.
class DecisionLock {
public:
    // Polls a non-blocking flock every 10 ms instead of blocking, so a launch waits at most
    // kLockWait and EINTR only retries; O_NOFOLLOW makes the open fail when the lock path is a
    // symbolic link.
    explicit DecisionLock(const std::string& path) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            FW_LOG(log::Level::Debug, kTarget, "no decision lock at " + path + ": " + os_error_text(errno));
            return;
        }
        const auto deadline = Clock::now() + kLockWait;
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
                FW_LOG(log::Level::Debug, kTarget, "deciding without the lock at " + path);
                return;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        fd_ = std::move(fd);  // closing the descriptor releases the lock
    }

private:
    UniqueFd fd_;
};

void put_u32(std::string& out, std::uint32_t value) {
    // Writes most significant byte first: 0x00000102 becomes bytes 00 00 01 02. get_u32 reverses
    // this and needs at least four bytes.
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

std::uint32_t get_u32(std::string_view in) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

void put_string(std::string& out, std::string_view text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

bool take_u32(std::string_view& in, std::uint32_t& value) {
    if (in.size() < 4) return false;
    value = get_u32(in);
    in.remove_prefix(4);
    return true;
}

bool take_string(std::string_view& in, std::string& text) {
    std::uint32_t size = 0;
    // A declared length larger than what remains fails, so a length of 1000 with 10 bytes left is
    // refused rather than read past the view.
    if (!take_u32(in, size) || in.size() < size) return false;
    text.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

bool make_address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The address is zero-filled first, so a path shorter than sun_path always leaves at least one
    // NUL after it.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Asks the kernel for the user of the process at the other end of a connected socket; a failure or
// short answer yields nothing, which same_user treats as another user.
std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
}

// Our own users only, in both directions. Without a runtime directory the socket
// sits in the world-shared /tmp: without this check another local account could
// feed arguments to the workstation (or, as root or through a loose file mode,
// reach it at all), and a launch could hand its command line to a process planted
// by another account under the well-known name.
bool same_user(int fd) {
    const auto uid = peer_uid(fd);
    return uid && *uid == ::geteuid();
}

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    // The clamp turns a passed deadline into a zero poll timeout and keeps the int conversion in
    // range; any longer wait is cut to one minute per call.
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    // After a signal, poll restarts with the timeout recomputed from the deadline, so
    // interruptions do not extend the wait; any other poll error counts as not ready.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising SIGPIPE;
        // a full buffer waits for room until the deadline.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat info {};
    // lstat identifies the path itself rather than a link's target, so stop can tell whether the
    // socket file it bound is still there.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

} // namespace

std::string socket_path(std::string_view identifier, const char* runtime_dir) {
    const std::string name = std::string(identifier) + "_si.sock";
    // The user's runtime directory is private to the user: no other account can
    // plant a socket there. It must be absolute, a directory of ours that nobody
    // else may write, and short enough for a socket address.
    if (runtime_dir && runtime_dir[0] == '/') {
        std::string dir(runtime_dir);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // Trailing slashes were trimmed, so "/r/" and "/r" both give "/r/<identifier>_si.sock",
        // and a runtime directory of "/" does not produce a double slash.
        const std::string path = (dir == "/" ? "" : dir) + "/" + name;
        struct stat info {};
        if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && path.size() < sizeof(sockaddr_un::sun_path)) {
            return path;
        }
    }
    // An unset, relative or refused runtime directory falls back to /tmp, where the
    // peer-credential checks in hand_over and serve still apply.
    return "/tmp/" + name;
}

std::string socket_path(std::string_view identifier) { return socket_path(identifier, std::getenv("XDG_RUNTIME_DIR")); }

Launch current_launch() {
    Launch launch;
    // If the file cannot be read, raw stays empty and the launch carries no arguments rather than
    // failing.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
    // Each argument ends with a NUL.
    for (std::size_t start = 0; start < raw.size();) {
        const std::size_t end = std::min(raw.find('\0', start), raw.size());
        launch.args.emplace_back(raw, start, end - start);
        start = end + 1;
    }
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4 KiB; at
    // 1 MiB, or on any other error, the working directory is sent as an empty string.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() >= (1U << 20)) {
            buffer.assign(1, '\0');
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    launch.cwd = buffer.data();
    return launch;
}

std::string encode(const Launch& launch) {
    // For cwd "/" and the single argument "a", the body is 4+1 + 4 + 4+1 = 14 bytes and the whole
    // message 8+14 = 22 bytes.
    std::string body;
    put_string(body, launch.cwd);
    put_u32(body, static_cast<std::uint32_t>(launch.args.size()));
    for (const std::string& arg : launch.args) put_string(body, arg);
    std::string message(kMagic);
    put_u32(message, static_cast<std::uint32_t>(body.size()));
    return message + body;
}

std::optional<Launch> decode_body(std::string_view body) {
    Launch launch;
    std::uint32_t count = 0;
    if (!take_string(body, launch.cwd) || !take_u32(body, count)) return std::nullopt;
    // Every argument needs at least its length field: refuse counts the body cannot hold.
    if (count > body.size() / 4) return std::nullopt;
    launch.args.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string arg;
        if (!take_string(body, arg)) return std::nullopt;
        launch.args.push_back(std::move(arg));
    }
    // Bytes left over after the last argument make the message malformed, so a body must match its
    // fields exactly.
    if (!body.empty()) return std::nullopt;
    return launch;
}

HandOver hand_over(const std::string& path, const Launch& launch, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const std::string message = encode(launch);
    // The limit applies to the body alone, the same value the listener checks in the header, so an
    // oversized launch fails here instead of being dropped by the listener.
    if (message.size() - kHeaderBytes > kMaxMessageBytes) return HandOver::failed;

    sockaddr_un address;
    if (!make_address(path, address)) return HandOver::failed;
    // Non-blocking, so that connect, send and the wait for the reply are all bounded by the one
    // deadline.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return HandOver::failed;
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
        const int error = errno;
        // No socket file, or nobody accepting on it, is the only outcome on which claim goes on to
        // listen itself.
        if (error == ENOENT || error == ECONNREFUSED) return HandOver::nobody_listening;
        // A full backlog: the instance is alive but busy.
        if ((error == EAGAIN || error == EINTR) && Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
            continue;
        }
        FW_LOG(log::Level::Debug, kTarget, "cannot reach " + path + ": " + os_error_text(error));
        return HandOver::failed;
    }
    // Checked after connecting and before sending, so the command line is written only to a
    // listener run by the same user.
    if (!same_user(fd.get())) {
        FW_LOG(log::Level::Debug, kTarget, "the instance at " + path + " belongs to another user");
        return HandOver::failed;
    }
    if (!send_all(fd.get(), message, deadline)) return HandOver::failed;
    for (;;) {
        char reply = 0;
        const ssize_t got = ::recv(fd.get(), &reply, 1, 0);
        // Any other byte, a closed connection or a passed deadline all end as failed rather than
        // nobody_listening, so claim does not bind a second listener afterwards.
        if (got == 1) return reply == kAck ? HandOver::delivered : HandOver::failed;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd.get(), POLLIN, deadline)) continue;
        return HandOver::failed;
    }
}

// ---------------------------------------------------------------------------
// The listener

struct Listener::Impl {
    std::string path;
    // Identity of the socket file taken right after bind; when lstat failed it stays empty and
    // stop never removes the file.
    std::optional<FileIdentity> file;
    UniqueFd socket;
    UniqueFd wake;  // an eventfd; readable once the owner asks the thread to stop
    OnLaunch on_launch;
    ListenOptions options;
    std::thread thread;

    void serve();
    void stop();
};

namespace {

// One accepted peer: the bytes received so far and the time after which an unfinished message is
// dropped.
struct Connection {
    UniqueFd fd;
    std::string data;
    Clock::time_point deadline;
};

enum class ReadState { more, complete, drop };

// Reads what has arrived, never past the end of the one message.
ReadState read_some(Connection& connection) {
    for (;;) {
        // At first only the 8-byte header is wanted; once it is in, the magic is checked and the
        // target grows to header plus body, so a wrong magic or an oversized length is refused
        // before any body byte is read.
        std::size_t wanted = kHeaderBytes;
        if (connection.data.size() >= kHeaderBytes) {
            if (std::string_view(connection.data).substr(0, 4) != kMagic) return ReadState::drop;
            const std::uint32_t body = get_u32(std::string_view(connection.data).substr(4));
            if (body > kMaxMessageBytes) return ReadState::drop;
            wanted = kHeaderBytes + body;
        }
        if (connection.data.size() == wanted && wanted > kHeaderBytes) return ReadState::complete;
        if (connection.data.size() == wanted) {
            // An empty body cannot hold a working directory and a count.
            return ReadState::drop;
        }
        std::array<char, 16 * 1024> chunk;
        // Never asks for more than the message still needs, so nothing a peer sends after its
        // message is read.
        const std::size_t room = std::min(chunk.size(), wanted - connection.data.size());
        const ssize_t got = ::recv(connection.fd.get(), chunk.data(), room, 0);
        if (got > 0) {
            connection.data.append(chunk.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // Nothing more yet on a non-blocking socket: serve keeps the connection until its
        // deadline.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadState::more;
        return ReadState::drop;  // closed early or failed
    }
}

} // namespace

void Listener::Impl::serve() {
    // Names the thread for debuggers and process listings; "single-instance" fits the 16-byte
    // limit, NUL included.
    pthread_setname_np(pthread_self(), "single-instance");
    std::vector<Connection> connections;
    std::optional<Clock::time_point> accept_paused_until;

    for (;;) {
        const auto now = Clock::now();
        if (accept_paused_until && now >= *accept_paused_until) accept_paused_until.reset();

        std::vector<pollfd> watched;
        watched.push_back({wake.get(), POLLIN, 0});
        // While accepting is paused the listening socket is listed as -1, which poll ignores, so a
        // failing accept does not spin; the entry keeps index 1 either way.
        watched.push_back({accept_paused_until ? -1 : socket.get(), POLLIN, 0});
        std::optional<Clock::time_point> next_deadline = accept_paused_until;
        for (const Connection& connection : connections) {
            watched.push_back({connection.fd.get(), POLLIN, 0});
            if (!next_deadline || connection.deadline < *next_deadline) next_deadline = connection.deadline;
        }
        // The timeout is the nearest of the pause end and all connection deadlines, or infinite
        // when there are none, so expired connections are swept even when no data arrives.
        const int timeout = next_deadline ? remaining_ms(*next_deadline) : -1;
        if (::poll(watched.data(), watched.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            FW_LOG(log::Level::Error, kTarget, "single-instance listener stopped: " + os_error_text(errno));
            return;
        }
        // Any event on the eventfd is the stop request; connections still open are dropped without
        // an answer.
        if (watched[0].revents != 0) return;

        std::vector<Launch> arrived;
        std::vector<Connection> still_open;
        const auto checked_at = Clock::now();
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            ReadState state = ReadState::more;
            // watched[i + 2] belongs to connections[i], because the first two entries are the
            // eventfd and the listening socket and connections has not changed since the list was
            // built.
            if (watched[i + 2].revents != 0) state = read_some(connection);
            if (state == ReadState::complete) {
                auto launch = decode_body(std::string_view(connection.data).substr(kHeaderBytes));
                if (launch) {
                    const char ack = kAck;
                    (void)::send(connection.fd.get(), &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    arrived.push_back(std::move(*launch));
                } else {
                    FW_LOG(log::Level::Debug, kTarget, "dropped a malformed hand-over");
                }
            } else if (state == ReadState::more && checked_at < connection.deadline) {
                still_open.push_back(std::move(connection));
            } else {
                FW_LOG(log::Level::Debug, kTarget, "dropped an incomplete hand-over");
            }
        }
        connections = std::move(still_open);

        if (watched[1].revents & (POLLERR | POLLNVAL)) {
            FW_LOG(log::Level::Error, kTarget, "single-instance socket failed; no longer listening");
            return;
        }
        // Accepts connections until the queue is drained, since the listening socket is
        // non-blocking.
        while (!accept_paused_until && (watched[1].revents & POLLIN)) {
            UniqueFd client(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!client) {
                const int error = errno;
                if (error == EINTR || error == ECONNABORTED) continue;
                if (error != EAGAIN && error != EWOULDBLOCK) {
                    // Out of descriptors or memory: give the process a moment.
                    FW_LOG(log::Level::Warn, kTarget, "cannot accept a hand-over: " + os_error_text(error));
                    // Resource errors pause accepting for 100 ms instead of retrying at once;
                    // EAGAIN only means the queue is empty.
                    accept_paused_until = Clock::now() + milliseconds(100);
                }
                break;
            }
            if (!same_user(client.get())) {
                FW_LOG(log::Level::Debug, kTarget, "refused a hand-over from another user");
                continue;
            }
            // At most max_pending connections, and at least one, wait for their message; a new one
            // evicts the oldest, so peers that never finish cannot fill every slot.
            if (connections.size() >= std::max<std::size_t>(options.max_pending, 1)) {
                connections.erase(connections.begin());
            }
            // Each connection has read_timeout from its accept to deliver the whole message.
            connections.push_back({std::move(client), {}, Clock::now() + options.read_timeout});
        }

        // Callbacks run on this thread after the connections are handled, so a slow callback
        // delays later hand-overs; exceptions are logged so that one failing launch does not end
        // the listener.
        for (Launch& launch : arrived) {
            try {
                if (on_launch) on_launch(std::move(launch));
            } catch (const std::exception& error) {
                FW_LOG(log::Level::Error, kTarget, std::string("single-instance callback failed: ") + error.what());
            } catch (...) {
                FW_LOG(log::Level::Error, kTarget, "single-instance callback failed");
            }
        }
    }
}

void Listener::Impl::stop() {
    // A thread never started, already joined or detached returns here, so repeated calls do
    // nothing and a detached listener never removes its socket file.
    if (!thread.joinable()) return;
    const std::uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which serve's poll takes as the stop request; join
    // then waits for the loop to return.
    while (::write(wake.get(), &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    thread.join();
    // Remove the socket file only while it is still the one we bound.
    if (file) {
        const auto now_there = identity_of(path);
        if (now_there && now_there->device == file->device && now_there->inode == file->inode) {
            ::unlink(path.c_str());
        }
    }
}

// The steps run in order: remove a stale socket file, bind under a narrow umask, record the file's
// identity, listen, create the eventfd and start the thread; each failure after bind removes the
// path again.
Result<Listener> Listener::listen(const std::string& path, OnLaunch on_launch, ListenOptions options) {
    sockaddr_un address;
    if (!make_address(path, address)) return Error{"socket path `" + path + "` is empty or too long"};

    auto impl = std::make_shared<Impl>();
    impl->path = path;
    impl->on_launch = std::move(on_launch);
    impl->options = options;
    impl->socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!impl->socket) return Error{"socket: " + os_error_text(errno)};

    // A file left by an ended instance would make bind fail, so it is removed first; in claim this
    // runs only after the connect found no file or was refused.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        FW_LOG(log::Level::Debug, kTarget, "cannot remove " + path + ": " + os_error_text(errno));
    }
    // Owner-only from the moment the file exists. The umask is process-wide, but
    // this runs while the application is still being built, before other threads
    // create files.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(impl->socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // errno is saved at once because the umask call below runs before the error is reported.
    const int bind_error = errno;
    ::umask(previous);
    if (bound != 0) return Error{"bind " + path + ": " + os_error_text(bind_error)};
    impl->file = identity_of(path);
    if (::listen(impl->socket.get(), SOMAXCONN) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return Error{"listen " + path + ": " + os_error_text(error)};
    }
    // serve only polls this eventfd and never reads it, so once signalled it stays readable.
    impl->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!impl->wake) {
        const int error = errno;
        ::unlink(path.c_str());
        return Error{"eventfd: " + os_error_text(error)};
    }
    try {
        // The thread shares the state, so a detached listener keeps it alive.
        impl->thread = std::thread([impl] { impl->serve(); });
    } catch (const std::system_error& error) {
        ::unlink(path.c_str());
        return Error{std::string("cannot start the single-instance thread: ") + error.what()};
    }
    return Listener(std::move(impl));
}

Listener::Listener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Listener::Listener(Listener&&) noexcept = default;

Listener& Listener::operator=(Listener&& other) noexcept {
    if (this != &other) {
        // Assigning over a live listener stops it first, joining its thread and removing its
        // socket file, before taking the other's state.
        if (impl_) impl_->stop();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

Listener::~Listener() {
    if (impl_) impl_->stop();
}

void Listener::detach() {
    // The thread runs on without an owner: its own reference keeps the Impl alive, and since stop
    // never runs, the socket file stays for the life of the process.
    if (impl_ && impl_->thread.joinable()) impl_->thread.detach();
    impl_.reset();
}

Claim claim(const std::string& path, const Launch& launch, Listener::OnLaunch on_launch, ListenOptions options,
            const std::function<bool()>& may_run) {
    // Holding the lock for the whole call makes the connect attempt and the bind one step for
    // concurrent launches; it is released when the function returns.
    const DecisionLock lock(path + ".lock");
    Claim outcome;
    outcome.hand_over = hand_over(path, launch);
    if (outcome.hand_over == HandOver::delivered) return outcome;
    // may_run is asked only when the hand-over did not succeed, whatever the reason, and before
    // any socket is bound; a refusal returns without a listener.
    if (may_run && !may_run()) {
        outcome.may_run = false;
        return outcome;
    }
    // A failure other than nobody_listening means an instance may exist, so this launch runs
    // without replacing its socket.
    if (outcome.hand_over != HandOver::nobody_listening) return outcome;
    auto listener = Listener::listen(path, std::move(on_launch), options);
    if (listener) {
        outcome.listener.emplace(std::move(listener.value()));
    } else {
        // Failing to listen is not fatal: the launch still runs, only without serving later
        // launches.
        FW_LOG(log::Level::Debug, kTarget, "not listening for later launches: " + listener.error().message);
    }
    return outcome;
}

} // namespace single_instance

Result<Plugin> single_instance_plugin(SingleInstanceCallback callback, DataDirInUseCallback on_data_dir_in_use,
                                      DataDirUnlockableCallback on_data_dir_unlockable) {
    return PluginBuilder("single-instance")
        .setup([callback = std::move(callback), on_data_dir_in_use = std::move(on_data_dir_in_use),
                on_data_dir_unlockable = std::move(on_data_dir_unlockable)](const AppHandle& app) -> Result<> {
            using namespace single_instance;
            // The handle is captured by value because the callback runs later on the listener
            // thread, after setup has returned.
            Listener::OnLaunch on_launch = [app, callback](Launch launch) {
                if (callback) callback(app, std::move(launch.args), std::move(launch.cwd));
            };
            // Launches with different runtime directories (a desktop session and a terminal
            // over SSH) never meet on the socket: the data directory's lock keeps them from
            // both running on the same data. It fails closed: a launch that cannot take the
            // lock cannot tell whether another one works on the same data.
            std::optional<DirLock> data_lock;
            std::filesystem::path refused_dir;
            std::optional<DirLockAttempt> unlockable;
            // Returns whether this launch may run: true with no in-use callback or no data
            // directory; false with refused_dir set when another process holds the lock; false
            // with unlockable also set when taking the lock failed.
            const auto lock_data_dir = [&]() -> bool {
                if (!on_data_dir_in_use) return true;
                const auto dir = app.path().app_data_dir();
                if (!dir) {
                    // No data directory at all: nothing on disk to share.
                    FW_LOG(log::Level::Warn, kTarget, "running without the data directory's lock: " + dir.error().message);
                    return true;
                }
                DirLockAttempt attempt = DirLock::acquire(dir.value());
                switch (attempt.outcome) {
                case DirLockOutcome::acquired:
                    data_lock = std::move(attempt.lock);
                    return true;
                case DirLockOutcome::held_elsewhere:
                    refused_dir = dir.value();
                    return false;
                case DirLockOutcome::failed:
                    refused_dir = dir.value();
                    unlockable = std::move(attempt);
                    return false;
                }
                return false;
            };
            // Uses this process's own arguments and working directory and default listen options,
            // with the data directory lock as the may_run check.
            Claim outcome = claim(socket_path(app.context().config.identifier), current_launch(), std::move(on_launch),
                                  {}, lock_data_dir);
            // A delivered hand-over asks the app to exit with status 0, since the running instance
            // has received this launch.
            if (outcome.hand_over == HandOver::delivered) {
                app.exit(0);  // flushes standard output; nothing else is written
            }
            // Checked before the in-use case because both leave may_run false, and only a failed
            // lock attempt sets unlockable.
            if (!outcome.may_run && unlockable) {
                if (on_data_dir_unlockable) {
                    on_data_dir_unlockable(refused_dir, unlockable->problem, unlockable->lock_file_problem);
                }
                return Error{"the data directory's lock cannot be taken: " + unlockable->error};
            }
            if (!outcome.may_run) {
                on_data_dir_in_use(refused_dir);
                return Error{"the data directory " + refused_dir.string() + " is in use by another instance"};
            }
            // Once the launch is going to run, the data directory lock is held until the process
            // exits.
            if (data_lock) std::move(*data_lock).keep_until_exit();
            // This launch is now the running instance (or, when the socket could not
            // be claimed, an ordinary one); the listener serves until the process ends.
            if (outcome.listener) outcome.listener->detach();
            return {};
        })
        .build();
}

} // namespace fw
