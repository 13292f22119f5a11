// The CLIPBOARD selection through xclip, which forks a background owner that
// keeps serving the text after the viewer has exited.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

ClipboardResult copyTextToClipboard(const char* text) {
    if (!text) text = "";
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
    return ClipboardResult::Ok;
}
