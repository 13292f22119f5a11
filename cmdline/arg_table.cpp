/*
 * Checks an option table and then stores its defaults. argCheckTable makes two passes. The first
 * refuses an empty or whitespace-led tag, an unknown type, or a choice record with no choices. The
 * second stores each default through storeDefault. The message holds the first reason found, and
 * the call returns 0 on failure and 1 on success.
 */
#include <cstring>

#include "cmdline/arg_parser.h"
#include "cmdline/arg_text.h"
#include "cmdline/arg_types.h"

namespace {

using argtext::formatText;

// Stores the default of record `index`; false with the reason in `message`
// when the default is not a value of the record's type.
bool storeDefault(const ArgSpec& record, int index, char* message, size_t messageSize) {
    const char* text = record.defaultstr;
    switch (record.type) {
        case ARG_INT:
        case ARG_FLAG: {
            // Flags share the int path, so a flag's default is read and stored as an int.
            const char* end = nullptr;
            int value = 0;
            // The whole text must be the number: "256 " is refused.
            if (!argtypes::readInt(text, &end, &value) || *end != '\0') {
                formatText(message, messageSize, "arg[%d].defaultstr == \"%s\", invalid int", index, text);
                return false;
            }
            // A null destination still has its default checked; only the store is skipped.
            if (record.value) *static_cast<int*>(record.value) = value;
            return true;
        }
        case ARG_DOUBLE: {
            const char* end = nullptr;
            double value = 0.0;
            if (!argtypes::readDouble(text, &end, &value) || *end != '\0') {
                formatText(message, messageSize, "arg[%d].defaultstr == \"%s\", invalid double", index, text);
                return false;
            }
            if (record.value) *static_cast<double*>(record.value) = value;
            return true;
        }
        case ARG_STRING: {
            // With no destination a string default is not checked at all.
            if (!record.value) return true;
            const size_t length = std::strlen(text);
            // The terminator needs a byte. With valueSize 8, seven characters fit and an
            // eight-character default is refused rather than cut.
            if (length >= record.valueSize) {
                formatText(message, messageSize, "arg[%d].defaultstr == \"%s\", string too long", index, text);
                return false;
            }
            argtext::copyText(static_cast<char*>(record.value), record.valueSize, text, length);
            return true;
        }
        case ARG_BOOL: {
            const int value = argParseBool(text);
            if (value < 0) {
                formatText(message, messageSize, "arg[%d].defaultstr == \"%s\", invalid bool", index, text);
                return false;
            }
            if (record.value) *static_cast<int*>(record.value) = value;
            return true;
        }
        case ARG_CHOICE: {
            const int value = argParseChoice(text, record.choices);
            if (value < 0) {
                formatText(message, messageSize, "arg[%d].defaultstr == \"%s\", invalid choice", index, text);
                return false;
            }
            if (record.value) *static_cast<int*>(record.value) = value;
            return true;
        }
        default: return true;  // an unknown type is refused before any default is stored
    }
}

}  // namespace

int argCheckTable(ArgSpec* arg, int count, char* message, size_t messageSize) {
    // The message is emptied first, so a table that passes leaves it empty.
    argtext::copyText(message, messageSize, "", 0);
    if (!arg) count = 0;
    for (int i = 0; i < count; ++i) {
        const char* tag = arg[i].tag;
        // A null tag is allowed, but an empty tag or one that starts with whitespace is refused.
        if (tag && (tag[0] == '\0' || argtext::isSpace(tag[0]))) {
            formatText(message, messageSize, "arg[%d], invalid tag \"%s\"", i, tag);
            return 0;
        }
        if (!argtypes::isKnownType(arg[i].type)) {
            formatText(message, messageSize, "arg[%d], invalid type %d", i, arg[i].type);
            return 0;
        }
        if (arg[i].type == ARG_CHOICE && (!arg[i].choices || !arg[i].choices[0])) {
            formatText(message, messageSize, "arg[%d], no choices", i);
            return 0;
        }
    }
    // Defaults are stored only after every record passes the first pass. A bad default later in
    // the table still leaves the earlier defaults stored.
    for (int i = 0; i < count; ++i)
        if (arg[i].defaultstr && !storeDefault(arg[i], i, message, messageSize)) return 0;
    return 1;
}
