// argParseBool and argParseChoice: the words and their leading parts.
#include <gtest/gtest.h>

#include "cmdline/arg_parser.h"

namespace {

struct BoolCase {
    const char* text;
    int expected;
};

const BoolCase kBoolCases[] = {
    {"f", 0}, {"Fa", 0}, {"false", 0}, {"FALSE", 0}, {"N", 0}, {"no", 0}, {"nO", 0}, {"of", 0}, {"OFF", 0},
    {"t", 1}, {"Tr", 1}, {"true", 1}, {"tRuE", 1}, {"y", 1}, {"yes", 1}, {"YES", 1}, {"on", 1}, {"ON", 1},
    {"  yes", 1},      // leading whitespace is skipped
    {"\t\nfalse", 0},  // all six whitespace characters count
    {"o", -1},         // could be off or on
    {"O", -1},
    {"0", -1},
    {"1", -1},
    {"yes ", -1},      // trailing whitespace stays part of the text
    {"falsey", -1},    // longer than any boolean word
    {"offx", -1},
    {"nope", -1},
    {"ja", -1},
    {"", -1},
    {"   ", -1},
    {"\xC3\xBF", -1},  // bytes above 127 are no letters here
};

TEST(ArgParseBool, Words) {
    for (const BoolCase& c : kBoolCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(argParseBool(c.text), c.expected);
    }
}

TEST(ArgParseBool, AbsentTextIsNoBool) { EXPECT_EQ(argParseBool(nullptr), -1); }

TEST(ArgParseBool, VeryLongTextIsNoBool) {
    const std::string text = "yes" + std::string(500, 's');
    EXPECT_EQ(argParseBool(text.c_str()), -1);
}

}  // namespace

namespace {

// argParseChoice: a word of the list, in any case, or a leading part that
// only one word has.
const char* const kWords[] = {"auto", "cylinder", "sphere", "spherical", nullptr};

struct ChoiceCase {
    const char* text;
    int expected;
};

const ChoiceCase kChoiceCases[] = {
    {"auto", 0},        {"a", 0},          {"CYLINDER", 1},   {"cyl", 1},          {"C", 1},
    {"sphere", 2},      {"Sphere", 2},     {"spherical", 3},  {"spheric", 3},      {"  cy", 1},
    {"s", -1},          // sphere or spherical
    {"sph", -1},        {"spher", -1},     {"cylinders", -1}, {"x", -1},           {"", -1},
    {"   ", -1},        {"cyl ", -1},      // trailing whitespace stays part of the text
    {"\xC3\xBF", -1},
};

TEST(ArgParseChoice, WordsAndUnambiguousLeadingParts) {
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(argParseChoice(c.text, kWords), c.expected);
    }
}

TEST(ArgParseChoice, NoTextOrNoWordsIsNoChoice) {
    EXPECT_EQ(argParseChoice(nullptr, kWords), -1);
    EXPECT_EQ(argParseChoice("auto", nullptr), -1);
}

}  // namespace
