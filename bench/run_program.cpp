/*
 * Starts a program through posix_spawn, with no shell, and waits for it. When output is given, the
 * child's standard output goes into a pipe. The parent reads that pipe to its end before it waits
 * for the child, and then returns the child's exit code. Any failure in setup, start or wait gives
 * -1.
 */
#include "bench/run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

int runProgram(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // posix_spawn takes non-const char pointers, so these point into the caller's strings, which
    // outlive the call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (pipe(pipeEnds) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        // In the child, the write end becomes standard output and both original descriptors are
        // closed, so standard output is the child's only writer.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    pid_t child = -1;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent drops its own write end first; otherwise read would never see end of file.
        close(pipeEnds[1]);
        if (spawned == 0) {
            char buffer[4096];
            ssize_t count;
            // The pipe is drained before waitpid, so a child that fills the pipe is not left
            // blocked. EINTR retries the read, and any other error stops the reading.
            while ((count = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
                if (count < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                output->append(buffer, static_cast<size_t>(count));
            }
        }
        close(pipeEnds[0]);
    }
    if (spawned != 0) return -1;

    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal gives -1 rather than an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
