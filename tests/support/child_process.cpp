/*
 * Starts test programs as children tied to the test process and tracks how they end.
 * spawnTiedChild forks, and becomeChild rewires the child's descriptors and runs exec.
 * ChildProcess builds on this with a DISPLAY-adjusted environment, standard error in a temporary
 * file and a process group of its own. It then polls wait4 for the exit code and CPU time, and
 * caches both once seen, so later calls return them without waiting. ForkedChild only owns a pid
 * from a fork done by the test, and reaps it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

extern char** environ;

namespace {

// The returned pointers point into `texts`, so that vector must outlive them and stay unchanged;
// the trailing null ends the array as execve expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec only async-signal-safe calls are made: the test
// process may have driver threads.
[[noreturn]] void becomeChild(const SpawnOptions& options, pid_t parent, char* const* argv, char* const* envp) {
    // The child gets SIGKILL when the thread that forked it dies, so a crashed test leaves no
    // child behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the line above took effect.
    if (getppid() != parent) _exit(127);
    // setpgid(0, 0) makes the child lead a group whose id is its own pid, which is the group the
    // destructor's kill(-pid_) targets.
    if (options.ownProcessGroup) setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(options.stdoutFd >= 0 ? options.stdoutFd : null, STDOUT_FILENO);
    dup2(options.stderrFd >= 0 ? options.stderrFd : null, STDERR_FILENO);
    // Everything else closes on exec; the kept descriptor must not.
    for (int fd = 3; fd < 1024; ++fd) {
        // Descriptors 0 to 2 were set above; every one from 3 to 1023 is closed except keepFd,
        // whose close-on-exec flag is cleared so it survives execve.
        if (fd == options.keepFd)
            fcntl(fd, F_SETFD, 0);
        else
            close(fd);
    }
    // A name containing a slash is run as a path; a bare name goes through execvpe's $PATH search.
    if (std::strchr(argv[0], '/'))
        execve(argv[0], argv, envp);
    else
        execvpe(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

pid_t spawnTiedChild(const SpawnOptions& options) {
    if (options.argv.empty()) return -1;
    std::vector<std::string> argvTexts = options.argv;
    std::vector<std::string> envTexts = options.env;
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<char*> envp = pointersTo(envTexts);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) becomeChild(options, parent, argv.data(), envp.data());
    return pid;
}

std::vector<std::string> environmentWithDisplay(const std::string& display) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.emplace_back(*e);
    environment.push_back("DISPLAY=" + display);
    return environment;
}

long long monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Whole seconds become milliseconds and nanoseconds are truncated: 2 s and 7,999,999 ns give
    // 2007.
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& display, const std::vector<std::string>& extraEnvironment) {
    // mkostemp replaces the XXXXXX in place. O_CLOEXEC keeps the descriptor out of other children,
    // while dup2 in this child gives standard error a copy without that flag.
    char path[] = "/tmp/orbisk-stderr-XXXXXX";
    const int errFd = mkostemp(path, O_CLOEXEC);
    if (errFd < 0) return;
    stderrPath_ = path;

    SpawnOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = environmentWithDisplay(display);
    for (const std::string& entry : extraEnvironment) {
        // An inherited value of the same name would be found first.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        options.env.erase(std::remove_if(options.env.begin(), options.env.end(),
                                         [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; }),
                          options.env.end());
        options.env.push_back(entry);
    }
    options.stderrFd = errFd;
    // A group of its own, so the test can end it together with its helpers.
    options.ownProcessGroup = true;
    pid_ = spawnTiedChild(options);
    close(errFd);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        // A negative pid signals the whole group the child leads, helpers included; the child is
        // then reaped unless it was already waited for.
        kill(-pid_, SIGKILL);
        if (!exitCode_) waitForExit(5000);
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

std::optional<int> ChildProcess::waitForExit(int timeoutMs) {
    if (exitCode_ || pid_ <= 0) return exitCode_;
    const long long deadline = monotonicMs() + timeoutMs;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
        if (r == pid_) {
            // Adds the child's user and system time from wait4 as seconds times 1000 plus
            // microseconds over 1000: 1 s and 250,000 µs give 1250 ms.
            cpuMsAtExit_ = (static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_stime.tv_sec)) * 1000.0 +
                           (static_cast<double>(usage.ru_utime.tv_usec) + static_cast<double>(usage.ru_stime.tv_usec)) / 1000.0;
            if (WIFEXITED(status))
                exitCode_ = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                exitCode_ = 128 + WTERMSIG(status);
            else
                continue;
            return exitCode_;
        }
        // Errors other than an interrupted call, such as no such child, end the wait with whatever
        // is cached.
        if (r < 0 && errno != EINTR) return exitCode_;
        if (monotonicMs() >= deadline) return exitCode_;
        usleep(10000);
    }
}

bool ChildProcess::running() { return started() && !waitForExit(0); }

std::optional<double> ChildProcess::cpuMs() {
    // After a reap the wait4 figure is returned; before it, /proc/PID/stat of the live process is
    // read.
    if (cpuMsAtExit_ || pid_ <= 0) return cpuMsAtExit_;
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which ends with the last ')':
    // utime and stime are the 12th and 13th of them.
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting from the state field as 1, utime and stime are the 12th and 13th fields; if there
    // are fewer fields, both stay 0.
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::stoull(field);
        if (i == 13) stime = std::stoull(field);
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::nullopt;
    // Clock ticks become milliseconds: 250 ticks at 100 per second give 2500 ms.
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(ticks);
}

std::string ChildProcess::stderrText() const {
    std::ifstream in(stderrPath_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ForkedChild::~ForkedChild() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Blocks until the killed child is reaped, so it never lingers as a zombie.
        waitpid(pid, nullptr, 0);
    }
}

std::optional<int> ForkedChild::waitForExit(int timeoutMs) {
    const long long deadline = monotonicMs() + timeoutMs;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Marks the child as reaped, so the destructor does not signal a pid that may have
            // been reused.
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (monotonicMs() >= deadline) return std::nullopt;
        usleep(20000);
    }
}
