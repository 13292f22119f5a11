// Process start to first presented frame, for programs side by side:
//   orbisk_first_frame [--runs=N] PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
// Run it on an X display whose root window is black (Xvfb -br) and where no
// other client maps windows. For each run it starts a program, watches the
// screen for the program's first top-level window through the DAMAGE
// extension, and takes the moment the server reported drawing into that
// window that left a non-black pixel in it. The program is then killed. The
// programs take turns (one unmeasured round first, for warm caches), and each
// prints "<median ms> <min ms> <max ms> <program>"; with two or more
// programs, the last line is the first's median over the last's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRuns = 15;
constexpr double kGiveUpMs = 30000.0;

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Windows vanish under us when a program is killed; those errors are expected.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// True when some pixel of `window` is not black: the program has drawn.
bool showsSomething(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool drawn = false;
    for (int y = 0; y < image->height && !drawn; ++y)
        for (int x = 0; x < image->width && !drawn; ++x) drawn = XGetPixel(image, x, y) != 0;
    XDestroyImage(image);
    return drawn;
}

pid_t start(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Milliseconds from starting `command` to its first frame on the screen, or
// a negative number when it showed none.
double measureOnce(Display* display, int damageEvent, const std::vector<std::string>& command) {
    const Window root = DefaultRootWindow(display);
    XSync(display, True);  // forget what earlier runs left in the queue
    struct Watched {
        Window window;
        Damage damage;
    };
    std::vector<Watched> watched;
    double shown = -1.0;
    const double started = nowMs();
    const pid_t pid = start(command);
    if (pid < 0) return -1.0;
    while (shown < 0.0 && nowMs() - started < kGiveUpMs) {
        if (!XPending(display)) {
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            poll(&ready, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = nowMs();
        Window window = 0;
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            window = event.xcreatewindow.window;
            // A damage object made after the window's first drawing would
            // miss it: the window is looked at once right away as well.
            watched.push_back({window, XDamageCreate(display, window, XDamageReportNonEmpty)});
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            window = notify->drawable;
            XDamageSubtract(display, notify->damage, None, None);
        }
        if (window && showsSomething(display, window)) shown = at - started;
    }
    for (const Watched& w : watched) XDamageDestroy(display, w.damage);
    stop(pid);
    XSync(display, True);
    return shown;
}

struct Figures {
    double median, min, max;
};

Figures summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    return {median, times.front(), times.back()};
}

}  // namespace

int main(int argc, char** argv) {
    int runs = kDefaultRuns;
    std::vector<std::vector<std::string>> commands(1);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0 && commands.front().empty()) {
            runs = std::max(1, std::atoi(argv[i] + 7));
        } else if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else {
            commands.back().push_back(argv[i]);
        }
    }
    commands.erase(std::remove_if(commands.begin(), commands.end(), [](const auto& c) { return c.empty(); }),
                   commands.end());
    if (commands.empty()) {
        std::fprintf(stderr, "usage: %s [--runs=N] PROGRAM [ARG...] [-- PROGRAM [ARG...]]...\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    std::vector<std::vector<double>> times(commands.size());
    for (int round = -1; round < runs; ++round) {
        for (size_t p = 0; p < commands.size(); ++p) {
            const double ms = measureOnce(display, damageEvent, commands[p]);
            if (ms < 0.0) {
                std::fprintf(stderr, "%s showed no frame\n", commands[p].front().c_str());
                return 1;
            }
            if (round >= 0) times[p].push_back(ms);
        }
    }
    std::vector<Figures> figures;
    for (size_t p = 0; p < commands.size(); ++p) {
        figures.push_back(summarise(times[p]));
        std::printf("%.1f %.1f %.1f %s\n", figures.back().median, figures.back().min, figures.back().max,
                    commands[p].front().c_str());
    }
    if (figures.size() > 1) std::printf("ratio %.2f\n", figures.front().median / figures.back().median);
    XCloseDisplay(display);
    return 0;
}
