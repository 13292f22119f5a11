// The message functions: category filtering, captions and icons, the
// exit of errorOutput, the return of recoverableErrorOutput, and the bounds
// of the formatted texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "diag/message_output.h"
#include "tests/support/captured_messages.h"
#include "tests/support/threadsafe_death_tests.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

struct FilterCase {
    const char* label;
    const char* flags;  // null: none installed
    const char* shown;  // the categories among f, m, t, v that get a box
};

class DebugFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DebugFilterTest, ShowsOnlyEnabledCategories) {
    const FilterCase& c = GetParam();
    CapturedMessages captured(c.flags);
    std::string shown;
    for (char category : {'f', 'm', 't', 'v'}) {
        captured.clear();
        debugOutput(category, "trace %c\n", category);
        const bool enabled = isDebugEnabled(category);
        EXPECT_EQ(enabled, captured.messages().size() == 1) << category;
        if (captured.messages().size() == 1) {
            shown += category;
            EXPECT_EQ(captured.messages()[0].caption, "Debug Output");
            EXPECT_EQ(captured.messages()[0].icon, MessageIcon::Warning);
            EXPECT_EQ(captured.messages()[0].text, std::string("trace ") + category + "\n");
        }
    }
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, DebugFilterTest,
                         ::testing::Values(FilterCase{"none_installed", nullptr, ""},
                                           FilterCase{"empty", "", ""},
                                           FilterCase{"ft", "ft", "ft"},
                                           FilterCase{"m", "m", "m"},
                                           FilterCase{"plus", "+", "fmtv"},
                                           FilterCase{"plus_among_others", "x+", "fmtv"},
                                           FilterCase{"other_letters", "abc", ""}),
                         [](const ::testing::TestParamInfo<FilterCase>& p) { return std::string(p.param.label); });

TEST(DebugOutput, NulCategoryIsNeverEnabledByTheTerminator) {
    CapturedMessages captured("ft");
    EXPECT_FALSE(isDebugEnabled('\0'));
}

TEST(DebugOutput, LongMessageIsCutAt255Characters) {
    CapturedMessages captured("+");
    const std::string longText(1000, 'd');
    debugOutput('f', "%s", longText.c_str());
    ASSERT_EQ(captured.messages().size(), 1u);
    EXPECT_EQ(captured.messages()[0].text, longText.substr(0, 255));
}

// Without a test's sink the trace goes to standard error as written, so
// pieces of one line (a load's progress dots) join up, and nothing else.
TEST(DebugOutput, WithoutASinkWritesEnabledCategoriesVerbatimToStandardError) {
    EXPECT_EXIT(
        {
            setDebugFlags("f");
            debugOutput('f', "Loading File %s: ", "x.jpg");
            debugOutput('t', "not this\n");
            debugOutput('f', ".");
            debugOutput('f', "\n");
            std::fputs("[done]", stderr);
            std::exit(0);
        },
        ExitedWithCode(0), "^Loading File x\\.jpg: \\.\n\\[done\\]$");
}

// The program ends with objects that still trace after the text the
// categories came from is gone, and worker threads trace at any time: the
// categories are the message output's own.
TEST(DebugOutput, CategoriesOutliveTheTextTheyCameFrom) {
    auto text = std::make_unique<std::string>(100, 'x');
    (*text)[50] = 'f';
    setDebugFlags(text->c_str());
    text.reset();
    // Likely to take the freed block: a text of other categories.
    const auto other = std::make_unique<std::string>(100, 'm');
    EXPECT_TRUE(isDebugEnabled('f'));
    EXPECT_FALSE(isDebugEnabled('m'));
    EXPECT_FALSE(isDebugEnabled('\0'));
    setDebugFlags("");
    EXPECT_FALSE(isDebugEnabled('x'));
    setDebugFlags(nullptr);
}

TEST(InfoOutput, ShowsLongTextsWholeAndReturns) {
    CapturedMessages captured;
    const std::string longText(5000, 'i');
    infoOutput("%s|%d\n", longText.c_str(), 42);
    ASSERT_EQ(captured.messages().size(), 1u);
    EXPECT_EQ(captured.messages()[0].caption, "Info");
    EXPECT_EQ(captured.messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(captured.messages()[0].text, longText + "|42\n");
}

TEST(InfoOutput, PercentSignsInAnArgumentArriveUnchanged) {
    CapturedMessages captured;
    const char report[] = "Renderer:\t\tllvmpipe 100% (%s %d %n)\r\n";
    infoOutput("%s", report);
    ASSERT_EQ(captured.messages().size(), 1u);
    EXPECT_EQ(captured.messages()[0].text, report);
}

TEST(InfoOutput, EmptyMessageShowsAnEmptyBox) {
    CapturedMessages captured;
    infoOutput("%s", "");
    ASSERT_EQ(captured.messages().size(), 1u);
    EXPECT_EQ(captured.messages()[0].text, "");
}

TEST(ErrorOutput, ShowsTheStopBoxThenExitsWithCodeOne) {
    EXPECT_EXIT(
        {
            setMessageSinkForTesting(printBoxToStandardError);
            errorOutput("Unable to open file %s\n", "x.jpg");
        },
        ExitedWithCode(1), HasSubstr("[Error|Stop]Unable to open file x.jpg\n[end]"));
}

TEST(ErrorOutput, RunsStaticDestructionOnTheWayOut) {
    EXPECT_EXIT(
        {
            setMessageSinkForTesting(printBoxToStandardError);
            static struct Farewell {
                ~Farewell() { std::fputs("[destroyed]", stderr); }
            } farewell;
            (void)farewell;
            errorOutput("bye");
        },
        ExitedWithCode(1), HasSubstr("[Error|Stop]bye[end][destroyed]"));
}

// A usage text of many options, or an error naming a path of thousands of
// characters, keeps its last lines.
TEST(ErrorOutput, LongMessageIsShownWhole) {
    const std::string longText = std::string(5000, 'e') + "\nthe reason";
    EXPECT_EXIT(
        {
            setMessageSinkForTesting(printBoxToStandardError);
            errorOutput("%s", longText.c_str());
        },
        ExitedWithCode(1), HasSubstr("[Error|Stop]" + longText + "[end]"));
}

}  // namespace

namespace {

TEST(RecoverableErrorOutput, ShowsTheStopBoxAndReturns) {
    CapturedMessages captured;
    recoverableErrorOutput("Unable to open file %s\n", "x.jpg");
    ASSERT_EQ(captured.messages().size(), 1u);
    EXPECT_EQ(captured.messages()[0].caption, "Error");
    EXPECT_EQ(captured.messages()[0].icon, MessageIcon::Stop);
    EXPECT_EQ(captured.messages()[0].text, "Unable to open file x.jpg\n");
}

TEST(RecoverableErrorOutput, LongMessageIsShownWhole) {
    CapturedMessages captured;
    const std::string longText = "Unable to open file /" + std::string(4090, 'r') + "\nThe file cannot be opened.\n";
    recoverableErrorOutput("%s", longText.c_str());
    ASSERT_EQ(captured.messages().size(), 1u);
    EXPECT_EQ(captured.messages()[0].text, longText);
}

}  // namespace
