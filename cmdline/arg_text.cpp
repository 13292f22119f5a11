/*
 * Scans whitespace and words by index in a terminated string. Three writers fill a caller's
 * buffer, each cutting to size-1 characters plus a terminator.
 */
#include "cmdline/arg_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace argtext {

bool isSpace(char c) {
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\v' || c == '\t';
}

size_t skipSpace(const char* text, size_t pos) {
    while (isSpace(text[pos])) ++pos;
    return pos;
}

size_t wordEnd(const char* text, size_t pos) {
    while (text[pos] != '\0' && !isSpace(text[pos])) ++pos;
    return pos;
}

void copyText(char* dst, size_t size, const char* text, size_t length) {
    if (!dst || size == 0) return;
    // With size 4 and length 10, three characters are kept.
    const size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(dst, text, kept);
    dst[kept] = '\0';
}

void formatText(char* dst, size_t size, const char* format, ...) {
    if (!dst || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(dst, size, format, args);
    va_end(args);
}

void writeMarker(char* dst, size_t size, size_t column, size_t carets) {
    if (!dst || size == 0) return;
    const size_t room = size - 1;
    const size_t blanks = column < room ? column : room;
    std::memset(dst, ' ', blanks);
    // Carets get only the room left after the blanks. With size 6, column 3 and carets 5: room 5,
    // blanks 3, shown 2, giving "   ^^".
    const size_t shown = carets < room - blanks ? carets : room - blanks;
    std::memset(dst + blanks, '^', shown);
    dst[blanks + shown] = '\0';
}

}  // namespace argtext
