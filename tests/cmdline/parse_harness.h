#pragma once
// Runs the option parser the way startup does and collects what it wrote.
#include <string>
#include <vector>

#include "app/option_table.h"
#include "cmdline/arg_parser.h"

// The result of one argParse call and its three texts.
struct ParseOutcome {
    int result = -1;
    std::string cmdline;
    std::string message;
    std::string marker;
};

// Runs argParse on "dummy" followed by `words` against `count` records of
// `table`, with three heap buffers of exactly `bufferSize` bytes, so that a
// write past them is caught by AddressSanitizer.
ParseOutcome runParse(const std::vector<std::string>& words, ArgSpec* table, int count,
                      size_t bufferSize = kArgTextBufferSize);

// The marker line expected for `carets` carets starting at `column`.
std::string markerAt(size_t column, size_t carets);

// The program's option table over values of its own. The numbers start at -1
// and the name at "untouched", so every stored value shows.
struct ProgramOptions : OptionValues {
    std::vector<ArgSpec> records;
    ArgSpec* table = nullptr;
    int count = 0;

    ProgramOptions();
    ProgramOptions(const ProgramOptions&) = delete;
    ProgramOptions& operator=(const ProgramOptions&) = delete;

    ParseOutcome parse(const std::vector<std::string>& words, size_t bufferSize = kArgTextBufferSize) {
        return runParse(words, table, count, bufferSize);
    }
};
