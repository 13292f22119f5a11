#include "cmdline/arg_parser.h"

#include <cstring>
#include <string>

#include "cmdline/arg_scan.h"
#include "cmdline/arg_text.h"
#include "cmdline/arg_types.h"

namespace {

using argscan::ScanResult;
using argscan::ScanStatus;
using argtext::formatText;
using argtext::writeMarker;

// The caller's message and marker buffers.
struct Report {
    char* message;
    char* marker;
    size_t size;
};

bool hasSpace(const char* text) {
    for (; *text; ++text)
        if (argtext::isSpace(*text)) return true;
    return false;
}

// Joins the arguments into the work text, each followed by one blank and
// quoted when it holds whitespace, and tells whether the first one was
// quoted. False when the text would not fit the work text's capacity; the
// part that fits is kept for the echo.
bool joinArguments(int argc, char** argv, std::string* work, bool* firstQuoted) {
    const size_t limit = argtext::kWorkTextSize - 1;
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i] ? argv[i] : "";
        const bool quoted = hasSpace(argument);
        if (i == 0) *firstQuoted = quoted;
        if (quoted) work->push_back('\'');
        work->append(argument);
        if (quoted) work->push_back('\'');
        work->push_back(' ');
        if (work->size() > limit) {
            work->resize(limit);
            return false;
        }
    }
    return true;
}

// Runs every tagged record over the work text `text` of `length` characters:
// finds its tag, reads and stores the value behind it and blanks out both.
bool taggedPass(char* text, size_t length, ArgSpec* arg, int count, const Report& report) {
    for (int i = 0; i < count; ++i) {
        const ArgSpec& record = arg[i];
        if (!record.tag) continue;
        const char* label = argtypes::label(record);
        const size_t tagLength = std::strlen(record.tag);
        // Tags are found anywhere, even inside a longer word: -tile256 works.
        char* found = std::strstr(text, record.tag);
        if (!found) {
            if (record.defaultstr) continue;
            formatText(report.message, report.size, "missing %s%s argument", record.tag, label);
            writeMarker(report.marker, report.size, length, 1);
            return false;
        }
        std::memset(found, ' ', tagLength);
        const size_t scanAt = static_cast<size_t>(found - text) + tagLength;
        const ScanResult scan = argscan::scanValue(text + scanAt, record);
        if (scan.status == ScanStatus::TooLong) {
            formatText(report.message, report.size, "%s%s argument too long", record.tag, label);
            writeMarker(report.marker, report.size, scanAt + scan.valueBegin, scan.valueLength);
            return false;
        }
        if (scan.status == ScanStatus::Invalid) {
            formatText(report.message, report.size, "invalid %s%s argument", record.tag, label);
            writeMarker(report.marker, report.size, scanAt, 1);
            return false;
        }
        std::memset(text + scanAt, ' ', scan.consumed);
        const char* again = std::strstr(text, record.tag);
        if (again) {
            formatText(report.message, report.size, "repeat tag");
            writeMarker(report.marker, report.size, static_cast<size_t>(again - text), tagLength);
            return false;
        }
    }
    return true;
}

// Runs every record without a tag, in order, over the words left in the
// work text; one cursor moves forward through them for all records.
bool positionalPass(char* text, size_t length, ArgSpec* arg, int count, const Report& report) {
    size_t cursor = 0;
    for (int i = 0; i < count; ++i) {
        const ArgSpec& record = arg[i];
        if (record.tag) continue;
        const char* label = argtypes::label(record);
        cursor = argtext::skipSpace(text, cursor);
        if (text[cursor] == '\0') {
            if (record.defaultstr) continue;
            formatText(report.message, report.size, "%s argument expected", label);
            writeMarker(report.marker, report.size, length, 1);
            return false;
        }
        const ScanResult scan = argscan::scanValue(text + cursor, record);
        if (scan.status == ScanStatus::Ok) {
            std::memset(text + cursor, ' ', scan.consumed);
            continue;
        }
        // Too long is refused even where a default exists: the user meant a
        // value here, and it cannot be stored whole.
        if (scan.status == ScanStatus::TooLong) {
            formatText(report.message, report.size, "%s argument too long", label);
            writeMarker(report.marker, report.size, cursor + scan.valueBegin, scan.valueLength);
            return false;
        }
        // A record with a default leaves the word to the next record.
        if (record.defaultstr) continue;
        formatText(report.message, report.size, "invalid %s argument", label);
        writeMarker(report.marker, report.size, cursor, argtext::wordEnd(text, cursor) - cursor);
        return false;
    }
    return true;
}

}  // namespace

int argParse(int argc, char** argv, ArgSpec* arg, int count, char* cmdline, char* message, char* marker,
             size_t bufferSize) {
    argtext::copyText(cmdline, bufferSize, "", 0);
    argtext::copyText(message, bufferSize, "", 0);
    argtext::copyText(marker, bufferSize, "", 0);
    if (!argv) argc = 0;
    if (!arg) count = 0;

    std::string work;
    bool firstQuoted = false;
    const bool fits = joinArguments(argc, argv, &work, &firstQuoted);
    argtext::copyText(cmdline, bufferSize, work.data(), work.size());
    if (!fits) {
        formatText(message, bufferSize, "command line too long");
        return 0;
    }
    if (!argCheckTable(arg, count, message, bufferSize)) return 0;

    char* text = &work[0];
    const size_t length = work.size();
    // The program's own entry is no argument; the blank behind it stays.
    if (argc >= 1) std::memset(text, ' ', std::strlen(argv[0] ? argv[0] : "") + (firstQuoted ? 2 : 0));

    const Report report{message, marker, bufferSize};
    if (!taggedPass(text, length, arg, count, report)) return 0;
    if (!positionalPass(text, length, arg, count, report)) return 0;

    const size_t left = argtext::skipSpace(text, 0);
    if (text[left] == '\0') return 1;
    formatText(message, bufferSize, "unexpected argument");
    writeMarker(marker, bufferSize, left, argtext::wordEnd(text, left) - left);
    return 0;
}
