// argParse with tables that use every value type, and every failure message.
#include <gtest/gtest.h>

#include <cstdio>

#include "parse_harness.h"

namespace {

// Destinations of the all-types table; the start values show what was stored.
struct TypedValues {
    // Each destination starts at -1 or "unset", values no table default produces. This lets a row
    // tell stored defaults from fields left alone.
    int i = -1;
    double d = -1.0;
    // Holds at most seven characters plus the terminator, so "abcdefg" fits and "abcdefgh" is
    // refused as too long.
    char s[8] = "unset";
    int b = -1;
    int v = -1;
    int m = -1;
    int n = -1;
    // Holds the mandatory file positional. "unset" in a failing row shows the positional pass
    // never stored it.
    char p[16] = "unset";
};

// Record fields in order are tag, label, type, destination, default, description and destination
// size; only the string records use the size here. The two tagless records are positionals read in
// table order. The int one has default "3", so it may be absent. The string one has none, so it is
// mandatory.
std::vector<ArgSpec> allTypesTable(TypedValues& values) {
    return {
        {"-i", nullptr, ARG_INT, &values.i, "7", "\tan int", 0},
        {"-d", nullptr, ARG_DOUBLE, &values.d, "0.5", "\ta double", 0},
        {"-s", " name", ARG_STRING, values.s, "none", "\ta string", sizeof values.s},
        {"-b", nullptr, ARG_BOOL, &values.b, "no", "\ta bool", 0},
        {"-v", nullptr, ARG_FLAG, &values.v, "0", "\ta flag", 0},
        {"-m", "mode", ARG_FLAG, &values.m, "0", "\ta flag with its word", 0},
        {nullptr, nullptr, ARG_INT, &values.n, "3", "\ta count", 0},
        {nullptr, nullptr, ARG_STRING, values.p, nullptr, "\ta file", sizeof values.p},
    };
}

struct TypedCase {
    const char* name;
    std::vector<std::string> words;
    int result;
    const char* message;
    size_t markerColumn;
    size_t carets;
    TypedValues expected;
};

// Builds an expected TypedValues field by field. snprintf cuts each text to its array, though
// every text given here fits.
TypedValues stored(int i, double d, const char* s, int b, int v, int m, int n, const char* p) {
    TypedValues values;
    values.i = i;
    values.d = d;
    std::snprintf(values.s, sizeof values.s, "%s", s);
    values.b = b;
    values.v = v;
    values.m = m;
    values.n = n;
    std::snprintf(values.p, sizeof values.p, "%s", p);
    return values;
}

// Failing rows still expect the table defaults (i 7, d 0.5, s "none"), because defaults are stored
// before the words are read. "-m other" leaves m at 1 because the flag is set before its word is
// checked. "-vfile" sets v and leaves "file" for the positional. "x" cannot be read as the int
// positional, which keeps 3, so "x" becomes the string.
const TypedCase kTypedCases[] = {
    {"defaults", {"file"}, 1, "", 0, 0, stored(7, 0.5, "none", 0, 0, 0, 3, "file")},
    {"every value given",
     {"-i", "0x10", "-d", "2.5e1", "-s", "word", "-b", "on", "-v", "-m", "mode", "42", "file"},
     1, "", 0, 0, stored(16, 25.0, "word", 1, 1, 1, 42, "file")},
    {"negative double", {"-d", "-0.25", "file"}, 1, "", 0, 0, stored(7, -0.25, "none", 0, 0, 0, 3, "file")},
    {"double overflow", {"-d", "1e999", "file"}, 0, "invalid -d<double> argument", 8, 1,
     stored(7, 0.5, "none", 0, 0, 0, 3, "unset")},
    {"double underflow", {"-d", "1e-400", "file"}, 0, "invalid -d<double> argument", 8, 1,
     stored(7, 0.5, "none", 0, 0, 0, 3, "unset")},
    {"flag word wrong, flag already set", {"-m", "other", "file"}, 0, "invalid -mmode argument", 8, 1,
     stored(7, 0.5, "none", 0, 0, 1, 3, "unset")},
    {"flag word missing at the end", {"-m"}, 0, "invalid -mmode argument", 8, 1,
     stored(7, 0.5, "none", 0, 0, 1, 3, "unset")},
    {"flag joined to the next word", {"-vfile"}, 1, "", 0, 0, stored(7, 0.5, "none", 0, 1, 0, 3, "file")},
    {"quoted string option", {"-s", "a b", "file"}, 1, "", 0, 0, stored(7, 0.5, "a b", 0, 0, 0, 3, "file")},
    {"string that just fits", {"-s", "abcdefg", "file"}, 1, "", 0, 0,
     stored(7, 0.5, "abcdefg", 0, 0, 0, 3, "file")},
    {"string one too long", {"-s", "abcdefgh", "file"}, 0, "-s name argument too long", 9, 8,
     stored(7, 0.5, "none", 0, 0, 0, 3, "unset")},
    {"positional with default leaves a word it cannot read", {"x"}, 1, "", 0, 0,
     stored(7, 0.5, "none", 0, 0, 0, 3, "x")},
    {"positional with default takes its word", {"5", "file"}, 1, "", 0, 0,
     stored(7, 0.5, "none", 0, 0, 0, 5, "file")},
    {"mandatory positional missing", {"5"}, 0, "<string> argument expected", 8, 1,
     stored(7, 0.5, "none", 0, 0, 0, 5, "unset")},
    {"word left over", {"5", "file", "extra"}, 0, "unexpected argument", 13, 5,
     stored(7, 0.5, "none", 0, 0, 0, 5, "file")},
    {"repeated flag", {"-v", "-v", "file"}, 0, "repeat tag", 9, 2, stored(7, 0.5, "none", 0, 1, 0, 3, "unset")},
    {"not a bool", {"-b", "maybe", "file"}, 0, "invalid -b<bool> argument", 8, 1,
     stored(7, 0.5, "none", 0, 0, 0, 3, "unset")},
};

// Each row builds new values and a table pointing at them, so stored results cannot carry over
// between rows.
TEST(ArgParseTypes, StoredValues) {
    for (const TypedCase& c : kTypedCases) {
        SCOPED_TRACE(c.name);
        TypedValues values;
        std::vector<ArgSpec> table = allTypesTable(values);
        const ParseOutcome outcome = runParse(c.words, table.data(), static_cast<int>(table.size()));
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.marker, c.carets ? markerAt(c.markerColumn, c.carets) : "");
        EXPECT_EQ(values.i, c.expected.i);
        // Compared with a rounding tolerance, since values such as "2.5e1" pass through text
        // conversion.
        EXPECT_DOUBLE_EQ(values.d, c.expected.d);
        EXPECT_STREQ(values.s, c.expected.s);
        EXPECT_EQ(values.b, c.expected.b);
        EXPECT_EQ(values.v, c.expected.v);
        EXPECT_EQ(values.m, c.expected.m);
        EXPECT_EQ(values.n, c.expected.n);
        EXPECT_STREQ(values.p, c.expected.p);
    }
}

// Scratch destinations for the one-record tables of the message cases.
int scratchInt = 0;
// Shared by every one-record table below. Each parse may overwrite it, so tests that read it set a
// known value first.
double scratchDouble = 0.0;
// Four bytes hold three characters and the terminator, so "abcd" is too long for any string record
// using it, default or word.
char scratchText[4] = "";

struct MessageCase {
    const char* name;
    std::vector<ArgSpec> table;
    std::vector<std::string> words;
    const char* message;
    size_t markerColumn;
    size_t carets;  // 0: the marker stays empty
};

// Chooses the scratch destination by type; any other type, such as 9, falls to scratchInt. The
// size is always sizeof scratchText, 4, whatever the type.
ArgSpec tagged(const char* tag, int type, const char* defaultstr = nullptr, const char* argname = nullptr) {
    void* value = type == ARG_DOUBLE ? static_cast<void*>(&scratchDouble)
                  : type == ARG_STRING ? static_cast<void*>(scratchText)
                                       : static_cast<void*>(&scratchInt);
    return {tag, argname, type, value, defaultstr, nullptr, sizeof scratchText};
}

// The same record as tagged() but with a null tag, which makes it positional.
ArgSpec positional(int type, const char* defaultstr = nullptr, const char* argname = nullptr) {
    return tagged(nullptr, type, defaultstr, argname);
}

// Above 0, at most 360: the shape of an angle of the circle.
const ArgRange kAngleRange{0.0, 360.0, true};

// Attaches kAngleRange. Its third value excludes the lower end: "-x 0" is refused while "360" is
// taken.
ArgSpec ranged(const char* tag, int type, const char* defaultstr = nullptr) {
    ArgSpec record = tagged(tag, type, defaultstr);
    record.range = &kAngleRange;
    return record;
}

// Table errors carry the record index and no marker, since they are found before any word is read.
// "256 " and "yes " show trailing text is refused in a default, and a flag default is read as an
// int. Missing or expected arguments get one caret at the line end, e.g. 8 after "dummy 7 ".
// Tagged value errors get one caret after the tag. Positional and too-long errors cover the word,
// e.g. quoted "ab cd" from 7 with 5 carets.
const MessageCase kMessageCases[] = {
    {"empty tag", {tagged("", ARG_INT)}, {}, "arg[0], invalid tag \"\"", 0, 0},
    {"tag beginning with a blank", {tagged("-a", ARG_INT, "1"), tagged(" -x", ARG_INT)}, {},
     "arg[1], invalid tag \" -x\"", 0, 0},
    {"tag beginning with a tab", {tagged("\t-x", ARG_INT)}, {}, "arg[0], invalid tag \"\t-x\"", 0, 0},
    {"unknown type", {tagged("-x", 9)}, {}, "arg[0], invalid type 9", 0, 0},
    {"int default not a number", {tagged("-x", ARG_INT, "abc")}, {}, "arg[0].defaultstr == \"abc\", invalid int", 0,
     0},
    {"int default with a trailing blank", {tagged("-x", ARG_INT, "256 ")}, {},
     "arg[0].defaultstr == \"256 \", invalid int", 0, 0},
    {"int default empty", {tagged("-x", ARG_INT, "")}, {}, "arg[0].defaultstr == \"\", invalid int", 0, 0},
    {"int default beyond int", {tagged("-x", ARG_INT, "4294967552")}, {},
     "arg[0].defaultstr == \"4294967552\", invalid int", 0, 0},
    {"int default beyond long", {tagged("-x", ARG_INT, "99999999999999999999")}, {},
     "arg[0].defaultstr == \"99999999999999999999\", invalid int", 0, 0},
    {"flag default not a number", {tagged("-x", ARG_FLAG, "yes")}, {}, "arg[0].defaultstr == \"yes\", invalid int",
     0, 0},
    {"double default with letters", {tagged("-x", ARG_DOUBLE, "1.5x")}, {},
     "arg[0].defaultstr == \"1.5x\", invalid double", 0, 0},
    {"double default out of range", {tagged("-x", ARG_DOUBLE, "1e999")}, {},
     "arg[0].defaultstr == \"1e999\", invalid double", 0, 0},
    {"bool default not a bool", {tagged("-x", ARG_BOOL, "maybe")}, {}, "arg[0].defaultstr == \"maybe\", invalid bool",
     0, 0},
    {"bool default with a trailing blank", {tagged("-x", ARG_BOOL, "yes ")}, {},
     "arg[0].defaultstr == \"yes \", invalid bool", 0, 0},
    {"string default too long", {tagged("-x", ARG_STRING, "abcd")}, {},
     "arg[0].defaultstr == \"abcd\", string too long", 0, 0},
    {"tag missing", {tagged("-x", ARG_INT)}, {}, "missing -x<int> argument", 6, 1},
    {"tag missing, with a label", {tagged("-n", ARG_INT, nullptr, " count")}, {"7"}, "missing -n count argument", 8,
     1},
    {"invalid value after a tag", {tagged("-x", ARG_DOUBLE)}, {"-x", "y"}, "invalid -x<double> argument", 8, 1},
    {"repeated tag", {tagged("-x", ARG_BOOL, "no")}, {"-x", "on", "-x"}, "repeat tag", 12, 2},
    {"positional expected", {positional(ARG_INT)}, {}, "<int> argument expected", 6, 1},
    {"positional expected, with a label", {positional(ARG_DOUBLE, nullptr, " ratio")}, {},
     " ratio argument expected", 6, 1},
    {"invalid positional int", {positional(ARG_INT)}, {"abc"}, "invalid <int> argument", 6, 3},
    {"invalid positional bool", {positional(ARG_BOOL)}, {"maybe"}, "invalid <bool> argument", 6, 5},
    {"positional flag word wrong", {positional(ARG_FLAG, nullptr, "now")}, {"later"}, "invalid now argument", 6, 5},
    {"unexpected argument", {tagged("-x", ARG_INT, "1")}, {"-x", "2", "y"}, "unexpected argument", 11, 1},
    {"empty table", {}, {"y"}, "unexpected argument", 6, 1},
    {"tagged string too long", {tagged("-x", ARG_STRING)}, {"-x", "abcd"}, "-x<string> argument too long", 9, 4},
    {"positional string too long", {positional(ARG_STRING)}, {"abcd"}, "<string> argument too long", 6, 4},
    {"quoted positional string too long", {positional(ARG_STRING)}, {"ab cd"}, "<string> argument too long", 7, 5},
    {"too long even with a default", {positional(ARG_STRING, "x")}, {"abcd"}, "<string> argument too long", 6, 4},
    {"double at the excluded end of its range", {ranged("-x", ARG_DOUBLE, "0")}, {"-x", "0"},
     "invalid -x<double> argument", 8, 1},
    {"double beyond its range", {ranged("-x", ARG_DOUBLE, "0")}, {"-x", "400"}, "invalid -x<double> argument", 8, 1},
    {"double just beyond its range", {ranged("-x", ARG_DOUBLE)}, {"-x", "360.001"}, "invalid -x<double> argument", 8,
     1},
    {"negative double", {ranged("-x", ARG_DOUBLE)}, {"-x", "-90"}, "invalid -x<double> argument", 8, 1},
    {"not a number for a ranged double", {ranged("-x", ARG_DOUBLE)}, {"-x", "nan"}, "invalid -x<double> argument", 8,
     1},
    {"letters for a ranged double", {ranged("-x", ARG_DOUBLE)}, {"-x", "abc"}, "invalid -x<double> argument", 8, 1},
    {"int beyond its range", {ranged("-x", ARG_INT)}, {"-x", "361"}, "invalid -x<int> argument", 8, 1},
    {"positional beyond its range", {[] {
         // positional() takes no range, so the lambda sets one on the record it builds.
         ArgSpec record = positional(ARG_DOUBLE);
         record.range = &kAngleRange;
         return record;
     }()},
     {"720"}, "invalid <double> argument", 6, 3},
};

// Values inside the range are stored. 360 is the included upper end, and 1e-3 lies just above the
// excluded 0.
TEST(ArgParseTypes, RangedNumbersWithinTheirRangeAreStored) {
    struct RangedCase {
        const char* word;
        double stored;
    };
    const RangedCase cases[] = {{"360", 360.0}, {"0.5", 0.5}, {"180", 180.0}, {"1e-3", 0.001}};
    for (const RangedCase& c : cases) {
        SCOPED_TRACE(c.word);
        std::vector<ArgSpec> table = {ranged("-x", ARG_DOUBLE, "0")};
        const ParseOutcome outcome = runParse({"-x", c.word}, table.data(), 1);
        EXPECT_EQ(outcome.result, 1) << outcome.message;
        EXPECT_DOUBLE_EQ(scratchDouble, c.stored);
    }
    // The default stands for "not given" and is not held to the range.
    std::vector<ArgSpec> table = {ranged("-x", ARG_DOUBLE, "0")};
    // Set to 7 first, so the test can see the default 0 written by a parse with no words.
    scratchDouble = 7.0;
    EXPECT_EQ(runParse({}, table.data(), 1).result, 1);
    EXPECT_DOUBLE_EQ(scratchDouble, 0.0);
}

// A range's lower end is taken unless excluded, and the default's own
// number is taken too where the range says so, in or out of it.
TEST(ArgParseTypes, RangeEndsAndTheDefaultsNumber) {
    // Lower end 1, upper end 360. The fourth value, read below as defaultTaken, also accepts a
    // word whose number equals the record's default.
    static const ArgRange kFromOne{1.0, 360.0};
    static const ArgRange kFromOneOrDefault{1.0, 360.0, false, true};
    static const ArgRange kTileOrDefault{4.0, 1024.0, false, true};
    struct RangeCase {
        const ArgRange* range;
        int type;
        const char* defaultstr;
        const char* word;
        bool taken;
        double stored;  // when taken
    };
    // With default "0", the words "0", "-0", "0.0" and "0x0" all equal it and pass. "1e-300" and
    // "4e-324" differ from 0 and lie below the lower end, so they fail. With no default, "0" has
    // nothing to equal.
    const RangeCase cases[] = {
        {&kFromOne, ARG_DOUBLE, "0", "1", true, 1.0},
        {&kFromOne, ARG_DOUBLE, "0", "360", true, 360.0},
        {&kFromOne, ARG_DOUBLE, "0", "0.999", false, 0.0},
        {&kFromOne, ARG_DOUBLE, "0", "0", false, 0.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "0", true, 0.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "-0", true, 0.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "0.0", true, 0.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "1", true, 1.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "0.5", false, 0.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "1e-300", false, 0.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "4e-324", false, 0.0},
        {&kFromOneOrDefault, ARG_DOUBLE, "0", "360.5", false, 0.0},
        // Without a default there is no number of its own to take.
        {&kFromOneOrDefault, ARG_DOUBLE, nullptr, "0", false, 0.0},
        {&kTileOrDefault, ARG_INT, "0", "0", true, 0.0},
        {&kTileOrDefault, ARG_INT, "0", "0x0", true, 0.0},
        {&kTileOrDefault, ARG_INT, "0", "3", false, 0.0},
        {&kTileOrDefault, ARG_INT, "0", "4", true, 4.0},
        {&kTileOrDefault, ARG_INT, "0", "1025", false, 0.0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.type == ARG_INT ? " as int" : " as double") +
                     (c.range->defaultTaken ? ", default taken" : ""));
        std::vector<ArgSpec> table = {tagged("-x", c.type, c.defaultstr)};
        table[0].range = c.range;
        // Both scratch values are reset to -7 before each run, so a taken value is seen being
        // written.
        scratchDouble = -7.0;
        scratchInt = -7;
        const ParseOutcome outcome = runParse({"-x", c.word}, table.data(), 1);
        EXPECT_EQ(outcome.result, c.taken ? 1 : 0) << outcome.message;
        if (c.taken) {
            if (c.type == ARG_INT) {
                EXPECT_EQ(scratchInt, static_cast<int>(c.stored));
            } else {
                EXPECT_DOUBLE_EQ(scratchDouble, c.stored);
            }
        } else {
            EXPECT_EQ(outcome.message, std::string("invalid -x") + (c.type == ARG_INT ? "<int>" : "<double>") + " argument");
            // A refused value gets one caret at column 8, just after "-x" in "dummy -x ".
            EXPECT_EQ(outcome.marker, markerAt(8, 1));
        }
    }
}

// Every row must fail. Rows expecting no carets, the table errors, must leave the marker empty.
TEST(ArgParseTypes, FailureMessages) {
    for (const MessageCase& c : kMessageCases) {
        SCOPED_TRACE(c.name);
        std::vector<ArgSpec> table = c.table;
        const ParseOutcome outcome = runParse(c.words, table.data(), static_cast<int>(table.size()));
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.marker, c.carets ? markerAt(c.markerColumn, c.carets) : "");
    }
}

// argCheckTable checks every tag before storing any default. An empty tag in record 1 leaves
// record 0's default unstored.
TEST(ArgParseTypes, TableCheckStoresDefaultsOnlyAfterAllTagsPassed) {
    int first = -1;
    int second = -1;
    ArgSpec badTag[] = {
        {"-a", nullptr, ARG_INT, &first, "5", nullptr, 0},
        {"", nullptr, ARG_INT, &second, "6", nullptr, 0},
    };
    char message[kArgTextBufferSize];
    EXPECT_EQ(argCheckTable(badTag, 2, message, sizeof message), 0);
    EXPECT_EQ(first, -1);

    // A bad default stops the storing; the defaults before it stay stored.
    ArgSpec badDefault[] = {
        {"-a", nullptr, ARG_INT, &first, "5", nullptr, 0},
        {"-b", nullptr, ARG_INT, &second, "x", nullptr, 0},
    };
    // Defaults are stored in table order and storing stops at the first bad one. Record 0 gets 5,
    // while record 1 keeps -1.
    EXPECT_EQ(argCheckTable(badDefault, 2, message, sizeof message), 0);
    EXPECT_STREQ(message, "arg[1].defaultstr == \"x\", invalid int");
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, -1);

    ArgSpec good[] = {
        {"-a", nullptr, ARG_INT, &first, "0x20", nullptr, 0},
        {"-b", nullptr, ARG_INT, &second, nullptr, nullptr, 0},
    };
    // On success the message is empty and "0x20" is read as 32.
    EXPECT_EQ(argCheckTable(good, 2, message, sizeof message), 1);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(first, 32);
}

// A record with a null destination still has its default checked. Its value word is still parsed
// and refused when unreadable, and a string positional still consumes its word.
TEST(ArgParseTypes, RecordWithoutDestinationValidatesAndConsumes) {
    ArgSpec table[] = {
        {"-q", nullptr, ARG_INT, nullptr, "zz", nullptr, 0},  // a bad default is refused even with nowhere to store it
    };
    // The table-check message comes back through runParse, so the table is checked before any
    // words are parsed.
    EXPECT_EQ(runParse({}, table, 1).message, "arg[0].defaultstr == \"zz\", invalid int");

    table[0].defaultstr = "1";
    EXPECT_EQ(runParse({"-q", "5"}, table, 1).result, 1);
    const ParseOutcome bad = runParse({"-q", "x"}, table, 1);
    EXPECT_EQ(bad.message, "invalid -q<int> argument");

    ArgSpec text[] = {{nullptr, nullptr, ARG_STRING, nullptr, nullptr, nullptr, 0}};
    EXPECT_EQ(runParse({"anything"}, text, 1).result, 1);
}

}  // namespace
