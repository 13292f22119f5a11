// Startup: the argument vector, the colour-depth threshold, the options with
// their usage and error boxes, and the popup-menu table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/glut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/program_options.h"
#include "app/startup.h"
#include "diag/message_output.h"
#include "platform/resources.h"
#include "tests/support/captured_messages.h"
#include "tests/support/threadsafe_death_tests.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// ---------------------------------------------------------------------------
// splitCommandLine

struct SplitCase {
    // Names the instance; the generator below turns its blanks into underscores, since gtest
    // parameter names may only hold letters, digits and underscores.
    const char* label;
    // May be null, empty or end in a slash; the table expects "orbisk" as argv[0] in all three
    // cases.
    const char* program;  // argv[0] as the system gives it
    // The words after the program's name, passed as a count and a pointer like main's argc and
    // argv.
    std::vector<const char*> words;
    std::vector<std::string> expected;  // argv[0] .. argv[argc-1]
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

// Four rules per case: argc counts the name plus the words, each entry matches the table, entries
// after argv[0] are the function's own copies, and argv[argc] is null as in main's vector.
TEST_P(SplitCommandLineTest, StartsWithTheProgramsNameCopiesTheWordsAndEndsWithNull) {
    const SplitCase& c = GetParam();
    // For an empty vector data() may be null, so with a count of 0 the function must not read
    // through the pointer.
    const ArgumentVector args = splitCommandLine(c.program, static_cast<int>(c.words.size()), c.words.data());
    // Stops the case here when the counts differ, before the loop indexes expected past its end.
    ASSERT_EQ(args.argc, static_cast<int>(c.expected.size()));
    for (int i = 0; i < args.argc; ++i) {
        // A null entry would make the string comparison below read through a null pointer, so the
        // case ends first.
        ASSERT_NE(args.argv[i], nullptr) << i;
        EXPECT_EQ(args.argv[i], c.expected[static_cast<size_t>(i)]) << i;
        // Copies, not the caller's strings.
        if (i > 0) {
            // Index i - 1 because argv[0] is the program's name and not one of the words;
            // differing addresses show a copy even where the text is equal.
            EXPECT_NE(static_cast<const void*>(args.argv[i]), static_cast<const void*>(c.words[i - 1]));
        }
    }
    // The terminator sits one past the last word, so argc entries plus one are read in all.
    EXPECT_EQ(args.argv[args.argc], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLineTest,
    ::testing::Values(SplitCase{"none", "orbisk", {}, {"orbisk"}},
                      SplitCase{"one", "orbisk", {"pano.jpg"}, {"orbisk", "pano.jpg"}},
                      SplitCase{"options", "orbisk", {"-tile", "128", "pano.jpg"}, {"orbisk", "-tile", "128", "pano.jpg"}},
                      // The shell has already split the words: blanks and quotes inside one stay.
                      SplitCase{"blank inside", "orbisk", {"my pano.jpg"}, {"orbisk", "my pano.jpg"}},
                      SplitCase{"quotes kept", "orbisk", {"\"pano.jpg\""}, {"orbisk", "\"pano.jpg\""}},
                      SplitCase{"empty word", "orbisk", {"", "x"}, {"orbisk", "", "x"}},
                      // The name as started, without its folder.
                      SplitCase{"full path", "/usr/bin/orbisk", {"x"}, {"orbisk", "x"}},
                      SplitCase{"relative path", "build/orbisk", {}, {"orbisk"}},
                      SplitCase{"other name", "/opt/pano/bin/panoview", {}, {"panoview"}},
                      SplitCase{"no name", nullptr, {"x"}, {"orbisk", "x"}},
                      SplitCase{"empty name", "", {}, {"orbisk"}},
                      SplitCase{"name ending in a slash", "/usr/bin/", {}, {"orbisk"}}),
    [](const ::testing::TestParamInfo<SplitCase>& p) {
        // With "blank inside", for example, the test is named blank_inside.
        std::string name = p.param.label;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// Building a second vector must not overwrite or free the storage of the first: both stay readable
// side by side.
TEST(SplitCommandLine, EarlierVectorsStayValidAfterLaterCalls) {
    const char* first[] = {"a.jpg"};
    const ArgumentVector one = splitCommandLine("orbisk", 1, first);
    const char* second[] = {"b.jpg", "-full", "yes"};
    const ArgumentVector two = splitCommandLine("orbisk", 3, second);
    EXPECT_STREQ(one.argv[1], "a.jpg");
    EXPECT_STREQ(two.argv[3], "yes");
}

// The parser sees the command line without the options glutInit takes for
// itself, wherever they stand; the vector for glutInit keeps them.
TEST(WithoutGlutOptions, LeavesOutGlutsOwnOptionsAndKeepsTheRest) {
    // Each case gives the words after the program's name and what the parser should still see of
    // them.
    const struct {
        const char* label;
        std::vector<const char*> words;
        std::vector<std::string> expected;  // after the program's name
    } cases[] = {
        {"none", {"-tile", "64", "pano.jpg"}, {"-tile", "64", "pano.jpg"}},
        {"display first", {"-display", ":7", "pano.jpg"}, {"pano.jpg"}},
        {"geometry between", {"-tile", "64", "-geometry", "640x480+0+0", "pano.jpg"}, {"-tile", "64", "pano.jpg"}},
        {"flags anywhere", {"-iconic", "pano.jpg", "-sync", "-direct", "-indirect", "-gldebug"}, {"pano.jpg"}},
        {"display without its value", {"pano.jpg", "-display"}, {"pano.jpg"}},
        {"only whole words", {"-syncs", "-displayed", "pano.jpg"}, {"-syncs", "-displayed", "pano.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ArgumentVector args = splitCommandLine("orbisk", static_cast<int>(c.words.size()), c.words.data());
        // The copy without GLUT's options is what processOptions receives; args itself still goes
        // to glutInit.
        const ArgumentVector parsed = withoutGlutOptions(args);
        // One more than expected for the program's name, which is kept.
        ASSERT_EQ(parsed.argc, static_cast<int>(c.expected.size()) + 1);
        EXPECT_STREQ(parsed.argv[0], "orbisk");
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(parsed.argv[i + 1], c.expected[i]) << i;
        EXPECT_EQ(parsed.argv[parsed.argc], nullptr);
        // The original vector must keep every word, GLUT's options included, so glutInit can still
        // act on them.
        ASSERT_EQ(args.argc, static_cast<int>(c.words.size()) + 1);
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_STREQ(args.argv[i + 1], c.words[i]) << i;
    }
}

// ---------------------------------------------------------------------------
// Colour depth

TEST(ColorDepth, FifteenBitsAndMorePassAndZeroIsLeftToGlut) {
    // The boundary pairs 14 and 15 pin the threshold; 0 passes since no depth is asked of GLUT
    // then.
    const struct {
        int bits;
        bool accepted;
    } cases[] = {{0, true}, {1, false}, {8, false}, {14, false}, {15, true}, {16, true}, {24, true}, {32, true}};
    for (const auto& c : cases) EXPECT_EQ(colorDepthAccepted(c.bits), c.accepted) << c.bits << " bits";
}

// ---------------------------------------------------------------------------
// processOptions

const unsigned char kSomeBytes[] = {0xff, 0xd8};
// A table holding the built-in panorama: with it, a command line without a file name falls back to
// "#Test.jpg". Each table ends with an all-null entry.
const EmbeddedResource kWithDefaultPanorama[] = {{"TEST.JPG", kSomeBytes, sizeof kSomeBytes},
                                                 {"LOADING.TGA", kSomeBytes, sizeof kSomeBytes},
                                                 {nullptr, nullptr, 0}};
// No built-in panorama: a file name must be given on the command line.
const EmbeddedResource kNoPictures[] = {{nullptr, nullptr, 0}};
// Only the loading picture, still no built-in panorama, so an empty command line shows usage.
const EmbeddedResource kOnlyLoadingPicture[] = {{"LOADING.TGA", kSomeBytes, sizeof kSomeBytes},
                                                {nullptr, nullptr, 0}};

// The text the test's sink is expected to write for a box with caption Error and the Stop icon,
// framed so that HasSubstr can match the whole box.
std::string errorBox(const std::string& text) { return "[Error|Stop]" + text + "[end]"; }

void runOptions(const std::vector<const char*>& words) {
    // Started by its full path: the boxes name it by its last part.
    const ArgumentVector args = splitCommandLine("/usr/local/bin/orbisk", static_cast<int>(words.size()), words.data());
    processOptions(args.argc, args.argv);
}

// In the child of a death test: boxes to stderr, then the options.
void runOptionsInChild(const EmbeddedResource* table, const std::vector<const char*>& words) {
    // Boxes go to stderr, where EXPECT_EXIT matches them against the child's output.
    setMessageSinkForTesting(printBoxToStandardError);
    setEmbeddedResourceTableForTesting(table);
    runOptions(words);
    // Reached only when processOptions returned; a refusal exits inside it first, with its own
    // code.
    std::fprintf(stderr, "[returned]");
    // The death test needs the child to end; exiting here with 0 tells a normal return apart from
    // a refusal's exit code 1.
    std::exit(0);
}

class ProcessOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // processOptions writes the last option entry's default (the file name), so it is put back
        // after each test.
        savedDefault_ = optionTable.back().defaultstr;
        // Cleared so that a name from an earlier test cannot pass for a default set by this one.
        options.panoramaName[0] = '\0';
    }
    void TearDown() override {
        // Resets everything the tests change, so later tests in the process start from the
        // program's own table, sink and debug flags.
        optionTable.back().defaultstr = savedDefault_;
        setEmbeddedResourceTableForTesting(nullptr);
        setMessageSinkForTesting(nullptr);
        setDebugFlags(nullptr);
    }

private:
    const char* savedDefault_ = nullptr;
};

TEST_F(ProcessOptionsTest, DefaultsWithTheEmbeddedPanorama) {
    setEmbeddedResourceTableForTesting(kWithDefaultPanorama);
    // Odd values first, so each default the call sets is seen to replace them.
    options.fullscreen = 7;
    options.borderType = 7;
    options.textureFilter = 7;
    options.requestedTileSize = 7;
    options.horizontalCoverage = 7.0;
    runOptions({});
    EXPECT_EQ(options.fullscreen, 0);
    EXPECT_EQ(options.borderType, 1);
    EXPECT_EQ(options.textureFilter, 1);
    EXPECT_EQ(options.requestedTileSize, 256);
    // Not given: the picture decides.
    EXPECT_EQ(options.horizontalCoverage, 0.0);
    EXPECT_STREQ(options.panoramaName, "#Test.jpg");
    EXPECT_STREQ(optionTable.back().defaultstr, "#Test.jpg");
}

TEST_F(ProcessOptionsTest, GivenValuesOverrideTheDefaults) {
    setEmbeddedResourceTableForTesting(kWithDefaultPanorama);
    // "0x80" shows that hexadecimal is accepted for -tile (128), and "off" gives 0; the name with
    // a blank arrives as one word.
    runOptions({"-full", "yes", "-border", "2", "-filter", "off", "-tile", "0x80", "-hfov", "187.5", "my pano.jpg"});
    EXPECT_EQ(options.fullscreen, 1);
    EXPECT_EQ(options.horizontalCoverage, 187.5);
    EXPECT_EQ(options.borderType, 2);
    EXPECT_EQ(options.textureFilter, 0);
    EXPECT_EQ(options.requestedTileSize, 128);
    EXPECT_STREQ(options.panoramaName, "my pano.jpg");
}

TEST_F(ProcessOptionsTest, ValidBorderModesPass) {
    setEmbeddedResourceTableForTesting(kNoPictures);
    // Each valid mode is read back as its digit: '2' - '0' gives 2.
    for (const char* mode : {"0", "1", "2"}) {
        runOptions({"-border", mode, "pano.jpg"});
        EXPECT_EQ(options.borderType, mode[0] - '0');
    }
}

struct TraceCase {
    const char* label;
    // Set or removed before the options are processed; the categories come from the variable
    // alone.
    const char* variable;  // ORBISK_TRACE; null: not set
    const char* enabled;   // the categories on, of "fmtv"
};

// Removes the variable before the base restores the rest, so no later test inherits it.
class TraceSwitchTest : public ProcessOptionsTest, public ::testing::WithParamInterface<TraceCase> {
protected:
    void TearDown() override {
        unsetenv("ORBISK_TRACE");
        ProcessOptionsTest::TearDown();
    }
};

TEST_P(TraceSwitchTest, TheEnvironmentVariableChoosesTheTraceCategories) {
    const TraceCase& c = GetParam();
    setEmbeddedResourceTableForTesting(kWithDefaultPanorama);
    // Whatever was on before, the variable alone decides.
    setDebugFlags("+");
    if (c.variable)
        setenv("ORBISK_TRACE", c.variable, 1);
    else
        unsetenv("ORBISK_TRACE");
    runOptions({});
    // Each of the four categories is on exactly when the case lists it.
    for (char category : {'f', 'm', 't', 'v'})
        EXPECT_EQ(isDebugEnabled(category), std::string(c.enabled).find(category) != std::string::npos) << category;
}

// "all" turns on all four categories; letters that name no category turn none on.
INSTANTIATE_TEST_SUITE_P(Table, TraceSwitchTest,
                         ::testing::Values(TraceCase{"unset", nullptr, ""}, TraceCase{"empty", "", ""},
                                           TraceCase{"files_and_tiles", "ft", "ft"},
                                           TraceCase{"one_category", "v", "v"}, TraceCase{"all", "all", "fmtv"},
                                           TraceCase{"unknown_letters", "xyz", ""}),
                         [](const ::testing::TestParamInfo<TraceCase>& p) { return std::string(p.param.label); });

TEST_F(ProcessOptionsTest, NameOfTheLongestFittingLengthIsTakenWhole) {
    setEmbeddedResourceTableForTesting(kNoPictures);
    // One character less than the buffer, leaving room for the terminator: the longest name that
    // fits is kept unchanged.
    const std::string name(sizeof options.panoramaName - 1, 'p');
    runOptions({name.c_str()});
    EXPECT_EQ(std::string(options.panoramaName), name);
}

// The whole usage text, matched character for character inside the error box.
const char kUsageBox[] =
    "Usage: orbisk [-full yes|no] [-border type] [-filter on|off] [-tile size] [-hfov degrees] "
    "[-projection cylinder|sphere] [-eye d] [-texmem MB] [-cache MB]  filename\n"
    "   -full yes|no\t\t use Fullscreen\n"
    "   -border type\t\t 0=no Border, 1=SW-Border, 2=HW-Border\n"
    "   -filter on|off\t use bilinear Texturefiltering\n"
    "   -tile size\t\t Size of Texturetiles\n"
    "   -hfov degrees\t Degrees of the circle the picture covers, 1 to 360 (0: as the picture says, else 360)\n"
    "   -projection cylinder|sphere\t Kind of panorama (auto: a sphere when the picture says so or is twice as "
    "wide as high)\n"
    "   -eye d\t\t View from d radii behind the centre, 0 to 1 (0 perspective, 1 Pannini or stereographic)\n"
    "   -texmem MB\t\t Texture memory in MB of 2^20 bytes, at least 16 (not given: a quarter of the graphics memory, "
    "at most 1024)\n"
    "   -cache MB\t\t Memory in MB of 2^20 bytes for the tiles kept off the graphics card, at least 1 (not given: "
    "half the memory available at start)\n"
    "    filename\t\t Panorama to show\n"
    "\n";

// Without the built-in panorama there is no default name, so an empty command line gets the usage
// box and exit code 1.
TEST_F(ProcessOptionsTest, NoArgumentsWithoutTheEmbeddedPanoramaShowUsage) {
    EXPECT_EXIT(runOptionsInChild(kOnlyLoadingPicture, {}), ExitedWithCode(1), HasSubstr(errorBox(kUsageBox)));
}

TEST_F(ProcessOptionsTest, NoArgumentsWithTheEmbeddedPanoramaShowNoUsage) {
    // The anchored pattern demands that stderr hold nothing but the marker: no box was shown and
    // processOptions returned.
    EXPECT_EXIT(runOptionsInChild(kWithDefaultPanorama, {}), ExitedWithCode(0), "^\\[returned\\]$");
}

struct RefusedCase {
    const char* label;
    std::vector<const char*> words;
    // Compared whole, caret line included, inside the error box frame.
    std::string box;  // the whole text of the "Error" box
};

class RefusedOptionsTest : public ProcessOptionsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOptionsTest, ShowsTheErrorBoxWithCaretsAndExitsOne) {
    const RefusedCase& c = GetParam();
    // Every refusal is run in a child because it ends the process with code 1.
    EXPECT_EXIT(runOptionsInChild(kNoPictures, c.words), ExitedWithCode(1), HasSubstr(errorBox(c.box)));
}

// Indents the caret line by the prefix's width, so each caret lines up under the command line's
// characters.
const std::string kIndent = "       ";  // the width of "ERROR: "
std::string spaces(size_t n) { return std::string(n, ' '); }

// For repeat_tag, "orbisk -tile 128 " is 17 characters, so 17 spaces go before the five carets
// under the second "-tile"; border_attached_hex puts 14 spaces before four carets under "0x10".
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedOptionsTest,
    ::testing::Values(
        RefusedCase{"repeat_tag",
                    {"-tile", "128", "-tile", "64"},
                    "ERROR: orbisk -tile 128 -tile 64 \n" + kIndent + spaces(17) + "^^^^^ repeat tag\n"},
        RefusedCase{"options_without_file_name",
                    {"-tile", "128"},
                    "ERROR: orbisk -tile 128 \n" + kIndent + spaces(17) + "^  filename argument expected\n"},
        RefusedCase{"bad_bool",
                    {"-full", "o", "pano.jpg"},
                    "ERROR: orbisk -full o pano.jpg \n" + kIndent + spaces(12) + "^ invalid -full yes|no argument\n"},
        RefusedCase{"border_3",
                    {"-border", "3", "pano.jpg"},
                    "ERROR: orbisk -border 3 pano.jpg \n" + kIndent + spaces(15) +
                        "^ invalid -border type argument (0=no Border, 1=SW-Border, 2=HW-Border)\n"},
        RefusedCase{"border_negative",
                    {"pano.jpg", "-border", "-1"},
                    "ERROR: orbisk pano.jpg -border -1 \n" + kIndent + spaces(24) +
                        "^^ invalid -border type argument (0=no Border, 1=SW-Border, 2=HW-Border)\n"},
        RefusedCase{"border_attached_hex",
                    {"-border0x10", "pano.jpg"},
                    "ERROR: orbisk -border0x10 pano.jpg \n" + kIndent + spaces(14) +
                        "^^^^ invalid -border type argument (0=no Border, 1=SW-Border, 2=HW-Border)\n"},
        // Far beyond what an int holds: refused, never wrapped to some tile size.
        RefusedCase{"tile_out_of_int_range",
                    {"-tile", "99999999999", "pano.jpg"},
                    "ERROR: orbisk -tile 99999999999 pano.jpg \n" + kIndent + spaces(12) +
                        "^ invalid -tile size argument\n"},
        // A picture covers some of the circle and at most all of it.
        // Below a degree is too narrow to draw, however it is written.
        RefusedCase{"hfov_below_a_degree",
                    {"-hfov", "0.5", "pano.jpg"},
                    "ERROR: orbisk -hfov 0.5 pano.jpg \n" + kIndent + spaces(12) + "^ invalid -hfov degrees argument\n"},
        RefusedCase{"hfov_tiny",
                    {"-hfov", "1e-300", "pano.jpg"},
                    "ERROR: orbisk -hfov 1e-300 pano.jpg \n" + kIndent + spaces(12) + "^ invalid -hfov degrees argument\n"},
        RefusedCase{"hfov_400",
                    {"-hfov", "400", "pano.jpg"},
                    "ERROR: orbisk -hfov 400 pano.jpg \n" + kIndent + spaces(12) + "^ invalid -hfov degrees argument\n"},
        RefusedCase{"hfov_abc",
                    {"pano.jpg", "-hfov", "abc"},
                    "ERROR: orbisk pano.jpg -hfov abc \n" + kIndent + spaces(21) + "^ invalid -hfov degrees argument\n"},
        RefusedCase{"tile_just_beyond_int",
                    {"-tile", "2147483648", "pano.jpg"},
                    "ERROR: orbisk -tile 2147483648 pano.jpg \n" + kIndent + spaces(12) +
                        "^ invalid -tile size argument\n"}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.label); });

// A name that panoramaName cannot hold is refused, never cut: the box names
// the cause. The command line and its marker are cut to their 200-character
// buffers, so only their beginnings are fixed.
TEST_F(ProcessOptionsTest, FileNameLongerThanItsBufferIsRefusedAsTooLong) {
    // The first length fills the buffer with no room left for the terminator, the second is one
    // more, and 8000 is far beyond the 200-character buffers.
    for (size_t length : {sizeof options.panoramaName, sizeof options.panoramaName + 1, size_t{8000}}) {
        const std::string name(length, 'n');
        // Only the start of the command line and the end of the reason are matched, as the middle
        // is cut.
        EXPECT_EXIT(runOptionsInChild(kNoPictures, {name.c_str()}), ExitedWithCode(1),
                    ::testing::AllOf(HasSubstr("[Error|Stop]ERROR: orbisk nnnn"), HasSubstr(" filename argument too long\n[end]")))
            << length << " characters";
    }
}

TEST_F(ProcessOptionsTest, RepeatedTagAfterTheLongestNameStillShowsTheMessage) {
    // With a 120-character name the second "-tile" starts 136 characters into the command line;
    // the reason must still reach the end of the box.
    const std::string name(120, 'n');
    EXPECT_EXIT(runOptionsInChild(kNoPictures, {name.c_str(), "-tile", "1", "-tile", "2"}), ExitedWithCode(1),
                HasSubstr("repeat tag\n[end]"));
}

// ---------------------------------------------------------------------------
// Popup menu

// Each entry replays the key its label names, so the menu and the keyboard
// cannot drift apart; the exit entry replays Escape, which ends the program
// as 'q' does, and the entries of special keys carry them above the key codes.
TEST(PopupMenu, EveryEntryReplaysTheKeyItsLabelNames) {
    // The entries that do not replay a character: each name and the value of its key above the
    // menu base.
    const struct {
        const char* name;
        int value;
    } specialKeys[] = {
        {"PgDn", kMenuSpecialKeyBase + GLUT_KEY_PAGE_DOWN},
        {"PgUp", kMenuSpecialKeyBase + GLUT_KEY_PAGE_UP},
    };
    // An empty menu would let the loop below pass without checking anything.
    ASSERT_FALSE(menuEntries().empty());
    int specialEntries = 0;
    for (size_t i = 0; i < menuEntries().size(); ++i) {
        const std::string label = menuEntries()[i].label;
        SCOPED_TRACE(label);
        // At least four characters, so the quote checks at indexes 0 and 2 and the key name plus
        // its blank stay in range.
        ASSERT_GE(label.size(), 4u);
        if (label[0] != '\'') {
            const auto* key = std::find_if(std::begin(specialKeys), std::end(specialKeys), [&](const auto& k) {
                // The name must be followed by a blank, so a name that merely begins with "PgDn"
                // or "PgUp" is not taken for the key.
                return label.compare(0, std::strlen(k.name) + 1, std::string(k.name) + " ") == 0;
            });
            ASSERT_NE(key, std::end(specialKeys)) << "no key named";
            EXPECT_EQ(menuEntries()[i].value, key->value);
            ++specialEntries;
            continue;
        }
        // A quoted key reads 'x': the character sits between two quotes at indexes 0 and 2.
        ASSERT_EQ(label[2], '\'');
        // The 'q' entry carries 27, Escape; others carry their character's code, read as unsigned
        // so a byte above 127 stays positive.
        const int expected = label[1] == 'q' ? 27 : static_cast<unsigned char>(label[1]);
        EXPECT_EQ(menuEntries()[i].value, expected);
    }
    // Exactly two entries may use special keys; a third, or a missing one, fails here.
    EXPECT_EQ(specialEntries, 2) << "Next Panorama and Previous Panorama";
}

}  // namespace
