// Watches what the X server puts on the screen: after each batch of damage to the root window
// (any window's drawing reaches it) it reads the screen back and, when the pixels differ from the
// last frame read, prints one line "<CLOCK_MONOTONIC ns> <hash of the pixels>". Node's
// process.hrtime reads the same clock, so a launch's exec and its frames share one time line.
// It prints "ready" once it watches, and ends when its standard input closes.
//   DISPLAY=:n frame_watch

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// FNV-1a over 64-bit words (the image's size is a whole number of them): only to tell frames apart.
std::uint64_t fnv1a(const char* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        hash ^= word;
        hash *= 1099511628211ULL;
    }
    return hash;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The screen image in shared memory, read back with one request per frame.
class ScreenGrab {
public:
    ScreenGrab(Display* display, int screen) : display_(display), root_(RootWindow(display, screen)) {
        image_ = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                 ZPixmap, nullptr, &segment_, static_cast<unsigned>(DisplayWidth(display, screen)),
                                 static_cast<unsigned>(DisplayHeight(display, screen)));
        if (!image_) return;
        segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(image_->height),
                                IPC_CREAT | 0600);
        if (segment_.shmid < 0) return;
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        segment_.readOnly = False;
        attached_ = XShmAttach(display, &segment_) != 0;
        XSync(display, False);
        // Marked for removal now: it goes when both ends have detached, even if this process dies.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
    }
    ~ScreenGrab() {
        if (attached_) XShmDetach(display_, &segment_);
        if (image_) {
            if (segment_.shmaddr) shmdt(segment_.shmaddr);
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    [[nodiscard]] bool ok() const { return attached_; }
    [[nodiscard]] std::size_t size() const {
        return static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(image_->height);
    }
    const char* read() {
        XShmGetImage(display_, root_, image_, 0, 0, AllPlanes);
        return image_->data;
    }

private:
    Display* display_;
    Window root_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool attached_ = false;
};

} // namespace

int main() {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "frame_watch: cannot open the display\n");
        return 2;
    }
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display.get(), &damage_event, &damage_error) || !XShmQueryExtension(display.get())) {
        std::fprintf(stderr, "frame_watch: the X server lacks DAMAGE or MIT-SHM\n");
        return 2;
    }
    const int screen = DefaultScreen(display.get());
    ScreenGrab grab(display.get(), screen);
    if (!grab.ok()) {
        std::fprintf(stderr, "frame_watch: no shared memory image\n");
        return 2;
    }
    const Damage damage = XDamageCreate(display.get(), RootWindow(display.get(), screen), XDamageReportNonEmpty);
    std::vector<char> last(grab.size());
    std::memcpy(last.data(), grab.read(), last.size());
    std::printf("ready\n%lld %016llx\n", static_cast<long long>(monotonic_ns()),
                static_cast<unsigned long long>(fnv1a(last.data(), last.size())));
    std::fflush(stdout);

    const int x_fd = ConnectionNumber(display.get());
    for (;;) {
        bool damaged = false;
        while (XPending(display.get()) > 0) {
            XEvent event;
            XNextEvent(display.get(), &event);
            if (event.type == damage_event + XDamageNotify) damaged = true;
        }
        if (damaged) {
            XDamageSubtract(display.get(), damage, None, None);
            const char* pixels = grab.read();
            // Taken after the read: what the read shows was on the screen by then at the latest.
            const std::int64_t at = monotonic_ns();
            if (std::memcmp(pixels, last.data(), last.size()) != 0) {
                std::memcpy(last.data(), pixels, last.size());
                std::printf("%lld %016llx\n", static_cast<long long>(at), static_cast<unsigned long long>(fnv1a(last.data(), last.size())));
                std::fflush(stdout);
            }
            continue;
        }
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
    }
    XDamageDestroy(display.get(), damage);
    return 0;
}
