// argParse against the program's own option table.
#include <gtest/gtest.h>

#include "parse_harness.h"

namespace {

// One row of the program-table test: the words given after the program name, the expected result,
// message and marker, and the value each option destination should hold afterwards.
struct ProgramCase {
    const char* name;
    std::vector<std::string> words;  // after "dummy"
    // 1 when the parse succeeds, 0 when it fails. Every successful row expects an empty message
    // and marker.
    int result;
    const char* message;
    // Column of the first caret, counted in the joined command line, where "dummy " takes columns
    // 0 to 5. In "dummy pano-tile.jpg " the tag found inside the name starts at 10, so the single
    // caret sits at 15, just after it.
    size_t markerColumn;
    size_t carets;  // 0: no marker expected
    // Bool words accepted here are y, YES, on, n and false. "o" and "1" are refused at column 11,
    // just after "-full".
    int fullscreen;
    // "-border -2" shows a sign is read. "-border pano.jpg" fails at column 13 instead of taking
    // the file name as its value.
    int border;
    int filter;
    // Rows that fail on an int keep 256, the table default. For example, 4294967552 (2^32 + 256)
    // is refused rather than wrapped, and 2147483648 is refused one past the int maximum.
    int tile;
    const char* panorama;  // "untouched": the positional pass never stored it
    const char* cmdline;   // null: not checked
};

// Defaults: -full no, -border 1, -filter on, -tile 256, no file name.
const ProgramCase kProgramCases[] = {
    {"file name alone", {"pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 256, "pano.jpg", "dummy pano.jpg "},
    {"value joined to its tag", {"-tile256", "pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 256, "pano.jpg",
     "dummy -tile256 pano.jpg "},
    {"other value joined to its tag", {"-tile512", "pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 512, "pano.jpg", nullptr},
    {"bool joined to its tag", {"-filteroff", "pano.jpg"}, 1, "", 0, 0, 0, 1, 0, 256, "pano.jpg", nullptr},
    {"tag found inside the file name", {"pano-tile.jpg"}, 0, "invalid -tile size argument", 15, 1, 0, 1, 1, 256,
     "untouched", "dummy pano-tile.jpg "},
    {"file name before the option", {"pano.jpg", "-tile", "128"}, 1, "", 0, 0, 0, 1, 1, 128, "pano.jpg", nullptr},
    {"file name after the option", {"-tile", "128", "pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 128, "pano.jpg", nullptr},
    {"repeated tag", {"-tile", "128", "-tile", "64"}, 0, "repeat tag", 16, 5, 0, 1, 1, 128, "untouched",
     "dummy -tile 128 -tile 64 "},
    {"hexadecimal", {"-tile", "0x100", "pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 256, "pano.jpg", nullptr},
    {"hexadecimal upper case", {"-tile", "0X1f", "pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 31, "pano.jpg", nullptr},
    {"octal", {"-tile", "010", "pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 8, "pano.jpg", nullptr},
    {"signs", {"-border", "-2", "-tile", "+7", "pano.jpg"}, 1, "", 0, 0, 0, -2, 1, 7, "pano.jpg", nullptr},
    {"largest int", {"-tile", "2147483647", "p"}, 1, "", 0, 0, 0, 1, 1, 2147483647, "p", nullptr},
    {"smallest int", {"-tile", "-2147483648", "p"}, 1, "", 0, 0, 0, 1, 1, -2147483647 - 1, "p", nullptr},
    {"int one too large", {"-tile", "2147483648", "p"}, 0, "invalid -tile size argument", 11, 1, 0, 1, 1, 256,
     "untouched", nullptr},
    {"int one too small", {"-tile", "-2147483649", "p"}, 0, "invalid -tile size argument", 11, 1, 0, 1, 1, 256,
     "untouched", nullptr},
    {"int that would wrap to 256", {"-tile", "4294967552", "p"}, 0, "invalid -tile size argument", 11, 1, 0, 1, 1,
     256, "untouched", nullptr},
    {"full y", {"-full", "y", "p"}, 1, "", 0, 0, 1, 1, 1, 256, "p", nullptr},
    {"full YES", {"-full", "YES", "p"}, 1, "", 0, 0, 1, 1, 1, 256, "p", nullptr},
    {"filter n", {"-filter", "n", "p"}, 1, "", 0, 0, 0, 1, 0, 256, "p", nullptr},
    {"full o is no bool", {"-full", "o", "p"}, 0, "invalid -full yes|no argument", 11, 1, 0, 1, 1, 256,
     "untouched", nullptr},
    {"full 1 is no bool", {"-full", "1", "p"}, 0, "invalid -full yes|no argument", 11, 1, 0, 1, 1, 256,
     "untouched", nullptr},
    {"argument with a blank is quoted", {"my pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 256, "my pano.jpg",
     "dummy 'my pano.jpg' "},
    {"quoted name split in two words", {"'my", "pano.jpg'"}, 1, "", 0, 0, 0, 1, 1, 256, "my pano.jpg",
     "dummy 'my pano.jpg' "},
    {"argument with a tab is quoted", {"a\tb.jpg"}, 1, "", 0, 0, 0, 1, 1, 256, "a\tb.jpg", "dummy 'a\tb.jpg' "},
    {"tag inside a quoted argument", {"my -tile 64.jpg"}, 1, "", 0, 0, 0, 1, 1, 64, "my         .jpg",
     "dummy 'my -tile 64.jpg' "},
    {"number followed by letters", {"-tile", "256x", "pano.jpg"}, 0, "unexpected argument", 17, 8, 0, 1, 1, 256,
     "x", "dummy -tile 256x pano.jpg "},
    {"tag at the very end", {"pano.jpg", "-tile"}, 0, "invalid -tile size argument", 20, 1, 0, 1, 1, 256,
     "untouched", "dummy pano.jpg -tile "},
    {"tag followed by the file name", {"-border", "pano.jpg"}, 0, "invalid -border type argument", 13, 1, 0, 1, 1,
     256, "untouched", nullptr},
    {"no arguments", {}, 0, " filename argument expected", 6, 1, 0, 1, 1, 256, "untouched", "dummy "},
    {"unterminated quote", {"'pano.jpg"}, 0, "unexpected argument", 6, 9, 0, 1, 1, 256, "pano.jpg ",
     "dummy 'pano.jpg "},
    {"values stored before the failure", {"-full", "yes", "-border", "2", "-tile", "x"}, 0,
     "invalid -tile size argument", 31, 1, 1, 2, 1, 256, "untouched", nullptr},
    {"two file names", {"a.jpg", "b.jpg"}, 0, "unexpected argument", 12, 5, 0, 1, 1, 256, "a.jpg", nullptr},
    {"empty argument adds a blank", {"", "pano.jpg"}, 1, "", 0, 0, 0, 1, 1, 256, "pano.jpg", "dummy  pano.jpg "},
    {"every option", {"-tile", "64", "-full", "on", "pano.jpg", "-border", "0", "-filter", "false"}, 1, "", 0, 0, 1,
     0, 0, 64, "pano.jpg", nullptr},
};

// Each row gets a fresh ProgramOptions, so values stored by one case cannot leak into the next.
// SCOPED_TRACE labels any failure with the row name.
TEST(ArgParseProgram, Cases) {
    for (const ProgramCase& c : kProgramCases) {
        SCOPED_TRACE(c.name);
        ProgramOptions options;
        const ParseOutcome outcome = options.parse(c.words);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.message, c.message);
        // With no carets expected, the marker must be empty. Otherwise markerAt builds the
        // expected line from the column and the caret count, e.g. 16 and 5 cover the second
        // "-tile" in "dummy -tile 128 -tile 64 ".
        EXPECT_EQ(outcome.marker, c.carets ? markerAt(c.markerColumn, c.carets) : "");
        // The command line joins the words, each followed by one blank, so an empty word adds just
        // a blank. A word holding a blank or tab is quoted.
        if (c.cmdline) {
            EXPECT_EQ(outcome.cmdline, c.cmdline);
        }
        EXPECT_EQ(options.fullscreen, c.fullscreen);
        EXPECT_EQ(options.borderType, c.border);
        EXPECT_EQ(options.textureFilter, c.filter);
        EXPECT_EQ(options.requestedTileSize, c.tile);
        // In "my -tile 64.jpg", tile becomes 64 and the name keeps nine blanks where " -tile 64"
        // stood. The consumed option text is blanked before the positional pass reads what is
        // left. In "256x", the leftover "x" becomes the name and "pano.jpg", at 17 with 8 carets,
        // is the unexpected word.
        EXPECT_STREQ(options.panoramaName, c.panorama);
    }
}

// Accepted values are 0 or 1 to 360 degrees. The caret is at 11, after the 5-letter tag following
// "dummy ", or at 20 when "pano.jpg " comes first. A refused value leaves 0 stored.
TEST(ArgParseProgram, HorizontalCoverageIsAnAngleOfTheCircle) {
    struct CoverageCase {
        std::vector<std::string> words;
        const char* message;   // "" when accepted
        size_t markerColumn;   // of the one caret, after the tag
        double stored;         // 0 when not given or refused before it was stored
    };
    const CoverageCase cases[] = {
        {{"pano.jpg"}, "", 0, 0.0},
        {{"-hfov", "180", "pano.jpg"}, "", 0, 180.0},
        {{"-hfov", "360", "pano.jpg"}, "", 0, 360.0},
        {{"pano.jpg", "-hfov", "12.5"}, "", 0, 12.5},
        // 0 is what the help says it is: as the picture says.
        {{"-hfov", "0", "pano.jpg"}, "", 0, 0.0},
        {{"-hfov", "1", "pano.jpg"}, "", 0, 1.0},
        // Below a degree is too narrow to draw.
        {{"-hfov", "0.999", "pano.jpg"}, "invalid -hfov degrees argument", 11, 0.0},
        {{"-hfov", "1e-300", "pano.jpg"}, "invalid -hfov degrees argument", 11, 0.0},
        {{"pano.jpg", "-hfov", "0.5"}, "invalid -hfov degrees argument", 20, 0.0},
        {{"-hfov", "400", "pano.jpg"}, "invalid -hfov degrees argument", 11, 0.0},
        {{"-hfov", "abc", "pano.jpg"}, "invalid -hfov degrees argument", 11, 0.0},
        {{"-hfov", "-90", "pano.jpg"}, "invalid -hfov degrees argument", 11, 0.0},
    };
    for (const CoverageCase& c : cases) {
        // Names the trace from the first one or two words. A one-word row gives a trace ending in
        // a blank.
        SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
        ProgramOptions options;
        const ParseOutcome outcome = options.parse(c.words);
        // The expected result follows from the message: a nonempty message means the parse must
        // fail.
        EXPECT_EQ(outcome.result, c.message[0] ? 0 : 1);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.marker, c.message[0] ? markerAt(c.markerColumn, 1) : "");
        // An exact comparison is used because each stored value here, such as 12.5 or 360, is
        // exactly representable as a double.
        EXPECT_EQ(options.horizontalCoverage, c.stored);
    }
}

// A word is accepted when it is a case-insensitive prefix of a kind: "sph", "c" and "CYLINDER"
// pass, as does "-projectioncyl" joined to the tag. "spheres", "cube" and a following file name
// are refused, with the caret at 17, after the 11-letter tag.
TEST(ArgParseProgram, ProjectionIsOneOfItsWords) {
    struct ProjectionCase {
        std::vector<std::string> words;
        const char* message;  // "" when accepted
        size_t markerColumn;  // of the carets, after the tag
        size_t carets;
        int stored;           // 0 auto, 1 cylinder, 2 sphere
    };
    const ProjectionCase cases[] = {
        {{"pano.jpg"}, "", 0, 0, 0},
        {{"-projection", "sphere", "pano.jpg"}, "", 0, 0, 2},
        {{"-projection", "CYLINDER", "pano.jpg"}, "", 0, 0, 1},
        {{"-projection", "sph", "pano.jpg"}, "", 0, 0, 2},
        {{"-projection", "c", "pano.jpg"}, "", 0, 0, 1},
        {{"-projectioncyl", "pano.jpg"}, "", 0, 0, 1},
        {{"pano.jpg", "-projection", "auto"}, "", 0, 0, 0},
        {{"-projection", "cube", "pano.jpg"}, "invalid -projection cylinder|sphere argument", 17, 1, 0},
        {{"-projection", "spheres", "pano.jpg"}, "invalid -projection cylinder|sphere argument", 17, 1, 0},
        {{"-projection", "pano.jpg"}, "invalid -projection cylinder|sphere argument", 17, 1, 0},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
        ProgramOptions options;
        const ParseOutcome outcome = options.parse(c.words);
        EXPECT_EQ(outcome.result, c.message[0] ? 0 : 1);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.marker, c.message[0] ? markerAt(c.markerColumn, c.carets) : "");
        // A refused word leaves 0 stored, the same number that "auto" stores.
        EXPECT_EQ(options.projection, c.stored);
    }
}

// The two memory budgets in MB: whole numbers, at least 16 for textures
// (the coarse level must fit) and 1 for the store; not given, they stay 0
// for the machine's figures to decide, and 0 itself cannot be typed.
TEST(ArgParseProgram, MemoryBudgetsAreWholePositiveMegabytes) {
    // Markers are at 13 after "-texmem", at 12 after "-cache", and at 22 when "pano.jpg "
    // precedes. In the last row, "-texmem 64 " comes first, so -cache ends at 23. Its 64 stays
    // stored though the parse fails.
    struct BudgetCase {
        std::vector<std::string> words;
        const char* message;  // "" when accepted
        size_t markerColumn;  // of the one caret, after the tag
        int textureMb;        // what -texmem stored (0: the default; -1: not even that)
        int cacheMb;
    };
    const BudgetCase cases[] = {
        {{"pano.jpg"}, "", 0, 0, 0},
        {{"-texmem", "64", "pano.jpg"}, "", 0, 64, 0},
        {{"-texmem", "16", "pano.jpg"}, "", 0, 16, 0},
        {{"-texmem", "0x100", "-cache", "1", "p"}, "", 0, 256, 1},
        {{"-cache", "300", "pano.jpg"}, "", 0, 0, 300},
        {{"-cache", "2147483647", "pano.jpg"}, "", 0, 0, 2147483647},
        {{"-texmem", "2147483647", "pano.jpg"}, "", 0, 2147483647, 0},
        {{"-texmem64", "-cache1024", "pano.jpg"}, "", 0, 64, 1024},
        // Below the floor that holds the coarse level.
        {{"-texmem", "15", "pano.jpg"}, "invalid -texmem MB argument", 13, 0, 0},
        {{"-texmem", "1", "pano.jpg"}, "invalid -texmem MB argument", 13, 0, 0},
        {{"-texmem", "0", "pano.jpg"}, "invalid -texmem MB argument", 13, 0, 0},
        {{"-texmem", "-64", "pano.jpg"}, "invalid -texmem MB argument", 13, 0, 0},
        {{"-texmem", "lots", "pano.jpg"}, "invalid -texmem MB argument", 13, 0, 0},
        {{"-texmem", "2147483648", "pano.jpg"}, "invalid -texmem MB argument", 13, 0, 0},
        {{"pano.jpg", "-texmem"}, "invalid -texmem MB argument", 22, 0, 0},
        {{"-cache", "0", "pano.jpg"}, "invalid -cache MB argument", 12, 0, 0},
        {{"-cache", "-1", "pano.jpg"}, "invalid -cache MB argument", 12, 0, 0},
        {{"-cache", "half", "pano.jpg"}, "invalid -cache MB argument", 12, 0, 0},
        {{"-texmem", "64", "-cache", "0", "p"}, "invalid -cache MB argument", 23, 64, 0},
    };
    for (const BudgetCase& c : cases) {
        // Joins every word with a trailing blank for the trace, because rows here differ in length
        // and in which word matters.
        std::string words;
        for (const std::string& word : c.words) words += word + " ";
        SCOPED_TRACE(words);
        ProgramOptions options;
        const ParseOutcome outcome = options.parse(c.words);
        EXPECT_EQ(outcome.result, c.message[0] ? 0 : 1);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.marker, c.message[0] ? markerAt(c.markerColumn, 1) : "");
        // The upper limit is the int maximum 2147483647, and one more is refused. "0x100" is read
        // as 256, and "-texmem64" works with the value joined to the tag.
        EXPECT_EQ(options.textureMemoryMb, c.textureMb);
        EXPECT_EQ(options.cacheMb, c.cacheMb);
    }
}

// Giving the last record, the file-name positional, a default lets a parse with no words succeed
// and store that default.
TEST(ArgParseProgram, EmbeddedDefaultMakesTheFileNameOptional) {
    ProgramOptions options;
    options.table[options.count - 1].defaultstr = "#Test.jpg";
    const ParseOutcome none = options.parse({});
    EXPECT_EQ(none.result, 1);
    EXPECT_STREQ(options.panoramaName, "#Test.jpg");

    // The same object is parsed again. The name given on the command line replaces the stored
    // default, and -full is read as before.
    const ParseOutcome named = options.parse({"-full", "yes", "other.jpg"});
    EXPECT_EQ(named.result, 1);
    EXPECT_STREQ(options.panoramaName, "other.jpg");
    EXPECT_EQ(options.fullscreen, 1);
}

// Calls argParse directly with a null-terminated argv whose first entry is the program name. All
// three text buffers have kArgTextBufferSize bytes, and that size is passed last.
TEST(ArgParseProgram, ProgramNameWithBlankIsBlankedWithItsQuotes) {
    ProgramOptions options;
    char first[] = "my viewer";
    char name[] = "pano.jpg";
    char* argv[] = {first, name, nullptr};
    char cmdline[kArgTextBufferSize];
    char message[kArgTextBufferSize];
    char marker[kArgTextBufferSize];
    EXPECT_EQ(argParse(2, argv, options.table, options.count, cmdline, message, marker, kArgTextBufferSize), 1);
    // The program name holding a blank is quoted in the command line like any other word. It is
    // not taken as the file name, which comes from the second entry.
    EXPECT_STREQ(cmdline, "'my viewer' pano.jpg ");
    EXPECT_STREQ(message, "");
    EXPECT_STREQ(marker, "");
    EXPECT_STREQ(options.panoramaName, "pano.jpg");
}

}  // namespace
