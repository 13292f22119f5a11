#include "cmdline/arg_types.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace argtypes {

bool isKnownType(int type) { return type >= ARG_INT && type <= ARG_CHOICE; }

const char* label(const ArgSpec& record) {
    if (record.argname) return record.argname;
    switch (record.type) {
        case ARG_INT: return "<int>";
        case ARG_DOUBLE: return "<double>";
        case ARG_STRING: return "<string>";
        case ARG_BOOL: return "<bool>";
        case ARG_CHOICE: return "<word>";
        default: return "";
    }
}

bool readInt(const char* text, const char** end, int* value) {
    char* stop = nullptr;
    errno = 0;
    const long number = std::strtol(text, &stop, 0);
    // A long is wider than the int destination, so the int range is checked
    // here too: storing 4294967552 must not turn it into 256.
    if (stop == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    *end = stop;
    *value = static_cast<int>(number);
    return true;
}

bool readDouble(const char* text, const char** end, double* value) {
    char* stop = nullptr;
    errno = 0;
    const double number = std::strtod(text, &stop);
    if (stop == text || errno == ERANGE) return false;
    *end = stop;
    *value = number;
    return true;
}

}  // namespace argtypes
