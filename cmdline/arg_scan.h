#pragma once
// Reading one record's value from the work text at a scan position.
#include <cstddef>

#include "cmdline/arg_parser.h"

namespace argscan {

enum class ScanStatus {
    Ok,       // the value was read and stored
    Invalid,  // the text there is not a value of the record's type
    TooLong,  // a string value longer than its destination (without one: than a word)
};

struct ScanResult {
    ScanStatus status = ScanStatus::Invalid;
    size_t consumed = 0;     // characters taken from the scan position, skipped whitespace included
    size_t valueBegin = 0;   // Ok and TooLong: offset of the value from the scan position
    size_t valueLength = 0;  // Ok and TooLong: characters in the value
};

// Scans the value of `record` at the start of `text` (a terminated string) and,
// when it is read, stores it through record.value unless that is null:
//   ARG_INT     an int with automatic base and the whitespace after it;
//   ARG_DOUBLE  a double, nothing after it;
//   ARG_STRING  a text in single quotes (quote to quote; with no closing
//               quote, the rest of the text, consuming nothing) or a word;
//   ARG_BOOL    a word that argParseBool reads;
//   ARG_CHOICE  a word that argParseChoice reads from the record's choices;
//   ARG_FLAG    nothing when the record has no argname, else the word that
//               equals argname; a tagged flag is set to 1 before its word is
//               looked at.
// A number outside the record's range is Invalid and nothing is stored.
// Leading whitespace is skipped and counted in `consumed`.
ScanResult scanValue(const char* text, const ArgSpec& record);

}  // namespace argscan
