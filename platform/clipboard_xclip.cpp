// The CLIPBOARD selection through xclip, which forks a background owner that
// keeps serving the text after the viewer has exited.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace {

bool writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// How long the owner xclip leaves behind may take to claim the selection.
constexpr auto kOwnerWait = std::chrono::seconds(3);

// The CLIPBOARD's owner on the display in $DISPLAY, watched for a change:
// xclip exits as soon as it has forked the process that will serve the
// text, and that process claims the selection a moment later.
class ClipboardOwner {
public:
    ClipboardOwner() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        before_ = XGetSelectionOwner(display_, clipboard_);
    }
    ~ClipboardOwner() {
        if (display_) XCloseDisplay(display_);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // True once another window than the one at the start owns the
    // selection; false when none did within kOwnerWait. True without a
    // display to ask (xclip then had none either and failed before).
    bool waitForChange() const {
        if (!display_) return true;
        const auto deadline = std::chrono::steady_clock::now() + kOwnerWait;
        while (XGetSelectionOwner(display_, clipboard_) == before_) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            usleep(2000);
        }
        return true;
    }

private:
    Display* display_;
    Atom clipboard_ = None;
    Window before_ = None;
};

}  // namespace

ClipboardResult copyTextToClipboard(const char* text) {
    if (!text) text = "";
    // Asked before xclip starts, so that its claim shows as a change.
    const ClipboardOwner owner;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return ClipboardResult::Refused;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    // The owner outlives us: it must hold none of our descriptors (the X
    // connection, a test harness's pipes), or they would stay open after exit.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    char arg0[] = "xclip", arg1[] = "-selection", arg2[] = "clipboard", arg3[] = "-in";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    if (spawned != 0) {
        close(pipeFds[1]);
        return ClipboardResult::Refused;
    }

    // A reader that died early must not kill us with SIGPIPE.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const bool written = writeAll(pipeFds[1], text, std::strlen(text));
    close(pipeFds[1]);
    sigaction(SIGPIPE, &previous, nullptr);

    // xclip reads its input, forks the selection owner and exits.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return ClipboardResult::Refused;
    // Ok means the text can be pasted now, not a moment later.
    return owner.waitForChange() ? ClipboardResult::Ok : ClipboardResult::Refused;
}
