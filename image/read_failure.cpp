/*
 * Records why a read failed and keeps only the first cause: each recorder does nothing with a null
 * failure or once its kind is no longer Nothing.
 */
#include "image/read_failure.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

const char* const kFileEndsEarly = "The file ends early: it is cut short or damaged.";
const char* const kCannotOpen = "The file cannot be opened.";
const char* const kNotEnoughMemory = "not enough Memory!";
const char* const kStopped = "The reading was stopped.";

void recordReadFailure(ReadFailure* failure, ReadFailureKind kind, std::string reason) {
    if (!failure || failure->kind != ReadFailureKind::Nothing) return;
    failure->kind = kind;
    failure->reason = std::move(reason);
}

void recordReadFailuref(ReadFailure* failure, ReadFailureKind kind, const char* format, ...) {
    if (!failure || failure->kind != ReadFailureKind::Nothing) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // A text longer than the buffer is cut to 511 characters and its terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    recordReadFailure(failure, kind, text);
}

void recordOutOfMemory(ReadFailure* failure, unsigned long long width, unsigned long long height) {
    // Checked here as well, so width and height never overwrite the sizes kept with an earlier
    // cause.
    if (!failure || failure->kind != ReadFailureKind::Nothing) return;
    recordReadFailure(failure, ReadFailureKind::OutOfMemory, kNotEnoughMemory);
    failure->width = width;
    failure->height = height;
}

void recordTooLarge(ReadFailure* failure, unsigned long long width, unsigned long long height) {
    // The first-cause check is left to recordReadFailuref; unlike recordOutOfMemory, the sizes go
    // only into the text.
    recordReadFailuref(failure, ReadFailureKind::TooLarge, "The picture is larger than this viewer can hold: %llu x %llu pixels.",
                       width, height);
}
