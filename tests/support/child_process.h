#pragma once
// A program started by a test on a given X display, with its standard error
// captured, its exit awaited with a time limit, and everything it started
// killed when the test ends.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// How spawnTiedChild sets the child up.
struct SpawnOptions {
    std::vector<std::string> argv;  // argv[0] is the program: a path, or a name looked up in $PATH
    std::vector<std::string> env;   // the whole environment, "NAME=value"
    int stdoutFd = -1;              // becomes standard output; -1: /dev/null
    int stderrFd = -1;              // becomes standard error; -1: /dev/null
    int keepFd = -1;                // stays open in the child under its own number; -1: none
    bool ownProcessGroup = false;   // a group of its own, led by the child
};

// Starts a child that is killed (SIGKILL) when the calling thread ends, so
// nothing a test starts outlives a crashed test. Standard input is
// /dev/null. Returns its pid, or -1.
pid_t spawnTiedChild(const SpawnOptions& options);

// Our environment with $DISPLAY set to `display`.
std::vector<std::string> environmentWithDisplay(const std::string& display);

class ChildProcess {
public:
    // Starts `program` (a path) with `args` in a process group of its own, in
    // our environment with $DISPLAY set to `display` and the "NAME=value"
    // entries of `extraEnvironment` added. Standard input and output are
    // /dev/null; standard error goes to a temporary file.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& display,
                 const std::vector<std::string>& extraEnvironment = {});
    // Kills the process group if it is still there and removes the file.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The process's id; -1 when it did not start.
    pid_t pid() const { return pid_; }
    // Waits at most `timeoutMs` for the process to end. Its exit code, 128 +
    // the signal number when a signal ended it, or nothing while it still runs.
    std::optional<int> waitForExit(int timeoutMs);
    // The CPU time (user and system) the process has used so far, in
    // milliseconds, while it runs; once it has exited and been waited for,
    // all it used. Nothing when it cannot be read.
    std::optional<double> cpuMs();
    // True while the process has not ended.
    bool running();
    // Everything the process has written to standard error so far.
    std::string stderrText() const;

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::optional<double> cpuMsAtExit_;
    std::string stderrPath_;
};

// Milliseconds of a monotonic clock, for deadlines.
long long monotonicMs();

// A child made by fork() in the test itself, killed (SIGKILL) and reaped
// when the handle goes unless it has ended and been waited for already.
struct ForkedChild {
    pid_t pid = -1;
    ForkedChild() = default;
    ForkedChild(ForkedChild&& other) noexcept : pid(other.pid) { other.pid = -1; }
    ForkedChild& operator=(ForkedChild&&) = delete;
    ~ForkedChild();
    // Waits at most `timeoutMs` for the child to end: its exit code, 128 + the
    // signal number when a signal ended it, or nothing while it still runs.
    std::optional<int> waitForExit(int timeoutMs);
};
