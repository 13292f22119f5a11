#pragma once
// Why a picture could not be read. Readers never end the program or show a
// box themselves: they may run on a worker thread, or while the viewer goes
// on with another picture, so they hand the cause to whoever asked.
#include <string>

enum class ReadFailureKind {
    Nothing,          // nothing failed
    CannotOpen,     // the file or embedded picture cannot be opened
    UnknownFormat,  // neither the first bytes nor the name say which reader
    Unsupported,    // a kind of picture this viewer does not show
    Damaged,        // corrupt data, or the file ends early
    TooLarge,       // sizes beyond what a picture in memory can hold
    OutOfMemory,    // the picture could not be allocated
    DecoderFatal,   // libjpeg gave up; the reason is the library's own message
    Stopped,        // the picture's sink asked to stop
};

// A failure's kind and its reason: one line, no final newline, in words a
// user understands (for DecoderFatal the library's text as it prints it).
struct ReadFailure {
    ReadFailureKind kind = ReadFailureKind::Nothing;
    std::string reason;
    // The declared sizes of a picture that could not be allocated, for the
    // box to name; 0 when the reader did not get as far as them.
    unsigned long long width = 0;
    unsigned long long height = 0;
};

// Stores kind and reason in *failure when failure is not null; a failure
// already recorded is kept, since the first cause is the one that counts.
void recordReadFailure(ReadFailure* failure, ReadFailureKind kind, std::string reason);

// recordReadFailure with a printf-style reason (cut at 511 characters).
void recordReadFailuref(ReadFailure* failure, ReadFailureKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reason lines shared by the readers, so that each cause reads the same
// whatever the format.
extern const char* const kFileEndsEarly;     // a file cut short
extern const char* const kCannotOpen;        // a source whose open() failed
extern const char* const kNotEnoughMemory;   // "not enough Memory!", as the box says it
extern const char* const kStopped;           // the sink asked to stop

// Records OutOfMemory with kNotEnoughMemory and the picture's sizes.
void recordOutOfMemory(ReadFailure* failure, unsigned long long width, unsigned long long height);

// Records TooLarge with the picture's declared sizes in the reason.
void recordTooLarge(ReadFailure* failure, unsigned long long width, unsigned long long height);
