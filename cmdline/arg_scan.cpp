#include "cmdline/arg_scan.h"

#include <cstring>
#include <string>

#include "cmdline/arg_text.h"
#include "cmdline/arg_types.h"

namespace argscan {
namespace {

using argtext::kWordSize;

ScanResult invalid() { return ScanResult{}; }

ScanResult accepted(size_t consumed, size_t begin, size_t length) {
    return ScanResult{ScanStatus::Ok, consumed, begin, length};
}

// Whether `value` is the number of the record's default (read as the
// record's type reads it).
bool isDefaultNumber(const ArgSpec& record, double value) {
    if (!record.defaultstr) return false;
    const char* end = nullptr;
    if (record.type == ARG_INT) {
        int number = 0;
        return argtypes::readInt(record.defaultstr, &end, &number) && *end == '\0' && number == value;
    }
    double number = 0.0;
    return argtypes::readDouble(record.defaultstr, &end, &number) && *end == '\0' && number == value;
}

// Whether the record takes `value`; a number that is not a number never fits
// a range.
bool inRange(const ArgSpec& record, double value) {
    const ArgRange* range = record.range;
    if (!range) return true;
    if (range->defaultTaken && isDefaultNumber(record, value)) return true;
    const bool aboveLeast = range->leastExcluded ? value > range->least : value >= range->least;
    return aboveLeast && value <= range->most;
}

void storeInt(const ArgSpec& record, int value) {
    if (record.value) *static_cast<int*>(record.value) = value;
}

ScanResult scanInt(const char* text, const ArgSpec& record) {
    const size_t start = argtext::skipSpace(text, 0);
    if (text[start] == '\0') return invalid();
    const char* end = nullptr;
    int value = 0;
    if (!argtypes::readInt(text + start, &end, &value) || !inRange(record, value)) return invalid();
    storeInt(record, value);
    const size_t numberEnd = static_cast<size_t>(end - text);
    // The whitespace after the number goes with it; "256x" leaves the x.
    return accepted(argtext::skipSpace(text, numberEnd), start, numberEnd - start);
}

ScanResult scanDouble(const char* text, const ArgSpec& record) {
    const size_t start = argtext::skipSpace(text, 0);
    if (text[start] == '\0') return invalid();
    const char* end = nullptr;
    double value = 0.0;
    if (!argtypes::readDouble(text + start, &end, &value) || !inRange(record, value)) return invalid();
    if (record.value) *static_cast<double*>(record.value) = value;
    const size_t numberEnd = static_cast<size_t>(end - text);
    return accepted(numberEnd, start, numberEnd - start);
}

ScanResult scanString(const char* text, const ArgSpec& record) {
    const size_t start = argtext::skipSpace(text, 0);
    if (text[start] == '\0') return invalid();
    ScanResult result;
    // A quote followed by at least one character that is not a quote opens
    // a quoted value; "''" is an ordinary word.
    if (text[start] == '\'' && text[start + 1] != '\0' && text[start + 1] != '\'') {
        const char* close = std::strchr(text + start + 1, '\'');
        if (close) {
            const size_t closeAt = static_cast<size_t>(close - text);
            result = accepted(closeAt + 1, start + 1, closeAt - start - 1);
        } else {
            // No closing quote: the value runs to the end of the text but
            // nothing is consumed, so the text stays and is reported later.
            result = accepted(0, start + 1, std::strlen(text + start + 1));
        }
    } else {
        const size_t end = argtext::wordEnd(text, start);
        result = accepted(end, start, end - start);
    }
    // A value is as long as its destination holds (a file name up to the
    // system's path limit); one that is only checked is a word's length.
    const size_t capacity = record.value ? record.valueSize : kWordSize;
    // A name cut to fit would name another file: refuse it instead.
    if (capacity == 0 || result.valueLength > capacity - 1) {
        result.status = ScanStatus::TooLong;
        result.consumed = 0;
        return result;
    }
    if (record.value)
        argtext::copyText(static_cast<char*>(record.value), capacity, text + result.valueBegin, result.valueLength);
    return result;
}

// Finds the word at the scan position; false at the end of the text.
bool findWord(const char* text, size_t* begin, size_t* end) {
    *begin = argtext::skipSpace(text, 0);
    if (text[*begin] == '\0') return false;
    *end = argtext::wordEnd(text, *begin);
    return true;
}

ScanResult scanBool(const char* text, const ArgSpec& record) {
    size_t begin = 0;
    size_t end = 0;
    // A word longer than a scanned word cannot be a boolean word either.
    if (!findWord(text, &begin, &end) || end - begin >= kWordSize) return invalid();
    const int value = argParseBool(std::string(text + begin, end - begin).c_str());
    if (value < 0) return invalid();
    storeInt(record, value);
    return accepted(end, begin, end - begin);
}

ScanResult scanChoice(const char* text, const ArgSpec& record) {
    size_t begin = 0;
    size_t end = 0;
    if (!findWord(text, &begin, &end) || end - begin >= kWordSize) return invalid();
    const int value = argParseChoice(std::string(text + begin, end - begin).c_str(), record.choices);
    if (value < 0) return invalid();
    storeInt(record, value);
    return accepted(end, begin, end - begin);
}

ScanResult scanFlag(const char* text, const ArgSpec& record) {
    if (record.tag) storeInt(record, 1);
    if (!record.argname) return accepted(0, 0, 0);
    size_t begin = 0;
    size_t end = 0;
    if (!findWord(text, &begin, &end)) return invalid();
    const size_t length = end - begin;
    if (length != std::strlen(record.argname) || std::memcmp(text + begin, record.argname, length) != 0)
        return invalid();
    storeInt(record, 1);
    return accepted(end, begin, length);
}

}  // namespace

ScanResult scanValue(const char* text, const ArgSpec& record) {
    switch (record.type) {
        case ARG_INT: return scanInt(text, record);
        case ARG_DOUBLE: return scanDouble(text, record);
        case ARG_STRING: return scanString(text, record);
        case ARG_BOOL: return scanBool(text, record);
        case ARG_FLAG: return scanFlag(text, record);
        case ARG_CHOICE: return scanChoice(text, record);
        default: return invalid();
    }
}

}  // namespace argscan
