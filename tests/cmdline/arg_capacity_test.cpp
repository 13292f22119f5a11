// What argParse does with input beyond its capacities and with small caller
// buffers: refuse or cut, never write past a buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "parse_harness.h"

namespace {

// Large enough for every text of a full 9,999-character work text.
constexpr size_t kWholeText = 10000;

TEST(ArgCapacity, WorkTextHoldsNineThousandNineHundredNinetyNineCharacters) {
    // "dummy " + "pano.jpg " + one blank per empty argument.
    std::vector<std::string> words{"pano.jpg"};
    // "pano.jpg" plus 9,984 empty arguments: 6 + 9 + 9,984 = 9,999 characters, the most the work
    // text holds.
    words.resize(1 + 9984);
    {
        ProgramOptions options;
        const ParseOutcome outcome = options.parse(words, kWholeText);
        // Result 1 means accepted.
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.cmdline.size(), 9999u);
        EXPECT_STREQ(options.panoramaName, "pano.jpg");
    }
    // One more empty argument makes 10,000 characters, one past the limit; the echoed command line
    // is still cut at 9,999.
    words.emplace_back();
    {
        ProgramOptions options;
        const ParseOutcome outcome = options.parse(words, kWholeText);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.message, "command line too long");
        EXPECT_EQ(outcome.marker, "");
        EXPECT_EQ(outcome.cmdline.size(), 9999u);
        // Refused before the defaults are stored.
        EXPECT_EQ(options.requestedTileSize, -1);
        EXPECT_STREQ(options.panoramaName, "untouched");
    }
}

TEST(ArgCapacity, LongCommandLineIsCutToTheCallersBuffer) {
    ProgramOptions options;
    // PATH_MAX characters is one more than a panorama name may have, so the name is refused and
    // the arguments after it are never taken.
    const std::string longName(PATH_MAX, 'n');
    const ParseOutcome outcome = options.parse({"-tile", "64", longName, "extra"});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.message, " filename argument too long");
    // The echoed command line keeps kArgTextBufferSize - 1 characters, which leaves room for the
    // terminator.
    EXPECT_EQ(outcome.cmdline, ("dummy -tile 64 " + longName + " extra ").substr(0, kArgTextBufferSize - 1));
}

struct WordCase {
    const char* name;
    std::string word;  // the one argument after "dummy"
    size_t destinationSize;
    bool fits;
    // Column 6 is just past "dummy "; words with a blank begin at column 7, one further, which is
    // where their opening quote sits in the command line.
    size_t valueColumn;  // where the carets of a refused value begin
    size_t valueLength;
};

// With a destination of N bytes a word may have N - 1 characters plus its terminator; without one
// the limit is 199 characters. A quoted word counts only its own characters: 99 + 1 + 99 = 199.
const WordCase kWordCases[] = {
    {"199-character word", std::string(199, 'w'), 256, true, 6, 199},
    {"255-character word into 256 bytes", std::string(255, 'w'), 256, true, 6, 255},
    {"256-character word into 256 bytes", std::string(256, 'w'), 256, false, 6, 256},
    {"199-character word without destination", std::string(199, 'w'), 0, true, 6, 199},
    {"200-character word without destination", std::string(200, 'w'), 0, false, 6, 200},
    {"quoted 199 characters", std::string(99, 'q') + " " + std::string(99, 'q'), 256, true, 7, 199},
    {"quoted 255 characters", std::string(127, 'q') + " " + std::string(127, 'q'), 256, true, 7, 255},
    {"quoted 256 characters", std::string(128, 'q') + " " + std::string(127, 'q'), 256, false, 7, 256},
    {"quoted 200 characters without destination", std::string(100, 'q') + " " + std::string(99, 'q'), 0, false, 7,
     200},
    {"word that fills the destination", std::string(15, 'w'), 16, true, 6, 15},
    {"word one longer than the destination", std::string(16, 'w'), 16, false, 6, 16},
    {"no room at all", "w", 1, false, 6, 1},
};

TEST(ArgCapacity, ScannedWordsAndDestinations) {
    for (const WordCase& c : kWordCases) {
        SCOPED_TRACE(c.name);
        // Exactly as large as the record says, so a longer copy is caught.
        std::vector<char> destination(c.destinationSize ? c.destinationSize : 1, 'Z');
        // A size of 0 means the record has no destination; the vector still holds one byte so
        // destination[0] can be read in the refused branch.
        void* value = c.destinationSize ? destination.data() : nullptr;
        // A record without an option name takes the positional argument; its last field gives the
        // destination's size.
        ArgSpec table[] = {{nullptr, nullptr, ARG_STRING, value, nullptr, nullptr, c.destinationSize}};
        const ParseOutcome outcome = runParse({c.word}, table, 1, kWholeText);
        if (c.fits) {
            EXPECT_EQ(outcome.result, 1);
            EXPECT_EQ(outcome.message, "");
            if (value) {
                EXPECT_EQ(std::string(destination.data()), c.word);
            }
        } else {
            EXPECT_EQ(outcome.result, 0);
            EXPECT_EQ(outcome.message, "<string> argument too long");
            EXPECT_EQ(outcome.marker, markerAt(c.valueColumn, c.valueLength));
            // The 'Z' still in the first byte shows that a refused value wrote nothing, not even
            // an empty string.
            EXPECT_EQ(destination[0], 'Z');
        }
    }
}

// A file name may be as long as the system takes a path: a panorama deep in
// a folder tree opens from the file manager, which passes its full path.
struct NameLengthCase {
    const char* name;
    std::vector<std::string> words;  // the panorama's name is the last
    bool fits;
    size_t nameColumn;  // where the name starts in the command line
};

// For 128: folders are added while size + 26 stays within 128, which gives five of them (105
// characters), then 128 - 105 - 4 = 19 'p's and ".jpg". The loop's bound leaves at least one 'p'.
std::string pathOfLength(size_t length) {
    std::string path;
    // Folders of 21 characters, then a name of at least one character.
    while (path.size() + 21 + 5 <= length) path += "/a-folder-deep-inside";
    path += std::string(length - path.size() - 4, 'p') + ".jpg";
    return path;
}

TEST(ArgCapacity, PanoramaNameUpToThePathLimitIsTakenWhole) {
    // One below PATH_MAX is taken; PATH_MAX is refused. Column 15 is past "dummy -tile 64 "; the
    // quoted name starts at 16, and PATH_MAX - 9 + 8 characters of " my pano" make PATH_MAX - 1.
    const NameLengthCase cases[] = {
        {"128 characters", {pathOfLength(128)}, true, 6},
        {"1000 characters", {pathOfLength(1000)}, true, 6},
        {"4095 characters, the path limit", {pathOfLength(PATH_MAX - 1)}, true, 6},
        {"4095 characters after options", {"-tile", "64", pathOfLength(PATH_MAX - 1)}, true, 15},
        {"4095 characters with blanks, quoted", {"-tile", "64", pathOfLength(PATH_MAX - 9) + " my pano"}, true, 16},
        {"4096 characters", {pathOfLength(PATH_MAX)}, false, 6},
        {"4096 characters after options", {"-tile", "64", pathOfLength(PATH_MAX)}, false, 15},
        {"8000 characters", {pathOfLength(8000)}, false, 6},
    };
    for (const NameLengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramOptions options;
        const std::string& name = c.words.back();
        const ParseOutcome outcome = options.parse(c.words, kWholeText);
        if (c.fits) {
            EXPECT_EQ(outcome.result, 1) << outcome.message;
            EXPECT_EQ(std::string(options.panoramaName), name);
        } else {
            EXPECT_EQ(outcome.result, 0);
            EXPECT_EQ(outcome.message, " filename argument too long");
            EXPECT_EQ(outcome.marker, markerAt(c.nameColumn, name.size()));
            EXPECT_STREQ(options.panoramaName, "untouched");
        }
        // The tile size given before the name is stored even when the name is then refused.
        if (c.words.size() > 1) {
            EXPECT_EQ(options.requestedTileSize, 64);
        }
    }
}

// The other options keep a word's length: a yes/no or a number of 200
// characters is no value.
TEST(ArgCapacity, OtherOptionsKeepTheirLimits) {
    const struct {
        const char* name;
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {"a 200-character yes", {"-full", "y" + std::string(199, 'e'), "pano.jpg"}, "invalid -full yes|no argument"},
        {"a 250-digit tile size", {"-tile", std::string(250, '1'), "pano.jpg"}, "invalid -tile size argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramOptions options;
        const ParseOutcome outcome = options.parse(c.words, kWholeText);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.message, c.message);
    }
}

TEST(ArgCapacity, MarkerIsCutToTheCallersBuffer) {
    ArgSpec table[] = {{nullptr, nullptr, ARG_STRING, nullptr, nullptr, nullptr, 0}};
    // There is no destination, so the 200-character word is refused; its marker is six blanks and
    // then carets up to the last place the buffer holds.
    const ParseOutcome outcome = runParse({std::string(200, 'w')}, table, 1);
    EXPECT_EQ(outcome.message, "<string> argument too long");
    EXPECT_EQ(outcome.marker, markerAt(6, kArgTextBufferSize - 1 - 6));
}

TEST(ArgCapacity, LongDefaultIsCutInTheMessage) {
    const std::string longDefault(300, '9');
    int value = 0;
    ArgSpec table[] = {{"-x", nullptr, ARG_INT, &value, longDefault.c_str(), nullptr, 0}};
    // With no arguments at all, the failure comes from the record itself: the message quotes its
    // default and is cut like the other texts, so the closing quote is lost.
    const ParseOutcome outcome = runParse({}, table, 1);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.message, ("arg[0].defaultstr == \"" + longDefault).substr(0, kArgTextBufferSize - 1));
}

struct TinyBufferCase {
    size_t size;
    const char* cmdline;
    const char* message;
    const char* marker;
};

// "dummy pano-tile.jpg " fails with one caret at column 15.
const TinyBufferCase kTinyBufferCases[] = {
    {1, "", "", ""},
    {2, "d", "i", " "},
    {8, "dummy p", "invalid", "       "},
    {17, "dummy pano-tile.", "invalid -tile si", "               ^"},
};

TEST(ArgCapacity, TinyCallerBuffers) {
    for (const TinyBufferCase& c : kTinyBufferCases) {
        SCOPED_TRACE(c.size);
        ProgramOptions options;
        const ParseOutcome outcome = options.parse({"pano-tile.jpg"}, c.size);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.cmdline, c.cmdline);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.marker, c.marker);
        // The default tile size has been stored before the refusal, unlike the too-long command
        // line, which is refused first.
        EXPECT_EQ(options.requestedTileSize, 256);
    }
}

TEST(ArgCapacity, BuffersOfSizeZeroAreLeftAlone) {
    ProgramOptions options;
    char first[] = "dummy";
    char name[] = "pano-tile.jpg";
    char* argv[] = {first, name, nullptr};
    char cmdline[4] = {'Z', 'Z', 'Z', 'Z'};
    char message[4] = {'Z', 'Z', 'Z', 'Z'};
    char marker[4] = {'Z', 'Z', 'Z', 'Z'};
    // With a size of 0 none of the three buffers is written, yet the refusal is still returned.
    EXPECT_EQ(argParse(2, argv, options.table, options.count, cmdline, message, marker, 0), 0);
    EXPECT_EQ(std::string(cmdline, 4), "ZZZZ");
    EXPECT_EQ(std::string(message, 4), "ZZZZ");
    EXPECT_EQ(std::string(marker, 4), "ZZZZ");
}

TEST(ArgCapacity, AbsentBuffers) {
    ProgramOptions options;
    char first[] = "dummy";
    char name[] = "pano.jpg";
    char* argv[] = {first, name, nullptr};
    // All three buffers may be absent; the result is still returned and the options are still
    // stored.
    EXPECT_EQ(argParse(2, argv, options.table, options.count, nullptr, nullptr, nullptr, kArgTextBufferSize), 1);
    EXPECT_STREQ(options.panoramaName, "pano.jpg");

    char bad[] = "pano-tile.jpg";
    argv[1] = bad;
    EXPECT_EQ(argParse(2, argv, options.table, options.count, nullptr, nullptr, nullptr, kArgTextBufferSize), 0);
    // The program's own table also checks out without a message buffer.
    EXPECT_EQ(argCheckTable(options.table, options.count, nullptr, 0), 1);
}

TEST(ArgCapacity, BytesAboveOneHundredTwentySevenAreOrdinaryCharacters) {
    ProgramOptions options;
    // UTF-8 "Ä" and a non-breaking space: neither is whitespace here.
    const std::string name = "Panorama-\xC3\x84\xC2\xA0.jpg";
    EXPECT_EQ(options.parse({name}).result, 1);
    EXPECT_EQ(std::string(options.panoramaName), name);
    // The same bytes are no letters for argParseBool either, so they make no boolean word.
    EXPECT_EQ(argParseBool("\xC3\x84"), -1);
}

}  // namespace
