#pragma once
// A table-driven command-line parser. The program describes its options in an
// array of ArgSpec records; argParse matches the arguments against it, stores
// each converted value through the record's pointer, and on failure returns
// the command line as it saw it, a message, and a marker line whose carets
// stand under the offending characters when printed below the command line.
#include <cstddef>

enum ArgType {
    ARG_INT = 0,     // int: decimal, 0x hexadecimal or 0 octal
    ARG_DOUBLE = 1,  // double
    ARG_STRING = 2,  // char array of valueSize bytes: a word, or a text in single quotes
    ARG_BOOL = 3,    // int 0 or 1 from yes/no, on/off, true/false and their prefixes
    ARG_FLAG = 4,    // int set to 1 by the tag alone (or the tag and the word argname)
    ARG_CHOICE = 5,  // int: the index in `choices` of the word given, or of a leading part only it has
};

// The numbers an ARG_INT or ARG_DOUBLE record takes from the command line:
// from `least` (or only above it, when `leastExcluded`) to `most`. A number
// outside is refused like a word that is not a number. The default is not
// checked against it, so it may stand for "not given"; with `defaultTaken`
// the default's own number may also be given, saying "not given" in so many
// words (so a help text that names it tells the truth).
struct ArgRange {
    double least;
    double most;
    bool leastExcluded = false;
    bool defaultTaken = false;
};

struct ArgSpec {
    const char* tag;          // "-tile"; null for a positional argument
    const char* argname;      // label in messages, e.g. " size"; null: the type's display name
    int type;                 // an ArgType
    void* value;              // destination; null: validate and consume only
    const char* defaultstr;   // null: the argument is mandatory
    const char* description;  // glossary text; null: left out of the glossary
    size_t valueSize;         // ARG_STRING only: bytes in the destination, terminator included
    const ArgRange* range = nullptr;  // ARG_INT and ARG_DOUBLE: the numbers taken; null: every number
    // ARG_CHOICE only: the words taken, in lower case, ended by a null.
    const char* const* choices = nullptr;
};

// Capacity of each text buffer handed to argParse by the program.
constexpr size_t kArgTextBufferSize = 200;

// Parses argv[0..argc-1] (argv[0] stands for the program) against `count`
// records of `arg`: stores every default, then the given values. Returns 1
// when everything was understood, 0 at the first failure. Each of `cmdline`,
// `message` and `marker` may be null; those given hold `bufferSize` bytes and
// receive the joined command line, the failure message and the marker line
// (empty on success), cut to fit. A joined command line of more than 9,999
// characters is refused ("command line too long") before any default is
// stored; a string value that does not fit its destination (without one:
// that is longer than 199 characters) is refused as "... argument too long",
// never cut.
int argParse(int argc, char** argv, ArgSpec* arg, int count, char* cmdline, char* message, char* marker,
             size_t bufferSize);

// Checks the tags and type codes and stores every record's default (a
// string default must fit its destination). Returns 1, or 0 with the reason
// in `message` (`messageSize` bytes, may be null), cut to fit.
int argCheckTable(ArgSpec* arg, int count, char* message, size_t messageSize);

// 1 for a true word, 0 for a false word, -1 for anything else.
int argParseBool(const char* text);

// The index in `words` (lower case, ended by a null) of the word that `text`
// is, in any case, or is the leading part of when no other word begins so;
// -1 for anything else, an empty text, or a null `text` or `words`. Leading
// whitespace is skipped; trailing whitespace stays part of the text.
int argParseChoice(const char* text, const char* const* words);

// The one-line syntax text, e.g. "[-tile size]  filename", cut at 199
// characters. Points to storage of the parser that the next call overwrites.
const char* argSyntax(const ArgSpec* arg, int count);

// One line per described record: indent, tag, label, description, each line
// cut to 199 characters with its line end kept, and as many whole lines as
// fit 2,999 characters. Points to storage of the parser that the next call
// overwrites; null indent = "".
const char* argGlossary(const ArgSpec* arg, int count, const char* indent);
