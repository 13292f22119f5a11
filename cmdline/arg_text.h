#pragma once
// Text helpers shared by the option parser's files. Every writer here takes
// the destination's size and cuts its text to fit, so no caller text can run
// past a buffer.
#include <cstddef>

#if defined(__GNUC__)
#define ORBISK_ARG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ORBISK_ARG_PRINTF(fmt, args)
#endif

namespace argtext {

// Capacities of the parser's own texts, terminator included.
constexpr size_t kWorkTextSize = 10000;  // the joined command line
constexpr size_t kWordSize = 200;        // one scanned value word
constexpr size_t kSyntaxSize = 200;      // argSyntax's result
constexpr size_t kGlossarySize = 3000;   // argGlossary's result
constexpr size_t kGlossaryLineSize = 200;

// True for the six whitespace characters " \f\n\r\v\t" and nothing else,
// whatever the locale; bytes above 127 are never whitespace.
bool isSpace(char c);

// Index of the first character at or after `pos` in `text` that is not
// whitespace (the terminator's index when only whitespace is left).
size_t skipSpace(const char* text, size_t pos);

// Index one past the word that starts at `pos` (the run of characters up to
// the next whitespace character or the terminator).
size_t wordEnd(const char* text, size_t pos);

// Writes the first `length` characters of `text` and a terminator into `dst`
// of `size` bytes, cut to fit. Does nothing when `dst` is null or `size` is 0.
void copyText(char* dst, size_t size, const char* text, size_t length);

// printf into `dst` of `size` bytes, cut to fit; same special values as
// copyText.
void formatText(char* dst, size_t size, const char* format, ...) ORBISK_ARG_PRINTF(3, 4);

// Writes the marker line `column` blanks then `carets` "^" into `dst` of
// `size` bytes, cut to fit; same special values as copyText.
void writeMarker(char* dst, size_t size, size_t column, size_t carets);

}  // namespace argtext
