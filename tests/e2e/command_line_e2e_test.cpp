// "--help", "-h" and "--version" as a user types them in a terminal with no
// X display: the answer on standard output, nothing on standard error, exit
// code 0. Without $DISPLAY any attempt at a window would fail the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct Outcome {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

std::string readAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

// Runs the program with `args` in our environment without $DISPLAY.
Outcome runWithoutDisplay(const std::vector<std::string>& args) {
    Outcome run;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err) return run;
    SpawnOptions options;
    options.argv.push_back(orbiskBinary());
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) options.env.emplace_back(*e);
    options.stdoutFd = fileno(out);
    options.stderrFd = fileno(err);
    const pid_t pid = spawnTiedChild(options);
    for (const long long deadline = monotonicMs() + kExitTimeoutMs; pid > 0 && monotonicMs() < deadline;
         usleep(20000)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) continue;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
    }
    run.out = readAll(out);
    run.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

// What the help names: every option with its value and default, the ways to
// ask for help and version, the file kinds and the keys.
const char* const kHelpLines[] = {
    "  -full yes|no                 use Fullscreen (default: no)\n",
    "  -border type                 0=no Border, 1=SW-Border, 2=HW-Border (default: 1)\n",
    "  -filter on|off               use bilinear Texturefiltering (default: on)\n",
    "  -tile size                   Size of Texturetiles (default: 256)\n",
    "  -hfov degrees                Degrees of the circle the picture covers, 1 to 360 (0: as the picture says, "
    "else 360) (default: 0)\n",
    "  -projection cylinder|sphere  Kind of panorama (auto: a sphere when the picture says so or is twice as wide "
    "as high) (default: auto)\n",
    "  -texmem MB                   Texture memory in MB of 2^20 bytes, at least 16 (not given: a quarter of the "
    "graphics memory, at most 1024) (default: 0)\n",
    "  -cache MB                    Memory in MB of 2^20 bytes for the tiles kept off the graphics card, at least 1 "
    "(not given: half the memory available at start) (default: 0)\n",
    "  filename                     Panorama to show (default: #Test.jpg)\n",
    "  -h, --help                   print this text and exit\n",
    "  --version                    print the program's name and version and exit\n",
    "JPEG, PNG, TIFF and uncompressed TGA",
    "(.jpg .jpeg .jpe .jfif .png .tif .tiff .tga .targa)",
    "  Left arrow          move the picture left",
    "  Page Down           next picture",
    "  ?, a, A, h, H       about picture on or off\n",
    "  space               reset the view\n",
    "  left drag           move the picture",
    "  wheel ",
    "  right button        menu\n",
    "  q, Q, Escape        quit\n",
};

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
};

class HelpWithoutDisplay : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpWithoutDisplay, PrintsTheUsageAndExitsWithZero) {
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";
    const Outcome run = runWithoutDisplay(GetParam().args);
    ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end";
    EXPECT_EQ(*run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, StartsWith("Usage: orbisk [-full yes|no] [-border type] [-filter on|off] [-tile size] "));
    for (const char* line : kHelpLines) EXPECT_THAT(run.out, HasSubstr(line));
}

INSTANTIATE_TEST_SUITE_P(
    Words, HelpWithoutDisplay,
    testing::Values(HelpCase{"LongForm", {"--help"}}, HelpCase{"ShortForm", {"-h"}},
                    HelpCase{"AfterOptions", {"-tile", "64", "-full", "yes", "--help"}},
                    HelpCase{"BeforeVersion", {"-h", "--version"}},
                    HelpCase{"InsteadOfAMissingFile", {"no-such-file.jpg", "--help"}}),
    [](const testing::TestParamInfo<HelpCase>& param) { return std::string(param.param.name); });

TEST(VersionWithoutDisplay, PrintsTheNameAndVersionAndExitsWithZero) {
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                                 std::vector<std::string>{"--version", "--help"}}) {
        const Outcome run = runWithoutDisplay(args);
        ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end";
        EXPECT_EQ(*run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "Orbisk " ORBISK_PROJECT_VERSION "\n");
    }
}

// The other words still go to the option parser and the window: without a
// display the program cannot start, so these fail where help succeeds.
TEST(HelpWithoutDisplay, OtherWordsStillNeedADisplay) {
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";
    for (const char* word : {"-help", "--h", "-version", "--helpme"}) {
        const Outcome run = runWithoutDisplay({word});
        ASSERT_TRUE(run.exitCode.has_value()) << word << ": the program did not end";
        EXPECT_NE(*run.exitCode, 0) << word;
        EXPECT_THAT(run.out, Not(HasSubstr("Usage:"))) << word;
    }
}

// A mistake on the command line is found before the display is opened: in
// a terminal without one, the parser's error names the program as it was
// started and reaches standard error, not the toolkit's complaint about the
// display.
TEST(CommandLineWithoutDisplay, ErrorNamesTheProgramAndReachesStandardError) {
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"-tile", "abc"}, "ERROR: orbisk -tile abc \n" + std::string(7 + 12, ' ') + "^ invalid -tile size argument\n"},
        // The eye stands from the centre (0) to the wall (1), no farther.
        {{"-eye", "1.5"}, "ERROR: orbisk -eye 1.5 \n" + std::string(7 + 11, ' ') + "^ invalid -eye d argument\n"},
        {{"-eye", "-0.1"}, "ERROR: orbisk -eye -0.1 \n" + std::string(7 + 11, ' ') + "^ invalid -eye d argument\n"},
        // Textures below the floor that holds the coarse level, and no
        // memory at all for the store, are refused.
        {{"-texmem", "8"}, "ERROR: orbisk -texmem 8 \n" + std::string(7 + 14, ' ') + "^ invalid -texmem MB argument\n"},
        {{"-cache", "0"}, "ERROR: orbisk -cache 0 \n" + std::string(7 + 13, ' ') + "^ invalid -cache MB argument\n"},
        {{"pano.jpg", "extra"},
         "ERROR: orbisk pano.jpg extra \n" + std::string(7 + 16, ' ') + "^^^^^ unexpected argument\n"},
        // GLUT's own options are no mistake, wherever they stand.
        {{"-geometry", "300x200", "-tile", "x"},
         "ERROR: orbisk -tile x \n" + std::string(7 + 12, ' ') + "^ invalid -tile size argument\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = runWithoutDisplay(c.args);
        ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end";
        EXPECT_EQ(*run.exitCode, 1);
        EXPECT_EQ(run.err, c.text);
        EXPECT_EQ(run.out, "");
    }
}

// A correct command line without a display still ends in the toolkit's
// message, which names the program as started too.
TEST(CommandLineWithoutDisplay, GoodCommandLineEndsAtTheDisplayNamingTheProgram) {
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";
    const Outcome run = runWithoutDisplay({"-tile", "64"});
    ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end";
    EXPECT_EQ(*run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("(orbisk): failed to open display"));
    EXPECT_THAT(run.err, Not(HasSubstr("dummy")));
}

}  // namespace
