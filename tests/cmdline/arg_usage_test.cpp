// argSyntax and argGlossary: the usage texts made from a table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "parse_harness.h"

namespace {

// The syntax brackets every record that has a default. The mandatory positional follows the
// separating blank plus its label's own leading blank, hence two blanks before "filename". Once it
// gets a default, it is bracketed as "[ filename]".
TEST(ArgUsage, ProgramTable) {
    ProgramOptions options;
    EXPECT_STREQ(argSyntax(options.table, options.count),
                 "[-full yes|no] [-border type] [-filter on|off] [-tile size] [-hfov degrees] [-projection cylinder|sphere] "
                 "[-eye d] [-texmem MB] [-cache MB]  filename");
    // Each glossary line is the prefix, the tag with its label, then the description. The
    // description's own tabs set the column, and the positional line shows just the label "
    // filename".
    EXPECT_STREQ(argGlossary(options.table, options.count, "   "),
                 "   -full yes|no\t\t use Fullscreen\n"
                 "   -border type\t\t 0=no Border, 1=SW-Border, 2=HW-Border\n"
                 "   -filter on|off\t use bilinear Texturefiltering\n"
                 "   -tile size\t\t Size of Texturetiles\n"
                 "   -hfov degrees\t Degrees of the circle the picture covers, 1 to 360 (0: as the picture says, else 360)\n"
                 "   -projection cylinder|sphere\t Kind of panorama (auto: a sphere when the picture says so or is "
                 "twice as wide as high)\n"
                 "   -eye d\t\t View from d radii behind the centre, 0 to 1 (0 perspective, 1 Pannini or "
                 "stereographic)\n"
                 "   -texmem MB\t\t Texture memory in MB of 2^20 bytes, at least 16 (not given: a quarter of the "
                 "graphics memory, at most 1024)\n"
                 "   -cache MB\t\t Memory in MB of 2^20 bytes for the tiles kept off the graphics card, at least 1 (not "
                 "given: half the memory available at start)\n"
                 "    filename\t\t Panorama to show\n");

    options.table[options.count - 1].defaultstr = "#Test.jpg";
    EXPECT_STREQ(argSyntax(options.table, options.count),
                 "[-full yes|no] [-border type] [-filter on|off] [-tile size] [-hfov degrees] [-projection cylinder|sphere] "
                 "[-eye d] [-texmem MB] [-cache MB] [ filename]");
}

// One record of every type, optional and mandatory ones, a record with no
// description and one with neither tag nor label.
const ArgSpec kAllTypes[] = {
    {"-i", nullptr, ARG_INT, nullptr, "7", "\tan int", 0},
    {"-d", nullptr, ARG_DOUBLE, nullptr, nullptr, "\ta double", 0},
    {"-s", " name", ARG_STRING, nullptr, "none", nullptr, 0},
    {"-b", nullptr, ARG_BOOL, nullptr, nullptr, "\ta bool", 0},
    {"-v", nullptr, ARG_FLAG, nullptr, "0", "\ta flag", 0},
    {nullptr, nullptr, ARG_FLAG, nullptr, nullptr, "\tunnamed", 0},
    {nullptr, nullptr, ARG_STRING, nullptr, nullptr, "\ta file", 0},
};

// Records without a default are unbracketed. A record without a label shows a type placeholder
// such as "<int>", and a flag shows none. The record with neither tag nor label is left out of the
// syntax. The record without a description is left out of the glossary.
TEST(ArgUsage, AllTypes) {
    EXPECT_STREQ(argSyntax(kAllTypes, 7), "[-i<int>] -d<double> [-s name] -b<bool> [-v] <string>");
    EXPECT_STREQ(argGlossary(kAllTypes, 7, "  "),
                 "  -i<int>\tan int\n"
                 "  -d<double>\ta double\n"
                 "  -b<bool>\ta bool\n"
                 "  -v\ta flag\n"
                 "  \tunnamed\n"
                 "  <string>\ta file\n");
    // A null prefix adds nothing, and a count of 1 reads only the first record.
    EXPECT_STREQ(argGlossary(kAllTypes, 1, nullptr), "-i<int>\tan int\n");
}

TEST(ArgUsage, EmptyTable) {
    EXPECT_STREQ(argSyntax(nullptr, 0), "");
    EXPECT_STREQ(argGlossary(kAllTypes, 0, "  "), "");
}

// Both calls return the same buffer, so a caller must copy a result before the next call.
TEST(ArgUsage, EachCallOverwritesTheLast) {
    const char* first = argSyntax(kAllTypes, 1);
    const char* second = argSyntax(kAllTypes + 1, 1);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "-d<double>");
}

// Each entry, "[" plus 30 letters plus " value]", is 38 characters. Ten of them with separating
// blanks make 389, cut to the first 199.
TEST(ArgUsage, SyntaxIsCutAtOneHundredNinetyNineCharacters) {
    const std::string tag(30, 't');
    std::vector<ArgSpec> table(10, ArgSpec{tag.c_str(), " value", ARG_INT, nullptr, "1", nullptr, 0});
    std::string whole;
    for (size_t i = 0; i < table.size(); ++i) whole += (i ? " [" : "[") + tag + " value]";
    EXPECT_EQ(std::string(argSyntax(table.data(), 10)), whole.substr(0, 199));
}

TEST(ArgUsage, GlossaryLinesAndTextAreCut) {
    const std::string longDescription(300, 'd');
    // Uncut, the line would be "-x<int>" plus 300 characters. Cut, it keeps 7 + 191 of them plus
    // the line end, 199 in all.
    const ArgSpec longLine[] = {{"-x", nullptr, ARG_INT, nullptr, nullptr, longDescription.c_str(), 0}};
    // A line keeps its line end when cut to 199 characters.
    EXPECT_EQ(std::string(argGlossary(longLine, 1, "")), "-x<int>" + longDescription.substr(0, 198 - 7) + "\n");

    const std::string description(100, 'd');
    std::vector<ArgSpec> many(40, ArgSpec{"-x", nullptr, ARG_INT, nullptr, nullptr, description.c_str(), 0});
    // Each line is 3 + 7 + 100 + 1 = 111 characters. 27 lines make 2,997 and a 28th would pass
    // 2,999, so 27 whole lines are expected.
    const std::string glossary = argGlossary(many.data(), 40, "   ");
    const std::string line = "   -x<int>" + description + "\n";
    // Whole lines only, as many as fit 2,999 characters.
    std::string expected;
    while (expected.size() + line.size() <= 2999) expected += line;
    EXPECT_EQ(glossary, expected);
}

}  // namespace
