// The file chooser as a user drives it: a small program shows it on a
// private Xvfb, xdotool types into it, and the program prints the path the
// chooser returned.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kChooserTimeoutMs = 30000;

// A folder of its own with a few files, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/orbisk-chooser-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TemporaryFolder() {
        for (const std::string& name : files_) unlink((path_ + "/" + name).c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    void add(const std::string& name) {
        std::ofstream(path_ + "/" + name) << "x";
        files_.push_back(name);
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// The probe program, on `display`, its standard output in a file.
class ChooserProbe {
public:
    ChooserProbe(const std::string& display, const std::string& startFolder, bool fromGlut = false) {
        char pattern[] = "/tmp/orbisk-chooser-out-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) return;
        outputPath_ = pattern;
        SpawnOptions options;
        options.argv = {FILE_CHOOSER_PROBE};
        if (fromGlut) options.argv.push_back("--glut");
        options.argv.push_back(startFolder);
        options.env = environmentWithDisplay(display);
        options.stdoutFd = fd;
        pid_ = spawnTiedChild(options);
        close(fd);
    }
    ~ChooserProbe() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!outputPath_.empty()) unlink(outputPath_.c_str());
    }
    ChooserProbe(const ChooserProbe&) = delete;
    ChooserProbe& operator=(const ChooserProbe&) = delete;

    bool started() const { return pid_ > 0; }
    // Its exit code once it has ended within `timeoutMs`.
    std::optional<int> waitForExit(int timeoutMs) {
        const long long deadline = monotonicMs() + timeoutMs;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (monotonicMs() >= deadline) return std::nullopt;
            usleep(20000);
        }
    }
    std::string output() const {
        std::ifstream file(outputPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    std::string outputPath_;
};

// Runs xdotool with `args` on `display` and waits for it.
bool xdotool(const std::string& display, const std::vector<std::string>& args) {
    SpawnOptions options;
    options.argv = {"xdotool"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = environmentWithDisplay(display);
    const pid_t pid = spawnTiedChild(options);
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test runs the chooser straight from main and from inside a GLUT
// display callback, as the viewer calls it.
class FileChooserTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.running());
        ASSERT_FALSE(folder_.path().empty());
        for (const char* name : {"pano.jpg", "second.TGA", "notes.txt"}) folder_.add(name);
    }

    // Waits for the probe's chooser to show.
    Window waitForChooser(ChooserProbe& probe, XConnection& x) {
        if (!probe.started() || !x) return 0;
        return waitForWindow(x.get(), "Open Panorama", kChooserTimeoutMs);
    }

    XvfbServer server_{1024, 768, 24};
    TemporaryFolder folder_;
};

TEST_P(FileChooserTest, TypedNameInTheStartFolderIsReturned) {
    ChooserProbe probe(server_.display(), folder_.path(), GetParam());
    XConnection x(server_.display());
    const Window chooser = waitForChooser(probe, x);
    ASSERT_NE(chooser, 0u) << "no chooser titled Open Panorama";
    EXPECT_FALSE(probe.waitForExit(300)) << "returned while the chooser was open";
    // Ctrl+L opens the location entry; the name is taken relative to the
    // folder the chooser shows.
    ASSERT_TRUE(xdotool(server_.display(), {"windowfocus", "--sync", std::to_string(chooser), "key", "--delay",
                                            "100", "ctrl+l", "sleep", "0.5", "type", "--delay", "50", "pano.jpg"}));
    usleep(500000);
    ASSERT_TRUE(xdotool(server_.display(), {"key", "Return"}));
    ASSERT_EQ(probe.waitForExit(kChooserTimeoutMs), std::optional<int>(0)) << "the chooser did not close";
    EXPECT_EQ(probe.output(), "chosen:" + folder_.path() + "/pano.jpg\n");
}

TEST_P(FileChooserTest, EscapeCancelsAndReturnsNothing) {
    ChooserProbe probe(server_.display(), folder_.path(), GetParam());
    XConnection x(server_.display());
    const Window chooser = waitForChooser(probe, x);
    ASSERT_NE(chooser, 0u) << "no chooser titled Open Panorama";
    ASSERT_TRUE(xdotool(server_.display(), {"windowfocus", "--sync", std::to_string(chooser), "key", "Escape"}));
    ASSERT_EQ(probe.waitForExit(kChooserTimeoutMs), std::optional<int>(0)) << "the chooser did not close";
    EXPECT_EQ(probe.output(), "chosen:\n");
}

INSTANTIATE_TEST_SUITE_P(Callers, FileChooserTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "FromGlutCallback" : "FromMain");
                         });

TEST(FileChooser, PaletteScreenShowsNoChooserAndReturnsNothing) {
    XvfbServer server(640, 480, 8);
    ASSERT_TRUE(server.running());
    ChooserProbe probe(server.display(), "/tmp");
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.waitForExit(kChooserTimeoutMs), std::optional<int>(0)) << "waited on a screen GTK cannot draw on";
    EXPECT_EQ(probe.output(), "chosen:\n");
}

TEST(FileChooser, NoDisplayReturnsNothing) {
    ChooserProbe probe("", "/tmp");
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.waitForExit(kChooserTimeoutMs), std::optional<int>(0));
    EXPECT_EQ(probe.output(), "chosen:\n");
}

}  // namespace
