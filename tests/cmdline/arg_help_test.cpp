// argHelpSynopsis and argHelpOptions: the --help text's option part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/arg_help.h"

namespace {

struct HelpCase {
    const char* name;
    std::vector<ArgSpec> table;
    const char* synopsis;
    const char* options;  // with the indent "  "
};

// A missing label becomes the type name in angle brackets, and records with a default are
// bracketed and show it. Descriptions lose their leading whitespace, and the first column is as
// wide as the widest described name and label, plus two blanks: "-full yes|no" is 12, so the
// descriptions start at 2 + 14.
const std::vector<HelpCase> kCases = {
    {"OptionalAndPositional",
     {{"-tile", " size", ARG_INT, nullptr, "256", "\t\t Size of tiles", 0},
      {"-full", " yes|no", ARG_BOOL, nullptr, "no", "\t use fullscreen", 0},
      {nullptr, " filename", ARG_STRING, nullptr, "#Test.jpg", "\t\t Panorama to show", 0}},
     "[-tile size] [-full yes|no] [filename]",
     "  -tile size    Size of tiles (default: 256)\n"
     "  -full yes|no  use fullscreen (default: no)\n"
     "  filename      Panorama to show (default: #Test.jpg)\n"},
    {"MandatoryRecordsHaveNoBracketsAndNoDefault",
     {{"-d", nullptr, ARG_DOUBLE, nullptr, nullptr, "a double", 0},
      {nullptr, " file", ARG_STRING, nullptr, nullptr, "the file", 0}},
     "-d<double> file",
     "  -d<double>  a double\n"
     "  file        the file\n"},
    {"TypeNamesStandInForMissingLabels",
     {{"-i", nullptr, ARG_INT, nullptr, "7", "an int", 0},
      {"-v", nullptr, ARG_FLAG, nullptr, "0", "a flag", 0},
      {nullptr, nullptr, ARG_STRING, nullptr, nullptr, "a string", 0}},
     "[-i<int>] [-v] <string>",
     "  -i<int>   an int (default: 7)\n"
     "  -v        a flag (default: 0)\n"
     "  <string>  a string\n"},
    {"UndescribedRecordsAreInTheSynopsisOnly",
     {{"-s", " name", ARG_STRING, nullptr, "none", nullptr, 0},
      {"-longer", " value", ARG_INT, nullptr, "1", nullptr, 0},
      {"-b", " on|off", ARG_BOOL, nullptr, "on", " a bool", 0}},
     "[-s name] [-longer value] [-b on|off]",
     "  -b on|off  a bool (default: on)\n"},
    {"RecordsWithNoWordsAreLeftOutOfTheSynopsis",
     {{nullptr, nullptr, ARG_FLAG, nullptr, nullptr, "unnamed", 0},
      {"-x", nullptr, ARG_FLAG, nullptr, nullptr, "x", 0}},
     "-x",
     "      unnamed\n"
     "  -x  x\n"},
    {"EmptyTable", {}, "", ""},
};

class ArgHelp : public testing::TestWithParam<HelpCase> {};

TEST_P(ArgHelp, SynopsisAndOptionLines) {
    const HelpCase& c = GetParam();
    // For the empty case data() may be null, so that row also passes a possibly null table with a
    // count of 0.
    const int count = static_cast<int>(c.table.size());
    EXPECT_EQ(argHelpSynopsis(c.table.data(), count), c.synopsis);
    EXPECT_EQ(argHelpOptions(c.table.data(), count, "  "), c.options);
}

INSTANTIATE_TEST_SUITE_P(Tables, ArgHelp, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HelpCase>& param) { return std::string(param.param.name); });

TEST(ArgHelpNull, NullTableAndIndent) {
    EXPECT_EQ(argHelpSynopsis(nullptr, 3), "");
    EXPECT_EQ(argHelpOptions(nullptr, 3, "  "), "");
    const ArgSpec one[] = {{"-a", " n", ARG_INT, nullptr, "1", "\tthe a", 0}};
    // A null indent counts as no indent; the line starts with the option itself.
    EXPECT_EQ(argHelpOptions(one, 1, nullptr), "-a n  the a (default: 1)\n");
}

}  // namespace
